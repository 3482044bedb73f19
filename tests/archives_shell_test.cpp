// Archive viewing with the real shell and the stand-ins on archives made
// here: the program runs in-process on the in-memory console, its children
// on the host as they would for a user.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "harness.h"
#include "platform/host_system.h"
#include "program/menu.h"
#include "shell_run.h"

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

// The host's processes and environment, with the in-memory console as the
// screen.
class ShellSystem : public HostSystem {
 public:
  ShellSystem(Console& console, Keyboard& keyboard) : HostSystem(console, keyboard, nullptr, "kelp") {}
  // Fixed answers for both streams, so redirected output in the test runner does not change what
  // the program is told.
  bool stdoutIsConsole() override { return true; }
  bool stdinIsConsole() override { return true; }
  // Counted instead of sounded, so a test can check that no error was signalled.
  void beep(unsigned, unsigned) override { ++beeps; }
  int beeps = 0;
};

// An environment variable for the test's length.
class EnvFor {
 public:
  EnvFor(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // The old value is copied into a string before the variable is changed, because the pointer
    // getenv returns may not outlive setenv.
    if (const char* v = std::getenv(name_.c_str())) saved_ = v;
    // A value replaces what was there; nullopt removes the variable, which is not the same as
    // setting it empty.
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ~EnvFor() {
    if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  // Empty when the variable was not set at all, so the destructor unsets it again instead of
  // leaving an empty value behind.
  std::optional<std::string> saved_;
};

std::string allBytes() {
  std::string s;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. Appending one character at a time keeps the NUL at position 0, where a C string would
  // stop.
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

class ArchivesShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp returns at once and the test body is not run.
    if (!onPath("lsar") || !onPath("unar")) GTEST_SKIP() << "lsar/unar (package unar) not installed";
    // TMPDIR already names this directory, so it has to exist before the program starts and makes
    // its private directory in it.
    fs::create_directory(dir.path() + "/tmp");
    fs::create_directory(dir.path() + "/src");
  }
  // Builds the program with this fixture's system in place of the fake one, runs it on its own
  // thread and returns once it is idle. Archives and environment variables must be ready before
  // the call.
  void start(const std::string& commandLine = "", OptionBlock::Image image = OptionBlock::defaults()) {
    run.program = std::make_unique<Kelp>(
        Platform{run.fake.console, run.fake.keyboard, run.fake.mouse, run.fake.files, system, run.fake.terminal}, commandLine,
        image);
    run.thread = std::thread([this] {
      run.program->run();
      run.done = true;
    });
    run.waitIdle();
  }
  // Makes an archive of the members with a Debian tool; false when it is
  // not installed.
  bool make(const std::string& tool, const std::string& archive,
            const std::vector<std::pair<std::string, std::string>>& members) {
    if (!onPath(tool)) return false;
    std::string names;
    for (const auto& [name, data] : members) {
      dir.write("src/" + name, data);
      // Each name is quoted because the command goes through a shell, and some tests use names
      // full of shell syntax.
      names += " " + quote(name);
    }
    const std::string to = quote(dir.path() + "/" + archive);
    std::string cmd = "cd " + quote(dir.path() + "/src") + " && ";
    // The "--" ends the options, so a member name starting with a dash is still taken as a file.
    if (tool == "zip") cmd += "zip -q " + to + " --" + names;
    if (tool == "arj") cmd += "arj a " + to + names;
    if (tool == "arc") cmd += "arc a " + to + names;
    if (tool == "tar") cmd += "tar cf " + to + " --" + names;
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    return true;
  }
  // From the menu: the entry named name, then V.
  void viewArchive(const std::string& name) {
    // The index of the entry is also the number of Down presses from the top: index 2 takes two.
    const auto& t = run.k().menu->directory().entries();
    size_t at = 0;
    while (at < t.size() && t[at].hostName != name) ++at;
    ASSERT_LT(at, t.size()) << name;
    run.keys("ctrl-Home");
    for (size_t i = 0; i < at; ++i) run.keys("Down");
    run.keys("v");
  }
  // The pick command on the row where the member's name begins.
  void pick(const std::string& member) {
    int row = 0;
    // Row 1 is the title and row 25 the prompt, so only the text rows between are searched. The
    // blank after the name keeps a longer name with the same beginning from matching; row 0 means
    // not found.
    for (int r = 2; r <= 24 && row == 0; ++r)
      if (run.bytes(r).rfind(member + " ", 0) == 0) row = r;
    ASSERT_NE(row, 0) << member << " not listed:\n" << run.screen();
    run.keys("i");
    // The pick cursor starts on row 8. A member on row 4 takes four Ups, one on row 10 two Downs,
    // and on row 8 neither loop runs.
    for (int r = 8; r > row; --r) run.keys("Up");
    for (int r = 8; r < row; ++r) run.keys("Down");
    run.keys("Enter");
  }
  // Read this while the member is shown: Esc removes the file.
  std::string extracted() { return TempDir::read(run.k().archives.files().extract()); }
  // Any file named PWNED under the test's directory.
  std::vector<std::string> pwned() const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      if (e.path().filename() == "PWNED") found.push_back(e.path().string());
    if (fs::exists("/tmp/PWNED")) found.push_back("/tmp/PWNED");
    return found;
  }

