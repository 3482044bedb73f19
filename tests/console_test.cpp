/*
 * Checks the console's character grid, its code page 437 glyphs and the conversion of host file
 * names into console bytes. Most tests build a small Console, write, scroll or teletype into it,
 * then compare screen rows as text and as attribute strings. Logical row order, row stamps, the
 * cursor and the pairing of wide characters with their tails are state that several operations
 * share, so some tests chain operations on one console and the order of their calls matters.
 * Others run a table of cases, with a fresh console for each when the case changes the grid.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace kelp {
namespace {

// Row r of a console as plain ASCII (every test below writes ASCII only).
std::string row(const Console& c, int r) {
  std::string s;
  for (int col = 0; col < c.cols(); ++col) s += static_cast<char>(c.at(r, col).ch);
  return s;
}

// Gives each row its own letter and its own attribute, so a later check can tell from either one
// where a cell came from: row 2 of a three-column console reads "ccc" with attributes "121212".
void fillRows(Console& c) {
  for (int r = 0; r < c.rows(); ++r) {
    std::string line(static_cast<size_t>(c.cols()), static_cast<char>('a' + r));
    c.writeCharsAttr(r, 0, line, static_cast<uint8_t>(0x10 + r));
  }
}

TEST(ConsoleWrite, RunWrapsToNextRowAndStopsAtScreenEnd) {
  Console c(3, 5);
  c.writeCharsAttr(0, 3, "ABCD", 0x1E);
  EXPECT_EQ(row(c, 0), "   AB");
  EXPECT_EQ(row(c, 1), "CD   ");
  // Each cell adds two hex digits, so five columns give ten digits. The three cells before the run
  // still hold the initial attribute 07.
  EXPECT_EQ(c.rowAttrs(0), "0707071E1E");
  EXPECT_EQ(c.rowAttrs(1), "1E1E070707");

  c.writeCharsAttr(2, 2, "0123456789", 0x4A);  // 3 cells left, the rest is lost
  EXPECT_EQ(row(c, 2), "  012");
  EXPECT_EQ(row(c, 0), "   AB");  // nothing wrapped round to the top
}

TEST(ConsoleWrite, StartOffScreenWritesNothing) {
  Console c(2, 4);
  // The column must be in range by itself: {0, 4} on a four-column console is refused, not taken
  // as the first cell of row 1. Negative values and a row equal to the row count are refused too.
  const std::vector<std::pair<int, int>> bad = {{-1, 0}, {0, -1}, {2, 0}, {0, 4}, {99, 99}};
  for (auto [r, col] : bad) {
    c.writeCharsAttr(r, col, "XY", 0x70);
    c.writeNCell(r, col, Cell{'Z', 0x70}, 3);
    c.writeNChar(r, col, 'Q', 3);
  }
  EXPECT_EQ(row(c, 0), "    ");
  EXPECT_EQ(row(c, 1), "    ");
  EXPECT_EQ(c.rowAttrs(0) + c.rowAttrs(1), "0707070707070707");
}

TEST(ConsoleWrite, CharOnlyWritesKeepAttributes) {
  Console c(2, 4);
  // Eight cells cover the whole 2 by 4 screen, so any attribute other than 3E afterwards would
  // come from one of the character-only writes.
  c.writeNCell(0, 0, Cell{'.', 0x3E}, 8);
  const uint8_t text[] = {'h', 'i', '!'};
  c.writeChars(0, 2, text, 3);
  c.writeNChar(1, 3, '#', 1);
  EXPECT_EQ(row(c, 0), "..hi");
  EXPECT_EQ(row(c, 1), "!..#");
  EXPECT_EQ(c.rowAttrs(0) + c.rowAttrs(1), "3E3E3E3E3E3E3E3E");
}

TEST(ConsoleWrite, CellsRoundTripAndReadPastEndGivesBlanks) {
  Console c(2, 3);
  const Cell cells[] = {{'a', 0x01}, {'b', 0x02}, {'c', 0x03}, {'d', 0x04}};
  c.writeCells(0, 2, cells, 4);
  Cell back[6];
  c.readCells(0, 2, back, 6);  // 4 cells on screen, 2 past its end
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], cells[i]) << i;
  // Cells read from beyond the screen's end come back as a space with attribute 07, so the
  // caller's buffer is filled to the full count.
  EXPECT_EQ(back[4], (Cell{' ', 0x07}));
  EXPECT_EQ(back[5], (Cell{' ', 0x07}));

  uint8_t chars[3] = {0, 0, 0};
  c.readChars(1, 0, chars, 3);
  EXPECT_EQ(std::string(chars, chars + 3), "bcd");
}

TEST(ConsoleMode, SetRowsLimitsToPhysicalAndBlanks) {
  Console c(50, 80);
  c.writeCharsAttr(0, 0, "x", 0x4A);
  EXPECT_TRUE(c.setRows(43));
  EXPECT_EQ(c.rows(), 43);
  EXPECT_EQ(c.physicalRows(), 50);
  // A successful row change also clears rows that remain visible: the 'x' written in row 0 is
  // gone.
  EXPECT_EQ(c.at(0, 0), (Cell{' ', 0x07}));
  EXPECT_FALSE(c.setRows(51));
  EXPECT_FALSE(c.setRows(0));
  // A refused count, whether zero or above the physical 50, leaves the earlier 43 rows in force.
  EXPECT_EQ(c.rows(), 43);
  // The screen now ends at row 43: a run stops there.
  c.writeNCell(42, 0, Cell{'y', 0x07}, 200);
  // Row 42 is the last of 43, so 80 of the 200 cells land and 120 are dropped. Row 43 still exists
  // physically, which is why it can be read below to prove that nothing spilled into it.
  EXPECT_EQ(c.at(42, 79).ch, 'y');
  EXPECT_EQ(c.at(43, 0).ch, ' ');
  c.writeCharsAttr(43, 0, "z", 0x07);
  EXPECT_EQ(c.at(43, 0).ch, ' ');
}

TEST(ConsoleScroll, UpAndDownMoveOnlyTheRectangle) {
  Console c(4, 4);
  fillRows(c);
  // The arguments are top, left, bottom and right, all inclusive, then the count and the fill
  // cell. Here rows 1 to 3 move in columns 1 and 2 only, so row 1 becomes "bccb": its own outer
  // cells around two from row 2.
  c.scrollUp(1, 1, 3, 2, 1, Cell{'_', 0x4A});
  EXPECT_EQ(row(c, 0), "aaaa");
  EXPECT_EQ(row(c, 1), "bccb");
  EXPECT_EQ(row(c, 2), "cddc");
  EXPECT_EQ(row(c, 3), "d__d");
  EXPECT_EQ(c.rowAttrs(1), "11121211");
  EXPECT_EQ(c.rowAttrs(3), "134A4A13");

  Console d(4, 4);
  fillRows(d);
  // With a three-row rectangle and a count of two, only row 0 survives, landing on row 2. Row 3
  // lies outside and stays.
  d.scrollDown(0, 0, 2, 3, 2, Cell{'_', 0x02});
  EXPECT_EQ(row(d, 0), "____");
  EXPECT_EQ(row(d, 1), "____");
  EXPECT_EQ(row(d, 2), "aaaa");
  EXPECT_EQ(row(d, 3), "dddd");
}

// A row's stamp says which cells it holds: an operation gives a new stamp to
// each row it writes, and a scroll of the whole width moves the rows' stamps
// with them. Each case tells, for each row after it, the row whose stamp it
// took before ('0' to '5'), or 'n' for a new stamp.
TEST(ConsoleStamps, ARowKeepsItsStampUntilWrittenAndMovesWithItsCells) {
  struct Case {
    const char* name;
    std::function<void(Console&)> op;
    const char* rows;
  };
  // The wrapping write starts at column 8 of 10, so it touches rows 2 and 3 and both need new
  // stamps. A scroll of part of the width rewrites cells inside rows that stay in place, so all
  // four of its rows get new stamps, where the full-width scroll of the same rows renews only the
  // one it uncovers.
  const Case cases[] = {
      {"a write that wraps", [](Console& c) { c.writeCharsAttr(2, 8, "abcd", 0x17); }, "01nn45"},
      {"a write off the screen", [](Console& c) { c.writeCharsAttr(6, 0, "abcd", 0x17); }, "012345"},
      {"a fill", [](Console& c) { c.writeNCell(4, 0, Cell{' ', 0x4A}, 10); }, "0123n5"},
      {"an underline", [](Console& c) { c.underline(1, 0, 3); }, "0n2345"},
      {"a character", [](Console& c) { c.writeCharacter(3, 2, U"\u65E5", 2, 0x07); }, "012n45"},
      {"a scroll up", [](Console& c) { c.scrollUp(1, 0, 4, 9, 1, Cell{}); }, "0234n5"},
      {"a scroll down by two", [](Console& c) { c.scrollDown(0, 0, 5, 9, 2, Cell{}); }, "nn0123"},
      {"a scroll of part of the width", [](Console& c) { c.scrollUp(1, 2, 4, 7, 1, Cell{}); }, "0nnnn5"},
      {"a line feed on the last row",
       [](Console& c) {
         c.setCursor(5, 0);
         c.teletype("\n");
       },
       "12345n"},
      {"a mode of fewer rows", [](Console& c) { c.setRows(3); }, "nnnnnn"},
      {"a new size", [](Console& c) { c.resize(6, 12); }, "nnnnnn"},
  };
  for (const Case& k : cases) {
    Console c(6, 10);
    fillRows(c);
    std::vector<uint64_t> before;
    for (int r = 0; r < 6; ++r) before.push_back(c.rowStamp(r));
    k.op(c);
    for (int r = 0; r < 6; ++r) {
      const char want = k.rows[r];
      if (want == 'n') {
        // A new stamp must differ from all six earlier ones, not just from its own row's, or the
        // row could be mistaken for another row's old contents.
        EXPECT_EQ(std::count(before.begin(), before.end(), c.rowStamp(r)), 0) << k.name << ", row " << r;
      } else {
        EXPECT_EQ(c.rowStamp(r), before[static_cast<size_t>(want - '0')]) << k.name << ", row " << r;
      }
    }
    // No two rows may share a stamp after the operation. This catches a scroll that copies a stamp
    // to its new row but leaves it on the old one as well.
    std::set<uint64_t> distinct;
    for (int r = 0; r < 6; ++r) distinct.insert(c.rowStamp(r));
    EXPECT_EQ(distinct.size(), 6u) << k.name;
  }
  // A copy holds the same stamps, but as another console's.
  Console a(3, 4);
  const Console b = a;
  EXPECT_NE(a.identity(), b.identity());
  Console d(3, 4);
  EXPECT_NE(a.identity(), d.identity());
}

// Scrolls of the whole width move rows, not cells: writes and reads that
// run on past a row's end must still find the rows in screen order.
TEST(ConsoleScroll, RunsAcrossRowsFollowWholeWidthScrolls) {
  Console c(4, 3);
  fillRows(c);
  c.scrollUp(0, 0, 3, 2, 1, Cell{'.', 0x07});
  // After the scroll the rows read "bbb", "ccc", "ddd" and "...". The run puts X in the last cell
  // of row 1 and YZ at the start of row 2, the next row on screen whatever the storage order.
  c.writeCharsAttr(1, 2, "XYZ", 0x4A);
  EXPECT_EQ(row(c, 0) + "|" + row(c, 1) + "|" + row(c, 2) + "|" + row(c, 3), "bbb|ccX|YZd|...");
  c.scrollDown(1, 0, 3, 2, 2, Cell{'-', 0x02});
  EXPECT_EQ(row(c, 0) + "|" + row(c, 1) + "|" + row(c, 2) + "|" + row(c, 3), "bbb|---|---|ccX");
  EXPECT_EQ(c.rowAttrs(3), "12124A");
  uint8_t chars[5];
  // Five characters from the last cell of row 2 give '-', then "ccX" from row 3, then one blank
  // for the position past the screen.
  c.readChars(2, 2, chars, 5);
  EXPECT_EQ(std::string(chars, chars + 5), "-ccX ");
  c.writeNCell(0, 1, Cell{'#', 0x70}, 4);
  EXPECT_EQ(row(c, 0) + "|" + row(c, 1), "b##|##-");
  // A wide character whose halves lie on two rows loses the half that moves
  // without the other.
  Console w(3, 3);
  fillRows(w);
  // The head goes in the last column of row 0 and the tail in the first column of row 1. Scrolling
  // up by one discards the head's row and brings the tail to the top, where it must turn into a
  // blank.
  const Cell pair[2] = {Cell{'w', 0x07, 1, 0, 0x65E5}, Cell{' ', 0x07, 0, 0, Cell::Tail}};
  w.writeCells(0, 2, pair, 2);
  w.scrollUp(0, 0, 2, 2, 1, Cell{'.', 0x07});
  EXPECT_FALSE(w.at(0, 0).tail());
  EXPECT_EQ(row(w, 0) + "|" + row(w, 1) + "|" + row(w, 2), " bb|ccc|...");
}

TEST(ConsoleScroll, CountZeroOrWholeHeightClears) {
  // The rectangle is three rows high, so 3 clears it exactly and 4 or 0xFFFF exceed it. Zero and
  // negative counts mean clear as well, not "do nothing".
  for (int n : {0, 3, 4, 0xFFFF, -1}) {
    for (bool up : {true, false}) {
      Console c(4, 3);
      fillRows(c);
      if (up) c.scrollUp(1, 0, 3, 2, n, Cell{'.', 0x20});
      else c.scrollDown(1, 0, 3, 2, n, Cell{'.', 0x20});
      EXPECT_EQ(row(c, 0), "aaa") << n << up;
      for (int r = 1; r < 4; ++r) {
        EXPECT_EQ(row(c, r), "...") << n << up;
        EXPECT_EQ(c.rowAttrs(r), "202020") << n << up;
      }
    }
  }
}

TEST(ConsoleScroll, RectanglePastTheEdgeIsClippedAndEmptyOneIgnored) {
  Console c(3, 3);
  fillRows(c);
  // Bottom and right are cut to 2, the last row and column, so the scroll works on a 2 by 2 block:
  // row 1 takes "cc" from row 2, and row 2 gets the fill.
  c.scrollUp(1, 1, 0xFFFF, 0xFFFF, 1, Cell{'.', 0x07});
  EXPECT_EQ(row(c, 0), "aaa");
  EXPECT_EQ(row(c, 1), "bcc");
  EXPECT_EQ(row(c, 2), "c..");
  c.scrollDown(2, 0, 1, 2, 1, Cell{'#', 0x07});  // top below bottom
  c.scrollUp(5, 0, 9, 2, 1, Cell{'#', 0x07});    // wholly off screen
  EXPECT_EQ(row(c, 0) + row(c, 1) + row(c, 2), "aaabccc..");
}

TEST(ConsoleTeletype, ControlBytesMoveTheCursor) {
  Console c(3, 20);
  c.setCursor(0, 5);
  c.teletype("ab\rX");  // CR returns to column 0 without a new row
  EXPECT_EQ(row(c, 0).substr(0, 7), "X    ab");
  c.teletype("\n");  // LF goes down and keeps the column
  EXPECT_EQ(c.cursorRow(), 1);
  EXPECT_EQ(c.cursorCol(), 1);
  c.teletype("\b\b\bY");  // BS stops at column 0
  EXPECT_EQ(c.at(1, 0).ch, 'Y');
  c.teletype("\a");  // BEL writes nothing
  EXPECT_EQ(c.cursorCol(), 1);
  EXPECT_EQ(c.at(1, 1).ch, ' ');
  // Tab stops lie every eight columns. From column 1 the first tab goes to 8, T moves the cursor
  // to 9, and the second tab goes to 16. The cells passed over are not part of this check.
  c.teletype("\tT\tU");
  EXPECT_EQ(c.at(1, 8).ch, 'T');
  EXPECT_EQ(c.at(1, 16).ch, 'U');
  EXPECT_EQ(c.cursorCol(), 17);
}

TEST(ConsoleTeletype, WrapsAtRightEdgeAndKeepsAttributes) {
  Console c(3, 4);
  // The whole screen gets attribute 1F first, because teletype writes characters only and the
  // colours below must be those already there.
  c.writeNCell(0, 0, Cell{' ', 0x1F}, 12);
  c.setCursor(0, 2);
  c.teletype("abcd");
  EXPECT_EQ(row(c, 0), "  ab");
  EXPECT_EQ(row(c, 1), "cd  ");
  EXPECT_EQ(c.rowAttrs(0) + c.rowAttrs(1), "1F1F1F1F1F1F1F1F");
  EXPECT_EQ(c.cursorRow(), 1);
  EXPECT_EQ(c.cursorCol(), 2);
  c.teletype("\t");  // a tab past the edge wraps like a character
  EXPECT_EQ(c.cursorRow(), 2);
  EXPECT_EQ(c.cursorCol(), 0);
}

TEST(ConsoleTeletype, LineFeedOnLastRowScrollsWholeScreen) {
  Console c(3, 3);
  fillRows(c);
  c.setCursor(2, 1);
  c.teletype("\n");
  EXPECT_EQ(row(c, 0), "bbb");
  EXPECT_EQ(row(c, 1), "ccc");
  EXPECT_EQ(row(c, 2), "   ");
  // The row uncovered by a line feed is blank with attribute 07, not with the attribute of the row
  // that was last before.
  EXPECT_EQ(c.rowAttrs(2), "070707");
  EXPECT_EQ(c.cursorRow(), 2);
  EXPECT_EQ(c.cursorCol(), 1);
  // Wrapping off the last cell scrolls too.
  c.setCursor(2, 0);
  // "xyz" fills the last row and 'w' needs another, so the screen moves up exactly once.
  c.teletype("xyzw");
  EXPECT_EQ(row(c, 0), "ccc");
  EXPECT_EQ(row(c, 1), "xyz");
  EXPECT_EQ(row(c, 2), "w  ");
}

TEST(ConsoleTeletype, CursorOffScreenIsRefused) {
  Console c(2, 2);
  c.setCursor(1, 1);
  c.setCursor(2, 0);
  // An invalid position is ignored as a whole, not clamped: clamping would have left the cursor at
  // row 0, column 0 here instead of at 1, 1.
  c.setCursor(0, -1);
  EXPECT_EQ(c.cursorRow(), 1);
  EXPECT_EQ(c.cursorCol(), 1);
}

// Appends whatever passthrough receives to one string, so the test compares the total output
// however teletype divides it into calls. It reports true each time, and the grid must be updated
// even then.
class RecordingSink : public TerminalSink {
 public:
  void present(const Console&) override {}
  bool passthrough(std::string_view bytes) override {
    seen += bytes;
    return true;
  }
  void finish(const Console&, ExitStyle) override {}
  void suspend(const Console&) override {}
  void resume() override {}
  void setBrightBackground(bool) override {}
  std::string seen;
};

TEST(ConsoleTeletype, BytesAreOfferedToTheSinkAndStillLandInTheGrid) {
  Console c(2, 10);
  RecordingSink sink;
  c.setSink(&sink);
  c.teletype("usage\r\n");
  EXPECT_EQ(sink.seen, "usage\r\n");
  EXPECT_EQ(row(c, 0), "usage     ");
  EXPECT_EQ(c.cursorRow(), 1);
}

TEST(ConsoleText, RowTextShowsCodePageGlyphs) {
  Console c(1, 8);
  const uint8_t bytes[] = {0x00, 0x01, 0x10, 0x1B, 0x7F, 0xB0, 0xC5, 'A'};
  c.writeChars(0, 0, bytes, 8);
  EXPECT_EQ(c.rowText(0), " ☺►←⌂░┼A");
  // Asking for the text of a row past the last one gives an empty string.
  EXPECT_EQ(c.rowText(1), "");
}

TEST(Cp437, EveryGlyphIsOneDistinctCodePoint) {
  std::set<std::string_view> seen;
  for (int b = 0; b < 256; ++b) {
    std::string_view g = cp437Glyph(static_cast<uint8_t>(b));
    ASSERT_FALSE(g.empty()) << b;
    const auto lead = static_cast<unsigned char>(g[0]);
    // The lead byte fixes the length of a UTF-8 sequence, so a glyph whose size equals it holds
    // one code point: a lead of 0xE2, for instance, calls for three bytes.
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(g.size(), len) << b;
    // Byte 0 is left out because it shows as a space, the same glyph as byte 0x20, and would count
    // as a duplicate.
    if (b != 0) {
      EXPECT_TRUE(seen.insert(g).second) << "duplicate glyph at " << b;
    }
  }
  EXPECT_EQ(cp437Glyph(0x00), " ");
  EXPECT_EQ(cp437Glyph(0x04), "♦");
  EXPECT_EQ(cp437Glyph(0x18), "↑");
  EXPECT_EQ(cp437Glyph(0x19), "↓");
  EXPECT_EQ(cp437Glyph(0x1A), "→");
  EXPECT_EQ(cp437Glyph(0x80), "Ç");
  EXPECT_EQ(cp437Glyph(0xC2), "┬");
  EXPECT_EQ(cp437Glyph(0xDC), "▄");
  EXPECT_EQ(cp437Glyph(0xE1), "ß");
  EXPECT_EQ(cp437Glyph(0xFE), "■");
  EXPECT_EQ(cp437Glyph(0xFF), "\u00A0");
}

TEST(Cp437, ByteOfCodePointInvertsTheUpperHalf) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string_view g = cp437Glyph(static_cast<uint8_t>(b));
    // Decodes the glyph by hand, independently of the code under test. The masks suit two- and
    // three-byte sequences: for C3 A9 the lead gives 3, and 3 shifted by six bits plus 0x29 is
    // 0xE9.
    char32_t cp = static_cast<unsigned char>(g[0]) & (g.size() == 2 ? 0x1F : 0x0F);
    for (size_t i = 1; i < g.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(g[i]) & 0x3F);
    EXPECT_EQ(cp437ByteOf(cp), b);
  }
  EXPECT_EQ(cp437ByteOf(U'a'), 'a');
  EXPECT_EQ(cp437ByteOf(U'☺'), -1);  // control-range glyphs are not keys
  EXPECT_EQ(cp437ByteOf(U'€'), -1);
  EXPECT_EQ(cp437ByteOf(0x1B), -1);
}

// ---- Host names as the console shows them ----

TEST(ShownName, BytesBecomeConsoleCharacters) {
  struct Case {
    std::string host, shown;
  };
  const Case cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"caf\xC3\xA9", "caf\x82"},               // é
      {"\xC3\xBC" "ber", "\x81" "ber"},         // ü
      {"Stra\xC3\x9F" "e", "Stra\xE1" "e"},     // ß
      {"\xE2\x96\x91", "\xB0"},                 // light shade
      {"\xC2\xA0", "\xFF"},                     // no-break space
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},       // two characters outside the code page
      {"\xF0\x9F\x98\x80!", "?!"},              // four-byte character
      {"a\x01" "b\x1F\x7F", "a?b??"},           // control bytes
      {"\xFF\xFE", "??"},                       // invalid bytes
      {"\xC3", "?"},                            // cut short
      {"\xC3(", "?("},                          // lead byte without continuation
      {"\xC0\xAF", "??"},                       // overlong
      {"\xED\xA0\x80", "???"},                  // surrogate
      {"\x80x", "?x"},                          // stray continuation byte
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shownName(c.host), c.shown) << c.host;
}

TEST(ShownName, EveryHighGlyphComesBackAsItsByte) {
  for (int b = 0x80; b <= 0xFF; ++b)
    EXPECT_EQ(shownName(std::string(cp437Glyph(static_cast<uint8_t>(b)))),
              std::string(1, static_cast<char>(b)))
        << std::hex << b;
  // The glyphs of the control bytes are not taken back: a name never holds them.
  EXPECT_EQ(shownName(std::string(cp437Glyph(0x18))), "?");
}


// A wide character owns its cell and the tail after it; whatever overwrites
// either half, or a scroll whose edge cuts it, leaves no half behind.
TEST(ConsoleCharacters, AWideCharacterIsNeverHalfShown) {
  struct Case {
    const char* what;
    void (*after)(Console&);
    std::string want;
  };
  // The wide character stands on columns 2 and 3 of six. Tails add nothing to the row text, so an
  // intact pair leaves five characters. Writing a wide one at column 5 changes nothing, since its
  // tail would have no cell. In the scroll cases one half moves away and the half outside the
  // rectangle must become a blank.
  const Case cases[] = {
      {"written", [](Console&) {}, "  日  "},
      {"a byte on its tail", [](Console& c) { c.writeCharsAttr(0, 3, "x", 0x07); }, "   x  "},
      {"a byte on its head", [](Console& c) { c.writeNChar(0, 2, 'y', 1); }, "  y   "},
      {"a wide one on its tail", [](Console& c) { c.writeCharacter(0, 3, U"\u672C", 2, 0x07); }, "   本 "},
      {"at the last column", [](Console& c) { c.writeCharacter(0, 5, U"\u672C", 2, 0x07); }, "  日  "},
      {"cut by a scroll's left edge",
       [](Console& c) { c.scrollDown(0, 3, 1, 5, 1, Cell{' ', 0x07}); }, "      "},
      {"cut by a scroll's right edge", [](Console& c) { c.scrollUp(0, 0, 1, 2, 1, Cell{'-', 0x07}); }, "      "},
  };
  for (const Case& k : cases) {
    Console c(2, 6);
    c.writeCharacter(0, 2, U"\u65E5", 2, 0x1E);
    k.after(c);
    EXPECT_EQ(c.rowText(0), k.want) << k.what;
    for (int col = 0; col < 6; ++col) {
      const Cell& cell = c.at(0, col);
      // Checks the pairing in both directions, since the row text alone might not reveal a stray
      // tail or a head without one.
      if (cell.tail()) {
        EXPECT_TRUE(col > 0 && c.at(0, col - 1).wide) << k.what << " col " << col;
      }
      if (cell.wide) {
        EXPECT_TRUE(col + 1 < 6 && c.at(0, col + 1).tail()) << k.what << " col " << col;
      }
    }
  }
}

TEST(ConsoleCharacters, AClusterKeepsItsMarksAndReadsBackAsItWasWritten) {
  Console c(1, 4);
  c.writeCharacter(0, 0, U"e\u0301", 1, 0x07);
  c.writeCharacter(0, 1, U"e\u0301", 1, 0x07);
  // The precomposed letter looks the same as 'e' with a combining accent but must stay a different
  // sequence: the text reads back as written, without normalisation.
  c.writeCharacter(0, 2, U"\u00E9", 1, 0x07);
  EXPECT_EQ(c.rowText(0), "e\u0301e\u0301\u00E9 ");
  EXPECT_EQ(c.at(0, 0), c.at(0, 1)) << "one cluster, one cell value";
  Cell saved[4];
  c.readCells(0, 0, saved, 4);
  // Overwrites every cell before the restore, so the saved cells must still lead to their cluster
  // when no cell on screen holds it any more.
  c.writeNChar(0, 0, 'x', 4);
  c.writeCells(0, 0, saved, 4);
  EXPECT_EQ(c.rowText(0), "e\u0301e\u0301\u00E9 ");
}

}  // namespace
}  // namespace kelp
