// Text that carries its own colours: SGR escapes and overstrike become
// style runs beside escape-free records, and the viewer draws them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "file/colour_lines.h"
#include "file/line_builder.h"
#include "file/text_style.h"
#include "harness.h"

namespace kelp {
namespace {

using namespace test;

struct Built {
  BuildResult result;
  std::vector<std::string> lines;
  std::vector<StyleRun> runs;

  // How byte k of line n shows, over text colour 0x07.
  ShownStyle look(uint32_t n, size_t k) const {
    uint16_t style = text_style::Plain;
    for (const StyleRun& r : runsOfLine(runs, n))
      if (r.at <= k) style = r.style;
    return showStyle(style, 0x07, false);
  }
  uint8_t attr(uint32_t n, size_t k) const { return look(n, k).attr; }
};

LineSettings colourSettings() {
  LineSettings s;
  s.utf8 = true;
  s.colours = true;
  return s;
}

Built build(std::string text, LineSettings s = colourSettings()) {
  Built b;
  std::vector<uint8_t> raw(text.begin(), text.end());
  std::vector<uint8_t> area(LineAreaCapacity);
  b.result = LineBuilder::build(raw.data(), raw.size(), 0, s, area.data(), &b.runs);
  const uint8_t* rec = area.data();
  for (uint32_t k = 0; k < b.result.lines; ++k) {
    b.lines.emplace_back(reinterpret_cast<const char*>(LineBuilder::recordText(rec)), LineBuilder::recordLength(rec));
    rec = LineBuilder::nextRecord(rec);
  }
  return b;
}

// Each parameter list before an X: the attribute X shows with over the text
// colour 0x07 (PC colours: 1 blue, 2 green, 4 red, 8 and up bright).
TEST(ColourLines, SgrParametersSetTheColourOfWhatFollows) {
  const std::string many = [] {
    std::string s;
    for (int k = 0; k < 299; ++k) s += "1;";
    return s + "31";
  }();
  const std::string huge = [] {
    std::string s;
    for (int k = 0; k < 300; ++k) s += "99999999999999999999;";
    return s + "32";
  }();
  struct Case {
    std::string escapes;
    uint8_t attr;
    bool underline;
  } cases[] = {
      {"\x1b[31m", 0x04, false},           // red
      {"\x1b[32m", 0x02, false},
      {"\x1b[34m", 0x01, false},           // blue: ANSI 4 is PC 1
      {"\x1b[36m", 0x03, false},
      {"\x1b[41m", 0x47, false},           // background
      {"\x1b[91m", 0x0C, false},           // bright foreground
      {"\x1b[104m", 0x17, false},          // bright background, shown without blinking
      {"\x1b[1m", 0x0F, false},            // bold: the bright text colour
      {"\x1b[1;34m", 0x09, false},
      {"\x1b[31m\x1b[0m", 0x07, false},    // reset
      {"\x1b[31m\x1b[m", 0x07, false},     // an empty list resets
      {"\x1b[31;m", 0x07, false},          // so does an empty parameter
      {"\x1b[31;42m\x1b[39m", 0x27, false},  // back to the text's foreground
      {"\x1b[31;42m\x1b[49m", 0x04, false},  // and background
      {"\x1b[1;31m\x1b[22m", 0x04, false},
      {"\x1b[7m", 0x70, false},            // reverse
      {"\x1b[31;7m", 0x40, false},
      {"\x1b[7m\x1b[27m", 0x07, false},
      {"\x1b[4m", 0x07, true},             // underline
      {"\x1b[4m\x1b[24m", 0x07, false},
      {"\x1b[4:0m", 0x07, false},
      {"\x1b[5m", 0x87, false},            // blinking
      {"\x1b[5m\x1b[25m", 0x07, false},
      {"\x1b[38;5;1m", 0x04, false},       // 256 colours: the first 16 are the 16
      {"\x1b[38;5;9m", 0x0C, false},
      {"\x1b[38;5;196m", 0x0C, false},     // cube red
      {"\x1b[38;5;21m", 0x01, false},      // cube blue
      {"\x1b[38;5;244m", 0x08, false},     // grey ramp: grey
      {"\x1b[38;5;231m", 0x0F, false},     // cube white
      {"\x1b[48;5;46m", 0x27, false},      // bright green background, shown as green
      {"\x1b[38;2;255;255;0m", 0x0E, false},  // direct colour: bright yellow
      {"\x1b[38;2;10;10;10m", 0x00, false},
      {"\x1b[48;2;205;0;0m", 0x47, false},
      {"\x1b[38:5:196m", 0x0C, false},     // the colon forms
      {"\x1b[38:2::0:205:0m", 0x02, false},
      {"\x1b[38;5;300m", 0x07, false},     // no such colour
      {"\x1b[3m\x1b[9m", 0x07, false},     // italic, strike-through: not shown
      {"\x1b[" + many + "m", 0x0C, false},  // 300 parameters
      {"\x1b[" + huge + "m", 0x02, false},  // numbers past any bound
      {"\x1b[?31m", 0x07, false},          // a private form is no SGR
      {"\x1b[31 m", 0x07, false},          // nor one with an intermediate
  };
  for (const Case& c : cases) {
    const Built b = build(c.escapes + "X\n");
    ASSERT_EQ(b.result.lines, 1u) << c.escapes.substr(1);
    EXPECT_EQ(b.lines[0], "X") << c.escapes.substr(1);
    EXPECT_EQ(b.attr(0, 0), c.attr) << c.escapes.substr(1);
    EXPECT_EQ(b.look(0, 0).underline, c.underline) << c.escapes.substr(1);
  }
}

// A sequence the line end cuts is dropped, and each line starts again in
// the text colour; wrapping a line does not.
TEST(ColourLines, EachLineStartsInTheTextColour) {
  const Built b = build("\x1b[31mred\nplain\x1b[32\nnext\x1b\nlast\n");
  ASSERT_EQ(b.lines, (std::vector<std::string>{"red", "plain", "next", "last"}));
  EXPECT_EQ(b.attr(0, 0), 0x04);
  EXPECT_EQ(b.attr(1, 0), 0x07);
  EXPECT_EQ(b.attr(2, 0), 0x07);
  EXPECT_EQ(b.attr(3, 0), 0x07);
  LineSettings s = colourSettings();
  s.wrap = true;
  s.widthLimit = 4;
  const Built w = build("ab\x1b[31mcdef\x1b[0mgh\n", s);
  // (A line of just the width and its line end make an empty line.)
  ASSERT_EQ(w.lines, (std::vector<std::string>{"abcd", "efgh", ""}));
  EXPECT_EQ(w.attr(0, 1), 0x07);
  EXPECT_EQ(w.attr(0, 2), 0x04);
  EXPECT_EQ(w.attr(1, 0), 0x04) << "the wrapped part goes on in red";
  EXPECT_EQ(w.attr(1, 2), 0x07);
}

TEST(ColourLines, OtherEscapeSequencesAreDroppedWhole) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"a\x1b[2Jb", "ab"},
      {"a\x1b[10;5Hb", "ab"},
      {"a\x1b[?25lb", "ab"},
      {"a\x1b]8;;http://example.com/\x1b\\link\x1b]8;;\x1b\\b", "alinkb"},  // a hyperlink keeps its text
      {"a\x1b]0;title\x07" "b", "ab"},
      {"a\x1b]0;cut short\x1b[31mb", "ab"},  // another escape ends the string
      {"a\x1b(Bb", "ab"},
      {"a\x1b=b", "ab"},
      {"a\x1b\x1b[mb", "ab"},
      {"a\x1b]no end", "a"},
  };
  for (const Case& c : cases) {
    const Built b = build(std::string(c.text) + "\n");
    ASSERT_EQ(b.result.lines, 1u) << c.shown;
    EXPECT_EQ(b.lines[0], c.shown);
  }
}

