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
