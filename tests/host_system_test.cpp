// Child programs, sleeping, the environment and standard output on the host.
#include "platform/host_system.h"

#include <fcntl.h>
#include <locale.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelp {
namespace {

namespace fs = std::filesystem;

// One list shared by the sink and the keyboard, so that the order of calls across the two can be
// compared. Both hold it by reference, so it must outlive them.
struct Log {
  std::vector<std::string> events;
};

class RecordingSink : public TerminalSink {
 public:
  explicit RecordingSink(Log& log) : log_(log) {}
  void present(const Console&) override { log_.events.push_back("present"); }
  bool passthrough(std::string_view) override { return false; }
  void finish(const Console&, ExitStyle) override {}
  void suspend(const Console&) override { log_.events.push_back("suspend"); }
  void resume() override { log_.events.push_back("sink resume"); }
  void setBrightBackground(bool) override {}

 private:
  Log& log_;
};

class RecordingKeyboard : public Keyboard {
 public:
  explicit RecordingKeyboard(Log& log) : log_(log) {}
  void setBinaryMode(bool) override {}
  // Answers at once that the keyboard is closed, so a read can never block a test.
  KeyRead readUntilWoken(int) override { return {KeyRead::End::Closed}; }
  void wakeReader() override {}
  void pause() override { log_.events.push_back("pause"); }
  void resume() override { log_.events.push_back("keyboard resume"); }
  void shutdown() override {}

 private:
  Log& log_;
};

class HostSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/kelp-system-XXXXXX";
    // mkdtemp writes the final name over the Xs in place, hence the writable buffer; dir_ is set
    // only after it has succeeded.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    console_.setSink(&sink_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  // A file that does not exist reads as "", so a child that wrote nothing shows up as a failed
  // comparison.
  std::string slurp(const std::string& name) const {
    std::ifstream in(at(name));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Members are built in this order: the log before its two recorders, and the console and
  // keyboard before the system that is given them.
  Log log_;
  RecordingSink sink_{log_};
  RecordingKeyboard keyboard_{log_};
  Console console_{25, 80};
  HostSystem system_{console_, keyboard_, nullptr, "./kelp-as-started"};
  std::string dir_;
};

// Runs fn with standard input read from a pipe that holds text.
template <class Fn>
void withStdin(const std::string& text, Fn fn) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  // The text is written before fn starts and nobody reads yet, so it must fit in the pipe's
  // buffer. Closing the write end afterwards lets the reader meet end of file after the text.
  ASSERT_EQ(::write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(p[1]);
  // Keeps the real standard input so that it can be put back after fn.
  int saved = ::dup(0);
  ::dup2(p[0], 0);
  ::close(p[0]);
  fn();
  ::dup2(saved, 0);
  ::close(saved);
}

TEST_F(HostSystemTest, ChildGetsTheTerminalAndGivesItBack) {
  system_.runChild("/bin/sh", "echo \"$0 ran\" > '" + at("out") + "'");
  EXPECT_EQ(slurp("out"), "/bin/sh ran\n");
  // The calls nest: the screen is brought up to date, the sink lets go before the keyboard, and
  // they come back in reverse order.
  EXPECT_EQ(log_.events, (std::vector<std::string>{"present", "suspend", "pause", "keyboard resume",
                                                    "sink resume"}));
  // WEXITSTATUS means something only for a child that exited normally, so that is asserted first.
  ASSERT_TRUE(WIFEXITED(system_.lastChildStatus()));
  EXPECT_EQ(WEXITSTATUS(system_.lastChildStatus()), 0);
}

TEST_F(HostSystemTest, CommandTextReachesTheShellAsTyped) {
  // Blanks, a dollar sign, a semicolon and both kinds of quote: splitting or quoting the command
  // once more on the way would change the name that ls finds.
  const std::string name = "odd $name; 'q' \"d\"";
  std::ofstream(at(name)) << "x";
  // The interpreter, not us, takes the words apart.
  system_.runChild("sh", "cd '" + dir_ + "' && ls -- 'odd $name; '\\''q'\\'' \"d\"' > listing; exit 7");
  EXPECT_EQ(slurp("listing"), name + "\n");
  ASSERT_TRUE(WIFEXITED(system_.lastChildStatus()));
  EXPECT_EQ(WEXITSTATUS(system_.lastChildStatus()), 7);
}

TEST_F(HostSystemTest, EmptyCommandRunsTheInterpreterInteractively) {
  system_.setChildTerminal(at("no-terminal"));  // none to be had: standard input stays
  // With no command the shell takes its orders from standard input; status 3 shows that it got as
  // far as the second line.
  withStdin("echo typed > '" + at("typed") + "'\nexit 3\n", [&] { system_.runChild("/bin/sh", ""); });
  EXPECT_EQ(slurp("typed"), "typed\n");
  ASSERT_TRUE(WIFEXITED(system_.lastChildStatus()));
  EXPECT_EQ(WEXITSTATUS(system_.lastChildStatus()), 3);
}

// Piped data is the viewer's: a child reads the terminal, as the keys do.
TEST_F(HostSystemTest, WithStandardInputNoTerminalTheChildReadsTheTerminal) {
  // A plain file plays the terminal. It ends with exit 3 and the pipe says exit 9, so the status
  // tells which of the two the child read.
  std::ofstream(at("tty")) << "echo typed > '" << at("typed") << "'\nexit 3\n";
  system_.setChildTerminal(at("tty"));
  withStdin("exit 9\n", [&] { system_.runChild("/bin/sh", ""); });
  EXPECT_EQ(slurp("typed"), "typed\n");
  ASSERT_TRUE(WIFEXITED(system_.lastChildStatus()));
  EXPECT_EQ(WEXITSTATUS(system_.lastChildStatus()), 3);
}

TEST_F(HostSystemTest, FailedExecEndsTheChildWith127) {
  system_.runChild(at("no-such-interpreter"), "true");
  ASSERT_TRUE(WIFEXITED(system_.lastChildStatus()));
  EXPECT_EQ(WEXITSTATUS(system_.lastChildStatus()), 127);
  // The terminal is handed back even when the interpreter could not be started.
  EXPECT_EQ(log_.events.back(), "sink resume");
}

// Does nothing; its address is a handler that can be told from SIG_DFL and SIG_IGN when the test
// checks that runChild left it in place.
void noteSignal(int) {}

TEST_F(HostSystemTest, InterruptsBelongToTheChild) {
  struct sigaction mine {}, before {}, after {};
  mine.sa_handler = noteSignal;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(::sigaction(SIGINT, &mine, &before), 0);
  // A shell cannot trap a signal that was ignored when it started.
  system_.runChild("/bin/sh", "trap 'echo caught > \"" + at("trap") + "\"' INT; kill -INT $$; true");
  EXPECT_EQ(slurp("trap"), "caught\n");
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, noteSignal);
  ::sigaction(SIGINT, &before, nullptr);
}

