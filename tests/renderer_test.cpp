// The renderer's bytes, fed to a screen model, must give the console's grid
// cell for cell, whatever mix of writes and scrolls came before; and a
// scroll must cost about one new row.
#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "display/help_text.h"
#include "platform/cp437.h"
#include "platform/host_terminal.h"
#include "vt_model.h"

namespace kelp {
namespace {

using test::VtCell;
using test::VtModel;

// The first cell where the model does not show what the console holds.
std::string firstDifference(const VtModel& m, const Console& con, bool bright) {
  for (int r = 0; r < con.physicalRows(); ++r) {
    for (int c = 0; c < con.cols(); ++c) {
      const Cell cell = r < con.rows() ? con.at(r, c) : Cell{};
      VtCell want = VtModel::penOf(HostTerminal::sgrFor(cell.attr, bright));
      want.glyph = con.cellText(cell);
      want.underline = cell.underline != 0;
      const VtCell& got = m.at(r, c);
      const bool blank = want.glyph == " " && !want.underline;
      const bool same = blank ? got.glyph == " " && got.bg == want.bg && !got.underline
                              : got.glyph == want.glyph && got.fg == want.fg && got.bg == want.bg &&
                                    got.blink == want.blink && got.underline == want.underline;
      if (!same) {
        return "row " + std::to_string(r) + " col " + std::to_string(c) + ": want '" + want.glyph +
               "' " + std::to_string(want.fg) + "/" + std::to_string(want.bg) + " got '" +
               got.glyph + "' " + std::to_string(got.fg) + "/" + std::to_string(got.bg);
      }
    }
  }
  if (m.row() != con.cursorRow() || m.col() != con.cursorCol() || m.pastEnd())
    return "cursor at " + std::to_string(m.row()) + "," + std::to_string(m.col());
  if (!m.cursorVisible()) return "cursor hidden";
  return "";
}

// How many SU/SD sequences the bytes hold.
int scrolls(const std::string& out) {
  int n = 0;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    n += end < out.size() && (out[end] == 'S' || out[end] == 'T');
  }
  return n;
}

// A host terminal on a console, its bytes fed to a model of the terminal.
// With lineFeedReturns the renderer is driven directly and told that the
// line discipline turns LF into CR LF, which the rig then does.
struct Rig {
  Rig(int rows, int cols, bool lineFeedReturns = false)
      : con(rows, cols), model(rows, cols), direct(lineFeedReturns) {
    if (direct) renderer.setLineFeedReturns(true);
    else con.setSink(&term);
  }
  // Presents; returns the bytes sent.
  std::string present() {
    sent.clear();
    if (direct) renderer.update(con, sent);
    con.present();
    std::string wire;
    for (char c : sent) wire += c == '\n' && direct ? std::string("\r\n") : std::string(1, c);
    model.feed(wire);
    return sent;
  }
  void setBright(bool on) {
    bright = on;
    if (direct) renderer.setBrightBackground(on);
    else term.setBrightBackground(on);
  }
  std::string sent;
  HostTerminal term{[this](std::string_view b) { sent += b; }};
  Renderer renderer;
  Console con;
  VtModel model;
  bool direct;
  bool bright = false;
};

// Rows of text in a text colour, a status row on top and a prompt row at the
// bottom, as the viewer draws them.
void fillLikeTheViewer(Console& con, int firstLine) {
  con.writeNCell(0, 0, Cell{' ', 0x4A}, static_cast<size_t>(con.cols()));
  con.writeCharsAttr(0, 0, "Line " + std::to_string(firstLine), 0x4A);
  for (int r = 1; r < con.rows() - 1; ++r) {
    con.writeNCell(r, 0, Cell{' ', 0x1E}, static_cast<size_t>(con.cols()));
    const std::string text = "line " + std::to_string(firstLine + r - 1) + " of the log: " +
                             std::string(static_cast<size_t>((r * 7) % 50), 'x');
    con.writeCharsAttr(r, 0, text, 0x1E);
  }
  con.writeNCell(con.rows() - 1, 0, Cell{' ', 0x07}, static_cast<size_t>(con.cols()));
  con.writeCharsAttr(con.rows() - 1, 0, "Command\x10", 0x07);
  con.setCursor(con.rows() - 1, 8);
}

void lineDown(Console& con, int& first) {
  ++first;
  con.scrollUp(1, 0, con.rows() - 2, con.cols() - 1, 1, Cell{' ', 0x1E});
  const std::string text = "line " + std::to_string(first + con.rows() - 3) + " new";
  con.writeCharsAttr(con.rows() - 2, 0, text, 0x1E);
  const std::string status = "Line " + std::to_string(first);
  con.writeCharsAttr(0, 0, status, 0x4A);
}

void lineUp(Console& con, int& first) {
  --first;
  con.scrollDown(1, 0, con.rows() - 2, con.cols() - 1, 1, Cell{' ', 0x1E});
  con.writeCharsAttr(1, 0, "line " + std::to_string(first) + " back", 0x1E);
  con.writeCharsAttr(0, 0, "Line " + std::to_string(first) + " ", 0x4A);
}

// Whether the bytes set a scroll region (DECSTBM).
bool setsRegion(const std::string& out) {
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
    if (end < out.size() && out[end] == 'r') return true;
  }
  return false;
}

