// Pipes, FIFOs and devices that wait: a key ends every wait for data or for
// the printer, what came before the key is the end for now, and reading goes
// on past it later. Regular files never wait.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "harness.h"

namespace kelp::test {
namespace {

// Standard input replaced by a pipe whose writing end the test holds: it
// sends what it likes and closes when it likes, so the program can be caught
// waiting.
class HeldPipe {
 public:
  HeldPipe() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    saved_ = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    write_ = fds[1];
  }
  ~HeldPipe() {
    close();
    ::dup2(saved_, 0);
    ::close(saved_);
  }
  void send(const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      ssize_t w = ::write(write_, s.data() + off, s.size() - off);
      if (w <= 0) return;
      off += static_cast<size_t>(w);
    }
  }
  void close() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }

 private:
  int saved_ = -1;
  int write_ = -1;
};

std::string lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// Rows of 30 characters ended by CR LF: 512 of them fill a block exactly.
std::string crlfRows(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) {
    std::string t = "row " + std::to_string(i);
    t.resize(30, '.');
    s += t + "\r\n";
  }
  return s;
}

bool waitingForData(const ProgramRun& run) { return run.row(25).rfind("Reading", 0) == 0; }

TEST(PipeWait, AKeyEndsTheWaitAndAnyKeyWorks) {
  // A writer that sends a little and then nothing, for ever: every one of
  // these keys must be taken at once and do what it does.
  struct Case {
    const char* keys;
    bool ends;
  } cases[] = {{"F10", true}, {"Esc", true}, {"alt-X", true}, {"PgDn", false}, {"Home", false}};
  for (const Case& c : cases) {
    HeldPipe in;
    in.send(lines(1, 5));
    ProgramRun run;
    run.fake.system.stdinConsole = false;
    run.start("");
    ASSERT_FALSE(run.ended()) << c.keys;
    // The first screen is there while the pipe is still waited on.
    EXPECT_EQ(run.row(2), "line 1") << c.keys;
    EXPECT_EQ(run.row(6), "line 5") << c.keys;
    EXPECT_TRUE(waitingForData(run)) << c.keys << ": " << run.row(25);
    run.keys(c.keys);
    EXPECT_EQ(run.ended(), c.ends) << c.keys;
    if (!c.ends) {
      EXPECT_EQ(run.row(6), "line 5") << c.keys;
      EXPECT_EQ(run.row(7), "") << c.keys;
    }
    in.close();
    run.finish();
  }
}

TEST(PipeWait, ANewTerminalSizeEndsTheWaitToo) {
  // A quiet pipe must not keep a resize out: the screen is drawn again for
  // the new size at once, and reading goes on later as after a key.
  HeldPipe in;
  in.send(lines(1, 5));
  ProgramRun run;
  run.fake.system.stdinConsole = false;
  run.start("");
  ASSERT_TRUE(waitingForData(run)) << run.row(25);
  run.resizeTerminal(30, 90);
  EXPECT_EQ(run.fake.console.rows(), 30);
  EXPECT_EQ(run.row(2), "line 1");
  EXPECT_NE(run.row(30).find("F10=exit"), std::string::npos) << run.row(30);
  in.send(lines(6, 8));
  in.close();
  run.keys("End");
  EXPECT_EQ(run.row(9), "line 8");
  run.finish();
}

TEST(PipeWait, ReadingGoesOnPastTheEndForNow) {
  HeldPipe in;
  in.send(lines(1, 5) + "li");  // a line still coming when the key is typed
  ProgramRun run;
  run.fake.system.stdinConsole = false;
  run.start("");
  run.keys("Home");
  // What came is the end for now, the line still coming with it.
  EXPECT_EQ(run.k().buffer.lastLine.value(), 6u);
  EXPECT_EQ(run.row(7), "li");
  EXPECT_NE(run.row(25).find("*** End-of-file ***"), std::string::npos) << run.row(25);
  // The pipe sends more and ends; End moves past the end for now.
  in.send("ne 6\n" + lines(7, 3000));
  in.close();
  run.keys("End");
  EXPECT_EQ(run.row(24), "line 3000");
  EXPECT_EQ(run.k().buffer.lastLine.value(), 3000u);
  // The line the key cut short is one line, not two.
  run.keys("# \"6\" Enter");
  EXPECT_EQ(run.row(2), "line 6");
  EXPECT_EQ(run.row(3), "line 7");
}