TEST_F(HostSystemTest, TheChildStartsWithNoSignalIgnored) {
  // The program ignores SIGPIPE and SIGXFSZ for itself; a child must not
  // inherit that (a pipeline in it would never end, nor a runaway write).
  struct sigaction ign {}, oldPipe {}, oldSize {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  // An ignored signal stays ignored across fork and exec, whereas a caught one goes back to its
  // default, so only SIG_IGN can leak into a child.
  ASSERT_EQ(::sigaction(SIGPIPE, &ign, &oldPipe), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &ign, &oldSize), 0);
  system_.runChild("/bin/sh", "grep SigIgn /proc/$$/status > '" + at("ignored") + "'");
  ::sigaction(SIGPIPE, &oldPipe, nullptr);
  ::sigaction(SIGXFSZ, &oldSize, nullptr);
  const std::string line = slurp("ignored");
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // Skips the 7 characters of "SigIgn:"; stoull passes over the tab after it and reads the mask as
  // hex.
  const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
  // Signal n has bit n - 1 in the mask: SIGPIPE is 13, so its bit is 0x1000.
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << line;
  EXPECT_EQ(mask & (1ull << (SIGXFSZ - 1)), 0u) << line;
}

TEST_F(HostSystemTest, SleepPresentsFirst) {
  system_.sleepMs(1);
  EXPECT_EQ(log_.events, std::vector<std::string>{"present"});
}

