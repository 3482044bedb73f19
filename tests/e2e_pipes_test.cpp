// Slow and trickling pipes and a FIFO, on the real binary in tmux: the
// producer's own sleeps set the timing, the test waits for what the
// terminal shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

class EndToEndPipes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  }
  // A number of the status line: the top line (field 0) or the last line
  // read (field 1); 0 when the field is blank.
  static unsigned long statusNumber(Tmux& t, int field) {
    const std::string s = t.line(1);
    const size_t at = 4 + 8 * static_cast<size_t>(field);
    if (s.size() < at + 8) return 0;
    const std::string f = s.substr(at, 8);
    return f.find_first_of("0123456789") == std::string::npos ? 0 : std::stoul(f);
  }
  void quit(Tmux& t) {
    t.keys("F10");
    ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
    EXPECT_TRUE(t.shellWorks()) << t.screen();
  }
  TempDir dir;
};

TEST_F(EndToEndPipes, ASlowPipeKeepsItsFirstByte) {
  // The first screen's wait ends at a pause before any byte has come.
  struct Case {
    const char* producer;
    std::vector<std::string> rows;
  } cases[] = {
      {"(sleep 0.2; printf 'ABCDEF\\nsecond\\n')", {"ABCDEF", "second"}},
      {"(sleep 0.3; seq 1 5)", {"1", "2", "3", "4", "5"}},
  };
  for (const Case& c : cases) {
    Tmux t(dir.path());
    t.command(std::string(c.producer) + " | " + KELP_BINARY);
    const int last = static_cast<int>(c.rows.size()) + 1;
    ASSERT_TRUE(t.waitLine(last, c.rows.back())) << c.producer << "\n" << t.screen();
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(t.line(static_cast<int>(i) + 2), c.rows[i]) << c.producer;
    if (c.rows.size() == 5) {
      // The marked lines written out: every one whole, none empty.
      t.keys("M-m M-b M-d");
      ASSERT_TRUE(t.waitText("New file:")) << t.screen();
      t.command("out.txt");
      ASSERT_TRUE(t.waitGone("New file:")) << t.screen();  // the copy is done
      EXPECT_EQ(TempDir::read(dir.path() + "/out.txt"), "1\r\n2\r\n3\r\n4\r\n5\r\n");
    }
    quit(t);
  }
}

// 80 lines a second from one process (no fork between lines, so never a
// pause long enough to end a wait), after a first sleep; once line 100 is
// out, the file marker is made.
std::string trickle(const std::string& firstSleep, const std::string& marker) {
  return "MARK=" + quote(marker) + " perl -e 'select(undef, undef, undef, " + firstSleep +
         "); $| = 1; for (1..4000) { print \"line $_\\n\"; "
         "if ($_ == 100) { open(my $m, \">\", $ENV{MARK}); close($m) } "
         "select(undef, undef, undef, 0.0125) }' | " + KELP_BINARY;
}

TEST_F(EndToEndPipes, ATrickleShowsItsFirstScreenAndTheRightLines) {
  Tmux t(dir.path());
  const std::string marker = dir.path() + "/hundred";
  t.command(trickle("0", marker));
  // The first screen as soon as its lines have come, not when a block is full.
  ASSERT_TRUE(t.waitLine(24, "line 23")) << t.screen();
  EXPECT_EQ(t.line(2), "line 1");
  // End, cut short by Home once a hundred lines have come: line 1 is line 1.
  t.keys("End");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return std::filesystem::exists(marker); }));
  t.keys("Home");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return statusNumber(t, 1) >= 100; })) << t.screen();
  EXPECT_EQ(t.line(2), "line 1");
  EXPECT_EQ(statusNumber(t, 0), 1u) << t.line(1);
  t.type("#");
  ASSERT_TRUE(t.waitText("Line #?")) << t.screen();
  t.command("1");
  ASSERT_TRUE(t.waitGone("Line #?")) << t.screen();
  EXPECT_EQ(t.line(2), "line 1");
  EXPECT_EQ(statusNumber(t, 0), 1u) << t.line(1);
  quit(t);
}

TEST_F(EndToEndPipes, AKeyBeforeTheFirstByteLosesNoLine) {
  // End typed while the producer has sent nothing, then the lines trickle
  // in; once a hundred have come, Home cuts End short.
  Tmux t(dir.path());
  const std::string marker = dir.path() + "/hundred";
  t.command(trickle("1", marker));
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  t.keys("End");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return std::filesystem::exists(marker); }));
  t.keys("Home");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return statusNumber(t, 1) >= 100; })) << t.screen();
  EXPECT_EQ(t.line(2), "line 1");
  EXPECT_EQ(t.line(3), "line 2");
  EXPECT_EQ(statusNumber(t, 0), 1u) << t.line(1);
  t.type("#");
  ASSERT_TRUE(t.waitText("Line #?")) << t.screen();
  t.command("50");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(2) == "line 50"; })) << t.screen();
  quit(t);
}

TEST_F(EndToEndPipes, EndTypedWhileAFastPipeIsStillReadGoesOnToItsEnd) {
  // End typed as soon as the first screen is there, while the rest is still
  // being read (taken in large pieces and counted): what was read is the
  // end for now, End reads on to the true end, and the lines before it show.
  {
    std::ofstream out(dir.path() + "/big.txt", std::ios::binary);
    for (int i = 1; i <= 2000000; ++i) out << "line " << i << '\n';
  }
  Tmux t(dir.path());
  t.command(std::string("cat big.txt | ") + KELP_BINARY);
  ASSERT_TRUE(t.waitLine(2, "line 1")) << t.screen();
  t.keys("End");
  ASSERT_TRUE(t.waitLine(24, "line 2000000")) << t.screen();
  EXPECT_EQ(t.line(2), "line 1999978");
  t.keys("Up");
  ASSERT_TRUE(t.waitLine(2, "line 1999977")) << t.screen();
  quit(t);
}

TEST_F(EndToEndPipes, AFifoShowsWhatHasComeAtOnce) {
  // The writer (the test) wrote a few lines and idles, the FIFO open.
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Close-on-exec: a writer's end that leaked into the tmux server would
  // keep the FIFO open after the test closes its own.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string sent = "one\ntwo\nthree\n";
  ASSERT_EQ(::write(writer, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  Tmux t(dir.path());
  t.command(std::string(KELP_BINARY) + " fifo");
  ASSERT_TRUE(t.waitLine(4, "three")) << t.screen();
  EXPECT_EQ(t.line(2), "one");
  EXPECT_EQ(t.line(3), "two");
  // More comes and the writer ends: End reads on to the true end.
  const std::string more = "four\n";
  ASSERT_EQ(::write(writer, more.data(), more.size()), static_cast<ssize_t>(more.size()));
  ::close(writer);
  t.keys("End");
  ASSERT_TRUE(t.waitLine(5, "four")) << t.screen();
  ASSERT_TRUE(t.waitText("Command\u25ba")) << t.screen();  // the reading has ended
  quit(t);
}

}  // namespace
}  // namespace kelp::test
