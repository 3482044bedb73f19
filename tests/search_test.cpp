#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/screen.h"
#include "harness.h"
#include "platform/keys.h"

namespace kelp::test {
namespace {

// Screen row of text row t of the one window.
int screenRow(int t) { return t + 1; }

bool hasMessage(const ProgramRun& run, const std::string& m) { return run.row(25).find(m) != std::string::npos; }

TEST(Search, ModesAndWildcards) {
  TempDir dir;
  dir.write("f.txt", "\nxx ABC\nAbc yy\na-c\nabc\nab?c a?c\n");
  struct Case {
    const char* keys;
    uint32_t line;
    uint16_t column;
    uint16_t length;
  } cases[] = {
      {"F \"abc\" Enter", 2, 3, 3},   // any case: ABC
      {"\\ \"aBc\" Enter", 2, 3, 3},  // the other key, text folded
      {"S \"abc\" Enter", 5, 0, 3},   // exact: only abc
      {"/ \"ABC\" Enter", 2, 3, 3},
      {"S \"a?c\" Enter", 4, 0, 3},   // wildcard: a-c
      {"F \"?\" Enter", 2, 0, 1},     // first character of the first non-empty line
      {"S \"a&?c\" Enter", 6, 5, 3},  // escaped "?" is one literal "?"
      {"S \"yy\" Enter", 3, 4, 2},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.start("f.txt");
    run.keys(c.keys);
    const FoundText& s = run.k().found;
    EXPECT_EQ(s.line.value(), c.line) << c.keys;
    EXPECT_EQ(s.column, c.column) << c.keys;
    EXPECT_EQ(s.length, c.length) << c.keys;
    // The found line in the FIND colour, the found text highlighted.
    const uint8_t find = run.k().opt.findColour();
    const int row = screenRow(static_cast<int>(c.line));
    for (int i = 0; i < c.column; ++i) EXPECT_EQ(run.attr(row, i + 1), find) << c.keys;
    for (int i = 0; i < c.length; ++i) EXPECT_EQ(run.attr(row, c.column + 1 + i), Screen::highlight(find)) << c.keys;
    EXPECT_TRUE(hasMessage(run, "Command")) << c.keys;
  }
}

TEST(Search, AnyCaseTextIsUpperCasedOnlyForFind) {
  TempDir dir;
  dir.write("f.txt", "one\n");
  ProgramRun run;
  run.start("f.txt");
  run.keys("F \"ab-c\" Enter");
  EXPECT_EQ(run.k().search.text, "AB-C");
  EXPECT_TRUE(run.k().search.anyCase);
  run.keys("S \"ab-c\" Enter");
  EXPECT_EQ(run.k().search.text, "ab-c");
  EXPECT_FALSE(run.k().search.anyCase);
}

TEST(Search, PlacementOnTheContextRow) {
  TempDir dir;
  std::string text = numberedLines(200);
  text.replace(text.find("line 5\n"), 7, "line 5 target\n");
  text.replace(text.find("line 100\n"), 9, "line 100 goal\n");
  dir.write("f.txt", text);
  ProgramRun run;
  run.start("f.txt");
  run.keys("S \"target\" Enter");
  EXPECT_EQ(run.row(2), "line 1");
  EXPECT_EQ(run.row(screenRow(5)), "line 5 target");
  EXPECT_EQ(run.attr(screenRow(5), 1), run.k().opt.findColour());
  run.keys("S \"goal\" Enter");
  EXPECT_EQ(run.row(2), "line 93");
  EXPECT_EQ(run.row(screenRow(8)), "line 100 goal");
  EXPECT_EQ(run.row(24), "line 115");
  EXPECT_EQ(run.k().lines.top.value(), 93u);
  // Every match goes into the position ring.
  EXPECT_EQ(run.k().marks.ring[0].value(), 5u);
  EXPECT_EQ(run.k().marks.ring[1].value(), 100u);
}

TEST(Search, FarColumnScrollsRightInStepsOfTen) {
  TempDir dir;
  dir.write("f.txt", "short\n" + std::string(200, 'x') + "abc\n");
  ProgramRun run;
  run.start("f.txt");
  run.keys("S \"abc\" Enter");
  EXPECT_EQ(run.k().opt.horizOffset(), 130);  // 200 - 130 = 70: ends at column 73
  const uint8_t hl = Screen::highlight(run.k().opt.findColour());
  for (int c = 71; c <= 73; ++c) EXPECT_EQ(run.attr(3, c), hl) << c;
  EXPECT_EQ(run.row(3).substr(70), "abc");
  // A match that fits needs no offset: the next search puts it back to 0.
  run.keys("S \"short\" Enter");
  EXPECT_EQ(run.k().opt.horizOffset(), 0);
  // In wrap mode the offset stays 0.
  run.keys("W S \"abc\" Enter");
  EXPECT_EQ(run.k().opt.horizOffset(), 0);
}

TEST(Search, RepeatsAndTheWindowTest) {
  TempDir dir;
  dir.write("f.txt", numberedLines(200));
  ProgramRun run;
  run.start("f.txt");
  const FoundText& s = run.k().found;
  // A new backward search looks at the line just above the window first.
  run.keys("# \"50\" Enter");
  ASSERT_EQ(run.k().lines.top.value(), 50u);
  run.keys("V \"line 49\" Enter");
  EXPECT_EQ(s.line.value(), 49u);
  EXPECT_TRUE(run.k().search.backward);
  run.keys("# \"50\" Enter ' \"line 1\" Enter");
  EXPECT_EQ(s.line.value(), 19u);  // lines 49..20 hold no "line 1"
  EXPECT_EQ(run.row(2), "line 12");
  // Found line in the window: repeats go on from it, either way.
  run.keys("F9");
  EXPECT_EQ(s.line.value(), 18u);
  run.keys("F3");
  EXPECT_EQ(s.line.value(), 19u);
  EXPECT_FALSE(run.k().search.backward);
  run.keys("ctrl-L");
  EXPECT_EQ(s.line.value(), 100u);
  EXPECT_EQ(run.row(2), "line 93");
  // Found line off the window: forwards from the top line (not itself).
  run.keys("PgUp PgUp PgUp PgUp PgUp");
  ASSERT_EQ(run.row(2), "line 1");
  run.keys("A");
  EXPECT_EQ(s.line.value(), 10u);  // line 1 is the top line: not examined
  // Backwards from the bottom line (not itself).
  run.keys("# \"160\" Enter");
  ASSERT_EQ(run.row(24), "line 182");
  run.keys("F9");
  EXPECT_EQ(s.line.value(), 181u);
  // The found line on the bottom row fails the window test: the repeat
  // starts from the top line and finds the same line again.
  run.keys("S \"line 42\" Enter # \"20\" Enter");
  ASSERT_EQ(run.row(24), "line 42");
  run.keys("F3");
  EXPECT_EQ(s.line.value(), 42u);  // not 142
  EXPECT_EQ(run.row(2), "line 35");
}

TEST(Search, BackwardAcrossBlocksOfShortLines) {
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 30000; ++i) text += i == 3 || i == 9000 || i == 16384 ? "needle\n" : "x\n";
  dir.write("f.txt", text);  // 60,000 bytes: four blocks
  ProgramRun run;
  run.start("f.txt");
  const FoundText& s = run.k().found;
  run.keys("End ^ \"NEEDLE\" Enter");
  EXPECT_EQ(s.line.value(), 16384u);
  run.keys("F9");
  EXPECT_EQ(s.line.value(), 9000u);
  run.keys("F9");
  EXPECT_EQ(s.line.value(), 3u);
  EXPECT_EQ(run.row(screenRow(3)), "needle");
  run.keys("F9");
  EXPECT_TRUE(hasMessage(run, "*** Text not found ***"));
  run.keys("F3");  // no found line: from the top line on, and line 3 is below it
  EXPECT_EQ(s.line.value(), 3u);
  run.keys("F3");
  EXPECT_EQ(s.line.value(), 9000u);
}

TEST(Search, ForwardOverManyBlocksFindsEveryFormOfTheText) {
  // Blocks that hold no byte the text needs are passed over unbuilt; the
  // text must still be found wherever a line of it shows: in the other
  // case, with bit 7 set under the 7 setting, after a TAB's blanks, and at
  // a block's first and last lines.
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 60000; ++i) {
    if (i == 20000) text += "a NeeDle in the hay\n";
    else if (i == 30000) text += "n\xE5\xE5\xE4le with bit 7 set\n";
    else if (i == 40000) text += "\tneedle after a TAB\n";
    else text += "filler line " + std::to_string(i) + "\n";
  }
  dir.write("f.txt", text);
  for (bool seven : {false, true}) {
    ProgramRun run;
    run.start(seven ? "f.txt /7" : "f.txt");
    const FoundText& s = run.k().found;
    run.keys("F \"needle\" Enter");
    EXPECT_EQ(s.line.value(), 20000u);
    if (seven) {
      run.keys("F3");
      EXPECT_EQ(s.line.value(), 30000u);
    }
    run.keys("F3");
    EXPECT_EQ(s.line.value(), 40000u);
    run.keys("F3");
    EXPECT_TRUE(hasMessage(run, "*** Text not found ***"));
    // Exact text: "NeeDle" only; a wildcard between blanks (blanks and
    // wildcards never tell a block apart).
    run.keys("Home S \"eeD\" Enter");
    EXPECT_EQ(s.line.value(), 20000u);
    run.keys("Home S \"e ?n\" Enter");
    EXPECT_EQ(s.line.value(), 20000u);
  }
  // The last line of the file, found from the top.
  ProgramRun run;
  run.start("f.txt");
  run.keys("F \"line 60000\" Enter");
  EXPECT_EQ(run.k().found.line.value(), 60000u);
}

