/*
 * Checks the help pages, the about text and the usage text by what a screen would show. render()
 * draws a page into a grid of blanks, and expectRows() compares chosen rows of it once trimmed()
 * has cut the trailing blanks. The layout test reads the pieces themselves, since a drawn grid
 * would hide an overlap. Another test sends the output of helpRows() through render() again to
 * show that merging keeps the picture. The usage text has no grid: usageLines() splits it at CR LF
 * for comparison.
 */
#include "display/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelp {
namespace {

constexpr int Cols = 80;

// The page as it stands on an 80x25 screen: the about row on row 1, the
// page's rows below it; pieces written at their columns, cut at the edge.
std::vector<std::string> render(const HelpPage& page) {
  // Index 0 is the about row, so a page's row number serves as the index unchanged, while columns
  // count from 1 and need the - 1.
  std::vector<std::string> grid(25, std::string(Cols, ' '));
  grid[0].replace(AboutColumn - 1, aboutText().size(), aboutText());
  for (const HelpPiece& p : page.pieces) {
    // at() throws for a row past 24, and for a negative one, which the cast makes huge, so a bad
    // row fails the test instead of writing outside the grid.
    std::string& row = grid.at(size_t(p.row));
    // A two-character text at column 79 fills indexes 78 and 79; a third character would be
    // dropped.
    for (size_t i = 0; i < p.text.size() && p.col - 1 + int(i) < Cols; ++i)
      row[size_t(p.col - 1) + i] = p.text[i];
  }
  return grid;
}

// For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is
// erased and compares equal to "".
std::string trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

struct Row {
  int row;
  std::string text;  // from column 1, trailing blanks left off
};

void expectRows(const HelpPage& page, const std::vector<Row>& rows) {
  const auto grid = render(page);
  // Rows that the caller does not list go unchecked.
  for (const Row& r : rows) EXPECT_EQ(trimmed(grid[size_t(r.row)]), r.text) << "row " << r.row;
}

TEST(HelpText, ViewerPage1Rows) {
  expectRows(viewerHelpPage1(),
             {
                 {1, ""},
                 {2, ""},
                 {3, "    FUNCTION KEYS            ALT- KEYS               ALT- KEYS"},
                 {4, "F1  Display HELP        a-A  find text Again    a-S  Sharing on/off"},
                 {6, "F3  Find next text      a-C  Save options       a-U  Unmark lines"},
                 {9, "F6  set text fg         a-F  get new Filespec   a-X  exit, restore screen"},
                 {12, "F9  Find prev text      a-I  insert new file"},
                 {13, "F10 Exit to OS/2        a-J  Junk filter        7/8/*   hi-bit filters"},
                 {15, "\\  Find any case text   a-L  toggle preLoading   1   display first file"},
                 {16, "                        a-M  Mark top line"},
                 {21, ""},
                 {22, "         ENTER = next screen            ESCape = return"},
             });
  // The trailing blank of "F3  Find next text " is part of the text.
  EXPECT_EQ(viewerHelpPage1().pieces[9].text, "F3  Find next text ");
  EXPECT_EQ(viewerHelpPage1().cursorCol, 10);
}

TEST(HelpText, ViewerPage2Rows) {
  expectRows(viewerHelpPage2(),
             {
                 {1, ""},
                 {2, "             CONTROL KEYS               CURSOR KEYS"},
                 {3, "        c-A  scroll full left"},
                 {11, "        c-M  scroll down one page       Up     scroll up one line"},
                 {13, "        c-P  print entire file          c-Home   position by line number"},
                 {17, "        c-U  display previous file      c-Right  scroll full right"},
                 {21, "        c-Y  set bookmark"},
                 {22, "        c-Z  display previous file      Press ENTER to resume"},
             });
  EXPECT_EQ(viewerHelpPage2().cursorCol, 49);
}

TEST(HelpText, MenuPageRows) {
  // The \x bytes belong to the text and take one column each. The blank after \x1B also ends the
  // escape, which would otherwise swallow following hex digits.
  expectRows(menuHelpPage(),
             {
                 {1, ""},
                 {2, "                              MENU KEYS"},
                 {3, ""},
                 {4, "  \x18\x19\x1A\x1B       Position to filename         HOME       first file on "
                     "screen"},
                 {7, "  <escape>   Exit to OS/2                 ctrl-END   last file"},
                 {9, "                            MENU COMMANDS"},
                 {12, "  D  Delete the file or empty directory    R  Rename the file"},
                 {18, "  P  or \\ to change drive:\\directory     1-9  number of files per line"},
                 {19, ""},
                 {20, "        File names with \x18 and \x19 are subdirectory names."},
                 {22, "                     Press ENTER to resume"},
             });
  EXPECT_EQ(menuHelpPage().pieces[26].text.back(), ' ');  // "names. " keeps its blank
  EXPECT_EQ(menuHelpPage().cursorCol, 30);
}

TEST(HelpText, PiecesFitAndDoNotOverlap) {
  for (const HelpPage* page : {&viewerHelpPage1(), &viewerHelpPage2(), &menuHelpPage()}) {
    const HelpPiece* prev = nullptr;
    for (const HelpPiece& p : page->pieces) {
      EXPECT_GE(p.row, 1);
      EXPECT_LE(p.row, HelpPageRows);
      EXPECT_EQ((p.col - 1) % 8, 0) << p.text;  // texts start at tab stops
      EXPECT_LE(p.col - 1 + int(p.text.size()), Cols) << p.text;
      for (char c : p.text) EXPECT_TRUE(c != '\t' && c != '\r' && c != '\n') << p.text;
      if (prev && prev->row == p.row) {
        // The left side is the last column the previous piece fills: 8 characters from column 1
        // end at 8, so a piece at column 9 passes, but 9 characters would fail.
        EXPECT_LT(prev->col - 1 + int(prev->text.size()), p.col) << p.text;  // a gap between
      }
      if (prev) {
        EXPECT_TRUE(prev->row < p.row || (prev->row == p.row && prev->col < p.col)) << p.text;
      }
      prev = &p;
    }
  }
  // Adding or removing a piece changes these counts and may shift the fixed indexes 9 and 26 used
  // in the row tests.
  EXPECT_EQ(viewerHelpPage1().pieces.size(), 49u);
  EXPECT_EQ(viewerHelpPage2().pieces.size(), 36u);
  EXPECT_EQ(menuHelpPage().pieces.size(), 28u);
}

// Each merged row, written at its column, gives the same screen as the
// pieces one by one.
TEST(HelpText, MergedRowsMatchThePieces) {
  for (const HelpPage* page : {&viewerHelpPage1(), &viewerHelpPage2(), &menuHelpPage()}) {
    const auto grid = render(*page);
    // The cursor column just completes the page; render() does not look at it.
    HelpPage merged{helpRows(*page), page->cursorCol};
    EXPECT_EQ(render(merged), grid);
    for (size_t i = 1; i < merged.pieces.size(); ++i)
      EXPECT_LT(merged.pieces[i - 1].row, merged.pieces[i].row);
  }
  const auto rows = helpRows(viewerHelpPage2());
  EXPECT_EQ(rows[0].row, 2);
  // A merged row starts at its first piece, not at column 1: 8 columns skipped plus the text's own
  // 5 blanks put CONTROL at column 14.
  EXPECT_EQ(rows[0].col, 9);
  EXPECT_EQ(rows[0].text, "     CONTROL KEYS               CURSOR KEYS");
}

TEST(HelpText, AboutRow) {
  const std::string about = aboutText();
  EXPECT_EQ(about.substr(0, 8), "    KELP");
  EXPECT_GT(about.size(), 8u);
  EXPECT_LE(AboutColumn - 1 + int(about.size()), Cols);
  // The 16 blanks pin AboutColumn to 17, and with the text's own 4 blanks KELP lands on column 21.
  // The comparison also fails if the about text ends in a blank.
  EXPECT_EQ(trimmed(render(menuHelpPage())[0]), std::string(16, ' ') + about);
}

std::vector<std::string> usageLines() {
  const std::string u = usageText();
  std::vector<std::string> lines;
  // Start of the line being cut. "a\r\n\r\n" gives "a" and "", leaving at on 5, the size of the
  // text.
  size_t at = 0;
  for (size_t end; (end = u.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(u.substr(at, end - at));
  // EXPECT, because ASSERT needs a function that returns void.
  EXPECT_EQ(at, u.size()) << "text after the last CR LF";
  return lines;
}

TEST(UsageText, AboutRowThenTwentySyntaxLines) {
  const auto lines = usageLines();
  // ASSERT, because the indexes below run up to 20.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], aboutText());
  for (int empty : {1, 2, 4, 10, 19, 20}) EXPECT_EQ(lines[size_t(empty)], "") << empty;
  EXPECT_EQ(lines[3], "\tSyntax:\tKELP   [filespec...filespec] [/switches]");
  EXPECT_EQ(lines[5], "\t/S\t\tuse a piped file as input");
  EXPECT_EQ(lines[7], "\t/W\t\tdisplay in 80-column wrapped format");
  EXPECT_EQ(lines[11], "\t/M | /K\t\tenable or disable mouse");
  EXPECT_EQ(lines[12], "\t/7 | /8 | /*\tstrip high bits or display all or junk filter");
  EXPECT_EQ(lines[13], "\t/R:nnnnn\tspecify size of fixed length records");
  EXPECT_EQ(lines[14], "\t/#:nnnnnn\tbegin display at specified record number");
  EXPECT_EQ(lines[17], "\t/Ftext\t\tcase-insensitive search text");
  EXPECT_EQ(lines[18], "\t/Ttext\t\tcase-sensitive search text");
  // The split happens at CR LF pairs, so a lone CR or LF would still sit inside a line.
  for (const std::string& l : lines) EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kelp
