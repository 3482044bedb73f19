// The real binary in tmux: writes that cannot finish (a FIFO whose reader
// never reads, a port whose output queue is full, a file that may grow no
// more) end on a key and lose nothing; a long copy ends on Esc; an
// extraction stopped by ctrl-C gives the contents back on the screen.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <thread>

#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

bool waitUntil(const std::function<bool()>& ok, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A FIFO whose reader holds it open and never reads: a writer fills it and
// then waits for good. It holds one page, so it is full to the last byte
// (and the writer waiting) once it holds a page.
class StuckFifo {
 public:
  explicit StuckFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) == 0) fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0 && ::fcntl(fd_, F_SETPIPE_SZ, 4096) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~StuckFifo() {
    if (fd_ >= 0) ::close(fd_);  // the writer's wait, if any, ends in a broken pipe
  }
  bool ok() const { return fd_ >= 0; }
  bool full() const {
    int held = 0;
    return ::ioctl(fd_, FIONREAD, &held) == 0 && held >= ::fcntl(fd_, F_GETPIPE_SZ);
  }

 private:
  int fd_ = -1;
};

// Lines of 200 characters: a page of them is more than a pipe writes at
// once, so a writer fills the FIFO to the last byte before it waits.
std::string longLines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(200, 'x');
    s += line + "\n";
  }
  return s;
}

class BlockedWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  }
  void start(Tmux& t, const std::string& args) {
    t.command(std::string(KELP_BINARY) + " " + args);
    ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  }
  void quit(Tmux& t) {
    t.keys("F10");
    ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
    EXPECT_TRUE(t.shellWorks()) << t.screen();
  }
  TempDir dir;
};

// alt-D and alt-O onto the FIFO: Esc ends the wait with the output file's
// error over the prompt line, and the viewer goes on.
TEST_F(BlockedWrites, CopyToFileOntoAStuckFifoEndsOnEsc) {
  dir.write("long.txt", longLines(2000));
  for (const char* command : {"M-d", "M-o"}) {
    SCOPED_TRACE(command);
    StuckFifo fifo(dir.path() + "/" + command);
    ASSERT_TRUE(fifo.ok());
    Tmux t(dir.path());
    ASSERT_NO_FATAL_FAILURE(start(t, "long.txt"));
    t.keys("M-m");
    t.keys("End");
    ASSERT_TRUE(t.waitText("line 2000 ")) << t.screen();
    t.keys("M-b");
    t.keys(command);
    ASSERT_TRUE(t.waitText("New file:")) << t.screen();
    t.command(command);
    ASSERT_TRUE(waitUntil([&] { return fifo.full(); })) << t.screen();
    t.keys("Escape");
    ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(25).rfind("Command\u25BA Bad filename", 0) == 0; }))
        << t.screen();
    ASSERT_NO_FATAL_FAILURE(quit(t));
    fs::remove(dir.path() + "/" + command);
  }
}

// The menu's copy onto the FIFO (the entry's name in a directory): Esc
// ends it and the menu is back.
TEST_F(BlockedWrites, TheMenusCopyOntoAStuckFifoEndsOnEsc) {
  dir.write("src.bin", std::string(300000, 's'));
  fs::create_directories(dir.path() + "/out");
  StuckFifo fifo(dir.path() + "/out/src.bin");
  ASSERT_TRUE(fifo.ok());
  Tmux t(dir.path());
  t.command(KELP_BINARY);
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  t.type("S");  // the entry src.bin
  t.type("c");
  ASSERT_TRUE(t.waitText("Enter target")) << t.screen();
  t.command("out");
  ASSERT_TRUE(t.waitText("Replace existing file")) << t.screen();
  t.type("y");
  ASSERT_TRUE(waitUntil([&] { return fifo.full(); })) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.waitGone("Copying")) << t.screen();
  t.keys("F10");
  EXPECT_TRUE(t.shellWorks()) << t.screen();
}