// Escapes take no column: tab stops and the width limit fall where the
// text alone puts them.
TEST(ColourLines, EscapesTakeNoColumn) {
  EXPECT_EQ(build("\x1b[31mab\x1b[0m\tc\n").lines[0], "ab      c");
  LineSettings s = colourSettings();
  s.wrap = true;
  s.widthLimit = 5;
  EXPECT_EQ(build("\x1b[1m\x1b[31mabc\x1b[0mde\x1b[32mfg\n", s).lines,
            (std::vector<std::string>{"abcde", "fg"}));
  const Built b = build("\x1b[33m\xE6\x97\xA5\x1b[0m\tx\n");  // a wide character and a tab
  EXPECT_EQ(b.lines[0], "\xE6\x97\xA5      x");
  EXPECT_EQ(b.attr(0, 0), 0x06);
  EXPECT_EQ(b.attr(0, 3), 0x07);
}

// A sequence split by the end of a full block is read whole with the next
// block, where its line starts.
TEST(ColourLines, ASequenceCutByTheBlockEndWaitsForTheNextBlock) {
  // Lines whose escapes make the records shorter than the raw bytes, so
  // that the area's limit is not what ends the block.
  const std::string pad = "\x1b[32mgreen padding line\x1b[0m\n";
  std::string text;
  while (text.size() < BlockSize - 40) text += pad;
  const size_t lineStart = text.size();
  text += std::string(BlockSize - 3 - lineStart, 'x') + "\x1b[31mred\n";  // the block ends after "\x1b[3"
  ASSERT_EQ(text.substr(BlockSize - 3, 3), "\x1b[3");
  const Built first = build(text.substr(0, BlockSize));
  EXPECT_EQ(first.result.usedBytes, lineStart) << "the cut line is not used";
  const Built next = build(text.substr(lineStart));
  ASSERT_EQ(next.lines.size(), 1u);
  EXPECT_EQ(next.lines[0], std::string(BlockSize - 3 - lineStart, 'x') + "red");
  EXPECT_EQ(next.attr(0, next.lines[0].size() - 1), 0x04);
  // Counting and finding line starts give the same lines.
  std::vector<uint8_t> raw(text.begin(), text.begin() + BlockSize);
  const BuildResult counted = LineBuilder::count(raw.data(), raw.size(), colourSettings());
  EXPECT_EQ(counted.lines, first.result.lines);
  EXPECT_EQ(counted.usedBytes, first.result.usedBytes);
  std::vector<uint8_t> scratch(LineAreaSize);
  EXPECT_EQ(LineBuilder::lineStart(raw.data(), raw.size(), colourSettings(), 1, scratch.data()), pad.size());
}

