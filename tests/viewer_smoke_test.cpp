/*
 * Runs the viewer once on a short file, from first screen to exit.
 */
#include "harness.h"

namespace kelp::test {
namespace {

TEST(ViewerSmoke, FiveLineFileShowsEndMessageAndExitsKeepingScreen) {
  TempDir dir;
  dir.write("five.txt", numberedLines(5));
  ProgramRun run;
  run.start("five.txt");
  // Row 1 is the status line, so file line n stands on row n + 1.
  EXPECT_EQ(run.row(2), "line 1");
  EXPECT_EQ(run.row(6), "line 5");
  EXPECT_EQ(run.row(7), "");
  EXPECT_NE(run.row(25).find("*** End-of-file ***"), std::string::npos) << run.screen();
  run.keys("F10");
  EXPECT_TRUE(run.ended());
  // Leaving blanks the prompt row; the text stays.
  EXPECT_EQ(run.row(25), "");
  EXPECT_EQ(run.row(2), "line 1");
}

}  // namespace
}  // namespace kelp::test
