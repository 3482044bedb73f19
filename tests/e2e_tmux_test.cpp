// The real binary in a real terminal: tmux runs it, send-keys types, and
// capture-pane reads what the terminal shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    dir.write("f.txt", numberedLines(100));
  }
  void start(Tmux& t, const std::string& args) {
    t.command(std::string(KELP_BINARY) + " " + args);
    ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  }
  TempDir dir;
};

TEST_F(EndToEnd, DrawsWithColoursAndAnswersKeys) {
  Tmux t(dir.path());
  start(t, "f.txt");
  EXPECT_EQ(t.line(2), "line 1");
  EXPECT_NE(t.line(25).find("Command\u25ba"), std::string::npos);
  // The status line in bright green on red.
  std::string esc = t.screen(true);
  EXPECT_NE(esc.find("92"), std::string::npos);
  EXPECT_NE(esc.find("41m"), std::string::npos);
  t.keys("PgDn");
  ASSERT_TRUE(t.waitText("line 46")) << t.screen();
  EXPECT_EQ(t.line(2), "line 24");
  t.keys("Up");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(2) == "line 23"; })) << t.screen();
  t.keys("End");
  ASSERT_TRUE(t.waitText("line 100")) << t.screen();
  t.keys("C-Home");  // a modified cursor key: go to line
  ASSERT_TRUE(t.waitText("Line #?")) << t.screen();
  t.command("50");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(2) == "line 50"; })) << t.screen();
  t.keys("M-h");  // alt-H: hex mode
  ASSERT_TRUE(t.waitFor([&](const std::string&) {
    std::string l = t.line(2);
    return l.size() > 8 && l.substr(6, 2) == "  " && l.find_first_not_of("0123456789ABCDEF") == 6;
  })) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  EXPECT_TRUE(t.shellWorks()) << t.screen();
}

TEST_F(EndToEnd, EachExitLeavesTheTerminalAsItSays) {
  {
    Tmux t(dir.path());
    t.command("echo before-marker");
    ASSERT_TRUE(t.waitText("before-marker\n"));
    start(t, "f.txt");
    t.keys("F10");  // keeps the picture, blanks the prompt row
    ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
    EXPECT_NE(t.screen().find("line 22"), std::string::npos) << t.screen();
    EXPECT_TRUE(t.shellWorks());
  }
  {
    Tmux t(dir.path());
    start(t, "f.txt");
    t.keys("x");  // clears the screen
    ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
    EXPECT_EQ(t.screen().find("line 2"), std::string::npos) << t.screen();
    EXPECT_TRUE(t.shellWorks());
  }
  {
    Tmux t(dir.path());
    t.command("echo before-marker");
    ASSERT_TRUE(t.waitText("before-marker\n"));
    start(t, "f.txt");
    t.keys("M-x");  // restores the screen from before
    ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
    EXPECT_NE(t.screen().find("before-marker"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("line 2"), std::string::npos) << t.screen();
    EXPECT_TRUE(t.shellWorks());
  }
}

TEST_F(EndToEnd, SigtermGivesTheTerminalBack) {
  // No interactive shell, whose line editor would set the modes right
  // again: the program's pid is written before it starts, and once it has
  // ended, the terminal's modes and its exit status are written as it left
  // them.
  const std::string d = quote(dir.path());
  const std::string inner = "echo $$ > " + d + "/pid; exec " + std::string(KELP_BINARY) + " f.txt /M";
  Tmux t(dir.path(), "TERM=xterm-256color sh -c " + quote(inner) + "; echo \"status $?\" > " + d +
                         "/status; stty -a > " + d + "/modes.new; mv " + d + "/modes.new " + d +
                         "/modes; read wait");
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  EXPECT_EQ(t.pane("#{alternate_on} #{mouse_any_flag}"), "1 1");
  const pid_t pid = std::stoi(TempDir::read(dir.path() + "/pid"));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return std::filesystem::exists(dir.path() + "/modes"); }));
  EXPECT_EQ(TempDir::read(dir.path() + "/status"), "status 143\n");  // 128 + SIGTERM
  std::istringstream words(TempDir::read(dir.path() + "/modes"));
  std::set<std::string> modes{std::istream_iterator<std::string>(words), {}};
  for (const char* mode : {"icanon", "echo", "isig", "iexten", "icrnl", "ixon"})
    EXPECT_EQ(modes.count(mode), 1u) << mode << " is off";
  // The terminal has left the alternate screen, the mouse is off, the
  // cursor shown.
  EXPECT_EQ(t.pane("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "0 0 1");
}

TEST_F(EndToEnd, AFileDeeperThanPathMaxNamedOnTheCommandLineIsViewed) {
  const DeepDirectory deep(dir.path());
  ASSERT_TRUE(deep.made());
  ASSERT_TRUE(deep.write("here.txt", "deep down\n"));
  Tmux t(dir.path());
  start(t, deep.path() + "/here.txt");
  EXPECT_EQ(t.line(2), "deep down");
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

TEST_F(EndToEnd, MouseWheelAndButtons) {
  Tmux t(dir.path());
  start(t, "f.txt /M");
  t.type("\x1b[<65;10;5M");  // wheel down: one row down
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(2) == "line 2"; })) << t.screen();
  t.type("\x1b[<0;10;5M");  // left button: Enter, next page
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(2) == "line 25"; })) << t.screen();
  t.type("\x1b[<2;10;5M");  // right button: Esc, which ends the program
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  EXPECT_TRUE(t.shellWorks());
}