TEST(Search, NotFoundKeepsTheWindowAndBlinks) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys("S \"line 30\" Enter");
  ASSERT_EQ(run.row(2), "line 23");
  std::vector<std::string> before;
  for (int r = 1; r <= 24; ++r) before.push_back(run.row(r));
  run.keys("S \"nothing\" Enter");
  EXPECT_TRUE(hasMessage(run, "*** Text not found ***"));
  EXPECT_EQ(run.attr(25, 10), run.k().opt.statusColour() | 0x80);
  EXPECT_EQ(run.k().found.line.value(), 0u);
  EXPECT_TRUE(run.k().search.defined);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(run.row(r), before[static_cast<size_t>(r - 1)]) << r;
  // Paging goes on from the window as it was.
  run.keys("PgDn");
  EXPECT_EQ(run.row(2), "line 46");

  OptionBlock::Image bright = OptionBlock::defaults();
  bright[OptionBlock::DisplayFlags] |= OptionBlock::BrightBackground;
  ProgramRun run2;
  run2.start("f.txt", bright);
  run2.keys("S \"nothing\" Enter");
  EXPECT_TRUE(hasMessage(run2, "*** Text not found ***"));
  EXPECT_EQ(run2.attr(25, 10), run2.k().opt.statusColour());
}