TEST(ColourLines, OverstrikeIsBoldOrUnderline) {
  const Built b = build("b\bbo\bol\bld _\bu_\bn x\b_ _\bB\bB a\bc\n");
  ASSERT_EQ(b.lines[0], "bold un x B c");
  for (size_t k : {0, 1, 2}) EXPECT_EQ(b.attr(0, k), 0x0F) << k;
  EXPECT_EQ(b.attr(0, 3), 0x07);
  for (size_t k : {5, 6, 8}) EXPECT_TRUE(b.look(0, k).underline) << k;  // _ BS u, X BS _
  EXPECT_FALSE(b.look(0, 7).underline);
  EXPECT_TRUE(b.look(0, 10).underline) << "underlined and bold";
  EXPECT_EQ(b.attr(0, 10), 0x0F);
  EXPECT_EQ(b.attr(0, 12), 0x07) << "any other overstrike: the later character, as the junk filter";
  EXPECT_FALSE(b.look(0, 12).underline);
  const Built u = build("\xC3\xA9\b\xC3\xA9!\n");  // a UTF-8 character struck twice
  EXPECT_EQ(u.lines[0], "\xC3\xA9!");
  EXPECT_EQ(u.attr(0, 0), 0x0F);
  EXPECT_EQ(u.attr(0, 2), 0x07);
  LineSettings noJunk = colourSettings();
  noJunk.junkFilter = false;
  EXPECT_EQ(build("b\bb\n", noJunk).lines[0], "b\bb") << "without the junk filter a BS is a character";
}