TEST(Renderer, LineStepsScrollTheTerminalAndSendAboutOneRow) {
  for (auto [rows, cols] : {std::pair{25, 80}, std::pair{50, 200}}) {
    Rig rig(rows, cols);
    int first = 1;
    fillLikeTheViewer(rig.con, first);
    rig.present();
    ASSERT_EQ(firstDifference(rig.model, rig.con, false), "");
    for (int step = 0; step < 6; ++step) {
      const bool down = step % 3 != 2;
      if (down) lineDown(rig.con, first);
      else lineUp(rig.con, first);
      const std::string out = rig.present();
      ASSERT_EQ(rig.model.error(), "") << out;
      ASSERT_EQ(firstDifference(rig.model, rig.con, false), "") << step << out;
      // The text area's region is set by the first step and kept after it.
      const std::string scroll = down ? "\x1b[S" : "\x1b[T";
      const std::string region = "\x1b[2;" + std::to_string(rows - 1) + "r";
      const size_t at = out.find(step == 0 ? region + scroll : scroll);
      ASSERT_NE(at, std::string::npos) << out;
      EXPECT_FALSE(setsRegion(out.substr(step == 0 ? at + region.size() : 0))) << out;
      EXPECT_LE(out.size(), 64u) << out;  // the new row's text is short
    }
  }
}

// A terminal resets its scroll region when it takes a new size, even the
// same size again: what it shows is drawn whole after that.
TEST(Renderer, ANewTerminalSizeForgetsTheKeptRegion) {
  Rig rig(25, 80);
  int first = 1;
  fillLikeTheViewer(rig.con, first);
  rig.present();
  lineDown(rig.con, first);
  rig.present();
  rig.con.resize(25, 80);
  rig.model.feed("\x1b[r");  // what the terminal did meanwhile
  lineDown(rig.con, first);
  const std::string out = rig.present();
  EXPECT_EQ(firstDifference(rig.model, rig.con, false), "") << out;
}