TEST(Search, FindAgainWithoutATextAsksForAnExactForwardSearch) {
  TempDir dir;
  dir.write("f.txt", "Abc\nabc\n");
  for (const char* cancel : {"F Esc", "^ Enter", "V Esc"}) {
    ProgramRun run;
    run.start("f.txt");
    run.keys(cancel);
    EXPECT_FALSE(run.k().search.defined) << cancel;
    run.keys("F3");
    EXPECT_EQ(run.bytes(25).substr(0, 9), "Scan   \x10 ") << cancel;
    run.keys("\"abc\" Enter");
    EXPECT_FALSE(run.k().search.anyCase) << cancel;
    EXPECT_FALSE(run.k().search.backward) << cancel;
    EXPECT_EQ(run.k().found.line.value(), 2u) << cancel;
  }
}

TEST(Search, PromptShowsTheActivityWordAndTheTextWhileLooking) {
  TempDir dir;
  dir.write("f.txt", "x\n");
  ProgramRun run;
  run.start("f.txt");
  run.keys("F");
  EXPECT_EQ(run.bytes(25).substr(0, 9), "Find   \x10 ");
  EXPECT_EQ(run.fake.console.cursorCol(), 9);  // column 10, counted from 1
  run.keys("Esc ^");
  EXPECT_EQ(run.bytes(25).substr(0, 9), "Find   \x10 ");
  run.keys("Esc S");
  EXPECT_EQ(run.bytes(25).substr(0, 9), "Scan   \x10 ");
  // 32 characters fill the record: Enter is ignored until a Backspace.
  run.keys("\"" + std::string(32, 'q') + "\" Enter");
  EXPECT_FALSE(run.k().search.defined);
  run.keys("BS Enter");
  EXPECT_EQ(run.k().search.text, std::string(31, 'q'));
  EXPECT_TRUE(hasMessage(run, "*** Text not found ***"));
}

