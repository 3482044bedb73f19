#include "harness.h"
#include "platform/keys.h"

namespace kelp::test {
namespace {

bool hasMessage(const ProgramRun& run, const std::string& m) { return run.row(25).find(m) != std::string::npos; }

TEST(Movement, FiveLineFile) {
  TempDir dir;
  dir.write("five.txt", numberedLines(5));
  ProgramRun run;
  run.start("five.txt");
  EXPECT_EQ(run.row(6), "line 5");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
  run.keys("End");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
  EXPECT_EQ(run.row(2), "line 1");
  run.keys("Up");
  EXPECT_TRUE(hasMessage(run, "*** Top-of-file ***"));
  for (int i = 2; i <= 5; ++i) {
    run.keys("Down");
    EXPECT_EQ(run.row(2), "line " + std::to_string(i));
  }
  run.keys("Down");  // line 5 on top: Down does what End does
  EXPECT_EQ(run.row(2), "line 5");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
}

TEST(Movement, PagesAndLineSteps) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  EXPECT_TRUE(hasMessage(run, "*** Top-of-file ***"));
  run.keys("PgDn");
  EXPECT_EQ(run.row(2), "line 24");
  EXPECT_EQ(run.row(24), "line 46");
  run.keys("Down");
  EXPECT_EQ(run.row(2), "line 25");
  EXPECT_EQ(run.row(24), "line 47");
  run.keys("PgUp");
  EXPECT_EQ(run.row(2), "line 2");
  run.keys("PgUp");
  EXPECT_EQ(run.row(2), "line 1");
  run.keys("PgUp");
  EXPECT_TRUE(hasMessage(run, "*** Top-of-file ***"));
  run.keys("End");
  EXPECT_EQ(run.row(2), "line 78");
  EXPECT_EQ(run.row(24), "line 100");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
  run.keys("PgDn");
  EXPECT_EQ(run.row(2), "line 78");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
  run.keys("Up");
  EXPECT_EQ(run.row(2), "line 77");
  EXPECT_EQ(run.row(24), "line 99");
  run.keys("Home");
  EXPECT_EQ(run.row(2), "line 1");
}

TEST(Movement, GoToAndSkip) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys("# \"50\" Enter");
  EXPECT_EQ(run.row(2), "line 50");
  run.keys("# \"0\" Enter");  // 0 only redisplays
  EXPECT_EQ(run.row(2), "line 50");
  run.keys("ctrl-Home \"1\" Enter");
  EXPECT_EQ(run.row(2), "line 1");
  run.keys("+ \"10\" Enter");
  EXPECT_EQ(run.row(2), "line 11");
  run.keys("- \"3\" Enter");
  EXPECT_EQ(run.row(2), "line 8");
  run.keys("- \"300\" Enter");  // more than lie above: line 1
  EXPECT_EQ(run.row(2), "line 1");
  run.keys("# \"500\" Enter");  // beyond the end: an empty window
  EXPECT_EQ(run.row(2), "");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
  run.keys("# \"99\" Enter");
  EXPECT_EQ(run.row(2), "line 99");
  run.keys("# Esc");  // cancelled: nothing moves
  EXPECT_EQ(run.row(2), "line 99");
  EXPECT_NE(run.row(25).find("Command"), std::string::npos);
}

TEST(Movement, NextPageAtTheEndShowsTheMessageOnlyWhenTheBottomLineIsInTheFile) {
  TempDir dir;
  dir.write("f.txt", numberedLines(30));
  ProgramRun run;
  run.start("f.txt");
  run.keys("PgDn");  // lines 24 to 30: the bottom line is past the end
  EXPECT_EQ(run.row(2), "line 24");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
  run.keys("PgDn");
  EXPECT_EQ(run.row(2), "line 24");
  EXPECT_FALSE(hasMessage(run, "*** End-of-file ***"));
  run.keys("Home End PgDn");  // a full window ending at line 30
  EXPECT_EQ(run.row(24), "line 30");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
  run.keys("Home # \"500\" Enter PgDn");  // the bottom line stays 23 from the first page
  EXPECT_EQ(run.row(2), "");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
}

