#include "harness.h"

namespace kelp::test {
namespace {

// The file name shown at the end of the status line.
std::string shownName(const ProgramRun& run) {
  std::string s = run.row(1);
  return s.substr(s.rfind(' ') + 1);
}

TEST(Roster, WildcardStepsThroughItsMatches) {
  TempDir dir;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) dir.write(n, numberedLines(100, std::string(n) + " "));
  dir.write("other.dat", "not matched\n");
  ProgramRun run;
  run.start("*.TXT");
  // The match order is the directory's; remember it as shown.
  std::vector<std::string> order{shownName(run)};
  run.keys("PgDn Q");
  order.push_back(shownName(run));
  run.keys("# \"40\" Enter Q");
  order.push_back(shownName(run));
  std::sort(order.begin(), order.end());
  ASSERT_EQ(order, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  const std::string first = run.k().roster.entries()[0].path;
  const std::string second = run.k().roster.entries()[1].path;
  const std::string third = shownName(run);
  EXPECT_EQ(run.row(2), third + " 1");
  int beeps = run.fake.system.beeps;
  run.keys("Q");  // no fourth match
  EXPECT_EQ(run.fake.system.beeps, beeps + 1);
  EXPECT_EQ(shownName(run), third);
  run.keys("ctrl-U");
  EXPECT_EQ(shownName(run), second);
  EXPECT_EQ(run.row(2), second + " 40");  // where it was left
  run.keys("1");
  EXPECT_EQ(shownName(run), first);
  EXPECT_EQ(run.row(2), first + " 24");
  // Before the first file: a beep and nothing else.
  for (const char* key : {"ctrl-U", "1"}) {
    beeps = run.fake.system.beeps;
    run.keys(key);
    EXPECT_EQ(run.fake.system.beeps, beeps + 1) << key;
    EXPECT_EQ(shownName(run), first) << key;
  }
  // Forwards again through the roster, not the search: each where it was left.
  run.keys("Q Q");
  EXPECT_EQ(run.row(2), third + " 1");
  EXPECT_EQ(run.k().roster.entries().size(), 3u);
}

TEST(Roster, TwoSpecifications) {
  TempDir dir;
  dir.write("a.txt", "first file\n");
  dir.write("b.txt", "second file\n");
  ProgramRun run;
  run.start("A.TXT B.TXT");
  EXPECT_EQ(run.row(2), "first file");
  run.keys("ctrl-N");
  EXPECT_EQ(run.row(2), "second file");
  EXPECT_EQ(shownName(run), "b.txt");
  run.keys("ctrl-PgUp");
  EXPECT_EQ(run.row(2), "first file");
  run.keys("ctrl-PgDn");
  EXPECT_EQ(run.row(2), "second file");
  int beeps = run.fake.system.beeps;
  run.keys("Q");
  EXPECT_EQ(run.fake.system.beeps, beeps + 1);
}

TEST(Roster, ThirtyThirdFileDropsTheFirst) {
  TempDir dir;
  std::string cmd;
  for (int i = 1; i <= 33; ++i) {
    std::string n = "f" + std::to_string(i) + ".txt";
    dir.write(n, "file " + std::to_string(i) + "\n");
    cmd += n + " ";
  }
  ProgramRun run;
  run.start(cmd);
  for (int i = 2; i <= 33; ++i) run.fake.keyboard.push(0x1051);  // Q
  run.waitIdle();
  EXPECT_EQ(run.row(2), "file 33");
  EXPECT_EQ(run.k().roster.entries().size(), Roster::Capacity);
  EXPECT_EQ(run.k().roster.current(), Roster::Capacity - 1);
  run.keys("1");
  EXPECT_EQ(run.row(2), "file 2");
  run.keys("ctrl-U");  // f1 is gone
  EXPECT_EQ(run.row(2), "file 2");
}

TEST(Roster, NewFileThatDoesNotExist) {
  TempDir dir;
  dir.write("a.txt", numberedLines(100));
  ProgramRun run;
  run.start("a.txt");
  run.keys("PgDn G");
  EXPECT_EQ(run.bytes(25).substr(0, 10), "New file: ");
  // The answer starts at the window's column 10, as on every prompt row.
  EXPECT_EQ(run.fake.console.cursorCol(), 9);
  run.keys("\"n\"");
  EXPECT_EQ(run.bytes(25).substr(0, 11), "New file:n ");
  run.keys("BS \"no such.txt\" Enter");
  EXPECT_NE(run.row(25).find("File not found"), std::string::npos) << run.row(25);
  EXPECT_NE(run.row(25).find(" Press ENTER to resume"), std::string::npos) << run.row(25);
  EXPECT_EQ(run.fake.system.beeps, 1);
  run.keys("x");  // any key resumes; it runs no command
  EXPECT_FALSE(run.ended());
  EXPECT_EQ(shownName(run), "a.txt");
  EXPECT_EQ(run.row(2), "line 24");
  EXPECT_EQ(run.k().roster.entries().size(), 1u);
  // An empty answer or Esc changes nothing.
  run.keys("G Enter alt-F \"a\" Esc");
  EXPECT_EQ(run.row(2), "line 24");
  EXPECT_EQ(run.fake.system.beeps, 1);
  // A name that exists is added.
  dir.write("b $;'x.txt", "odd name\n");
  run.keys("G \"b $;'x.txt\" Enter");
  EXPECT_EQ(run.row(2), "odd name");
  EXPECT_EQ(run.k().roster.entries().size(), 2u);
}

TEST(Roster, ErrorTexts) {
  struct Case {
    uint16_t code;
    const char* text;
  } cases[] = {
      {110, "File not found "}, {2, "File not found "}, {5, "Access denied  "}, {1, "Disk full      "},
      {6, "Bad filename   "},   {7, "Need more room."}, {18, "File not found "}, {206, "Bad filename   "},
      {31, "    Open failed, code=      31"},  {32, "    Open failed, code=      32"},
      {65535, "    Open failed, code=   65535"},
  };
  for (const Case& c : cases) EXPECT_EQ(Roster::errorText(c.code), c.text) << c.code;
}

}  // namespace
}  // namespace kelp::test