// The clone onto the FIFO: Esc ends the wait with "Disk full", and the
// program ends as after any copy.
TEST_F(BlockedWrites, TheCloneOntoAStuckFifoEndsOnEsc) {
  dir.write("f.txt", "a line\n");
  StuckFifo fifo(dir.path() + "/pipe");
  ASSERT_TRUE(fifo.ok());
  Tmux t(dir.path());
  ASSERT_NO_FATAL_FAILURE(start(t, "f.txt"));
  t.keys("M-c");
  ASSERT_TRUE(t.waitText("Enter new file name")) << t.screen();
  t.command("pipe");
  ASSERT_TRUE(waitUntil([&] { return fifo.full(); })) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.waitText("Disk full")) << t.screen();
  EXPECT_TRUE(t.shellWorks()) << t.screen();
}

// A port whose output queue is full (a pseudo-terminal no one reads,
// filled by the test once the first dial has set the line up): Esc cancels
// the next dial as at the dialling line.
TEST_F(BlockedWrites, ADialOntoAFullPortEndsOnEsc) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slavePath = ptsname(master);
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  dir.write("f.txt", "555-1234\n");
  Tmux t(dir.path(), Tmux::shell("KELP_COM1=" + slavePath));
  ASSERT_NO_FATAL_FAILURE(start(t, "f.txt"));
  // The first dial goes out and the call stays up, the port open.
  t.keys("C-t");
  ASSERT_TRUE(t.waitText("Move cursor to start of telephone number.")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("Dialing:   ESC=Cancel")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.waitGone("Dialing:")) << t.screen();
  const char f = 'f';
  while (write(slave, &f, 1) == 1) {
  }
  t.keys("C-t");
  ASSERT_TRUE(t.waitText("Move cursor to start of telephone number.")) << t.screen();
  t.keys("Enter");
  t.keys("Escape");
  ASSERT_TRUE(t.waitText("Disconnect modem?     (y/n)")) << t.screen();
  t.type("n");
  ASSERT_TRUE(t.waitGone("Disconnect modem?")) << t.screen();
  close(slave);
  close(master);  // the port hangs up: nothing more waits on it
  ASSERT_NO_FATAL_FAILURE(quit(t));
}

// A clone onto a file of that name on a disk that fills (a private tmpfs)
// or under a file size limit: "Disk full", and the old file stays whole
// with nothing beside it.
TEST_F(BlockedWrites, ACloneThatDoesNotFitKeepsTheOldFile) {
  dir.write("f.txt", "a line\n");
  dir.write("inside.sh", "cd small && printf 'the old copy' > old && " + std::string(KELP_BINARY) +
                             " ../f.txt; cat old > ../old-after.txt; ls -A > ../left.tmp; mv ../left.tmp ../left.txt\n");
  struct Case {
    std::string what, command;
  };
  const Case cases[] = {
      {"file size limit", "sh -c 'ulimit -f 2000; sh ./inside.sh'"},
      {"full disk", "unshare -r -m sh -c 'mount -t tmpfs -o size=512k kelp-small small && sh ./inside.sh'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() + "/small");
    fs::remove(dir.path() + "/left.txt");
    fs::create_directories(dir.path() + "/small");
    if (c.what == "full disk" && run("unshare -r -m sh -c 'mount -t tmpfs -o size=512k kelp-small " +
                                     quote(dir.path() + "/small") + " && echo mounted' 2>/dev/null") != "mounted\n") {
      std::cout << "no private tmpfs to be had here: the full-disk case is not run\n";
      continue;
    }
    Tmux t(dir.path());
    t.command(c.command);
    ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
    t.keys("M-c");
    ASSERT_TRUE(t.waitText("Enter new file name")) << t.screen();
    t.command("old");
    ASSERT_TRUE(t.waitText("Disk full")) << t.screen();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(dir.path() + "/left.txt"); })) << t.screen();
    EXPECT_EQ(TempDir::read(dir.path() + "/old-after.txt"), "the old copy");
    EXPECT_EQ(TempDir::read(dir.path() + "/left.txt"), "old\n");
    EXPECT_TRUE(t.shellWorks()) << t.screen();
  }
}

