// The real binary as the pager of git and man, in tmux under LANG=C.UTF-8:
// what the terminal shows, read back cell by cell with its colours.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "tmux.h"
#include "vt_model.h"

namespace kelp::test {
namespace {

class ColourEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    if (run("locale -a 2>/dev/null | grep -ix 'C.utf-\\?8'").empty()) GTEST_SKIP() << "no C.UTF-8 locale";
  }

  // The pane as a terminal model shows it: tmux's capture with its colours
  // fed to the model, a row a line.
  static VtModel shown(Tmux& t) {
    std::string wire;
    for (char c : t.screen(true)) wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
    VtModel m(26, 80);
    m.feed(wire);
    EXPECT_EQ(m.error(), "");
    return m;
  }
  // The row (from 1) that starts with text, 0 when none.
  static int rowStarting(VtModel& m, const std::string& text) {
    for (int r = 0; r < 25; ++r) {
      std::string s;
      for (int c = 0; c < 80; ++c) s += m.at(r, c).glyph;
      if (s.rfind(text, 0) == 0) return r + 1;
    }
    return 0;
  }

  TempDir dir;
};

TEST_F(ColourEndToEnd, GitLogThroughGitPagerShowsItsColours) {
  ASSERT_FALSE(run("command -v git").empty()) << "git is installed by the set-up";
  run("cd " + dir.path() + " && git init -q repo && cd repo && git config user.email t@example.com && "
      "git config user.name Tester && echo one > a && git add a && git commit -qm 'first commit' && "
      "echo two >> a && git commit -qam 'second change'");
  Tmux t(dir.path() + "/repo", Tmux::shell("LANG=C.UTF-8"));
  t.command("GIT_PAGER=" + std::string(KELP_BINARY) + " git log --color=always");
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  ASSERT_TRUE(t.waitText("first commit")) << t.screen();
  EXPECT_EQ(t.screen().find("[33m"), std::string::npos) << "no escape shows as text: " << t.screen();
  VtModel m = shown(t);
  const int commit = rowStarting(m, "commit ");
  ASSERT_GT(commit, 0) << t.screen();
  const int author = rowStarting(m, "Author: Tester");
  ASSERT_EQ(author, commit + 1) << t.screen();
  for (int c = 0; c < 47; ++c) EXPECT_EQ(m.at(commit - 1, c).fg, 3) << "yellow, column " << c;
  const int text = m.at(author - 1, 0).fg;
  EXPECT_NE(text, 3) << "the next line starts in the text colour";
  for (int c = 0; c < 22; ++c) EXPECT_EQ(m.at(author - 1, c).fg, text) << c;
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

// man formats for a pager with overstrike: bold headings and underlined
// arguments.
TEST_F(ColourEndToEnd, AManPageThroughPagerShowsBoldAndUnderline) {
  ASSERT_FALSE(run("command -v man").empty());
  Tmux t(dir.path(), Tmux::shell("-u MANPAGER LANG=C.UTF-8 MANWIDTH=80"));
  t.command("PAGER=" + std::string(KELP_BINARY) + " man -l " + std::string(KELP_SOURCE_DIR) + "/doc/kelp.1");
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  ASSERT_TRUE(t.waitText("SYNOPSIS")) << t.screen();
  VtModel m = shown(t);
  const int name = rowStarting(m, "NAME");
  ASSERT_GT(name, 0) << t.screen();
  const int text = m.at(name, 7).fg;  // "kelp - full-screen ..." below it, plain
  ASSERT_EQ(m.at(name, 7).glyph, "k") << t.screen();
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m.at(name - 1, c).fg, text | 8) << "bold: the bright text colour, " << c;
  EXPECT_FALSE(m.at(name, 7).underline);
  const int synopsis = rowStarting(m, "SYNOPSIS");
  ASSERT_GT(synopsis, 0);
  // "       kelp [filespec...]": kelp bold, filespec underlined, "[" plain.
  const VtCell* row = &m.at(synopsis, 0);
  ASSERT_EQ(row[7].glyph + row[8].glyph + row[9].glyph + row[10].glyph, "kelp") << t.screen();
  EXPECT_EQ(row[7].fg, text | 8);
  ASSERT_EQ(row[12].glyph, "[");
  EXPECT_FALSE(row[12].underline);
  EXPECT_EQ(row[12].fg, text);
  for (int c = 13; c < 21; ++c) EXPECT_TRUE(row[c].underline) << "filespec, column " << c;
  EXPECT_FALSE(row[21].underline);
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

}  // namespace
}  // namespace kelp::test