// The region kept for the text area is given back before anyone else
// writes, and the cursor stays where the console has it.
TEST(Renderer, AKeptScrollRegionIsGivenBackWithTheCursorInPlace) {
  struct Case {
    const char* name;
    void (*handOver)(HostTerminal&, Console&);  // null: the terminal object ends
    bool screenSaving;
    int row;  // where the cursor ends
  };
  const Case cases[] = {
      {"suspend", [](HostTerminal& t, Console& c) { t.suspend(c); }, true, 20},
      {"restore", [](HostTerminal& t, Console& c) { t.finish(c, ExitStyle::Restore); }, true, 20},
      {"keep", [](HostTerminal& t, Console& c) { t.finish(c, ExitStyle::Keep); }, false, 21},
      {"clear", [](HostTerminal& t, Console& c) { t.finish(c, ExitStyle::Clear); }, true, 0},
      {"destroyed", nullptr, true, 20},
  };
  for (const Case& k : cases) {
    std::string wire;
    VtModel model(25, 80);
    Console con(25, 80);
    auto term = std::make_unique<HostTerminal>([&wire](std::string_view b) { wire += b; });
    term->setScreenSaving(k.screenSaving);
    con.setSink(term.get());
    int first = 1;
    fillLikeTheViewer(con, first);
    con.present();
    lineDown(con, first);
    con.setCursor(20, 7);  // inside the region
    con.present();
    model.feed(wire);
    ASSERT_FALSE(model.wholeScreenRegion()) << "the region is kept between pictures";
    wire.clear();
    if (k.handOver) k.handOver(*term, con);
    else term.reset();
    model.feed(wire);
    ASSERT_EQ(model.error(), "") << k.name << " " << wire;
    EXPECT_TRUE(model.wholeScreenRegion()) << k.name;
    EXPECT_EQ(model.row(), k.row) << k.name;
    if (k.row == 20) {
      EXPECT_EQ(model.col(), 7) << k.name;
    }
    con.setSink(nullptr);
  }
}

// With the region kept, a line feed on its bottom margin would scroll it and
// CUD or CUU would stop at the margin: moves across it are absolute.
TEST(Renderer, MovesAcrossAKeptRegionsMarginsLandWhereMeant) {
  Rig rig(8, 20);
  for (int r = 0; r < 8; ++r) rig.con.writeCharsAttr(r, 0, std::string(20, char('a' + r)), 0x07);
  rig.present();
  rig.con.scrollUp(2, 0, 5, 19, 1, Cell{' ', 0x07});  // region rows 3 to 6
  rig.con.writeCharsAttr(5, 0, std::string(20, 'n'), 0x07);
  rig.present();
  ASSERT_FALSE(rig.model.wholeScreenRegion());
  struct Case {
    int row1, col1, row2, col2;  // two cells changed, drawn in this order
  };
  for (Case c : {Case{5, 0, 6, 0},    // CR LF from the bottom margin
                 Case{5, 3, 7, 3},    // CUD across the bottom margin
                 Case{4, 9, 0, 9},    // CUU across the top margin
                 Case{1, 2, 3, 2},    // CUD into the region
                 Case{6, 4, 7, 4}}) { // below the region
    rig.con.writeCharsAttr(c.row1, c.col1, "X", 0x07);
    rig.con.writeCharsAttr(c.row2, c.col2, "Y", 0x07);
    const std::string out = rig.present();
    ASSERT_EQ(rig.model.error(), "") << out;
    EXPECT_EQ(firstDifference(rig.model, rig.con, false), "") << c.row1 << "," << c.col1 << out;
  }
}

TEST(Renderer, BlanksInTheTextColourCostNoMoreThanPlainOnes) {
  // The same picture in the plain colour and in a text colour: the same bytes.
  std::string first[2];
  const uint8_t attrs[2] = {0x07, 0x1E};
  for (int i = 0; i < 2; ++i) {
    Rig rig(25, 80);
    rig.con.writeNCell(0, 0, Cell{' ', attrs[i]}, 25 * 80);
    rig.con.writeCharsAttr(3, 5, "some text", attrs[i]);
    first[i] = rig.present();
    EXPECT_EQ(firstDifference(rig.model, rig.con, false), "");
  }
  EXPECT_EQ(first[0].size(), first[1].size()) << first[0] << "\n" << first[1];
  EXPECT_LT(first[1].size(), 80u) << first[1];
  // A plain screen turned to the text colour: erased whole, not row by row.
  Rig rig(25, 80);
  rig.con.writeCharsAttr(10, 5, "plain", 0x07);
  rig.present();
  rig.con.writeNCell(0, 0, Cell{' ', 0x1E}, 25 * 80);
  rig.con.writeCharsAttr(3, 5, "some text", 0x1E);
  const std::string out = rig.present();
  EXPECT_EQ(firstDifference(rig.model, rig.con, false), "");
  EXPECT_LT(out.size(), 40u) << out;
}