TEST(PipeWait, ABlockCutBeforeItsFirstByteIsReadAgain) {
  {
    // Nothing has come when the pause ends the first screen's wait: the
    // first byte, when it comes, is line 1's.
    HeldPipe in;
    ProgramRun run;
    run.fake.system.stdinConsole = false;
    run.start("");
    in.send("ABCDEF\nsecond\n");
    in.close();
    run.keys("End Home");
    EXPECT_EQ(run.row(2), "ABCDEF");
    EXPECT_EQ(run.row(3), "second");
    EXPECT_EQ(run.k().buffer.lastLine.value(), 2u);
  }
  {
    // Block 1 full to its last byte, all whole lines (no filter, no tab
    // expansion): a key cuts block 2 short before its first byte.
    OptionBlock o;
    o.setMode(OptionBlock::TabExpansion, false);
    o.setView(OptionBlock::JunkFilter, false);
    HeldPipe in;
    in.send(crlfRows(1, 512));
    ProgramRun run;
    run.fake.system.stdinConsole = false;
    run.start("", o.image());
    run.keys("End");  // ends the wait at block 2 and reads on
    in.send(crlfRows(513, 600));
    in.close();
    run.keys("End");
    FileBuffer& b = run.k().buffer;
    EXPECT_EQ(b.lastLine.value(), 600u);
    EXPECT_EQ(b.entry(2).first.value(), 513u);
    EXPECT_EQ(b.entry(2).start, 16384u);
    EXPECT_EQ(run.row(24).substr(0, 8), "row 600.");
    run.keys("# \"513\" Enter");
    EXPECT_EQ(run.row(2).substr(0, 8), "row 513.");
    run.keys("Home");
    EXPECT_EQ(run.row(2).substr(0, 6), "row 1.");
  }
}

TEST(PipeWait, ATrickleShowsItsFirstScreenOnceItsLinesHaveCome) {
  // 80 lines a second, never a pause long enough to end the wait: the first
  // screen is shown when its lines are in, not when the block is full.
  HeldPipe in;
  std::atomic<int> sent{0};
  std::atomic<bool> stop{false};
  constexpr int Lines = 200;
  std::thread writer([&] {
    for (int i = 1; i <= Lines && !stop; ++i) {
      in.send(lines(i, i));
      sent = i;
      std::this_thread::sleep_for(std::chrono::microseconds(12500));
    }
  });
  int sentAtFirstScreen = 0;
  ProgramRun run;
  run.fake.system.stdinConsole = false;
  run.fake.terminal.onPresent = [&](const Console& c) {
    if (sentAtFirstScreen == 0 && c.rowText(23).rfind("line 23 ", 0) == 0) sentAtFirstScreen = sent;
  };
  run.start("");  // back once the trickle has stopped and the rest is waited for
  stop = true;
  writer.join();
  EXPECT_GE(sentAtFirstScreen, 23);
  EXPECT_LT(sentAtFirstScreen, Lines) << "the first screen waited for the trickle to stop";
  EXPECT_EQ(run.row(2), "line 1");
  in.close();
  run.keys("End");
  EXPECT_EQ(run.row(24), "line " + std::to_string(Lines));
  run.keys("Home");
  EXPECT_EQ(run.row(2), "line 1");
}

