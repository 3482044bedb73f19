// The fixed texts of the help pages, the about row and the "/?" usage text.
#pragma once
#include <string>
#include <vector>

namespace kelp {

// One text of a help page: rows count from 1 at the row below the about
// row, columns from 1 at the window's left edge.
struct HelpPiece {
  int row;
  int col;
  std::string text;
};

struct HelpPage {
  std::vector<HelpPiece> pieces;  // by row, then by column; rows not named are empty
  int cursorCol;                  // screen column of the cursor on the prompt row
};

constexpr int HelpPageRows = 22;
constexpr int AboutColumn = 17;  // the about text is written from this column

const HelpPage& viewerHelpPage1();
const HelpPage& viewerHelpPage2();
const HelpPage& menuHelpPage();

// Each non-empty row as one piece from its first text's column, the gaps
// between its texts filled with blanks as the tab expansion writes them.
std::vector<HelpPiece> helpRows(const HelpPage& page);

// Four blanks, the program's name, its version and date.
std::string aboutText();

// What "/?" writes: the about text and the syntax lines, each ended by CR LF.
std::string usageText();

}  // namespace kelp
