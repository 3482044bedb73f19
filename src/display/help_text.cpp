/*
 * Holds the help pages as tables of placed texts and turns them into rows ready to write. A page
 * accessor hands out a shared constant page; helpRows joins the texts that share a row, and
 * showHelpPage writes each joined row in one call, offset by the window's status row and left
 * edge. The about text serves both as the heading of a help page and as the first line of the
 * usage text.
 */
#include "display/help_text.h"

namespace kelp {

// The page is built on the first call and the same object is returned from then on, so callers may
// keep the reference. Rows 3 to 20 use columns 1, 25 and 49, which gives a text in the first two
// columns 24 characters before helpRows cuts it where the next one starts.
const HelpPage& viewerHelpPage1() {
  static const HelpPage page{{
      {3, 1, "    FUNCTION KEYS"},
      {3, 25, "     ALT- KEYS"},
      {3, 49, "     ALT- KEYS"},
      {4, 1, "F1  Display HELP"},
      {4, 25, "a-A  find text Again"},
      {4, 49, "a-S  Sharing on/off"},
      {5, 1, "F2  set FIND bg"},
      {5, 25, "a-B  mark Bottom line"},
      {5, 49, "a-T  Tabs on/off"},
      {6, 1, "F3  Find next text "},
      {6, 25, "a-C  Save options"},
      {6, 49, "a-U  Unmark lines"},
      {7, 1, "F4  set FIND fg"},
      {7, 25, "a-D  copy to file"},
      {7, 49, "a-V  file select menu"},
      {8, 1, "F5  set text bg"},
      {8, 25, "a-E  toggle EGA 25/43"},
      {8, 49, "a-W  toggle windows"},
      {9, 1, "F6  set text fg"},
      {9, 25, "a-F  get new Filespec"},
      {9, 49, "a-X  exit, restore screen"},
      {10, 1, "F7  set 1/25 bg"},
      {10, 25, "a-G  Goto OS/2"},
      {10, 49, "a-Y  recall bookmark"},
      {11, 1, "F8  set 1/25 fg"},
      {11, 25, "a-H  toggle Hex mode"},
      {11, 49, "a-Z  show toggles"},
      {12, 1, "F9  Find prev text"},
      {12, 25, "a-I  insert new file"},
      {13, 1, "F10 Exit to OS/2"},
      {13, 25, "a-J  Junk filter"},
      {13, 49, "7/8/*   hi-bit filters"},
      {14, 1, "/  Scan for exact text"},
      {14, 25, "a-K  toggle Key ahead"},
      {14, 49, "+/-/#   skip to line #"},
      {15, 1, "\\  Find any case text"},
      {15, 25, "a-L  toggle preLoading"},
      {15, 49, " 1   display first file"},
      {16, 25, "a-M  Mark top line"},
      {17, 1, "P  Printer on/off"},
      {17, 25, "a-N  screen saving"},
      {18, 1, "W  Wrap long lines"},
      {18, 25, "a-O  append data"},
      {19, 1, "Q  quit to next file"},
      {19, 25, "a-P  print marked"},
      {20, 1, "X  Exit to OS/2, cls"},
      {20, 25, "a-R  Ruler on/off"},
      {22, 9, " ENTER = next screen"},
      {22, 41, "ESCape = return"},
  }, 10};
  return page;
}

// Columns 9 and 41 leave 32 characters for a left-hand text. Entries of one row must stay next to
// each other, left one first, because helpRows compares a text only with the row it added last.
const HelpPage& viewerHelpPage2() {
  static const HelpPage page{{
      {2, 9, "     CONTROL KEYS"},
      {2, 41, "CURSOR KEYS"},
      {3, 9, "c-A  scroll full left"},
      {4, 9, "c-C  scroll down one page"},
      {4, 41, "Home   Top of file"},
      {5, 9, "c-D  scroll right 10"},
      {5, 41, "End    Bottom of file"},
      {6, 9, "c-E  scroll up one line"},
      {6, 41, "PgUp   scroll up one page"},
      {7, 9, "c-F  printer form feed"},
      {7, 41, "PgDn   scroll down one page"},
      {8, 9, "c-H  hang-up telephone"},
      {8, 41, "Left   scroll left 10"},
      {9, 9, "c-I  define TAB interval"},
      {9, 41, "Right  scroll right 10"},
      {10, 9, "c-L  find text again"},
      {10, 41, "Down   scroll down one line"},
      {11, 9, "c-M  scroll down one page"},
      {11, 41, "Up     scroll up one line"},
      {12, 9, "c-N  display next file"},
      {13, 9, "c-P  print entire file"},
      {13, 41, "c-Home   position by line number"},
      {14, 9, "c-R  scroll up one page"},
      {14, 41, "c-PgUp   display previous file"},
      {15, 9, "c-S  scroll left 10"},
      {15, 41, "c-PgDn   display next file"},
      {16, 9, "c-T  dial telephone"},
      {16, 41, "c-Left   scroll full left"},
      {17, 9, "c-U  display previous file"},
      {17, 41, "c-Right  scroll full right"},
      {18, 9, "c-V  switch windows"},
      {19, 9, "c-W  scroll up one line"},
      {20, 9, "c-X  scroll down one line"},
      {21, 9, "c-Y  set bookmark"},
      {22, 9, "c-Z  display previous file"},
      {22, 41, "Press ENTER to resume"},
  }, 49};
  return page;
}

// 0x18 to 0x1B are the arrows up, down, right and left of the PC's
// character set.
const HelpPage& menuHelpPage() {
  // Columns 1 and 41 leave 40 characters on the left; the longest text there, the one for D, takes
  // 39 and so keeps one blank before its neighbour.
  static const HelpPage page{{
      {2, 25, "      MENU KEYS"},
      {4, 1, "  \x18\x19\x1A\x1B" "       Position to filename"},
      {4, 41, "  HOME       first file on screen"},
      {5, 1, "  PgUp/PgDn  Previous/next page"},
      {5, 41, "  END        last file on screen"},
      {6, 1, "  ENTER      Display the file"},
      {6, 41, "  ctrl-HOME  first file"},
      {7, 1, "  <escape>   Exit to OS/2"},
      {7, 41, "  ctrl-END   last file"},
      {9, 25, "    MENU COMMANDS"},
      {11, 1, "  C  Copy the file"},
      {11, 41, "   Q  Quit, return to viewing"},
      {12, 1, "  D  Delete the file or empty directory"},
      {12, 41, "   R  Rename the file"},
      {13, 1, "  E  invoke Editor to edit file"},
      {13, 41, "   S  Sort file names"},
      {14, 1, "  F  set filespec mask"},
      {14, 41, "   V  display archive directory"},
      {15, 1, "  I  Invoke (execute) the file"},
      {15, 41, "   X  exit in selected directory"},
      {16, 1, "  L  Display selected file"},
      {16, 41, " a-C  save options"},
      {17, 1, "  M  Move, copy and delete the file"},
      {17, 41, " a-Z  toggle menu/stats"},
      {18, 1, "  P  or \\ to change drive:\\directory"},
      {18, 41, " 1-9  number of files per line"},
      {20, 9, "File names with \x18 and \x19 are subdirectory names. "},
      {22, 17, "     Press ENTER to resume"},
  }, 30};
  return page;
}

// Walks the texts once, starting a row whenever the row number changes and otherwise extending the
// last row. It relies on the page's order: a row number that came back later would give a second
// entry for that row, and a text left of its row's first one would make the unsigned offset below
// huge.
std::vector<HelpPiece> helpRows(const HelpPage& page) {
  std::vector<HelpPiece> rows;
  for (const HelpPiece& p : page.pieces) {
    if (rows.empty() || rows.back().row != p.row) {
      // The text is copied, so the joining below leaves the shared page as it was. The row keeps
      // its first text's column: row 16 of the first viewer page starts at column 25 with no
      // blanks put before it.
      rows.push_back(p);
      continue;
    }
    HelpPiece& r = rows.back();
    // The offset counts from the row's first text, not from the window's edge: columns 9 and 41
    // give 32.
    const size_t at = size_t(p.col - r.col);
    // A 25-character text at column 9 gets 7 blanks here, so that the next one lands at column 41.
    // These blanks are written to the screen, so the gap does not show the fill character the
    // window was cleared with.
    if (r.text.size() < at) r.text.resize(at, ' ');
    // Replacing up to npos drops whatever the earlier text had from this offset on, so an overlong
    // text loses its end and the next keeps its column.
    r.text.replace(at, std::string::npos, p.text);
  }
  return rows;
}

// Written from AboutColumn, 17, the four blanks put the name at column 21 of the window.
std::string aboutText() { return "    KELP  version 1.0  20 Dec 2026"; }

// The tabs stay in the returned string, so the columns line up only where the output expands them.
std::string usageText() {
  static const char* const syntax[] = {
      "",
      "",
      "\tSyntax:\tKELP   [filespec...filespec] [/switches]",
      "",
      "\t/S\t\tuse a piped file as input",
      "\t/H\t\tdisplay in hex format",
      "\t/W\t\tdisplay in 80-column wrapped format",
      "\t/B\t\tuse BIOS routines to display data",
      "\t/Q\t\tdisable sounds",
      "",
      "\t/M | /K\t\tenable or disable mouse",
      "\t/7 | /8 | /*\tstrip high bits or display all or junk filter",
      "\t/R:nnnnn\tspecify size of fixed length records",
      "\t/#:nnnnnn\tbegin display at specified record number",
      "\t/E\t\tbegin display at end-of-file",
      "\t/4\t\tdisplay in 43/50 line mode",
      "\t/Ftext\t\tcase-insensitive search text",
      "\t/Ttext\t\tcase-sensitive search text",
      "",
      "",
  };
  std::string out = aboutText() + "\r\n";
  // Table entries carry no line ending, so an empty one becomes a blank line. The std::string is
  // needed because two character pointers cannot be added.
  for (const char* line : syntax) out += std::string(line) + "\r\n";
  return out;
}

}  // namespace kelp