TEST_F(HostSystemTest, EnvironmentAndExecutable) {
  ::setenv("KELP_TEST_VALUE", "a b;$c", 1);
  EXPECT_EQ(system_.getenv("KELP_TEST_VALUE"), "a b;$c");
  ::unsetenv("KELP_TEST_VALUE");
  EXPECT_EQ(system_.getenv("KELP_TEST_VALUE"), std::nullopt);
  EXPECT_EQ(system_.executablePath(), "./kelp-as-started");
}

TEST_F(HostSystemTest, OnlyDataOnStandardInputIsPipedInput) {
  const std::string file = (fs::temp_directory_path() / ("kelp-stdin-" + std::to_string(getpid()))).string();
  std::ofstream(file) << "data\n";
  int p[2], sv[2];
  ASSERT_EQ(::pipe(p), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  struct Case {
    const char* what;
    int fd;
    bool console;
  };
  // The descriptors are opened before the loop closes 0; an open after that could be given number
  // 0 itself. The closed case has -1 and so comes without a descriptor.
  const Case cases[] = {{"/dev/null", ::open("/dev/null", O_RDONLY), true},
                        {"a pipe", p[0], false},
                        {"a socket", sv[0], false},
                        {"a regular file", ::open(file.c_str(), O_RDONLY), false},
                        {"closed", -1, true}};
  const int saved = ::dup(0);
  for (const Case& c : cases) {
    if (c.fd >= 0) ::dup2(c.fd, 0);
    else ::close(0);
    EXPECT_EQ(system_.stdinIsConsole(), c.console) << c.what;
  }
  ::dup2(saved, 0);
  ::close(saved);
  for (const Case& c : cases)
    if (c.fd >= 0) ::close(c.fd);
  ::close(p[1]);
  ::close(sv[1]);
  fs::remove(file);
}

TEST_F(HostSystemTest, WriteStdoutSendsEveryByte) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  int saved = ::dup(1);
  ::dup2(p[1], 1);
  ::close(p[1]);
  // The length is given because the text holds a NUL, at which the constructor would otherwise
  // stop. The CR LF must come through untranslated.
  std::string bytes("a\0b\r\n\xff", 6);
  system_.writeStdout(bytes);
  EXPECT_FALSE(system_.stdoutIsConsole());
  ::dup2(saved, 1);
  ::close(saved);
  // Larger than the 6 bytes expected, so surplus output would show in n.
  std::string got(16, '\0');
  ssize_t n = ::read(p[0], got.data(), got.size());
  ::close(p[0]);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(got.substr(0, 6), bytes);
}

}  // namespace
}  // namespace kelp

namespace kelp {
namespace {

// The locale decides the text mode: what setlocale and the codeset say, or
// the name alone for a locale the system lacks; the process's own locale
// is left as it was.
TEST_F(HostSystemTest, TheLocaleSaysWhetherTextIsUtf8) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},  {nullptr, nullptr, "C", false},
      {nullptr, "C", "C.UTF-8", false},     {"C.UTF-8", "C", "C", true},
      {"", "C.utf8", "C", true},            {nullptr, nullptr, "xx_YY.UTF-8", true},
      {nullptr, nullptr, "xx_YY.ISO-8859-1", false}, {nullptr, nullptr, nullptr, false},
  };
  // With nullptr setlocale only asks. The answer is copied, since a later call may overwrite the
  // string it points to.
  const std::string before = ::setlocale(LC_CTYPE, nullptr);
  for (const Case& c : cases) {
    // nullptr unsets a variable and "" sets it empty. The cases fix the precedence: LC_ALL beats
    // LC_CTYPE, which beats LANG, and an empty LC_ALL counts as unset, so C.utf8 in LC_CTYPE
    // decides the fifth case.
    for (auto [name, value] : {std::pair{"LC_ALL", c.lcAll}, {"LC_CTYPE", c.lcCtype}, {"LANG", c.lang}}) {
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    }
    // A null pointer must not be streamed as text, so an unset variable prints as "-".
    EXPECT_EQ(system_.localeIsUtf8(), c.utf8)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " " << (c.lang ? c.lang : "-");
    EXPECT_EQ(::setlocale(LC_CTYPE, nullptr), before);
  }
}

}  // namespace
}  // namespace kelp