TEST(Search, AllFilesCarriesAFailedSearchOn) {
  TempDir dir;
  dir.write("a.txt", numberedLines(30));
  dir.write("b.txt", numberedLines(40));
  dir.write("c.txt", numberedLines(50) + "the needle\n");
  {
    ProgramRun run;
    run.start("a.txt b.txt c.txt");
    run.keys("S \"needle\" Enter");
    ASSERT_TRUE(hasMessage(run, "*** Text not found ***"));
    run.keys(".");
    EXPECT_NE(run.row(1).find("c.txt"), std::string::npos) << run.row(1);
    EXPECT_EQ(run.k().found.line.value(), 51u);
    EXPECT_EQ(run.row(screenRow(8)), "the needle");
    EXPECT_FALSE(run.k().rs.multiFileSearch);
    EXPECT_EQ(run.k().roster.entries().size(), 3u);
    EXPECT_EQ(run.fake.system.beeps, 0);
  }
  {
    ProgramRun run;
    run.start("a.txt b.txt c.txt");
    run.keys("S \"nowhere\" Enter");
    int beeps = run.fake.system.beeps;
    run.keys("alt-A");
    EXPECT_NE(run.row(1).find("c.txt"), std::string::npos) << run.row(1);
    EXPECT_TRUE(hasMessage(run, "*** Text not found ***"));
    EXPECT_EQ(run.fake.system.beeps, beeps + 1);
    EXPECT_FALSE(run.k().rs.multiFileSearch);
    // A later plain repeat stays in the file.
    run.keys("F3");
    EXPECT_NE(run.row(1).find("c.txt"), std::string::npos);
    EXPECT_EQ(run.fake.system.beeps, beeps + 1);
  }
}

TEST(Search, CommandLineSearchStartsAtLineOneOfEveryFile) {
  TempDir dir;
  dir.write("a.txt", "NEEDLE first\nx\n");
  dir.write("b.txt", "x\ny\nneedle third\n");
  {
    ProgramRun run;
    run.start("a.txt b.txt /Fneedle");
    EXPECT_NE(run.row(1).find("a.txt"), std::string::npos);
    EXPECT_EQ(run.k().found.line.value(), 1u);
    EXPECT_EQ(run.k().search.text, "NEEDLE");
    EXPECT_FALSE(run.k().rs.multiFileSearch);
  }
  {
    ProgramRun run;
    run.start("a.txt b.txt /Tneedle");
    EXPECT_NE(run.row(1).find("b.txt"), std::string::npos);
    EXPECT_EQ(run.k().found.line.value(), 3u);
    EXPECT_EQ(run.attr(screenRow(3), 8), run.k().opt.findColour());
  }
  {
    // Nothing anywhere: the last file, the message and a beep.
    ProgramRun run;
    run.start("a.txt b.txt /Tmissing");
    EXPECT_NE(run.row(1).find("b.txt"), std::string::npos);
    EXPECT_TRUE(hasMessage(run, "*** Text not found ***"));
    EXPECT_EQ(run.fake.system.beeps, 1);
  }
}