TEST(Renderer, ErasesBlankTailsAndMovesTheShortestWay) {
  Rig rig(5, 40);
  rig.con.writeCharsAttr(1, 0, std::string(40, 'a'), 0x07);
  rig.con.writeCharsAttr(2, 0, std::string(40, 'b'), 0x07);
  rig.present();
  rig.con.writeNCell(1, 3, Cell{' ', 0x07}, 37);  // a tail of blanks
  rig.con.writeCharsAttr(2, 5, "X", 0x07);        // one cell further on
  rig.con.writeCharsAttr(2, 7, "Y", 0x07);        // the cell between is printed again
  rig.con.writeCharsAttr(3, 0, "c", 0x07);        // the start of the next row
  rig.con.setCursor(3, 1);                        // where the cursor already is
  const std::string out = rig.present();
  EXPECT_EQ(out, "\x1b[2;4H\x1b[K\x1b[3;6HXbY\r\nc") << out;
  EXPECT_EQ(firstDifference(rig.model, rig.con, false), "");
}

TEST(Renderer, OnlyChangedColoursAreSent) {
  Rig rig(2, 10);
  rig.con.writeCharsAttr(0, 0, "a", 0x1E);
  rig.con.writeCharsAttr(0, 1, "b", 0x1C);  // foreground only
  rig.con.writeCharsAttr(0, 2, "c", 0x4C);  // background only
  rig.con.writeCharsAttr(0, 3, "d", 0xCC);  // blinking only
  const std::string out = rig.present();
  EXPECT_NE(out.find("a\x1b[91mb\x1b[41mc\x1b[5md"), std::string::npos) << out;
  EXPECT_EQ(firstDifference(rig.model, rig.con, false), "");
}

// Underline goes on and off with SGR 4 and 24 only where it changes, an
// underlined blank is drawn (an erase would lose its line), and a grid
// without underline sends what it always did.
TEST(Renderer, UnderlineIsSentOnlyWhereItChanges) {
  Rig rig(2, 10);
  rig.con.writeCharsAttr(0, 0, "abc d", 0x07);
  rig.con.underline(0, 1, 4);  // "bc d", the blank too
  const std::string out = rig.present();
  EXPECT_NE(out.find("a\x1b[4mbc d"), std::string::npos) << out;
  EXPECT_EQ(rig.model.error(), "") << out;
  EXPECT_EQ(firstDifference(rig.model, rig.con, false), "");
  rig.con.writeCharsAttr(0, 0, "abc d", 0x07);  // written again: no underline
  const std::string plain = rig.present();
  EXPECT_EQ(plain.find("\x1b[4"), std::string::npos) << plain;
  EXPECT_EQ(firstDifference(rig.model, rig.con, false), "") << plain;
  EXPECT_FALSE(rig.model.at(0, 1).underline);
}