// Colours off, classic text: the escapes are bytes of the text as always.
TEST(ColourLines, WithColoursOffTheEscapesStayInTheText) {
  LineSettings s;  // classic text
  const Built classic = build("\x1b[31mred\x1b[0m b\bb\n", s);
  EXPECT_EQ(classic.lines[0], "\x1b[31mred\x1b[0m b");
  EXPECT_TRUE(classic.runs.empty());
  s.utf8 = true;
  EXPECT_EQ(build("\x1b[31mred\n", s).lines[0], "\x1b[31mred");
  s.colours = true;
  s.hexMode = true;
  EXPECT_EQ(build("\x1b[31mred\n", s).lines[0].substr(8, 8), "1B 5B 33") << "hex mode shows the raw bytes";
}

// Text without escapes or overstrike: the colour path makes the lines the
// per-character method makes (UTF-8 text or bytes), byte for byte, at the
// width limit, the area's limit and the block's end too.
TEST(ColourLines, WithoutEscapesTheLinesAreThePerCharacterMethods) {
  const std::vector<std::string> pieces = {"a",  "word ", "\t", "\n", "\r\n", "\r", "\r\r", "\x0c",
                                           "\x01", "\xC3\xA9", "\xE6\x97\xA5", "e\xCC\x81", "\xE9", "\x7F",
                                           "\xF0\x9F\x98\x80", std::string(40, 'x')};
  std::mt19937 rng(20);
  for (int round = 0; round < 400; ++round) {
    LineSettings s;
    s.utf8 = rng() % 4 != 0;
    s.junkFilter = rng() % 2;
    s.wrap = rng() % 2;
    s.tabExpansion = (!s.junkFilter && !s.wrap) || rng() % 2;  // the per-character method
    s.tabInterval = 1 + rng() % 9;
    s.widthLimit = s.wrap ? 1 + rng() % 30 : 2048;
    std::string text;
    const size_t want = round % 10 == 0 ? BlockSize + 100 : rng() % 300;
    while (text.size() < want) text += pieces[rng() % pieces.size()];
    text.resize(std::min(text.size(), BlockSize));
    std::vector<uint8_t> raw(text.begin(), text.end());
    std::vector<uint8_t> plain(LineAreaCapacity), coloured(LineAreaCapacity);
    const BuildResult a = LineBuilder::build(raw.data(), raw.size(), 0, s, plain.data());
    std::vector<StyleRun> runs;
    const BuildResult b = buildColourLines(raw.data(), raw.size(), s, coloured.data(), &runs);
    const std::string what = "round " + std::to_string(round) + (s.utf8 ? " utf8" : " bytes") +
                             (s.junkFilter ? " junk" : "") + (s.wrap ? " wrap " : " ") +
                             std::to_string(s.widthLimit) + " tab " + std::to_string(s.tabInterval) + ": " +
                             ::testing::PrintToString(text.substr(0, 400));
    ASSERT_EQ(a.lines, b.lines) << what;
    ASSERT_EQ(a.usedBytes, b.usedBytes) << what;
    size_t bytes = 0;
    const uint8_t* rec = plain.data();
    for (uint32_t k = 0; k < a.lines; ++k) rec = LineBuilder::nextRecord(rec);
    bytes = static_cast<size_t>(rec - plain.data());
    ASSERT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + static_cast<long>(bytes)),
              std::vector<uint8_t>(coloured.begin(), coloured.begin() + static_cast<long>(bytes)))
        << round;
    EXPECT_TRUE(runs.empty()) << round;
  }
}

