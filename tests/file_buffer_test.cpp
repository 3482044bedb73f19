#include "harness.h"

namespace kelp::test {
namespace {

std::string lines512() {
  std::string s;
  for (int i = 1; i <= 512; ++i) {
    std::string t = "row " + std::to_string(i);
    t.resize(30, '.');
    s += t + "\r\n";
  }
  return s;
}

TEST(FileBuffer, EmptyFileShowsOnlyTheEndMessage) {
  TempDir dir;
  dir.write("empty.txt", "");
  ProgramRun run;
  run.start("empty.txt");
  EXPECT_EQ(run.k().buffer.lastLine, 0u);
  EXPECT_EQ(run.k().buffer.lastDataBlock, 0u);
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(run.row(r), "");
  EXPECT_NE(run.row(25).find("*** End-of-file ***"), std::string::npos);
  run.keys("End PgUp Down Up");  // nothing to move to, nothing breaks
  EXPECT_EQ(run.row(2), "");
}

TEST(FileBuffer, FullBlockOf512LinesByMethod) {
  TempDir dir;
  std::string data = lines512();
  ASSERT_EQ(data.size(), 16384u);
  dir.write("f.txt", data);
  {
    // Copying method: every filter off, one block holds all 512 lines.
    ProgramRun run;
    run.start("f.txt /J-");
    run.keys("alt-T End");
    FileBuffer& b = run.k().buffer;
    EXPECT_EQ(b.lastLine, 512u);
    EXPECT_EQ(b.entry(1).last, 512u);
    EXPECT_EQ(b.lastDataBlock, 1u);
    EXPECT_EQ(run.row(24).substr(0, 7), "row 512");
  }
  {
    // Per-character method: the line area is full after 511 lines.
    ProgramRun run;
    run.start("f.txt");
    run.keys("End");
    FileBuffer& b = run.k().buffer;
    EXPECT_EQ(b.entry(1).last, 511u);
    EXPECT_EQ(b.entry(2).first, 512u);
    EXPECT_EQ(b.entry(2).last, 512u);
    EXPECT_EQ(b.lastDataBlock, 2u);
    EXPECT_EQ(b.lastLine, 512u);
    EXPECT_EQ(run.row(24).substr(0, 7), "row 512");
  }
}

TEST(FileBuffer, BlocksAreFilledInFileOrderAndReachedAgain) {
  TempDir dir;
  dir.write("f.txt", numberedLines(20000));  // about 7 blocks
  ProgramRun run;
  run.start("f.txt");
  run.keys("End");
  FileBuffer& b = run.k().buffer;
  ASSERT_EQ(b.lastLine, 20000u);
  for (uint32_t n = 2; n <= b.lastDataBlock; ++n) {
    EXPECT_EQ(b.entry(n).first, b.entry(n - 1).last + 1);
    EXPECT_EQ(b.entry(n).start, b.entry(n - 1).end + 1);
  }
  EXPECT_EQ(run.row(24), "line 20000");
  // Back to a middle block and to the first: the index finds them.
  run.keys("# \"9999\" Enter");
  EXPECT_EQ(run.row(2), "line 9999");
  EXPECT_EQ(run.row(24), "line 10021");
  run.keys("Home");
  EXPECT_EQ(run.row(2), "line 1");
  run.keys("Up");
  EXPECT_NE(run.row(25).find("*** Top-of-file ***"), std::string::npos);
}

TEST(FileBuffer, LastLineWithoutALineEndIsShown) {
  TempDir dir;
  dir.write("f.txt", "one\ntwo\nthree");
  ProgramRun run;
  run.start("f.txt");
  EXPECT_EQ(run.row(4), "three");
  EXPECT_EQ(run.k().buffer.lastLine, 3u);
}

TEST(FileBuffer, HexModeReachesTheEndOfAFileOfManyBlocks) {
  // Hex mode covers 3,488 bytes a block: 1,030 of them, past the 1,023 that
  // once were all the index held.
  TempDir dir;
  dir.write("big.bin", std::string(3488 * 1030 + 5, 'z'));
  ProgramRun run;
  run.start("big.bin /H");
  run.keys("End");
  FileBuffer& b = run.k().buffer;
  EXPECT_EQ(b.eofMessage, message::EndOfFile);
  EXPECT_EQ(b.lastDataBlock, 1031u);
  EXPECT_EQ(b.lastLine, 1030u * 218u + 1);
  EXPECT_EQ(run.row(24).substr(0, 8), "36D1C0  ");  // 1030 * 3488 in hex
  EXPECT_EQ(b.entry(5).start, 4u * 3488u);
  EXPECT_EQ(b.entry(1031).first, 1030u * 218u + 1);
  EXPECT_EQ(b.entry(1031).last, 1030u * 218u + 1);
  EXPECT_EQ(b.entry(1032).last, 0u);  // the read that met the end
}

TEST(FileBuffer, MemoryRefusedForTheIndexEndsTheFileWithItsMessage) {
  TempDir dir;
  dir.write("f.txt", numberedLines(20000));  // about 7 blocks
  for (bool hex : {false, true}) {
    ProgramRun run;
    run.start(hex ? "f.txt /H" : "f.txt");
    FileBuffer& b = run.k().buffer;
    b.index().refusePast(4);
    run.keys("End");
    EXPECT_EQ(b.eofMessage, message::TooLarge);
    EXPECT_EQ(b.lastDataBlock, 4u);
    EXPECT_EQ(b.lastLine, b.entry(4).last);
    EXPECT_NE(run.row(25).find("* File is too large! *"), std::string::npos);
    // The last page is the end of block 4, and the index still finds the rest.
    EXPECT_EQ(run.k().lines.bottom, b.entry(4).last);
    run.keys("Home");
    EXPECT_EQ(run.row(2).substr(0, 6), hex ? "000000" : "line 1");
  }
}

TEST(FileBuffer, SharingModeClosesBetweenReadsAndSeesTheFileAgain) {
  TempDir dir;
  dir.write("f.txt", numberedLines(10));
  ProgramRun run;
  run.start("f.txt");
  EXPECT_NE(run.k().buffer.handle, 0);
  run.keys("alt-S");
  EXPECT_EQ(run.k().buffer.handle, 0);
  EXPECT_NE(run.row(25).find("Keys"), std::string::npos);
  // The file changes while it is closed; a reset reads it again.
  dir.write("f.txt", numberedLines(10, "new "));
  run.keys("alt-J alt-J");
  EXPECT_EQ(run.row(2), "new 1");
  EXPECT_EQ(run.k().buffer.handle, 0);
  run.keys("alt-S");
  EXPECT_NE(run.k().buffer.handle, 0);
}

TEST(FileBuffer, FileVanishingWhileViewedEndsQuietly) {
  TempDir dir;
  std::string path = dir.write("f.txt", numberedLines(30000));
  ProgramRun run;
  run.start("f.txt");
  run.keys("alt-S");  // sharing: every read reopens by name
  std::filesystem::remove(path);
  run.keys("End");
  EXPECT_FALSE(run.ended());
  EXPECT_NE(run.row(25).find("*** End-of-file ***"), std::string::npos);
}

TEST(FileBuffer, PreloadingReadsTheWholeFileAtOnce) {
  TempDir dir;
  dir.write("f.txt", numberedLines(5000));
  ProgramRun run;
  run.start("f.txt /L");
  EXPECT_EQ(run.k().buffer.lastLine, 5000u);
  EXPECT_NE(run.row(1).find("5000"), std::string::npos);
}

TEST(FileBuffer, JunkBlockWithNoCompleteLineStaysInside) {
  // Overstrikes that never let a line grow: no line end in a whole block.
  TempDir dir;
  std::string junk;
  while (junk.size() < 40000) junk += "a\b";
  dir.write("junk.txt", junk + "\nend\n");
  ProgramRun run;
  run.start("junk.txt");
  run.keys("End");
  EXPECT_FALSE(run.ended());
  // Two full blocks shown as one line each, then the empty line and "end".
  EXPECT_EQ(run.k().buffer.lastLine, 4u);
  EXPECT_EQ(run.row(5), "end");
}

}  // namespace
}  // namespace kelp::test
