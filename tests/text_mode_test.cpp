// The text mode: UTF-8 text or classic, from the locale, the switches in
// KELP_SWITCHES and on the command line, and the viewer's key.
#include <gtest/gtest.h>

#include "harness.h"

namespace kelp {
namespace {
using namespace test;

TEST(TextMode, TheLocaleThenKelpSwitchesThenTheCommandLineDecide) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* commandLine;
    bool utf8;
  } cases[] = {
      {{}, "f.txt", false},
      {{{"LANG", "C.UTF-8"}}, "f.txt", true},
      {{{"LANG", "C.UTF-8"}, {"LC_CTYPE", "C"}}, "f.txt", false},
      {{{"LANG", "C"}, {"LC_CTYPE", "C"}, {"LC_ALL", "de_DE.utf8"}}, "f.txt", true},
      {{{"LANG", "C.UTF-8"}, {"KELP_SWITCHES", "/U-"}}, "f.txt", false},
      {{{"LANG", "C"}}, "f.txt /U", true},
      {{{"LANG", "C"}}, "f.txt /u", true},
      {{{"KELP_SWITCHES", "/U-"}}, "f.txt /U", true},
      {{{"KELP_SWITCHES", "/U"}}, "f.txt /U-", false},
      {{{"KELP_SWITCHES", "/U"}}, "", true},  // no command line: the menu
      {{{"KELP_SWITCHES", "/-U"}}, "f.txt", false},
  };
  TempDir dir;
  dir.write("f.txt", "text\n");
  for (const Case& c : cases) {
    ProgramRun run;
    run.fake.system.env = c.env;
    run.start(c.commandLine);
    EXPECT_EQ(run.k().rs.utf8Text, c.utf8) << c.commandLine << " KELP_SWITCHES="
                                           << (c.env.count("KELP_SWITCHES") ? c.env.at("KELP_SWITCHES") : "");
  }
}

// Any switch may stand in KELP_SWITCHES; the command line's come after it.
TEST(TextMode, KelpSwitchesHoldsAnySwitchAndNoFiles) {
  TempDir dir;
  dir.write("f.txt", "a\tb\n");
  dir.write("g.txt", "other\n");
  {
    ProgramRun run;
    run.fake.system.env = {{"KELP_SWITCHES", "/W /H g.txt"}};
    run.start("f.txt /H-");
    EXPECT_TRUE(run.k().opt.view(OptionBlock::Wrap));
    EXPECT_FALSE(run.k().opt.view(OptionBlock::HexMode));
    EXPECT_EQ(run.row(2), "a       b") << "f.txt is shown, not the name in KELP_SWITCHES";
  }
  {
    ProgramRun run;
    run.fake.system.env = {{"KELP_SWITCHES", "/?"}};
    run.start("f.txt");
    EXPECT_FALSE(run.ended()) << "a help switch there does not end every start";
    EXPECT_EQ(run.row(2), "a       b");
  }
}

TEST(TextMode, TheYKeyFlipsTheModeForTheSession) {
  TempDir dir;
  dir.write("f.txt", "text\n");
  ProgramRun run;
  run.fake.system.env = {{"LANG", "C"}};
  run.start("f.txt");
  const std::string classic = run.screen();
  run.keys("Y");
  EXPECT_TRUE(run.k().rs.utf8Text);
  run.keys("y");
  EXPECT_FALSE(run.k().rs.utf8Text);
  EXPECT_EQ(run.screen(), classic);
}

}  // namespace
}  // namespace kelp

namespace kelp {
namespace {
using namespace test;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

const std::string kSun = "\xE6\x97\xA5";  // 日, two columns

// The horizontal offset counts columns: a wide character it cuts shows as
// one blank, and Left brings it back whole.
TEST(Utf8Viewer, OffsetsInsideAWideCharacterShowABlank) {
  TempDir dir;
  dir.write("f.txt", "a" + repeat(kSun, 50) + "\n");
  ProgramRun run;
  run.start("f.txt /U");
  EXPECT_EQ(run.row(2), "a" + repeat(kSun, 39)) << "39 wide characters fill 79 columns; the 40th does not fit";
  run.keys("Right");
  ASSERT_EQ(run.k().opt.horizOffset(), 10);
  EXPECT_EQ(run.row(2), " " + repeat(kSun, 39)) << "column 10 is the second half of the fifth";
  run.keys("Left");
  EXPECT_EQ(run.row(2), "a" + repeat(kSun, 39));
}

TEST(Utf8Viewer, WrapAndTabsCountColumns) {
  TempDir dir;
  dir.write("f.txt", "a" + repeat(kSun, 45) + "\n" + kSun + "\tx\n");
  ProgramRun run;
  run.start("f.txt /U /W");
  EXPECT_EQ(run.row(2), "a" + repeat(kSun, 39));
  EXPECT_EQ(run.row(3), repeat(kSun, 6));
  EXPECT_EQ(run.row(4), kSun + "      x");
}

// The found text is highlighted where it is shown, and the window scrolls
// by the columns it lies at.
TEST(Utf8Viewer, FoundTextIsHighlightedAndPlacedByColumns) {
  TempDir dir;
  dir.write("f.txt", repeat(kSun, 2) + "bc\n" + repeat(kSun, 60) + "needle\n");
  ProgramRun run;
  run.start("f.txt /U");
  run.keys("S \"bc\" Enter");
  int r = 2;
  while (r < 25 && run.row(r) != repeat(kSun, 2) + "bc") ++r;
  ASSERT_LT(r, 25) << run.screen();
  const uint8_t text = run.attr(r, 1);
  EXPECT_NE(run.attr(r, 5), text) << "b is at column 5, after two wide characters";
  EXPECT_NE(run.attr(r, 6), text);
  EXPECT_EQ(run.attr(r, 4), text) << "the second half of the second one is not";
  run.keys("S \"needle\" Enter");
  // needle starts at column 121: the window scrolls by steps of 10 until it
  // ends inside the window.
  EXPECT_EQ(run.k().opt.horizOffset(), 50);
  r = 2;
  while (r < 25 && run.row(r).find("needle") == std::string::npos) ++r;
  ASSERT_LT(r, 25) << run.screen();
  EXPECT_EQ(run.row(r), repeat(kSun, 35) + "needle");
  EXPECT_NE(run.attr(r, 71), run.attr(r, 70)) << "the highlight at the column shown";
  EXPECT_EQ(run.attr(r, 76), run.attr(r, 71));
}

// In classic text the same bytes are code-page glyphs, each a column.
TEST(Utf8Viewer, ClassicTextShowsTheBytesAsGlyphs) {
  TempDir dir;
  dir.write("f.txt", kSun + "\tx\n");
  ProgramRun run;
  run.start("f.txt /U-");
  EXPECT_EQ(run.row(2), "\xC2\xB5\xC3\xB9\xC3\x91     x");  // µùÑ and a tab to column 8
  run.keys("Y");
  EXPECT_EQ(run.row(2), kSun + "      x");
}

}  // namespace
}  // namespace kelp