// Underlined cells among writes and scrolls, at random.
TEST(Renderer, RandomUnderlinesShowTheGridCellForCell) {
  const uint8_t palette[] = {0x07, 0x1E, 0x4A, 0x70};
  for (auto [rows, cols, seed] : {std::tuple{6, 9, 11u}, std::tuple{25, 80, 12u}}) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Rig rig(rows, cols);
    Console& con = rig.con;
    for (int picture = 0; picture < 300; ++picture) {
      for (int k = 1 + pick(4); k > 0; --k) {
        const int r = pick(rows), c = pick(cols);
        const uint8_t attr = palette[pick(4)];
        switch (pick(4)) {
          case 0: con.writeCharsAttr(r, c, std::string(static_cast<size_t>(1 + pick(cols)), pick(2) ? 'u' : ' '), attr); break;
          case 1: con.underline(r, c, static_cast<size_t>(1 + pick(cols))); break;
          case 2: con.scrollUp(0, 0, rows - 1, cols - 1, 1 + pick(2), Cell{' ', attr}); break;
          default: con.writeNCell(r, c, Cell{' ', attr}, static_cast<size_t>(1 + pick(cols))); break;
        }
      }
      const std::string out = rig.present();
      ASSERT_EQ(rig.model.error(), "") << picture;
      ASSERT_EQ(firstDifference(rig.model, rig.con, false), "") << rows << "x" << cols << " picture " << picture;
    }
  }
}

// One help page over another on a tall screen: fewer than half the rows
// change, yet erasing the screen first is shorter than drawing them over,
// and the renderer must still find that.
TEST(Renderer, ErasingTheScreenIsTriedWheneverItCanBeShorter) {
  auto draw = [](Console& con, const HelpPage& page) {
    con.writeNCell(0, 0, Cell{0, 0x02}, static_cast<size_t>(con.rows() * con.cols()));
    con.writeCharsAttr(0, 16, aboutText(), 0x4A);
    for (const HelpPiece& row : helpRows(page)) con.writeCharsAttr(row.row, row.col - 1, row.text, 0x02);
    con.setCursor(con.rows() - 1, page.cursorCol - 1);
  };
  Rig rig(50, 200);
  draw(rig.con, viewerHelpPage1());
  rig.present();
  draw(rig.con, viewerHelpPage2());
  const std::string over = rig.present();
  EXPECT_EQ(firstDifference(rig.model, rig.con, false), "");
  Rig fresh(50, 200);  // a first picture: the screen erased, then drawn
  draw(fresh.con, viewerHelpPage2());
  EXPECT_LE(over.size(), fresh.present().size());
}

TEST(Renderer, ScrollOfPartOfTheWidthIsDrawnNotScrolled) {
  Rig rig(6, 20);
  for (int r = 0; r < 6; ++r) rig.con.writeCharsAttr(r, 0, std::string(20, char('a' + r)), 0x07);
  rig.present();
  rig.con.scrollUp(1, 5, 4, 14, 1, Cell{' ', 0x30});
  const std::string out = rig.present();
  EXPECT_EQ(out.find("\x1b[S"), std::string::npos) << out;
  EXPECT_EQ(out.find('r'), std::string::npos) << out;
  EXPECT_EQ(firstDifference(rig.model, rig.con, false), "");
}

TEST(Renderer, ChildLeavingAScrollRegionIsRedrawnWhole) {
  Rig rig(6, 20);
  rig.con.writeCharsAttr(2, 0, "text", 0x1E);
  rig.present();
  rig.term.suspend(rig.con);
  rig.model.feed(rig.sent);
  rig.model.feed("\x1b[44mchild output\x1b[2;4r");  // what a child left behind
  rig.term.resume();
  rig.present();
  EXPECT_EQ(rig.model.error(), "");
  EXPECT_EQ(firstDifference(rig.model, rig.con, false), "");
}