  TempDir dir;
  // Unset, so that the private directory goes under TMPDIR below.
  EnvFor kelp{"KELP", std::nullopt};
  EnvFor tmpdir{"TMPDIR", dir.path() + "/tmp"};
  ProgramRun run;
  // Declared after run, whose console and keyboard it is given.
  ShellSystem system{run.fake.console, run.fake.keyboard};
};

TEST_F(ArchivesShellTest, ViewListsTheMembersAndPickingOneShowsItsBytes) {
  const std::vector<std::pair<std::string, std::string>> members = {
      {"A.TXT", "hello, kelp\r\nsecond line\n"}, {"BIN.DAT", allBytes()}};
  struct Kind {
    std::string tool, file;
  } kinds[] = {{"zip", "t.zip"}, {"arj", "t.arj"}, {"arc", "t.arc"}};
  std::vector<std::string> made;
  for (const Kind& k : kinds)
    if (make(k.tool, k.file, members)) made.push_back(k.file);
  // One installed tool is enough. The archives are all made before start, so the menu's first
  // directory read finds them.
  ASSERT_FALSE(made.empty());
  start();
  for (const std::string& file : made) {
    SCOPED_TRACE(file);
    viewArchive(file);
    ASSERT_TRUE(run.k().rs.contentsFile) << run.screen();
    EXPECT_EQ(run.row(2).rfind("Archive ", 0), 0u) << run.screen();
    pick("A.TXT");
    EXPECT_EQ(run.row(2), "hello, kelp");
    EXPECT_EQ(run.row(3), "second line");
    EXPECT_EQ(extracted(), members[0].second);
    run.keys("Esc");
    pick("BIN.DAT");
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 256 raw bytes.
    EXPECT_TRUE(extracted() == members[1].second) << extracted().size() << " bytes";
    run.keys("Esc Esc");
    EXPECT_NE(run.row(1).find("KELP - File Selection"), std::string::npos);
  }
  // The private directory is empty between uses and gone at the end.
  const std::string priv = run.k().archives.files().privateDir();
  ASSERT_EQ(priv.rfind(dir.path() + "/tmp/kelp-", 0), 0u) << priv;
  // The Esc steps removed both files but left the directory, which goes only when the program
  // ends.
  EXPECT_TRUE(fs::is_empty(priv));
  run.keys("F10");
  EXPECT_FALSE(fs::exists(priv));
}

