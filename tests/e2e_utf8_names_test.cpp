// Names in UTF-8 text through the real binary in tmux under LANG=C.UTF-8: a
// wide name in the file menu, cut by columns and whole in setting 1, then
// opened by typing it at G, and the status line's path with "/".
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

const std::string WideName = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D.txt";  // 日本語の名前.txt
const std::string WideCut = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D ~";  // 日本語の名, a blank, "~"

TEST(Utf8NamesEndToEnd, AWideNameInTheMenuOpensWhenTypedAtG) {
  if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  if (run("locale -a 2>/dev/null | grep -ix 'C.utf-\\?8'").empty()) GTEST_SKIP() << "no C.UTF-8 locale";
  TempDir dir;
  dir.write("a.txt", "plain text\n");
  dir.write(WideName, "the wide name's text\n");
  Tmux t(dir.path(), Tmux::shell("LANG=C.UTF-8"), 100, 25);  // room for the whole path
  t.command("LANG=C.UTF-8 KELP_SWITCHES= " + std::string(KELP_BINARY));
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  EXPECT_NE(t.line(1).find("Path: " + dir.path() + "/*.*"), std::string::npos) << t.line(1);
  // Rows: the parent, a.txt, the wide name, cut before its sixth character.
  EXPECT_EQ(t.line(4).substr(0, WideCut.size()), WideCut) << t.screen();
  t.type("1");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(4).rfind(WideName, 0) == 0; })) << t.screen();
  t.type("A");  // shift-A: a.txt
  t.keys("Enter");
  ASSERT_TRUE(t.waitLine(2, "plain text")) << t.screen();
  const std::string path = dir.path() + "/" + WideName;
  t.type("G");
  t.type(path);
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(25) == "New file:" + path; })) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.waitLine(2, "the wide name's text")) << t.screen();
  const std::string status = t.line(1);
  ASSERT_GE(status.size(), path.size()) << status;
  EXPECT_EQ(status.substr(status.size() - path.size()), path);
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

}  // namespace
}  // namespace kelp::test
