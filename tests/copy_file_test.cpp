#include <filesystem>

#include "harness.h"

namespace kelp::test {
namespace {

std::string copied(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}


// Mark lines from..to (to - from below the window height) with alt-M twice.
std::string markKeys(int from, int to) {
  return "# \"" + std::to_string(from) + "\" Enter alt-M # \"" + std::to_string(to) + "\" Enter alt-M";
}

TEST(CopyFile, CopyCreatesThenAppends) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys(markKeys(10, 12));
  run.keys("alt-D");
  EXPECT_EQ(run.bytes(25).substr(0, 10), "New file: ");
  EXPECT_EQ(run.fake.console.cursorCol(), 9);  // column 10, as on every prompt row
  run.keys("\"o\"");
  EXPECT_EQ(run.bytes(25).substr(0, 11), "New file:o ");
  run.keys("\"ut.txt\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/out.txt"), copied(10, 12));
  EXPECT_FALSE(run.k().marks.marking);
  EXPECT_FALSE(run.k().copyFile.active);
  EXPECT_EQ(run.row(2), "line 12");  // the top line kept, redisplayed
  // Same name again: added to the end, never truncated.
  run.keys(markKeys(40, 41) + " alt-D \"out.txt\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/out.txt"), copied(10, 12) + copied(40, 41));
  // A range longer than the window goes page by page.
  run.keys("Home alt-M # \"60\" Enter alt-B alt-D \"long.txt\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/long.txt"), copied(1, 82));
  EXPECT_EQ(run.row(2), "line 60");
}

TEST(CopyFile, AppendAsksOnlyTheFirstTime) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys(markKeys(5, 6) + " alt-O");
  EXPECT_EQ(run.bytes(25).substr(0, 10), "New file: ");
  run.keys("\"gather.txt\" Enter");
  run.keys(markKeys(30, 30) + " alt-O");
  EXPECT_EQ(TempDir::read(dir.path() + "/gather.txt"), copied(5, 6) + copied(30, 30));
  EXPECT_NE(run.bytes(25).substr(0, 10), "New file: ");
  // alt-D always asks and names the file alt-O uses from then on.
  // (Each copy ends before the next keys come: a key typed ahead would stop it.)
  run.keys(markKeys(7, 7) + " alt-D \"other.txt\" Enter");
  run.keys(markKeys(8, 8) + " alt-O");
  EXPECT_EQ(TempDir::read(dir.path() + "/other.txt"), copied(7, 8));
  EXPECT_EQ(TempDir::read(dir.path() + "/gather.txt"), copied(5, 6) + copied(30, 30));
}

TEST(CopyFile, FoundLineWhenNothingIsMarked) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys("S \"line 50\" Enter alt-D \"found.txt\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/found.txt"), copied(50, 50));
  EXPECT_EQ(run.row(2), "line 43");
  // Off the window: the file is made but gets nothing.
  run.keys("PgDn alt-D \"none.txt\" Enter");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/none.txt"));
  EXPECT_EQ(TempDir::read(dir.path() + "/none.txt"), "");
  // A failed search leaves no found line.
  run.keys("PgUp S \"zzz\" Enter alt-D \"none.txt\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/none.txt"), "");
}

TEST(CopyFile, FoundLineOnTheWindowsFirstAndLastRows) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys("S \"line 42\" Enter");
  struct Case {
    const char* top;
    int row;  // where the found line is shown, 0 off the window
    const char* name;
    std::string want;
  } cases[] = {
      {"20", 24, "bottom.txt", copied(42, 42)},  // on the bottom row: copied
      {"42", 2, "top.txt", copied(42, 42)},      // on the first text row: copied
      {"19", 0, "below.txt", ""},                // one row below the window: nothing
      {"43", 0, "above.txt", ""},                // one row above it: nothing
  };
  for (const Case& c : cases) {
    run.keys(std::string("# \"") + c.top + "\" Enter");
    ASSERT_EQ(run.row(2), std::string("line ") + c.top);
    if (c.row) {
      ASSERT_EQ(run.row(c.row), "line 42") << c.name;
    }
    ASSERT_EQ(run.k().found.line.value(), 42u);
    run.keys(std::string("alt-D \"") + c.name + "\" Enter");
    EXPECT_EQ(TempDir::read(dir.path() + "/" + c.name), c.want) << c.name;
  }
}

