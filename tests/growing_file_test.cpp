// A regular file that grows or shrinks while it is viewed: every step past
// the end that was seen looks at its size again.
#include <filesystem>
#include <fstream>

#include "harness.h"

namespace kelp::test {
namespace {

bool hasMessage(const ProgramRun& run, const std::string& m) { return run.row(25).find(m) != std::string::npos; }

void append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

std::string linesFrom(int first, int last, const std::string& prefix = "line ") {
  std::string s;
  for (int i = first; i <= last; ++i) s += prefix + std::to_string(i) + "\n";
  return s;
}

TEST(GrowingFile, EachStepPastTheEndReadsOn) {
  struct Case {
    const char* key;
    const char* sharing;  // keys that set sharing mode first, or none
    int top;              // the window's first line afterwards
  };
  const Case cases[] = {
      {"End", "", 88},   // the new last page
      {"PgDn", "", 101},  // the page after the old last one
      {"Down", "", 79},  // one line on
      {"End", "alt-S", 88},  // reopened by name for every read
      {"PgDn", "alt-S", 101},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.write("app.log", numberedLines(100));
    ProgramRun run;
    run.start("app.log");
    if (*c.sharing) run.keys(c.sharing);
    run.keys("End");
    ASSERT_EQ(run.row(24), "line 100") << c.key;
    append(path, linesFrom(101, 110));
    run.keys(c.key);
    EXPECT_EQ(run.row(2), "line " + std::to_string(c.top)) << c.key << " " << c.sharing;
    // Nothing more came: the end stays where it is.
    run.keys("Home End");
    EXPECT_EQ(run.row(24), "line 110") << c.key;
    EXPECT_TRUE(hasMessage(run, "*** End-of-file ***")) << c.key;
  }
}

TEST(GrowingFile, ALineStillBeingWrittenIsReadWhole) {
  TempDir dir;
  const std::string path = dir.write("app.log", numberedLines(10) + "line 11 is half");
  ProgramRun run;
  run.start("app.log");
  run.keys("End");
  ASSERT_EQ(run.row(12), "line 11 is half");
  append(path, " and now whole\nline 12\n");
  run.keys("End");
  EXPECT_EQ(run.row(12), "line 11 is half and now whole");
  EXPECT_EQ(run.row(13), "line 12");
}

TEST(GrowingFile, AnEmptyFileThatFillsIsShown) {
  TempDir dir;
  const std::string path = dir.write("app.log", "");
  ProgramRun run;
  run.start("app.log");
  ASSERT_TRUE(hasMessage(run, "*** End-of-file ***"));
  append(path, "first\nsecond\n");
  run.keys("End");
  EXPECT_EQ(run.row(2), "first");
  EXPECT_EQ(run.row(3), "second");
}

TEST(GrowingFile, AShrunkFileStartsAgainFromTheSameLine) {
  TempDir dir;
  const std::string path = dir.write("app.log", numberedLines(100));
  ProgramRun run;
  run.start("app.log");
  run.keys("End");
  ASSERT_EQ(run.row(2), "line 78");
  // Rewritten shorter, as a log truncated in place is.
  std::ofstream(path, std::ios::trunc) << linesFrom(1, 90, "new ");
  run.keys("PgDn");
  EXPECT_EQ(run.row(2), "new 78");
  EXPECT_EQ(run.row(14), "new 90");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
  // The found line belongs to the old text; a top line the file no longer
  // reaches gives the new end.
  run.keys("S \"new 90\" Enter");
  ASSERT_EQ(run.k().found.line, 90u);
  std::ofstream(path, std::ios::trunc) << linesFrom(1, 40, "newer ");
  run.keys("PgDn");
  EXPECT_EQ(run.k().found.line, 0u);
  EXPECT_EQ(run.row(2), "newer 18");
  EXPECT_EQ(run.row(24), "newer 40");
  // End itself meets a shrink: the new end.
  std::ofstream(path, std::ios::trunc) << linesFrom(1, 30, "newest ");
  run.keys("End");
  EXPECT_EQ(run.row(2), "newest 8");
  EXPECT_EQ(run.row(24), "newest 30");
  // Gone (sharing mode reopens by name): what was read stays shown.
  run.keys("alt-S");
  std::filesystem::remove(path);
  run.keys("PgDn");
  EXPECT_EQ(run.row(24), "newest 30");
  EXPECT_FALSE(run.ended());
}

}  // namespace
}  // namespace kelp::test