// Random mixes of escapes, overstrike and text: no escape byte reaches a
// record, the runs are in order and inside their records, and counting
// gives what building gives.
TEST(ColourLines, RandomEscapesNeverReachTheRecords) {
  const std::vector<std::string> pieces = {"\x1b", "[", ";", "3", "1", "38", "5", "2", "m", ":", "?", " ",
                                           "\x1b]8;;u", "\x1b\\", "\x07", "\b", "_", "x", "\xC3\xA9",
                                           "\xE6\x97\xA5", "\n", "\r", "\t", "(", "H", "\x1b[0m", "\x1b[1;4m"};
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    LineSettings s = colourSettings();
    s.utf8 = rng() % 3 != 0;
    s.wrap = rng() % 2;
    s.widthLimit = s.wrap ? 1 + rng() % 20 : 2048;
    std::string text;
    const size_t want = round % 10 == 0 ? BlockSize : rng() % 400;
    while (text.size() < want) text += pieces[rng() % pieces.size()];
    text.resize(std::min(text.size(), BlockSize));
    const Built b = build(text, s);
    for (const std::string& line : b.lines) ASSERT_EQ(line.find('\x1b'), std::string::npos) << round;
    for (size_t k = 0; k < b.runs.size(); ++k) {
      const StyleRun& r = b.runs[k];
      ASSERT_LT(r.line, b.lines.size()) << round;
      ASSERT_LE(r.at, b.lines[r.line].size()) << round;
      const bool inOrder = k == 0 || b.runs[k - 1].line < r.line || b.runs[k - 1].at < r.at;
      ASSERT_TRUE(inOrder) << round;
    }
    std::vector<uint8_t> raw(text.begin(), text.end());
    const BuildResult counted = LineBuilder::count(raw.data(), raw.size(), s);
    ASSERT_EQ(counted.lines, b.result.lines) << round;
    ASSERT_EQ(counted.usedBytes, b.result.usedBytes) << round;
  }
}

// ---------------------------------------------------------------------------
// In the viewer

const char kLog[] =
    "\x1b[33mcommit 4ae0bb8\x1b[m\n"
    "find \x1b[31mred \x1b[0m plain here\n"
    "\x1b[32mgreen\x1b[0m and\tplain\n";

TEST(ColourViewer, TheTextShowsInItsColoursOverTheTextColour) {
  TempDir dir;
  dir.write("f.txt", kLog);
  ProgramRun run;
  run.start("f.txt /U");
  EXPECT_EQ(run.row(2), "commit 4ae0bb8");
  EXPECT_EQ(run.row(3), "find red  plain here");
  EXPECT_EQ(run.row(4), "green and       plain") << "the tab counts the text's columns only";
  const uint8_t text = run.k().opt.textColour();
  EXPECT_EQ(run.attr(2, 1), (text & 0xF0) | 0x06) << "yellow (brown) on the window's background";
  EXPECT_EQ(run.attr(3, 1), text);
  EXPECT_EQ(run.attr(3, 6), (text & 0xF0) | 0x04);
  EXPECT_EQ(run.attr(3, 10), text);
  EXPECT_EQ(run.attr(4, 1), (text & 0xF0) | 0x02);
  // A horizontal offset counts the text's columns too.
  run.keys("Right");
  EXPECT_EQ(run.row(2), "0bb8");
  EXPECT_EQ(run.attr(2, 1), (text & 0xF0) | 0x06);
  EXPECT_EQ(run.row(3), "plain here");
  EXPECT_EQ(run.attr(3, 1), text);
  EXPECT_EQ(run.row(4), "      plain");
  run.keys("Left");
  // J flips the colours off and on again for the session.
  run.keys("J");
  EXPECT_EQ(run.row(2), "\xE2\x86\x90[33mcommit 4ae0bb8\xE2\x86\x90[m");
  run.keys("J");
  EXPECT_EQ(run.row(2), "commit 4ae0bb8");
  // F6, the text foreground: "default" is the new text colour.
  run.keys("F6");
  EXPECT_EQ(run.attr(3, 1), run.k().opt.textColour());
  EXPECT_EQ(run.attr(3, 6), (run.k().opt.textColour() & 0xF0) | 0x04);
}