TEST(CopyFile, LinesAsHeld) {
  TempDir dir;
  dir.write("f.txt", "a\n\x1A\n\x1A\x1A\n\nb\tc\n");
  ProgramRun run;
  run.start("f.txt");
  run.keys("alt-M End alt-B alt-D \"o.txt\" Enter");
  // A lone 0x1A becomes an empty line; two of them stay; tabs as expanded.
  EXPECT_EQ(TempDir::read(dir.path() + "/o.txt"), "a\r\n\r\n\x1A\x1A\r\n\r\nb       c\r\n");
}

TEST(CopyFile, EscapeWritesNothingAndEndsTheMarks) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  for (const char* cancel : {"\"x.txt\" Esc", "Enter"}) {
    run.keys(markKeys(3, 4) + " alt-D " + cancel);
    EXPECT_FALSE(run.k().marks.marking) << cancel;
    EXPECT_FALSE(run.k().copyFile.active) << cancel;
    EXPECT_FALSE(run.k().copyFile.named) << cancel;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/x.txt")) << cancel;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << cancel;
  }
}

TEST(CopyFile, FailuresKeepTheMarks) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  // Opening fails: the error text at column 10, a beep, the range kept.
  run.keys(markKeys(3, 4) + " alt-D \"nodir/x.txt\" Enter");
  EXPECT_EQ(run.bytes(25).substr(9, 15), "Path not found ");
  EXPECT_EQ(run.fake.system.beeps, 1);
  EXPECT_TRUE(run.k().marks.marking);
  EXPECT_FALSE(run.k().copyFile.active);
  EXPECT_FALSE(run.k().copyFile.named);
  // A write that fails: "Bad filename", a beep, the range still kept.
  run.keys("alt-D \"/dev/full\" Enter");
  EXPECT_EQ(run.bytes(25).substr(9, 15), "Bad filename   ");
  EXPECT_EQ(run.fake.system.beeps, 2);
  EXPECT_TRUE(run.k().marks.marking);
  EXPECT_FALSE(run.k().copyFile.active);
  EXPECT_EQ(run.k().copyFile.handle, 0);
  // The range is still there for a copy that works.
  run.keys("alt-D \"ok.txt\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/ok.txt"), copied(3, 4));
  EXPECT_FALSE(run.k().marks.marking);
  // The found-line write fails the same way.
  run.keys("S \"line 9\" Enter alt-D \"/dev/full\" Enter");
  EXPECT_EQ(run.bytes(25).substr(9, 15), "Bad filename   ");
  EXPECT_EQ(run.fake.system.beeps, 3);
}

// What a page gathered is written before the next page is drawn: a write
// that fails shows over the first page, its lines still on the screen, and
// a copy that works holds every line of every page.
TEST(CopyFile, EachPageIsWrittenBeforeTheNext) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys(markKeys(1, 60) + " alt-D \"/dev/full\" Enter");
  EXPECT_EQ(run.bytes(25).substr(9, 15), "Bad filename   ");
  EXPECT_EQ(run.row(2), "line 1");
  EXPECT_EQ(run.row(24), "line 23");
  run.keys("alt-D \"ok.txt\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/ok.txt"), copied(1, 60));
}

TEST(CopyFile, AnyName) {
  TempDir dir;
  dir.write("f.txt", numberedLines(10));
  ProgramRun run;
  run.start("f.txt");
  const std::string name = "a b$c;d'e\xC3\xA9.txt";
  run.keys("alt-M alt-D \"" + name + "\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/" + name), copied(1, 1));
}

}  // namespace
}  // namespace kelp::test
