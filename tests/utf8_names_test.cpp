// Names and typed text in UTF-8 text: typed letters arrive as UTF-8 and
// open, create and find the names typed; the prompt line edits whole
// characters; the status line, the menu and the questions show names as
// the host has them, by columns, with "/" separators; names that are not
// UTF-8 keep their code-page letters, and classic text stays as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "display/shown_text.h"
#include "harness.h"
#include "menu/entry.h"
#include "platform/input_decoder.h"
#include "platform/keys.h"
#include "program/menu.h"

namespace kelp::test {
namespace {

const std::string Nihon = "\xE6\x97\xA5\xE6\x9C\xAC";                  // 日本
const std::string Go = "\xE8\xAA\x9E";                                 // 語
const std::string Gruesse = "Gr\xC3\xBC\xC3\x9F" "e";                  // Grüße
const std::string Thai = "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2";       // ไทย: lead bytes 0xE0
const std::string LongWide = Nihon + Go + "\xE3\x81\xAE\xE3\x81\xA8\xE3\x81\xA6\xE3\x82\x82\xE9\x95\xB7\xE3\x81\x84.txt";  // 日本語のとても長い.txt

std::vector<Keystroke> decoded(const std::string& bytes, bool utf8) {
  InputDecoder d;
  d.setTypedUtf8(utf8);
  std::vector<Keystroke> out;
  for (const InputEvent& e : d.feed(bytes)) out.push_back(e.key);
  return out;
}

TEST(TypedUtf8, TheDecoderPassesAWellFormedCharacterOnAsItsBytes) {
  struct Case {
    const char* bytes;
    bool utf8;
    std::vector<Keystroke> keys;
  } cases[] = {
      {"\xC3\xA9", true, {0x00C3, 0x00A9}},
      {"\xE6\x97\xA5", true, {0x00E6, 0x0097, 0x00A5}},
      {"\xE0\xB8\x81", true, {0x00E0, 0x00B8, 0x0081}},  // Thai: 0xE0 is no gray-pad key here
      {"\xF0\x9F\x98\x80", true, {0x00F0, 0x009F, 0x0098, 0x0080}},
      {"\xE0\x80\xAF", true, {}},  // overlong "/"
      {"\xED\xA0\x80", true, {}},  // a surrogate
      {"\xF4\x90\x80\x80", true, {}},  // past U+10FFFF
      {"\xC2\x85", true, {}},  // a C1 control stays no key
      {"\xC3\xA9", false, {0x0082}},  // classic: the code-page letter
      {"\xE6\x97\xA5", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(c.bytes, c.utf8), c.keys) << c.bytes << " utf8=" << c.utf8;
}

TEST(TypedUtf8, FileNamePatternsTakeOneCharacterForAQuestionMark) {
  TempDir dir;
  dir.write(Nihon + ".txt", "n\n");
  dir.write(Gruesse + ".txt", "g\n");
  Files files;
  const auto matches = [&](const std::string& pattern, bool utf8) {
    files.setUtf8Names(utf8);
    DirSearch s;
    FoundEntry e;
    std::vector<std::string> names;
    for (uint16_t rc = files.findFirst(dir.path() + "/" + pattern, 0, s, e); rc == 0; rc = files.findNext(s, e))
      names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(matches("??.txt", true), V{Nihon + ".txt"});
  EXPECT_EQ(matches("\xE6\x97\xA5?.*", true), V{Nihon + ".txt"});
  EXPECT_EQ(matches("Gr??e.txt", true), V{Gruesse + ".txt"});
  EXPECT_EQ(matches("Gr????e.txt", true), V{}) << "four bytes are two characters";
  EXPECT_EQ(matches("*\xC3\xBC*", true), V{Gruesse + ".txt"});
  // Classic text as before: "?" is a byte of the host name, or a letter of
  // its code-page form.
  EXPECT_EQ(matches("Gr????e.txt", false), V{Gruesse + ".txt"});
  EXPECT_EQ(matches("Gr??e.txt", false), V{Gruesse + ".txt"});
}

// Program runs in UTF-8 text, from the locale.
class Utf8Names : public ::testing::Test {
 protected:
  void start(const std::string& commandLine) {
    run.fake.system.env = {{"LANG", "C.UTF-8"}};
    run.start(commandLine);
  }
  // The path as the status line shows it in UTF-8 text.
  std::string shown(const std::string& name) const { return dir.path() + "/" + name; }
  // The path as the command line has it: "/" is the switch character there.
  std::string named(const std::string& name) const {
    std::string p = dir.path() + "\\" + name;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  }
  TempDir dir;
  ProgramRun run;
};

TEST_F(Utf8Names, GOpensTheNamesTypedAndTheStatusLineShowsThemWithSlashes) {
  dir.write("a.txt", "start\n");
  for (const std::string& name : {Nihon + ".txt", Gruesse + ".txt", Thai + ".txt"}) dir.write(name, name + " inside\n");
  start(named("a.txt"));
  EXPECT_EQ(run.row(1).substr(run.row(1).find('\xE2')), "\xE2\x99\xA6 " + shown("a.txt")) << run.row(1);
  for (const std::string& name : {Nihon + ".txt", Gruesse + ".txt", Thai + ".txt"}) {
    run.keys("G \"" + dir.path() + "/" + name + "\" Enter");
    EXPECT_EQ(run.row(2), name + " inside");
    const std::string status = run.row(1);
    EXPECT_EQ(status.substr(status.size() - shown(name).size()), shown(name)) << status;
    EXPECT_EQ(status.find('\\'), std::string::npos) << status;
  }
}

TEST_F(Utf8Names, BackspaceTakesBackAWholeCharacterAndTheCursorFollowsColumns) {
  dir.write("a.txt", "start\n");
  dir.write(Nihon + ".txt", "found\n");
  start("a.txt");
  run.keys("G \"" + Nihon + Go + "\"");
  EXPECT_EQ(run.row(25), "New file:" + Nihon + Go);
  EXPECT_EQ(run.fake.console.cursorCol(), 9 + 6) << "three wide characters";
  run.keys("BS");
  EXPECT_EQ(run.row(25), "New file:" + Nihon);
  EXPECT_EQ(run.fake.console.cursorCol(), 9 + 4);
  run.keys("\"\xC3\xA9\" BS \"e\xCC\x81\" BS BS");  // é, then e and a combining mark
  EXPECT_EQ(run.row(25), "New file:" + Nihon);
  EXPECT_EQ(run.fake.console.cursorCol(), 9 + 4);
  run.keys("\".txt\" Enter");
  EXPECT_EQ(run.row(2), "found");
}

TEST_F(Utf8Names, APromptsMaximumCountsCharacters) {
  dir.write("a.txt", "a\n");
  start("");
  // Twelve characters (36 bytes) fill the file mask's record: the rest,
  // and Enter, wait for a Backspace.
  const std::string twelve = Nihon + Nihon + Nihon + Nihon + Nihon + Nihon;
  run.keys("f \"" + twelve + "xyz\" Enter");
  EXPECT_EQ(run.row(25), "Enter file mask: " + twelve);
  run.keys("BS Enter");
  const std::string mask = twelve.substr(0, twelve.size() - 3);
  EXPECT_EQ(run.k().menu->directory().mask(), mask);
  EXPECT_NE(run.row(1).find("Path: " + dir.path() + "/" + Nihon), std::string::npos) << run.row(1);
}

TEST_F(Utf8Names, TheMenusPromptsCreateAndFindTheNamesTyped) {
  dir.write("a.txt", "some text\n");
  std::filesystem::create_directory(dir.path() + "/Ziel" + Gruesse);
  start("");
  // The entries: "..", the directory, a.txt: shift-A takes a.txt.
  run.keys("A c \"Ziel" + Gruesse + "\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/Ziel" + Gruesse + "/a.txt"), "some text\n");
  run.keys("A r \"" + Nihon + ".txt\" Enter y");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + Nihon + ".txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/a.txt"));
  run.keys("p \"Ziel" + Gruesse + "\" Enter");
  EXPECT_NE(run.row(1).find("Path: " + dir.path() + "/Ziel" + Gruesse), std::string::npos) << run.screen();
  EXPECT_NE(run.screen().find("a       .txt"), std::string::npos) << run.screen();
}

TEST_F(Utf8Names, TheQuestionsHoldTheNamesAsTheHostHasThem) {
  dir.write(Nihon + ".txt", "x\n");
  start("");
  run.keys("End d");
  const std::string question = "Are you sure (y/n)?   Deleting: " + Nihon + "    .txt";
  EXPECT_EQ(run.row(25).substr(0, question.size()), question) << run.row(25);
  const std::string asked = run.row(25);
  run.keys("\"\xC3\xBC\"");  // no answer, and no glyphs of its bytes
  EXPECT_EQ(run.row(25), asked);
  run.keys("n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + Nihon + ".txt"));
}

// Every layout cuts a name by columns: a wide character that would cross
// the cut is a blank, and the separator keeps its column.
TEST_F(Utf8Names, AWideNameInTheMenuIsNeverSplitInAnyLayout) {
  dir.write(LongWide, "x\n");
  start("");
  for (int setting = 1; setting <= 9; ++setting) {
    run.keys(std::to_string(setting));
    const MenuLayout l = menuLayout(setting, 80);
    // Row 3 holds the file (row 2 the parent entry).
    std::string shown;
    int columns = 0;
    for (int c = 0; c < l.width && columns < 80; ++c, ++columns) {
      const Cell& cell = run.fake.console.at(2, c);
      if (cell.tail()) continue;
      shown += run.fake.console.cellText(cell);
    }
    const Cell& separator = run.fake.console.at(2, l.width - 1);
    if (setting != 1) {
      EXPECT_EQ(separator.ch, 0xB0) << "setting " << setting;
    }
    if (setting == 1) {
      EXPECT_EQ(shown.substr(0, LongWide.size()), LongWide) << "setting 1 shows the whole name";
    } else {
      // Twelve columns of name: five wide characters, a blank for the sixth, "~".
      EXPECT_EQ(shown.substr(0, 17), Nihon + Go + "\xE3\x81\xAE\xE3\x81\xA8 ~") << "setting " << setting;
    }
  }
}

TEST_F(Utf8Names, NamesThatAreNotUtf8KeepTheirCodePageLetters) {
  const std::string latin1 = "caf\xE9.txt";
  dir.write(latin1, "x\n");
  dir.write(Gruesse + ".txt", "y\n");
  start(named(latin1));
  EXPECT_NE(run.row(1).find(dir.path() + "/caf?.txt"), std::string::npos) << run.row(1);
  run.keys("alt-V");
  EXPECT_NE(run.screen().find("caf?    .txt"), std::string::npos) << run.screen();
  EXPECT_NE(run.screen().find(Gruesse + "   .txt"), std::string::npos) << run.screen();
}

TEST_F(Utf8Names, APickedNameIsTakenAsItsCharacters) {
  std::string list;
  for (int i = 0; i < 30; ++i) list += Nihon + ".txt\n";
  dir.write("list.txt", list);
  dir.write(Nihon + ".txt", "picked\n");
  start("list.txt");
  run.keys("I Enter");
  EXPECT_EQ(run.row(2), "picked");
}

TEST_F(Utf8Names, TheScanTakesTheTypedUtf8) {
  dir.write("u.txt", "first\nGr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\n");
  start("u.txt");
  run.keys("S \"K\xC3\xB6ln\" Enter");
  EXPECT_EQ(run.row(25).find("Text not found"), std::string::npos) << run.row(25);
  EXPECT_NE(run.screen().find("K\xC3\xB6ln"), std::string::npos);
}

// Classic text: the path keeps its drive and backslashes, letters their
// code-page form, and the typed letters are code-page bytes.
TEST(ClassicNames, StatusLineAndMenuAsBefore) {
  TempDir dir;
  dir.write(Nihon + ".txt", "n\n");
  dir.write(Gruesse + ".txt", "g\n");
  ProgramRun run;
  run.fake.system.env = {{"LANG", "C"}};
  run.start(Gruesse + ".txt");
  EXPECT_NE(run.bytes(1).find("Gr\x81\xE1" "e.txt"), std::string::npos) << run.row(1);
  run.keys("alt-V");
  EXPECT_NE(run.row(1).find("Path: C:\\"), std::string::npos) << run.row(1);
  EXPECT_NE(run.screen().find("??      .txt"), std::string::npos) << run.screen();
}

// Y takes names and typed letters into the other mode too: the keyboard's
// decoding, and "?" in a pattern.
TEST(TypedUtf8, YSwitchesTheTypedLettersAndPatternsWithTheText) {
  TempDir dir;
  dir.write("a.txt", "a\n");
  dir.write(Gruesse + ".txt", "g\n");
  ProgramRun run;
  run.fake.system.env = {{"LANG", "C"}};
  run.start("a.txt");
  EXPECT_FALSE(run.fake.keyboard.typedUtf8);
  run.keys("G \"Gr????e.txt\" Enter");
  EXPECT_EQ(run.row(2), "g") << "classic text: four bytes for the two letters";
  run.keys("Y");
  EXPECT_TRUE(run.fake.keyboard.typedUtf8);
  EXPECT_NE(run.row(1).find("\xE2\x99\xA6 " + Gruesse + ".txt"), std::string::npos) << run.row(1);
  run.keys("G \"Gr????e.txt\" Enter");
  EXPECT_NE(run.screen().find("File not found"), std::string::npos) << run.screen();
  run.keys("Enter G \"Gr??e.txt\" Enter");
  EXPECT_EQ(run.row(2), "g");
  run.keys("Y");
  EXPECT_FALSE(run.fake.keyboard.typedUtf8);
  EXPECT_NE(run.bytes(1).find("\x04 Gr\x81\xE1" "e.txt"), std::string::npos) << run.row(1);
}

TEST(ShownText, CutsAndOverlaysMendWideCharacters) {
  ColumnText t = ColumnText::utf8(Nihon + "ab");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t.sub(0, 3).toUtf8(), "\xE6\x97\xA5 ") << "the second character cut: a blank";
  EXPECT_EQ(t.sub(1).toUtf8(), " \xE6\x9C\xAC" "ab") << "its tail alone: a blank";
  ColumnText line(8, '.');
  line.put(1, t);
  EXPECT_EQ(line.toUtf8(), "." + Nihon + "ab.");
  line.put(2, "x");
  EXPECT_EQ(line.toUtf8(), ". x\xE6\x9C\xAC" "ab.") << "writing over half of one leaves a blank in the other";
  EXPECT_EQ(ColumnText::utf8(Nihon + "ab").cutWithTilde(4).toUtf8(), "\xE6\x97\xA5 ~");
  EXPECT_EQ(shownPathText("C:\\tmp\\" + Gruesse, true).toUtf8(), "/tmp/" + Gruesse);
  EXPECT_EQ(shownPathText("C:\\tmp\\*.*", true).toUtf8(), "/tmp/*.*");
  EXPECT_EQ(shownNameText("a\nb\xC2\x85" "c", true).toBytes(), "a?b?c") << "control characters";
}

}  // namespace
}  // namespace kelp::test