// A search does not see the escapes; the found line and its text, and
// marked lines, keep the window's colours over the text's own.
TEST(ColourViewer, SearchMarksAndFoundTextStandOverTheColours) {
  TempDir dir;
  dir.write("f.txt", kLog);
  ProgramRun run;
  run.start("f.txt /U");
  run.keys("S \"red  plain\" Enter");
  ASSERT_EQ(run.k().found.line, LineNo(2)) << run.screen();
  const OptionBlock& o = run.k().opt;
  EXPECT_EQ(run.attr(3, 1), o.findColour()) << "the found line in the FIND colour";
  EXPECT_EQ(run.attr(3, 6), Screen::highlight(o.findColour())) << "the found text's highlight";
  EXPECT_EQ(run.attr(3, 15), Screen::highlight(o.findColour()));
  EXPECT_EQ(run.attr(3, 16), o.findColour());
  // A setting changed: no found line any more, and the text where the found
  // text was shows its own colours again.
  run.keys("J J");
  EXPECT_EQ(run.attr(3, 6), (o.textColour() & 0xF0) | 0x04);
  EXPECT_EQ(run.attr(3, 1), o.textColour());
  run.keys("Home alt-M End alt-B");
  const uint8_t marked = Screen::reversed(o.textColour());
  for (int c : {1, 6, 10}) EXPECT_EQ(run.attr(2, c), marked) << c;
  EXPECT_EQ(run.attr(4, 1), marked) << "green text in the marked colour";
  // Copied to a file: the text without its escapes.
  run.keys("alt-D \"out.txt\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/out.txt"),
            "commit 4ae0bb8\r\nfind red  plain here\r\ngreen and       plain\r\n");
}

TEST(ColourViewer, OnInUtf8TextOffInClassicTextAndBySwitch) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* commandLine;
    bool colours;
  } cases[] = {
      {{{"LANG", "C.UTF-8"}}, "f.txt", true},
      {{{"LANG", "C"}}, "f.txt", false},
      {{{"LANG", "C.UTF-8"}}, "f.txt /A-", false},
      {{{"LANG", "C.UTF-8"}, {"KELP_SWITCHES", "/A-"}}, "f.txt", false},
      {{{"LANG", "C.UTF-8"}, {"KELP_SWITCHES", "/A-"}}, "f.txt /A", true},
      {{{"LANG", "C"}}, "f.txt /A", true},  // asked for: classic text in colour
  };
  TempDir dir;
  dir.write("f.txt", "\x1b[31mred\x1b[0m\n");
  for (const Case& c : cases) {
    ProgramRun run;
    run.fake.system.env = c.env;
    run.start(c.commandLine);
    EXPECT_EQ(run.row(2) == "red", c.colours) << c.commandLine << ": " << run.row(2);
    if (c.colours) {
      EXPECT_EQ(run.attr(2, 1), (run.k().opt.textColour() & 0xF0) | 0x04) << c.commandLine;
    }
  }
}

TEST(ColourViewer, ClassicScreensStayAsTheyWere) {
  TempDir dir;
  dir.write("f.txt", kLog);
  ProgramRun run;
  run.fake.system.env = {{"LANG", "C"}};
  run.start("f.txt");
  EXPECT_EQ(run.bytes(2).substr(0, 22), "\x1b[33mcommit 4ae0bb8\x1b[m");
  for (int c = 1; c <= 22; ++c) EXPECT_EQ(run.attr(2, c), run.k().opt.textColour()) << c;
}

}  // namespace
}  // namespace kelp