TEST_F(EndToEnd, UsageTextPrintsAsNormalOutput) {
  Tmux t(dir.path());
  t.command(std::string(KELP_BINARY) + " /?");
  ASSERT_TRUE(t.waitText("case-sensitive search text")) << t.screen();
  EXPECT_NE(t.screen().find("Syntax: KELP   [filespec...filespec] [/switches]"), std::string::npos);
  EXPECT_TRUE(t.shellWorks());
}

TEST_F(EndToEnd, PipedInputIsViewedWithKeysFromTheTerminal) {
  Tmux t(dir.path());
  t.command("seq 1 500 | " + std::string(KELP_BINARY));
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  EXPECT_EQ(t.line(2), "1");
  t.keys("End");
  ASSERT_TRUE(t.waitText("500")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  EXPECT_TRUE(t.shellWorks());
}

TEST_F(EndToEnd, NullStandardInputIsNoPipe) {
  // As xargs and find -exec start it: the named file is what is viewed.
  Tmux t(dir.path());
  start(t, "f.txt </dev/null");
  EXPECT_EQ(t.line(2), "line 1");
  EXPECT_NE(t.line(1).find("f.txt"), std::string::npos) << t.line(1);
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  EXPECT_TRUE(t.shellWorks());
}

TEST_F(EndToEnd, ATerminalWithoutAFullScreenIsNoConsole) {
  for (const std::string env : {"TERM=dumb", "TERM=", "-u TERM"}) {
    Tmux t(dir.path());
    t.command("env " + env + " " + std::string(KELP_BINARY) + " f.txt; echo rc=$?");
    ASSERT_TRUE(t.waitText("rc=0")) << env << "\n" << t.screen();
    EXPECT_NE(t.screen().find("KELP: VIO access not granted"), std::string::npos) << env << "\n" << t.screen();
    EXPECT_EQ(t.screen().find("line 1"), std::string::npos) << env << "\n" << t.screen();
    EXPECT_TRUE(t.shellWorks());
  }
}

TEST_F(EndToEnd, ATypedUtf8LetterFindsItsCodePageByte) {
  std::string text = numberedLines(100);
  text.replace(text.find("line 60\n"), 7, "M\x81ll here");  // "Müll" in code page 437
  dir.write("m.txt", text);
  Tmux t(dir.path());
  start(t, "m.txt");
  t.keys("F");
  ASSERT_TRUE(t.waitText("Find")) << t.screen();
  t.type("\xC3\xBC");  // "ü" as the terminal sends it
  ASSERT_TRUE(t.waitText("\u25ba \u00fc")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("M\u00fcll here")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

// The real binary's standard output and exit code, with its standard output a
// pipe.
std::pair<std::string, int> output(const std::string& args) {
  return runWithCode(std::string(KELP_BINARY) + " " + args + " </dev/null");
}

TEST(EndToEndOutput, HelpAndVersionGoToAPipe) {
  const auto [help, helpRc] = output("--help");
  EXPECT_EQ(helpRc, 0);
  EXPECT_EQ(help.rfind("KELP  version 1.0", 0), 0u) << help;
  EXPECT_NE(help.find("\n\tSyntax:\tKELP   [filespec...filespec] [/switches]\n"), std::string::npos) << help;
  EXPECT_NE(help.find("\t/Ttext\t\tcase-sensitive search text\n"), std::string::npos) << help;
  EXPECT_EQ(help.find('\r'), std::string::npos);
  const auto [version, versionRc] = output("--version");
  EXPECT_EQ(versionRc, 0);
  EXPECT_EQ(version, "KELP  version 1.0  20 Dec 2026\n");
}

}  // namespace
}  // namespace kelp::test