// The pending search of "/T" reads on into a FIFO whose end never comes, so
// only a keystroke stops it: one typed ahead is seen at the next block read
// although that block's data is all there, and one pressed while the read
// waits for more data ends the wait, what had come being the end for now.
TEST(Search, KeyDuringBlockReadsCancels) {
  struct Case {
    const char* what;
    bool typedAhead;
    LineNo lastLine;
  } cases[] = {
      {"typed ahead", true, line::EndUnknown},
      {"while the read waits", false, 488},  // the lines of the 20,000 bytes fed
  };
  for (const Case& c : cases) {
    TempDir dir;
    ProgramRun run;
    HeldFifo in(dir.path() + "/held");  // goes first: the program's read then ends
    ASSERT_TRUE(in.ok());
    run.program = std::make_unique<Kelp>(run.fake.platform(), "held /Tzzz", OptionBlock::defaults());
    if (c.typedAhead) {
      in.feed(60000);  // more than a block past the first screen's
      run.k().keys.postKey(Right);
    } else {
      in.feed(20000);
    }
    run.thread = std::thread([&run] { run.program->run(); run.done = true; });
    if (!c.typedAhead) {
      // Drained is not yet waiting: what came in one read is counted first.
      // The program is idle once its read waits for more with no time limit;
      // the key then ends that wait, and idle is what it comes back to.
      ASSERT_TRUE(in.waitDrained()) << c.what;
      run.waitIdle();
      run.fake.keyboard.noteMainWaiting(false);
      run.k().keys.postKey(Right);
    }
    run.waitIdle();
    const Search& s = run.k().search;
    EXPECT_FALSE(s.defined) << c.what;
    EXPECT_FALSE(run.k().rs.multiFileSearch) << c.what;
    EXPECT_EQ(run.k().opt.horizOffset(), 0) << c.what;  // the key was discarded
    EXPECT_EQ(run.k().buffer.lastLine, c.lastLine) << c.what;
    EXPECT_TRUE(hasMessage(run, "Command")) << c.what;
    run.keys("F3");
    EXPECT_EQ(run.bytes(25).substr(0, 9), "Scan   \x10 ") << c.what;
  }
}

TEST(Search, AnyBytesInTextAndFile) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  dir.write("f.bin", bytes + bytes + "\n");
  ProgramRun run;
  run.start("f.bin");
  run.keys("F \"$;'?\\\" Enter");  // wildcard and punctuation
  run.keys("S Left Enter");          // a cursor key stores a zero byte
  run.keys("F \"???????????????????????????????\" Enter");
  EXPECT_FALSE(run.ended());
  run.keys("alt-H S \"0A\" Enter");  // hex mode: the dump text is searched
  EXPECT_NE(run.k().found.line.value(), 0u);
}

// Blocks are told apart by the text's runs in their raw bytes; lines whose
// records differ from their raw bytes (a TAB's blanks, an overstrike,
// colour escapes) are still found, in both text modes.
TEST(Search, BlocksPassedOverByTheTextsRunsKeepEveryMatch) {
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 40000; ++i) {
    if (i == 10000) text += "abcdefg\tneedle\n";        // the TAB is one blank here
    else if (i == 20000) text += "nee\bedle overstruck\n";  // the BS takes the e before it
    else if (i == 25000) text += "\x1b[1mnee\x1b[0mdle coloured\n";  // escapes shown as colours
    else if (i == 30000) text += "Straſse\n";
    else text += "filler line " + std::to_string(i) + "\n";
  }
  dir.write("f.txt", text);
  struct Case {
    const char* keys;
    uint32_t line;
    bool utf8Only;
  } cases[] = {
      {"S \"g needle\" Enter", 10000, false},
      {"F \"G NEE?LE\" Enter", 10000, false},
      {"F \"needle over\" Enter", 20000, false},
      {"S \"needle ?ver\" Enter", 20000, false},
      {"F \"strasse\" Enter", 30000, true},
      {"F \"needle col\" Enter", 25000, true},
  };
  for (const char* mode : {"f.txt /U-", "f.txt /U"}) {
    for (const Case& c : cases) {
      if (c.utf8Only && std::string(mode).find("/U-") != std::string::npos) continue;
      ProgramRun run;
      run.start(mode);
      run.keys(c.keys);
      EXPECT_EQ(run.k().found.line.value(), c.line) << mode << ": " << c.keys;
    }
  }
}