TEST_F(ArchivesShellTest, HostileMemberAndFileNamesRunNothing) {
  // ${IFS} stands where a command needs a blank, because a real blank would end the name picked
  // off the screen. The archive names may hold blanks, as they come from the directory entry.
  const std::vector<std::pair<std::string, std::string>> members = {
      {"x;touch${IFS}PWNED", "first\n"}, {"$(touch${IFS}PWNED)", "second\n"}, {"`touch${IFS}PWNED`", "third\n"},
      {"it's", "fourth\n"}};
  const std::string archives[] = {"a;touch PWNED;b.zip", "$(touch PWNED).zip", "q'uote.zip"};
  for (const std::string& a : archives) ASSERT_TRUE(make("zip", a, members)) << "zip is needed";
  dir.write("$(touch PWNED).txt", "text\n");
  OptionBlock o;
  const char editor[] = "cat     ";  // E shows the file through cat
  // Eight characters padded with blanks; the array's closing NUL is not copied.
  for (size_t i = 0; i < 8; ++i) o.setByte(OptionBlock::EditorField + i, static_cast<uint8_t>(editor[i]));
  start("", o.image());
  for (const std::string& a : archives) {
    SCOPED_TRACE(a);
    viewArchive(a);
    for (const auto& [name, data] : members) {
      SCOPED_TRACE(name);
      pick(name);
      EXPECT_EQ(extracted(), data);
      run.keys("Esc");
    }
    run.keys("Esc");
  }
  const auto& t = run.k().menu->directory().entries();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].hostName != "$(touch PWNED).txt") continue;
    run.keys("ctrl-Home");
    for (size_t j = 0; j < i; ++j) run.keys("Down");
    run.keys("e i Enter x");
  }
  EXPECT_EQ(pwned(), std::vector<std::string>{});
}

// Names with quotes, backslashes and braces are picked off the screen whole
// and go to the archiver as they are; a newline shows as "?", which names
// nothing.
TEST_F(ArchivesShellTest, NamesWithQuotesBackslashesAndBracesArePickedWhole) {
  const std::vector<std::pair<std::string, std::string>> members = {
      {"say\"hi\"", "quotes\n"}, {"back\\slash", "backslash\n"}, {"trail\\", "trailing\n"},
      {"{\"XADIndex\":0}", "braces\n"}, {"}{", "inside out\n"}, {"line\nbreak", "newline\n"}};
  ASSERT_TRUE(make("tar", "j.tar", members)) << "tar is needed";
  start();
  viewArchive("j.tar");
  for (const auto& [name, data] : members) {
    if (name.find('\n') != std::string::npos) continue;
    SCOPED_TRACE(name);
    pick(name);
    EXPECT_EQ(extracted(), data);
    run.keys("Esc");
  }
  pick("line?break");
  // The archiver's error output is redirected into the extract file too, so its complaint is what
  // gets shown.
  EXPECT_NE(extracted().find("no member named \"line?break\""), std::string::npos) << extracted();
  EXPECT_EQ(pwned(), std::vector<std::string>{});
}

TEST_F(ArchivesShellTest, AMissingArchiverShowsWhatTheShellWrote) {
  ASSERT_TRUE(make("zip", "t.zip", {{"A.TXT", "a\n"}}));
  // An interpreter that finds no programs at all.
  const std::string wrapper = dir.path() + "/nopath-sh";
  // /bin/sh is found by its full path, then runs with a PATH that leads nowhere; "$@" hands the
  // arguments on unsplit.
  dir.write("nopath-sh", "#!/bin/sh\nPATH=/nonexistent exec /bin/sh \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  EnvFor comspec("COMSPEC", wrapper);
  start();
  viewArchive("t.zip");
  EXPECT_TRUE(run.k().rs.contentsFile);
  EXPECT_NE(run.screen().find("QX: not found"), std::string::npos) << run.screen();
  // The shell creates the output file before it looks for the program, so a file exists, holding
  // the shell's message, and the "program not found" prompt with its beep does not come.
  EXPECT_EQ(system.beeps, 0);
}

}  // namespace
}  // namespace kelp::test