// Random writes, blanks, scrolls of whole and partial rectangles, cursor
// moves, mode and colour changes; after every picture the model must show
// the console's grid.
TEST(Renderer, RandomOperationsShowTheGridCellForCell) {
  const uint8_t palette[] = {0x07, 0x1E, 0x4A, 0x70, 0x8F, 0xF0, 0x1F, 0x9E, 0x00, 0x17};
  const uint8_t chars[] = {' ', 0, 'a', 'b', 'Z', 0xFF, 0xDB, 0x10, 0x82, '~'};
  for (auto [rows, cols, seed, lineFeedReturns] :
       {std::tuple{6, 9, 1u, false}, std::tuple{25, 80, 2u, false}, std::tuple{12, 33, 3u, false},
        std::tuple{3, 1, 4u, false}, std::tuple{25, 80, 5u, true}, std::tuple{7, 12, 6u, true}}) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Rig rig(rows, cols, lineFeedReturns);
    int scrolled = 0;  // pictures where the terminal was scrolled
    for (int picture = 0; picture < 400; ++picture) {
      Console& con = rig.con;
      const int ops = 1 + pick(5);
      std::string log;
      for (int k = 0; k < ops; ++k) {
        const uint8_t attr = palette[pick(10)];
        const int r = pick(con.rows()), c = pick(cols);
        switch (pick(10)) {
          case 0:
          case 1: {
            std::string text;
            for (int n = 1 + pick(cols + 3); n > 0; --n) text += char(chars[pick(10)]);
            con.writeCharsAttr(r, c, text, attr);
            log += "write ";
            break;
          }
          case 2: con.writeNCell(r, c, Cell{' ', attr}, 1 + pick(2 * cols)); log += "blank "; break;
          case 3:
          case 4:
          case 5: {
            const bool full = pick(3) != 0;
            const int top = pick(con.rows()), bottom = top + pick(con.rows() - top);
            const int left = full ? 0 : pick(cols), right = full ? cols - 1 : left + pick(cols - left);
            const int n = pick(bottom - top + 3);
            if (pick(2)) con.scrollUp(top, left, bottom, right, n, Cell{' ', attr});
            else con.scrollDown(top, left, bottom, right, n, Cell{' ', attr});
            log += "scroll ";
            break;
          }
          case 6: con.setCursor(r, c); log += "cursor "; break;
          case 7:
            if (pick(8) == 0) {
              con.setRows(1 + pick(con.physicalRows()));
              log += "mode ";
            } else {
              con.writeCharsAttr(r, 0, std::string(static_cast<size_t>(cols), 'q'), attr);
              log += "row ";
            }
            break;
          case 8:
            if (pick(10) == 0) {
              rig.setBright(!rig.bright);
              log += "bright ";
            }
            break;
          default: break;
        }
      }
      const std::string out = rig.present();
      scrolled += scrolls(out);
      ASSERT_EQ(rig.model.error(), "") << "picture " << picture << " after " << log;
      ASSERT_EQ(firstDifference(rig.model, rig.con, rig.bright), "")
          << rows << "x" << cols << " picture " << picture << " after " << log;
      rig.present();
      ASSERT_EQ(rig.sent, "") << "a second picture of the same grid sends nothing";
    }
    if (cols > 1) {
      EXPECT_GT(scrolled, 5) << rows << "x" << cols;
    }
  }
}

// Rows whose stamps show them unchanged are not compared again: whatever
// changes a row must leave the terminal showing it. Each step changes the
// console one way, then the picture is checked cell for cell; the last
// step draws another console, whose rows have the same stamps.
TEST(Renderer, RowsKnownUnchangedByTheirStampsStillShowEveryChange) {
  struct Step {
    const char* name;
    std::function<void(Console&)> op;
  };
  const Step steps[] = {
      {"a write", [](Console& c) { c.writeCharsAttr(2, 3, "new text", 0x1E); }},
      {"a line down", [](Console& c) { int first = 5; lineDown(c, first); }},
      {"a line up", [](Console& c) { int first = 5; lineUp(c, first); }},
      {"a fill", [](Console& c) { c.writeNCell(3, 0, Cell{' ', 0x4A}, 20); }},
      {"a scroll of part of the width", [](Console& c) { c.scrollUp(1, 5, 4, 15, 1, Cell{'-', 0x70}); }},
      {"a line feed on the last row",
       [](Console& c) {
         c.setCursor(c.rows() - 1, 0);
         c.teletype("\n");
       }},
      {"fewer rows and more again",
       [](Console& c) {
         c.resize(4, 20);
         c.resize(7, 20);
       }},
      {"a mode of fewer rows", [](Console& c) { c.setRows(4); }},
      {"all rows again", [](Console& c) { c.setRows(7); fillLikeTheViewer(c, 40); }},
  };
  Console con(7, 20);
  Renderer renderer;
  VtModel model(7, 20);
  std::string out;
  auto show = [&](const Console& c, const char* name) {
    out.clear();
    renderer.update(c, out);
    model.feed(out);
    ASSERT_EQ(model.error(), "") << name;
    ASSERT_EQ(firstDifference(model, c, false), "") << "after " << name;
    out.clear();
    renderer.update(c, out);
    EXPECT_EQ(out, "") << "a second picture after " << name << " sends nothing";
  };
  fillLikeTheViewer(con, 1);
  show(con, "the first picture");
  for (const Step& step : steps) {
    step.op(con);
    show(con, step.name);
    con.present();
  }
  // Made alike and written alike, the other console's rows take the same
  // stamps as this one's; its cells differ.
  Console other(7, 20), same(7, 20);
  fillLikeTheViewer(other, 100);
  fillLikeTheViewer(same, 1);
  show(same, "a console made afresh");
  other.writeCharsAttr(1, 0, "other", 0x1E);
  same.writeCharsAttr(1, 0, "other", 0x1E);
  show(other, "another console");
}