// UTF-8 text: any case by characters (other alphabets, folds of another
// byte length), found across blocks that are passed over unbuilt.
TEST(Utf8Search, AnyCaseFindsEveryAlphabetAcrossBlocks) {
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 40000; ++i) {
    if (i == 10000) text += "Grüße aus KÖLN\n";
    else if (i == 20000) text += "στην αθηνα\n";
    else if (i == 30000) text += "Город МОСКВА\n";
    else if (i == 35000) text += "273 \u212Aelvin\n";  // the Kelvin sign
    else text += "filler line " + std::to_string(i) + "\n";
  }
  dir.write("f.txt", text);
  struct Case {
    const char* keys;
    uint32_t line;
    uint16_t column, length;  // record bytes
  } cases[] = {
      {"F \"köln\" Enter", 10000, 12, 5},
      {"F \"ΑΘΗΝΑ\" Enter", 20000, 9, 10},
      {"F \"москва\" Enter", 30000, 11, 12},
      {"F \"kelvin\" Enter", 35000, 4, 8},
      {"S \"KÖLN\" Enter", 10000, 12, 5},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.start("f.txt /U");
    run.keys(c.keys);
    const FoundText& f = run.k().found;
    EXPECT_EQ(f.line.value(), c.line) << c.keys;
    EXPECT_EQ(f.column, c.column) << c.keys;
    EXPECT_EQ(f.length, c.length) << c.keys;
  }
  ProgramRun run;
  run.start("f.txt /U");
  run.keys("S \"köln\" Enter");
  EXPECT_TRUE(hasMessage(run, "*** Text not found ***")) << "exact text keeps the case";
  // Find shows its text in upper case, every letter of it.
  run.keys("F \"köln\" Enter");
  EXPECT_EQ(run.k().search.text, "KÖLN");
  EXPECT_EQ(run.k().found.line.value(), 10000u);
}

// "/F" keeps 31 characters of its text: in UTF-8 text whole characters,
// in classic text bytes.
TEST(Utf8Search, CommandLineTextKeepsThirtyOneCharacters) {
  TempDir dir;
  dir.write("f.txt", "x\n");
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "ö";
  ProgramRun utf8;
  utf8.start("f.txt /U /F" + forty);
  std::string upper;
  for (int i = 0; i < 31; ++i) upper += "Ö";
  EXPECT_EQ(utf8.k().search.text, upper);
  ProgramRun classic;
  classic.start("f.txt /U- /F" + forty);
  EXPECT_EQ(classic.k().search.text, forty.substr(0, 31));
}

// The found text is highlighted over the columns its bytes take: a
// wildcard over a wide character, a fold of another byte length.
TEST(Utf8Search, HighlightCoversTheMatchedCharacters) {
  TempDir dir;
  dir.write("f.txt", "x\n日本語テキスト\nStraſse\n");
  struct Case {
    const char* keys;
    int row;
    uint16_t length;
    int from, to;  // screen columns highlighted
  } cases[] = {
      {"S \"本?\" Enter", 3, 6, 3, 6},
      {"F \"STRASSE\" Enter", 4, 8, 1, 7},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.start("f.txt /U");
    run.keys(c.keys);
    EXPECT_EQ(run.k().found.length, c.length) << c.keys;
    const uint8_t hl = Screen::highlight(run.k().opt.findColour());
    for (int col = 1; col <= 12; ++col)
      EXPECT_EQ(run.attr(c.row, col) == hl, col >= c.from && col <= c.to) << c.keys << " column " << col;
  }
}

}  // namespace
}  // namespace kelp::test
