// The real binary in tmux: into an archive from the menu and back out, and
// the shell escape, with the terminal handed over and taken back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

// No COMSPEC, and /bin/sh as SHELL: the shell escape starts a known shell.
const std::string kShell = Tmux::shell("-u COMSPEC SHELL=/bin/sh");

// The shell escape from the viewer and back: the banner, then keys belong to
// the shell (echo and line editing); after exit the viewer's picture, row 2
// showing row2, takes the place of the shell's.
void shellEscapeAndBack(Tmux& t, const std::string& row2) {
  t.keys("M-g");
  ASSERT_TRUE(t.waitText(" >>  Use EXIT to return to KELP  << ")) << t.screen();
  t.command("echo in''side");
  ASSERT_TRUE(t.waitText("inside\n")) << t.screen();
  t.command("exit");
  ASSERT_TRUE(t.waitFor([&](const std::string& s) { return t.line(2) == row2 && s.find("inside") == std::string::npos; }))
      << t.screen();
}

TEST(EndToEndArchives, IntoAZipAndBackThenAShellAndBack) {
  if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  if (run("command -v zip").empty() || run("command -v lsar").empty())
    GTEST_SKIP() << "zip and lsar are needed";
  TempDir dir;
  dir.write("A.TXT", "hello from the archive\n");
  ASSERT_EQ(std::system(("cd " + quote(dir.path()) + " && zip -q t.zip A.TXT && rm A.TXT").c_str()), 0);
  dir.write("f.txt", numberedLines(100));

  Tmux t(dir.path(), kShell);
  t.command(std::string(KELP_BINARY));
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  t.type("T");  // shift-T: the entry t.zip
  t.type("v");
  ASSERT_TRUE(t.waitText("A.TXT ")) << t.screen();
  EXPECT_EQ(t.line(2).rfind("Archive ", 0), 0u) << t.screen();
  t.type("i");
  ASSERT_TRUE(t.waitText("Move cursor to start of filename.")) << t.screen();
  // The picker starts on row 8; the member is on row 3.
  for (int i = 0; i < 5; ++i) t.keys("Up");
  t.keys("Enter");
  ASSERT_TRUE(t.waitLine(2, "hello from the archive")) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(2).rfind("Archive ", 0) == 0; })) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();

  // The file, a page on, then the shell escape.
  t.command("F");
  ASSERT_TRUE(t.waitLine(2, "line 1")) << t.screen();
  t.keys("PgDn");
  ASSERT_TRUE(t.waitLine(2, "line 24")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(shellEscapeAndBack(t, "line 24"));
  t.keys("Down");
  ASSERT_TRUE(t.waitLine(2, "line 25")) << t.screen();
  t.keys("F10");
  // The terminal is sane: a typed command runs.
  ASSERT_TRUE(t.waitText("\n$\n")) << t.screen();  // the shell's prompt below the last page
  EXPECT_TRUE(t.shellWorks()) << t.screen();
}

// Another user's links under the fixed names in a shared KELP directory:
// the listing and the member go into a directory of the run's own inside
// it, never through the links, and that directory goes at the end.
TEST(EndToEndArchives, LinksPlantedInTheKelpDirectoryAreNeverWrittenThrough) {
  if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  if (run("command -v zip").empty() || run("command -v lsar").empty())
    GTEST_SKIP() << "zip and lsar are needed";
  TempDir dir;
  const std::string shared = dir.path() + "/s";
  if (shared.size() > 32) GTEST_SKIP() << "the KELP variable holds 32 characters";
  std::filesystem::create_directory(shared);
  dir.write("A.TXT", "hello from the archive\n");
  ASSERT_EQ(std::system(("cd " + quote(dir.path()) + " && zip -q t.zip A.TXT && rm A.TXT").c_str()), 0);
  const std::string precious = dir.write("precious", "precious bytes\n");
  for (const char* name : {"qxqxqxqx.qx$", "fefefefe.fe$"})
    std::filesystem::create_symlink(precious, shared + "/" + name);
  const std::set<std::string> planted{"fefefefe.fe$", "qxqxqxqx.qx$"};

  Tmux t(dir.path(), Tmux::shell("-u COMSPEC SHELL=/bin/sh KELP=" + quote(shared)));
  t.command(std::string(KELP_BINARY));
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  t.type("Tv");
  ASSERT_TRUE(t.waitText("A.TXT ")) << t.screen();
  t.type("i");
  ASSERT_TRUE(t.waitText("Move cursor to start of filename.")) << t.screen();
  for (int i = 0; i < 5; ++i) t.keys("Up");
  t.keys("Enter");
  ASSERT_TRUE(t.waitLine(2, "hello from the archive")) << t.screen();
  EXPECT_EQ(TempDir::read(precious), "precious bytes\n");
  // One directory more beside the links, the user's alone.
  std::set<std::string> names = namesIn(shared);
  for (const std::string& n : planted) names.erase(n);
  ASSERT_EQ(names.size(), 1u);
  const std::string own = shared + "/" + *names.begin();
  EXPECT_EQ(own.rfind(shared + "/kelp-", 0), 0u) << own;
  EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::owner_all);
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(2).rfind("Archive ", 0) == 0; })) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitText("\n$\n")) << t.screen();
  EXPECT_EQ(TempDir::read(precious), "precious bytes\n");
  EXPECT_EQ(namesIn(shared), planted);
}

// With the viewed data piped in, standard input is a drained pipe: the
// shell, the editor and an invoked program read the terminal instead.
TEST(EndToEndArchives, WithPipedInputTheShellReadsTheTerminal) {
  if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  Tmux t(dir.path(), kShell);
  t.command("printf 'piped one\\npiped two\\n' | " + std::string(KELP_BINARY));
  ASSERT_TRUE(t.waitLine(2, "piped one")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(shellEscapeAndBack(t, "piped one"));
  t.keys("F10");
  ASSERT_TRUE(t.waitText("\n$\n")) << t.screen();
}

// The private directory of the temporary files goes when a hang-up ends the
// program, with an archive's contents file in it.
TEST(EndToEndArchives, AHangUpRemovesThePrivateDirectory) {
  if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  if (run("command -v zip").empty() || run("command -v lsar").empty())
    GTEST_SKIP() << "zip and lsar are needed";
  TempDir dir;
  dir.write("A.TXT", "a\n");
  const std::string make = "cd " + quote(dir.path()) + " && zip -q t.zip A.TXT && rm A.TXT && mkdir tmp";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // Under TMPDIR, or inside the directory KELP names.
  for (const char* variable : {"TMPDIR", "KELP"}) {
    Tmux t(dir.path(), kShell);
    t.command(std::string(variable) + "=" + quote(dir.path() + "/tmp") + " sh -c 'echo $$ > pid; exec " +
              std::string(KELP_BINARY) + "'");
    ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
    t.type("T");
    t.type("v");
    ASSERT_TRUE(t.waitText("A.TXT ")) << t.screen();
    EXPECT_NE(run("ls " + quote(dir.path() + "/tmp")), "") << variable;
    ASSERT_EQ(std::system(("kill -HUP \"$(cat " + quote(dir.path() + "/pid") + ")\"").c_str()), 0);
    ASSERT_TRUE(t.waitFor([&](const std::string&) { return run("ls -A " + quote(dir.path() + "/tmp")).empty(); }))
        << variable << ": " << run("ls -AR " + quote(dir.path() + "/tmp"));
  }
}

}  // namespace
}  // namespace kelp::test