TEST(PipeWait, AFirstScreenAPauseCutShortFillsAsLinesCome) {
  HeldPipe in;
  in.send(lines(1, 2));
  std::atomic<bool> full{false};
  ProgramRun run;
  run.fake.system.stdinConsole = false;
  run.fake.terminal.onPresent = [&](const Console& c) {
    if (c.rowText(23).rfind("line 23 ", 0) == 0) full = true;
  };
  run.start("");
  EXPECT_EQ(run.row(3), "line 2");
  EXPECT_EQ(run.row(4), "");
  EXPECT_TRUE(waitingForData(run)) << run.row(25);
  in.send(lines(3, 40));  // the rest of the window comes, no key typed
  for (int i = 0; i < 1000 && !full; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(full) << "the window was not filled as its lines came";
  in.close();
  run.keys("End");
  EXPECT_EQ(run.row(24), "line 40");
}

TEST(PipeWait, PageDownAndSearchReadOn) {
  {
    HeldPipe in;
    in.send(lines(1, 30));
    ProgramRun run;
    run.fake.system.stdinConsole = false;
    run.start("");
    run.keys("PgDn");  // ends the wait; the last page of what came
    EXPECT_EQ(run.row(2), "line 24");
    EXPECT_EQ(run.row(8), "line 30");
    in.send(lines(31, 100));
    in.close();
    // Past the last page: the window, not full before, fills from its top.
    run.keys("PgDn");
    EXPECT_EQ(run.row(2), "line 24");
    EXPECT_EQ(run.row(24), "line 46");
    run.keys("PgDn");
    EXPECT_EQ(run.row(2), "line 47");
  }
  {
    HeldPipe in;
    in.send(lines(1, 30));
    ProgramRun run;
    run.fake.system.stdinConsole = false;
    run.start("");
    run.keys("Home");
    in.send(lines(31, 100));
    in.close();
    run.keys("S \"line 77\" Enter");
    EXPECT_EQ(run.k().found.line.value(), 77u);
  }
}

TEST(PipeWait, AFifoWithAWriterThatWaits) {
  // A writer that is there and sends nothing, or a few lines, then nothing:
  // what has come is shown at once, as for piped input, and the rest is
  // waited for with the keyboard.
  for (const std::string& sent : {std::string(), lines(1, 3)}) {
    TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // read-write: no reader needed
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ProgramRun run;
    run.start("fifo");
    ASSERT_FALSE(run.ended());
    EXPECT_TRUE(waitingForData(run)) << run.row(25);
    EXPECT_EQ(run.row(2), sent.empty() ? "" : "line 1");
    EXPECT_EQ(run.row(4), sent.empty() ? "" : "line 3");
    run.keys("F10");
    EXPECT_TRUE(run.ended());
    ::close(writer);
  }
}

TEST(PipeWait, APrinterThatNeverReads) {
  TempDir dir;
  dir.write("f.txt", lines(1, 20000));
  const std::string fifo = dir.path() + "/lp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // and never reads
  ASSERT_GE(reader, 0);
  ProgramRun run;
  run.fake.system.env["KELP_PRN"] = fifo;
  run.start("f.txt");
  run.keys("ctrl-P");  // fills the pipe, then waits for it and for a key
  ASSERT_FALSE(run.ended());
  run.keys("Esc");  // stops the printing and is discarded
  EXPECT_FALSE(run.ended());
  EXPECT_FALSE(run.k().printer.echo);
  EXPECT_FALSE(run.k().marks.marking);
  EXPECT_EQ(run.k().printer.handle, 0);
  // What reached the printer is whole lines from the first.
  std::string got(1 << 20, '\0');
  ssize_t n = ::read(reader, got.data(), got.size());
  ASSERT_GT(n, 0);
  got.resize(static_cast<size_t>(n));
  std::string want;
  for (int i = 1; want.size() < got.size(); ++i) want += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(got, want.substr(0, got.size()));
  ::close(reader);
}

TEST(PipeWait, ARegularFileNeverWaits) {
  TempDir dir;
  dir.write("f.txt", lines(1, 50));
  ProgramRun run;
  run.start("f.txt");
  // Each setting change reads the short file again: a short read is its end.
  run.keys("W W alt-T alt-T End Home");
  EXPECT_EQ(run.k().buffer.lastLine.value(), 50u);
  EXPECT_TRUE(run.fake.system.sleeps.empty()) << run.fake.system.sleeps.size();
}

TEST(PipeWait, AFastPipeIsReadWithoutSleeping) {
  StdinPipe in(lines(1, 20000), 4000);
  ProgramRun run;
  run.fake.system.stdinConsole = false;
  run.start("");
  in.finish();
  run.keys("End");
  EXPECT_EQ(run.row(24), "line 20000");
  EXPECT_TRUE(run.fake.system.sleeps.empty()) << run.fake.system.sleeps.size();
}

// The spool of a pipe on a disk that fills: the bytes the file cannot take
// are kept all the same, so every block reads back as it came.
TEST(PipeSpool, AFullDiskLosesNothing) {
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ign {}, oldSize {};
  ign.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ign, &oldSize), 0);
  const std::string data = lines(1, 60000);  // about 650 KB
  {
    StdinPipe in(data, 4000);
    Files files;
    struct rlimit small = old;
    small.rlim_cur = 100 * 1024;  // the spool file stops growing here
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int h = files.dupStdin();
    std::string first, again;
    std::vector<uint8_t> buf(16384);
    for (std::string* out : {&first, &again}) {
      uint64_t pos = 0;
      files.seek(h, 0, 0, pos);
      for (;;) {
        size_t got = 0;
        if (files.read(h, buf.data(), buf.size(), got) != 0 || got == 0) break;
        out->append(reinterpret_cast<char*>(buf.data()), got);
      }
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(first.size(), data.size());
    EXPECT_TRUE(first == data);
    EXPECT_EQ(again.size(), data.size());
    EXPECT_TRUE(again == data);
    files.close(h);
  }
  ::sigaction(SIGXFSZ, &oldSize, nullptr);
}

}  // namespace
}  // namespace kelp::test