namespace kelp::test {
namespace {

TEST(RosterNames, ANameWithWildcardCharactersOpensThatFile) {
  TempDir dir;
  dir.write("a1b", "the sibling\n");
  dir.write("a?b", "the file itself\n");
  ProgramRun run;
  run.start("a?b");
  EXPECT_EQ(run.row(2), "the file itself");
  run.keys("q");  // no further matches of a search that was never made
  EXPECT_EQ(run.row(2), "the file itself");
}

TEST(Roster, UnicodeNamesShowAndAreTypedAsCodePageLetters) {
  TempDir dir;
  dir.write("Gr\xC3\xBC\xC3\x9F" "e.txt", "greetings\n");  // "Grüße.txt" in UTF-8
  dir.write("M\xC3\xBCll.txt", "rubbish\n");                // "Müll.txt"
  ProgramRun run;
  run.start("Gr\xC3\xBC\xC3\x9F" "e.txt");
  ASSERT_EQ(run.row(2), "greetings");
  // The status line shows the name's letters as code page 437 bytes.
  EXPECT_EQ(run.bytes(1).substr(43, 10), "Gr\x81\xE1" "e.txt ") << run.row(1);
  // "ü" typed on the terminal arrives as 0x81: the typed name finds the file.
  struct Case {
    std::vector<Keystroke> typed;
    const char* shown;
  };
  const Case cases[] = {
      {{'M', 0x81, 'l', 'l', '.', 't', 'x', 't'}, "rubbish"},
      {{'G', 'r', '?', '?', 'e', '.', 't', 'x', 't'}, "greetings"},  // "?" is one letter
      {{'m', 0x81, '*'}, "rubbish"},
  };
  for (const Case& c : cases) {
    run.keys("Home G");
    ASSERT_EQ(run.bytes(25).substr(0, 10), "New file: ");
    std::vector<Keystroke> keys = c.typed;
    keys.push_back(0x1C0D);
    run.fake.keyboard.push(keys);
    run.waitIdle();
    EXPECT_EQ(run.row(2), c.shown) << run.screen();
  }
}

}  // namespace
}  // namespace kelp::test