TEST(Movement, EndOnAFileWhoseEndIsNotReadYet) {
  TempDir dir;
  dir.write("f.txt", numberedLines(50000));
  ProgramRun run;
  run.start("f.txt");
  EXPECT_EQ(run.k().buffer.lastLine, line::EndUnknown);
  run.keys("End");
  EXPECT_EQ(run.k().buffer.lastLine, 50000u);
  EXPECT_EQ(run.row(24), "line 50000");
  EXPECT_EQ(run.row(2), "line 49978");
}

TEST(Movement, HexModeAndBackToTheSameTopLine) {
  TempDir dir;
  dir.write("f.txt", numberedLines(300));
  ProgramRun run;
  run.start("f.txt");
  run.keys("# \"120\" Enter");
  run.keys("alt-H");
  EXPECT_EQ(run.k().opt.scrollStep(), 24);
  // Line 119 starts at byte 9*7 + 90*8 + 19*9 = 954; 954 / 16 = 59.
  EXPECT_EQ(run.row(2).substr(0, 8), "0003B0  ");
  EXPECT_NE(run.row(1).find("KELP      60"), std::string::npos) << run.row(1);
  run.keys("PgDn alt-H");
  EXPECT_EQ(run.k().opt.scrollStep(), 10);
  EXPECT_EQ(run.row(2), "line 120");
}

TEST(Movement, HexModeFromATextLineFarIntoTheFileAndBack) {
  // 4 MB of 8-byte lines: past what 1,023 blocks of 3,488 bytes of dump
  // lines once reached.
  TempDir dir;
  std::string data;
  char line[16];
  for (int i = 1; i <= 500000; ++i) {
    std::snprintf(line, sizeof line, "%07d\n", i);
    data += line;
  }
  dir.write("f.txt", data);
  ProgramRun run;
  run.start("f.txt");
  run.keys("# \"480000\" Enter alt-H");
  // Line 479,999 starts at 3,839,992 = 0x3A97F8, in the dump line at 0x3A97F0.
  EXPECT_EQ(run.k().lines.top, 0x3A97F0u / 16 + 1);
  EXPECT_EQ(run.row(2).substr(0, 8), "3A97F0  ");
  EXPECT_EQ(run.row(24).substr(0, 8), "3A9950  ");
  run.keys("End");  // the dump lines reach the end of the file
  EXPECT_EQ(run.k().buffer.lastLine, 4000000u / 16);
  EXPECT_EQ(run.row(24).substr(0, 8), "3D08F0  ");
  EXPECT_TRUE(hasMessage(run, "*** End-of-file ***"));
  run.keys("alt-H");  // back to the text line that was on top
  EXPECT_EQ(run.row(2), "0480000");
  EXPECT_EQ(run.row(24), "0480022");
  // A text line the dump lines reach still maps to its own offset.
  run.keys("# \"1000\" Enter alt-H");
  EXPECT_EQ(run.row(2).substr(0, 8), "001F30  ");  // line 999 at 998 * 8, over 16
}

TEST(Movement, HexDumpLayout) {
  TempDir dir;
  dir.write("f.bin", std::string("0123456789ABCDEF\x01\x80xy", 20));
  ProgramRun run;
  run.start("f.bin /H");
  EXPECT_EQ(run.bytes(2).substr(0, 73),
            "000000  30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46  0123456789ABCDEF");
  std::string second = "000010  01 80 78 79 " + std::string(12 * 3, ' ') + " \x01\x80xy" + std::string(12, ' ');
  EXPECT_EQ(run.bytes(3).substr(0, 73), second);
  run.keys("7");  // with the 7 setting control and high bytes show as "."
  EXPECT_EQ(run.bytes(3).substr(57, 4), "..xy");
}

TEST(Movement, ContinuousScrollingSpeedKeys) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100000));  // far more than the repetition can reach
  ProgramRun run;
  run.start("f.txt");
  run.keys("C");
  std::vector<Keystroke> keys{Down};  // Down starts the repetition
  for (int i = 0; i < 52; ++i) keys.push_back(0x0D2B);  // "+"
  keys.push_back(Esc);  // any other key ends it
  run.fake.keyboard.push(keys);
  run.waitIdle();
  EXPECT_EQ(run.k().opt.byte(OptionBlock::ScrollDelay), 251);  // 255 - 260 modulo 256
  EXPECT_FALSE(run.ended());  // the Esc was consumed, not carried out
}

}  // namespace
}  // namespace kelp::test