// The same with characters of UTF-8 text among the bytes: wide ones (also
// at the last column, where they show as a blank), clusters of a base and
// combining marks, and bytes and blanks written over either half of a wide
// character.
TEST(Renderer, RandomWideCharactersShowTheGridCellForCell) {
  const uint8_t palette[] = {0x07, 0x1E, 0x4A, 0x70, 0x9E};
  const std::u32string chars[] = {U"\u65E5", U"\u672C", U"e\u0301", U"\u00E9", U"\U0001F600",
                                  U"\u4E2D\u0308", U"\u0416"};
  const int widths[] = {2, 2, 1, 1, 2, 2, 1};
  for (auto [rows, cols, seed] : {std::tuple{6, 9, 11u}, std::tuple{25, 80, 12u}, std::tuple{5, 3, 13u}}) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Rig rig(rows, cols);
    for (int picture = 0; picture < 400; ++picture) {
      Console& con = rig.con;
      std::string log;
      for (int k = 1 + pick(6); k > 0; --k) {
        const uint8_t attr = palette[pick(5)];
        const int r = pick(con.rows()), c = pick(cols);
        switch (pick(6)) {
          case 0:
          case 1:
          case 2: {
            for (int n = 1 + pick(cols), at = c; n > 0 && at < cols; --n) {
              const int which = pick(7);
              con.writeCharacter(r, at, chars[which], widths[which], attr);
              at += widths[which];
            }
            log += "characters ";
            break;
          }
          case 3: con.writeCharsAttr(r, c, std::string(static_cast<size_t>(1 + pick(3)), 'x'), attr); log += "bytes "; break;
          case 4: con.writeNCell(r, c, Cell{' ', attr}, 1 + pick(cols)); log += "blank "; break;
          default: {
            const int top = pick(con.rows()), bottom = top + pick(con.rows() - top);
            const int left = pick(2) ? 0 : pick(cols), right = pick(2) ? cols - 1 : left + pick(cols - left);
            if (pick(2)) con.scrollUp(top, left, bottom, right, 1, Cell{' ', attr});
            else con.scrollDown(top, left, bottom, right, 1, Cell{' ', attr});
            log += "scroll ";
            break;
          }
        }
      }
      rig.present();
      ASSERT_EQ(rig.model.error(), "") << "picture " << picture << " after " << log;
      ASSERT_EQ(firstDifference(rig.model, rig.con, false), "")
          << rows << "x" << cols << " picture " << picture << " after " << log;
      rig.present();
      ASSERT_EQ(rig.sent, "") << "a second picture of the same grid sends nothing";
    }
  }
}

}  // namespace
}  // namespace kelp
