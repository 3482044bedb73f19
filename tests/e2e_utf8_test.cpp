// UTF-8 text through the real binary in tmux under LANG=C.UTF-8: characters
// of every width land in their columns, and a search finds and highlights
// text after them; LANG=C keeps the classic glyphs.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

class Utf8EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    if (run("locale -a 2>/dev/null | grep -ix 'C.utf-\\?8'").empty()) GTEST_SKIP() << "no C.UTF-8 locale";
    dir.write("u.txt",
              "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x94 na\xC3\xAFve caf\xC3\xA9\n"
              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\tend\n"
              "e\xCC\x81t\xC3\xA9 bad \xE9 byte\n");
  }
  TempDir dir;
};

TEST_F(Utf8EndToEnd, CharactersTakeTheirColumnsAndASearchFindsTextAfterThem) {
  Tmux t(dir.path(), Tmux::shell("LANG=C.UTF-8"));
  t.command(std::string(KELP_BINARY) + " u.txt");
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  EXPECT_EQ(t.line(2), "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x94 na\xC3\xAFve caf\xC3\xA9");
  EXPECT_EQ(t.line(3), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E  end") << "the tab after six columns";
  EXPECT_EQ(t.line(4), "e\xCC\x81t\xC3\xA9 bad \xCE\x98 byte") << "a lone 0xE9 is its glyph";
  t.keys("S");
  t.command("end");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.row(3, true).find("\x1b[") != std::string::npos; }))
      << t.screen();
  // The highlight starts at column 9, after three wide characters and a tab.
  const std::string shown = t.row(3, true);
  const size_t at = shown.find("end");
  ASSERT_NE(at, std::string::npos) << shown;
  const size_t sgr = shown.rfind("\x1b[", at);
  ASSERT_NE(sgr, std::string::npos) << shown;
  EXPECT_EQ(shown.find('m', sgr) + 1, at) << "the colour changes exactly where the found text is shown: " << shown;
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

TEST_F(Utf8EndToEnd, TheCLocaleKeepsTheClassicGlyphs) {
  Tmux t(dir.path(), Tmux::shell("LANG=C"));
  t.command(std::string(KELP_BINARY) + " u.txt");
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  EXPECT_EQ(t.line(3), "\xC2\xB5\xC3\xB9\xC3\x91\xC2\xB5\xC2\xA3\xC2\xBC\xCE\xA6\xC2\xAC\xE2\x82\xA7" "       end")
      << "nine bytes, nine glyphs, and the tab to column 17";
  t.keys("Y");  // UTF-8 text for the session
  ASSERT_TRUE(t.waitLine(3, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E  end")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

}  // namespace
}  // namespace kelp::test
