/*
 * Checks how typed answers become numbers and how the prompt row edits them. One test calls the
 * parser directly; the others run the viewer through a shared fixture, typing keys and reading the
 * screen back. Row 25 holds the prompt and row 2 the top text line, so in the numbered file row 2
 * tells which number was accepted.
 */
#include "harness.h"
#include "input/prompts.h"

namespace kelp::test {
namespace {

TEST(Prompts, ReadNumber) {
  EXPECT_EQ(Prompts::readNumber("12ab"), 12u);
  EXPECT_EQ(Prompts::readNumber("ab12"), 0u);
  EXPECT_EQ(Prompts::readNumber(""), 0u);
  // The literal is split because "\05" would be one octal escape; length 3 keeps the NUL, which
  // ends the number.
  EXPECT_EQ(Prompts::readNumber(std::string("7\0" "5", 3)), 7u);
  // 2^32 + 1: a 32-bit result would wrap to 1.
  EXPECT_EQ(Prompts::readNumber("4294967297"), 4294967297u);
  EXPECT_EQ(Prompts::readNumber("9999999999999999999"), line::Largest);
  // 2^64 followed by 123: wrapping 64-bit arithmetic would give 123 instead of the cap.
  EXPECT_EQ(Prompts::readNumber("18446744073709551616123"), line::Largest);
}

class LineEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("f.txt", numberedLines(300));
    run.start("f.txt");
  }
  // Declared before run, so the directory outlives the program that uses it.
  TempDir dir;
  ProgramRun run;
};

TEST_F(LineEditor, TwentyDigitsFillTheRecordUntilBackspace) {
  run.keys("# \"12345678901234567890\" Enter");
  EXPECT_EQ(run.row(2), "line 1");  // Enter ignored while full
  EXPECT_NE(run.row(25).find("Line #?  12345678901234567890"), std::string::npos) << run.row(25);
  // Eighteen backspaces leave "12" of the twenty digits.
  run.keys("BS BS BS BS BS BS BS BS BS BS BS BS BS BS BS BS BS BS \"0\" Enter");  // "120"
  EXPECT_EQ(run.row(2), "line 120");
}

TEST_F(LineEditor, BackspaceEscAndEmpty) {
  run.keys("# BS");
  EXPECT_EQ(run.row(25).substr(0, 10), "Line #?   ");
  run.keys("\"12\" Esc");
  EXPECT_EQ(run.row(2), "line 1");
  run.keys("# Enter");  // empty answer cancels
  EXPECT_EQ(run.row(2), "line 1");
  run.keys("# \"2\" BS \"5\" Enter");
  EXPECT_EQ(run.row(2), "line 5");
}

TEST_F(LineEditor, ControlCharactersEchoInPlace) {
  run.keys("# ctrl-J Tab");
  // Shown as their glyphs on the prompt row; nothing scrolled.
  EXPECT_EQ(run.row(25).substr(0, 15), "Line #?  \u25d9\u25cb");
  EXPECT_EQ(run.row(2), "line 1");
  EXPECT_EQ(run.row(1).substr(0, 4), "KELP");
  // One backspace per control character empties the answer.
  run.keys("BS BS \"7\" Enter");
  EXPECT_EQ(run.row(2), "line 7");
}

TEST_F(LineEditor, ACursorKeyEndsTheNumber) {
  run.keys("# \"4\" Up \"9\" Enter");
  EXPECT_EQ(run.row(2), "line 4");
}

TEST_F(LineEditor, TabStopPrompt) {
  dir.write("t.txt", "a\tb\n12345\tc\n");
  run.keys("G \"t.txt\" Enter");
  EXPECT_EQ(run.row(2), "a       b");
  EXPECT_EQ(run.row(3), "12345   c");
  run.keys("Tab \"4\" Enter");
  EXPECT_EQ(run.row(2), "a   b");
  // Five characters already pass the stop at 4, so the tab still ends at column 8.
  EXPECT_EQ(run.row(3), "12345   c");
  run.keys("Tab \"0\" Enter");  // 0 turns expansion off
  EXPECT_FALSE(run.k().opt.mode(OptionBlock::TabExpansion));
  EXPECT_EQ(run.bytes(2).substr(0, 3), "a\tb");
  run.keys("Tab \"999\" Enter");
  // 999 is cut to the largest interval.
  EXPECT_EQ(run.k().opt.tabInterval(), 128);
  EXPECT_TRUE(run.k().opt.mode(OptionBlock::TabExpansion));
}

TEST_F(LineEditor, PauseTakesAnyKey) {
  run.keys("G \"missing.txt\" Enter");
  EXPECT_NE(run.row(25).find("File not found  Press ENTER to resume"), std::string::npos) << run.row(25);
  run.keys("x");  // any key, and the previous file is back
  EXPECT_FALSE(run.ended());
  EXPECT_EQ(run.row(2), "line 1");
  EXPECT_NE(run.row(1).find("f.txt"), std::string::npos);
}

}  // namespace
}  // namespace kelp::test