// Esc while the menu copies a large file: the copy stops between pieces,
// the old target whole and nothing left beside it.
TEST_F(BlockedWrites, EscStopsALongMenuCopy) {
  ASSERT_EQ(::truncate(dir.write("huge.bin", "").c_str(), off_t(2) << 30), 0);  // sparse: no disk taken
  fs::create_directories(dir.path() + "/out");
  dir.write("out/huge.bin", "the old copy");
  Tmux t(dir.path());
  t.command(KELP_BINARY);
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  t.type("H");
  t.type("c");
  ASSERT_TRUE(t.waitText("Enter target")) << t.screen();
  t.command("out");
  ASSERT_TRUE(t.waitText("Replace existing file")) << t.screen();
  t.type("y");
  ASSERT_TRUE(t.waitText("Copying: huge")) << t.screen();
  ASSERT_TRUE(waitUntil([&] { return namesIn(dir.path() + "/out").size() == 2; }));  // under way
  t.keys("Escape");
  ASSERT_TRUE(t.waitGone("Copying")) << t.screen();
  EXPECT_EQ(TempDir::read(dir.path() + "/out/huge.bin"), "the old copy");
  EXPECT_EQ(namesIn(dir.path() + "/out"), std::set<std::string>{"huge.bin"});
  t.keys("F10");
  EXPECT_TRUE(t.shellWorks()) << t.screen();
}

// alt-D of three pages to /dev/full: the first page's lines go out before
// the second is drawn, so the error shows over the first page's prompt
// line, its lines still on the screen.
TEST_F(BlockedWrites, AFailedCopyToFileShowsOverThePageItFailedOn) {
  dir.write("f.txt", numberedLines(100));
  Tmux t(dir.path());
  ASSERT_NO_FATAL_FAILURE(start(t, "f.txt"));
  t.keys("M-m");
  t.keys("PgDn");
  t.keys("PgDn");
  ASSERT_TRUE(t.waitLine(2, "line 47")) << t.screen();
  t.keys("M-b");
  t.keys("Home");
  ASSERT_TRUE(t.waitLine(2, "line 1")) << t.screen();
  t.keys("M-d");
  ASSERT_TRUE(t.waitText("New file:")) << t.screen();
  t.command("/dev/full");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(25).rfind("Command\u25BA Bad filename", 0) == 0; }))
      << t.screen();
  EXPECT_EQ(t.line(2), "line 1") << t.screen();
  EXPECT_EQ(t.line(24), "line 23") << t.screen();
  ASSERT_NO_FATAL_FAILURE(quit(t));
}

// ctrl-C while a member is extracted: what came is no member; the
// archive's contents are drawn again. The archivers here are the test's
// own, earlier on PATH than the stand-ins: QX lists one member, PKUNZIP
// says it has started and then takes its time.
TEST_F(BlockedWrites, CtrlCDuringAnExtractionShowsTheContentsAgain) {
  fs::create_directories(dir.path() + "/bin");
  dir.write("bin/QX", "#!/bin/sh\nprintf 'Archive listing\\n\\nMEMBER.TXT  10\\n'\n");
  dir.write("bin/PKUNZIP", "#!/bin/sh\n: > \"$(dirname \"$0\")/started\"\nexec sleep 60\n");
  for (const char* tool : {"bin/QX", "bin/PKUNZIP"})
    fs::permissions(dir.path() + "/" + tool, fs::perms::owner_all);
  dir.write("a.zip", "not read by these archivers");
  Tmux t(dir.path(), Tmux::shell("-u COMSPEC SHELL=/bin/sh PATH=" + dir.path() + "/bin:/usr/bin:/bin"));
  t.command(KELP_BINARY);
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  t.type("A");
  t.type("v");
  ASSERT_TRUE(t.waitLine(2, "Archive listing")) << t.screen();
  t.type("i");
  ASSERT_TRUE(t.waitText("Move cursor to start of filename.")) << t.screen();
  for (int i = 0; i < 4; ++i) t.keys("Up");
  t.keys("Enter");
  ASSERT_TRUE(waitUntil([&] { return fs::exists(dir.path() + "/bin/started"); })) << t.screen();
  t.keys("C-c");
  ASSERT_TRUE(t.waitFor([&](const std::string&) {
    return t.line(2) == "Archive listing" && t.line(4).rfind("MEMBER.TXT", 0) == 0;
  })) << t.screen();
  EXPECT_EQ(t.line(1).find("fefefefe"), std::string::npos) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  t.keys("F10");
  EXPECT_TRUE(t.shellWorks()) << t.screen();
}

}  // namespace
}  // namespace kelp::test
