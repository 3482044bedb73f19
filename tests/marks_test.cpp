#include "display/screen.h"
#include "harness.h"

namespace kelp::test {
namespace {

std::pair<uint32_t, uint32_t> range(ProgramRun& run) {
  const Marks& m = run.k().marks;
  EXPECT_TRUE(m.marking);
  return {m.top.value(), m.bottom.value()};
}

std::string go(int line) { return "# \"" + std::to_string(line) + "\" Enter"; }

TEST(Marks, RangeGrowsOutwardsAndPullsInwards) {
  TempDir dir;
  dir.write("f.txt", numberedLines(200));
  ProgramRun run;
  run.start("f.txt");
  run.keys(go(10) + " alt-M");
  EXPECT_EQ(range(run), std::make_pair(10u, 10u));
  run.keys("alt-B");
  EXPECT_EQ(range(run), std::make_pair(10u, 32u));
  // Drawn in reverse colours, and only the range.
  const uint8_t rev = Screen::reversed(run.k().opt.textColour());
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(run.attr(r, 1), rev) << r;
  run.keys("PgDn");
  EXPECT_EQ(run.attr(2, 1), run.k().opt.textColour());  // line 33
  // alt-M inside the range pulls the top in; alt-B inside pulls the bottom.
  run.keys(go(20) + " alt-M");
  EXPECT_EQ(range(run), std::make_pair(20u, 32u));
  run.keys(go(3) + " alt-B");  // last text row shows line 25
  EXPECT_EQ(range(run), std::make_pair(20u, 25u));
  // Outside the range: the nearer end moves out.
  run.keys(go(5) + " alt-M");
  EXPECT_EQ(range(run), std::make_pair(5u, 25u));
  run.keys(go(100) + " alt-B");
  EXPECT_EQ(range(run), std::make_pair(5u, 122u));
  run.keys(go(150) + " alt-M");  // top command beyond the bottom: the bottom moves
  EXPECT_EQ(range(run), std::make_pair(5u, 150u));
  // alt-U ends it; the next mark is one line again.
  run.keys("alt-U");
  EXPECT_FALSE(run.k().marks.marking);
  EXPECT_EQ(run.k().marks.bottom.value(), 0u);
  EXPECT_EQ(run.attr(2, 1), run.k().opt.textColour());
  run.keys("alt-B");
  EXPECT_EQ(range(run), std::make_pair(172u, 172u));
}

TEST(Marks, BottomMarkStopsAtTheLastLine) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys(go(96));
  ASSERT_EQ(run.row(6), "line 100");
  ASSERT_EQ(run.row(7), "");
  run.keys("alt-M alt-B");
  EXPECT_EQ(range(run), std::make_pair(96u, 100u));
  // A short file on its first page: bottom line 23 is beyond the end.
  dir.write("g.txt", numberedLines(5));
  ProgramRun run2;
  run2.start("g.txt");
  run2.keys("alt-B");
  EXPECT_EQ(range(run2), std::make_pair(5u, 5u));
}

TEST(Marks, MarksBelongToTheFile) {
  TempDir dir;
  dir.write("a.txt", numberedLines(50));
  dir.write("b.txt", numberedLines(50));
  ProgramRun run;
  run.start("a.txt b.txt");
  run.keys("alt-M alt-H");  // hex mode keeps the marks
  EXPECT_TRUE(run.k().marks.marking);
  run.keys("alt-H Q");  // another file drops them
  EXPECT_FALSE(run.k().marks.marking);
  run.keys("alt-M ctrl-U");
  EXPECT_FALSE(run.k().marks.marking);
  run.keys("alt-M alt-J");  // so does a line-building setting
  EXPECT_FALSE(run.k().marks.marking);
}

TEST(Marks, BookmarksRecallNewestFirstAndWrap) {
  TempDir dir;
  dir.write("f.txt", numberedLines(300));
  ProgramRun run;
  run.start("f.txt");
  run.keys("alt-Y");  // nothing put yet: line 0 shows the file from line 1
  EXPECT_EQ(run.row(2), "line 1");
  run.keys(go(50) + " ctrl-Y " + go(80) + " ctrl-Y " + go(120) + " ctrl-Y Home");
  for (const char* want : {"line 120", "line 80", "line 50", "line 120"}) {
    run.keys("alt-Y");
    EXPECT_EQ(run.row(2), want);
  }
}

TEST(Marks, RingKeepsTheLastTen) {
  TempDir dir;
  dir.write("f.txt", numberedLines(300));
  ProgramRun run;
  run.start("f.txt");
  for (int i = 1; i <= 12; ++i) run.keys(go(i * 10) + " ctrl-Y");
  const Marks& m = run.k().marks;
  EXPECT_EQ(m.ring[0].value(), 110u);
  EXPECT_EQ(m.ring[1].value(), 120u);
  EXPECT_EQ(m.ring[2].value(), 30u);
  EXPECT_EQ(m.ring[9].value(), 100u);
  EXPECT_EQ(m.writeIndex, 2u);
  EXPECT_EQ(m.highWater, 9u);
  // Recall walks back from the newest and wraps to entry 9.
  for (const char* want : {"line 120", "line 110", "line 100", "line 90"}) {
    run.keys("alt-Y");
    EXPECT_EQ(run.row(2), want);
  }
}

TEST(Marks, SearchesAndNewMarkTopsArePuts) {
  TempDir dir;
  dir.write("f.txt", numberedLines(300));
  ProgramRun run;
  run.start("f.txt");
  run.keys("S \"line 77\" Enter");           // put 77
  run.keys(go(200) + " alt-M");               // new top: put 200
  run.keys(go(250) + " alt-B");               // bottom only: no put
  run.keys(go(150) + " alt-M");               // new top: put 150
  const Marks& m = run.k().marks;
  EXPECT_EQ(m.writeIndex, 3u);
  EXPECT_EQ(m.ring[0].value(), 77u);
  EXPECT_EQ(m.ring[1].value(), 200u);
  EXPECT_EQ(m.ring[2].value(), 150u);
  run.keys("alt-Y");
  EXPECT_EQ(run.row(2), "line 150");
}

}  // namespace
}  // namespace kelp::test
