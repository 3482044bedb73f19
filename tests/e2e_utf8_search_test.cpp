// Searches in UTF-8 text through the real binary in tmux under
// LANG=C.UTF-8: letters typed as the terminal sends them, found in any case
// in Latin, Greek and Cyrillic, and the found text highlighted over the
// columns of the characters it matched.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

// The text of row r with its escapes, from the start of str on: what is
// shown in the colour in force where str begins, up to the next escape.
std::string colouredRun(const std::string& shown, const std::string& str) {
  const size_t at = shown.find(str);
  if (at == std::string::npos) return "";
  const size_t sgr = shown.rfind("\x1b[", at);
  if (sgr == std::string::npos || shown.find('m', sgr) + 1 != at) return "";  // the colour changes just there
  return shown.substr(at, shown.find("\x1b[", at) - at);
}

TEST(Utf8SearchEndToEnd, TypedLettersFoundInAnyCaseAndHighlighted) {
  if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  if (run("locale -a 2>/dev/null | grep -ix 'C.utf-\\?8'").empty()) GTEST_SKIP() << "no C.UTF-8 locale";
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  text += "Grüße aus KÖLN und ΑΘΗΝΑ\n";  // line 41
  text += "в МОСКВЕ 日本語テキスト\n";     // line 42
  dir.write("u.txt", text);
  Tmux t(dir.path(), Tmux::shell("LANG=C.UTF-8"));
  t.command("LANG=C.UTF-8 KELP_SWITCHES= " + std::string(KELP_BINARY) + " u.txt");
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  struct Case {
    const char* keys;
    const char* typed;
    int row;             // the found line on the context row
    const char* shown;   // the found text as highlighted
  } cases[] = {
      {"F", "köln", 9, "KÖLN"},
      {"F", "αθηνα", 9, "ΑΘΗΝΑ"},
      {"F", "москве", 9, "МОСКВЕ"},
      {"S", "本?テ", 9, "本語テ"},  // "?" over one wide character
  };
  for (const Case& c : cases) {
    t.keys("Home");
    ASSERT_TRUE(t.waitLine(2, "line 1")) << t.screen();
    t.keys(c.keys);
    t.command(c.typed);
    ASSERT_TRUE(t.waitFor([&](const std::string&) { return !colouredRun(t.row(c.row, true), c.shown).empty(); }))
        << c.typed << "\n" << t.screen();
    EXPECT_EQ(colouredRun(t.row(c.row, true), c.shown), c.shown) << c.typed << ": " << t.row(c.row, true);
  }
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

}  // namespace
}  // namespace kelp::test
