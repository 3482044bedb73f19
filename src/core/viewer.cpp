/*
 * Turns keystrokes into commands and runs them. A keystroke becomes a key index, the key table
 * turns that into a command number, and the number selects a function which the constructor has
 * bound, mostly to another subsystem of Kelp. The loop in run goes on until a command leaves it,
 * as leaveViewer and fileMenu do by throwing ToMenu. Commands that change how lines are built set
 * their option first and then go through settingChanged, while lighter ones only refresh the
 * status or redraw.
 */
#include "core/viewer.h"

#include <algorithm>

#include "core/kelp.h"
#include "display/help.h"
#include "menu/menu.h"

namespace kelp {

namespace {

constexpr int Ext = 0x80;  // key index of an extended key: 0x80 + scan code

struct Binding {
  uint8_t command;
  std::initializer_list<int> keys;
};

// Letters bound in both cases appear once, in upper case.
std::array<uint8_t, Viewer::KeyIndexes> buildKeyTable() {
  // Extended keys appear either as Ext plus the scan code or already added up: 0xC9 is scan code
  // 0x49. The numbers must match those given to bind in the constructor.
  const Binding bindings[] = {
      {2, {Ext + 0x12}},
      {3, {'G', Ext + 0x21}},
      {4, {Ext + 0x24}},
      {5, {Ext + 0x26}},
      {6, {Ext + 0x14}},
      {7, {Ext + 0x11}},
      {8, {Ext + 0x2D}},
      {9, {0xC9, 0x12, 'U'}},
      {10, {0xCF, 'B'}},
      {11, {0xC1}},
      {12, {0xC2}},
      {13, {0xF7, '#'}},
      {14, {Ext + 0x2E}},
      {15, {0xF6, 0x0E, 'Q'}},
      {16, {0xC4}},
      {17, {0xD0, 0x18, 'N'}},
      {18, {'X'}},
      {19, {Ext + 0x23}},
      {20, {'8', 0xFF}},
      {21, {'F', '\\'}},
      {22, {0xBC}},
      {23, {0xBE}},
      {24, {'M'}},
      {25, {'K', Ext + 0x25}},
      {26, {Ext + 0x22}},
      {27, {0xCB, 0x13, 'L'}},
      {28, {'-'}},
      {29, {0xD1, 0x0D, ' ', 0x03, 'D'}},
      {30, {'+'}},
      {31, {'P', Ext + 0x19}},
      {32, {0xBB, '?', 'H'}},
      {33, {0xBD, 0x0C, 'A'}},
      {34, {0xCD, 0x04, 'R'}},
      {35, {Ext + 0x13}},
      {36, {'/', 'S'}},
      {37, {0xC3}},
      {38, {0xF3, 0x01}},
      {39, {0xBF}},
      {40, {0xC0}},
      {41, {'7', 0xFE}},
      {42, {Ext + 0x1F}},
      {43, {'*'}},
      {44, {0xC7, 'T'}},
      {45, {0xC8, 0x05, 0x17}},
      {46, {'W'}},
      {47, {Ext + 0x20}},
      {48, {Ext + 0x32}},
      {49, {Ext + 0x16}},
      {50, {Ext + 0x30}},
      {51, {0x104, 0x15, 0x1A, 'Z'}},
      {52, {'^', '`'}},
      {53, {'\'', 'V'}},
      {54, {Ext + 0x31}},
      {55, {'C'}},
      {56, {Ext + 0x15}},
      {57, {Ext + 0x18}},
      {58, {0x06}},
      {59, {'.', Ext + 0x1E}},
      {60, {0x10}},
      {61, {'I', Ext + 0x17}},
      {62, {Ext + 0x2F}},
      {63, {0x1B}},
      {64, {Ext + 0x2C}},
      {65, {0x16}},
      {66, {0x14}},
      {67, {0x08}},
      {68, {0x09}},
      {69, {0x19}},
      {70, {'1'}},
      {71, {'E'}},
      {74, {0xF4}},
      {75, {'O'}},
      {76, {Ext + 0x10}},
  };
  // Keys not listed stay 0, the number that no function is bound to, so dispatch treats them as
  // unassigned.
  std::array<uint8_t, Viewer::KeyIndexes> t{};
  for (const Binding& b : bindings) {
    for (int key : b.keys) {
      // If a key is listed under two commands, the later one wins.
      t[static_cast<size_t>(key)] = b.command;
      // Adds the lower-case letter: 'G' is 0x47, so 0x67 gets the same command.
      if (key >= 'A' && key <= 'Z') t[static_cast<size_t>(key + 0x20)] = b.command;
    }
  }
  return t;
}

}  // namespace

// Built on the first call, then shared by all later lookups.
const std::array<uint8_t, Viewer::KeyIndexes>& Viewer::keyTable() {
  static const std::array<uint8_t, KeyIndexes> table = buildKeyTable();
  return table;
}

// The low byte holds the character; when it is zero, the high byte holds the scan code of an
// extended key. Keystroke 0x8400 gives 0x104, the last entry of the table, while 0x8500 would give
// 0x105 and returns -1.
int Viewer::keyIndex(Keystroke k) {
  uint8_t ch = static_cast<uint8_t>(k & 0xFF);
  if (ch != 0) return ch;
  int index = 0x80 + (k >> 8);
  return index < KeyIndexes ? index : -1;
}

uint8_t Viewer::commandFor(Keystroke k) {
  int i = keyIndex(k);
  return i < 0 ? 0 : keyTable()[static_cast<size_t>(i)];
}

// Fills the command slots. The functions keep this viewer's address and references into k, so both
// have to stay in place as long as commands can run. Binding a number again replaces its earlier
// function.
Viewer::Viewer(Kelp& k) : k_(k) {
  Movement& m = k.move;
  OptionBlock& o = k.opt;
  // Makes a command that flips one option bit and refreshes the status, leaving the file state
  // alone. The offset and bit are captured by value because the command runs long after this call
  // has ended; o refers to the options inside k and stays valid.
  auto toggleRefresh = [this, &o](size_t off, uint8_t bit) {
    return [this, &o, off, bit] {
      o.flipFlag(off, bit);
      k_.status.refresh();
    };
  };
  bind(8, [&k] { k.exitRestoring(); });
  bind(16, [&k] { k.exitKeeping(); });
  bind(18, [&k] { k.exitClearing(); });
  bind(9, [&m] { m.previousPage(); });
  bind(10, [&m] { m.bottomOfFile(); });
  bind(13, [&m] { m.goToLine(); });
  bind(17, [&m] { m.lineDown(); });
  bind(19, [&m] { m.switchHex(); });
  bind(28, [&m] { m.skipBack(); });
  bind(29, [&m] { m.nextPage(); });
  bind(30, [&m] { m.skipForward(); });
  bind(44, [&m] { m.topOfFile(); });
  bind(45, [&m] { m.lineUp(); });
  bind(55, [&m] { m.toggleContinuous(); });
  // One handler serves six commands, so each function carries its own copy of the number for
  // colourKey to tell them apart.
  for (int c : {11, 12, 22, 23, 39, 40}) bind(c, [this, c] { colourKey(c); });
  bind(27, [this] { scrollLeft(); });
  bind(34, [this] { scrollRight(); });
  bind(38, [this] { scrollFullLeft(); });
  bind(74, [this] { scrollFullRight(); });
  bind(24, toggleRefresh(OptionBlock::ViewFlags, OptionBlock::MFlag));
  bind(25, toggleRefresh(OptionBlock::ViewFlags, OptionBlock::TypeAheadDiscard));
  bind(35, toggleRefresh(OptionBlock::ViewFlags, OptionBlock::Ruler));
  bind(54, toggleRefresh(OptionBlock::ModeFlags, OptionBlock::ScreenSaveOff));
  bind(76, toggleRefresh(OptionBlock::DeviceFlags, OptionBlock::SoundsOff));
  // This flag and the one below need a redraw but no settingChanged, so the marking is not ended.
  bind(64, [&o, &m] {
    o.flipFlag(OptionBlock::ModeFlags, OptionBlock::TogglesShown);
    m.redisplay();
  });
  bind(75, [&o, &m] {
    o.flipFlag(OptionBlock::DisplayFlags, OptionBlock::DayFirst);
    m.redisplay();
  });
  bind(41, [this] { sevenSetting(); });
  bind(20, [this] { eightSetting(); });
  bind(43, [this] { starSetting(); });
  bind(4, [this] { toggleJunk(); });
  bind(6, [this] { toggleTabs(); });
  bind(68, [this] { tabInterval(); });
  bind(46, [this] { toggleWrap(); });
  bind(42, [this] { toggleSharing(); });
  bind(5, [this] { togglePreloading(); });
  bind(32, [&k] { showViewerHelp(k); });
  bind(63, [this] { leaveViewer(); });
  bind(62, [this] { fileMenu(); });
  Marks& mk = k.marks;
  bind(48, [&mk] { mk.markTop(); });
  bind(50, [&mk] { mk.markBottom(); });
  bind(49, [&mk] { mk.unmark(); });
  bind(69, [&mk] { mk.setBookmark(); });
  bind(56, [&mk] { mk.recall(); });
  // The file roster.
  Roster& r = k.roster;
  bind(3, [&r] { r.newFile(); });
  bind(15, [&r] { r.nextFile(); });
  bind(51, [&r] { r.previousFile(); });
  bind(70, [&r] { r.firstFile(); });
  // Search.
  Search& s = k.search;
  bind(21, [&s] { s.find(true, false); });
  bind(36, [&s] { s.find(false, false); });
  bind(52, [&s] { s.find(true, true); });
  bind(53, [&s] { s.find(false, true); });
  bind(33, [&s] { s.findAgain(false, false); });
  bind(37, [&s] { s.findAgain(true, false); });
  bind(59, [&s] { s.findAgain(false, true); });
  // Printing and copy to file.
  Printer& pr = k.printer;
  bind(31, [&pr] { pr.toggle(); });
  bind(58, [&pr] { pr.closeDevice(); });
  bind(60, [&pr] { pr.printFile(); });
  CopyFile& cf = k.copyFile;
  bind(47, [&cf] { cf.copyToFile(false); });
  bind(57, [&cf] { cf.copyToFile(true); });
}

void Viewer::run() {
  // A reference, so each round places the cursor by the window's present position.
  const WindowGeometry& w = k_.screen.win;
  for (;;) {
    k_.screen.placeCursor(w.promptRow, w.left + 10);
    // Work left pending goes before the keyboard: as long as multiFile stays set, no command key
    // is read here.
    if (k_.search.multiFile) {
      k_.search.runPending();
      continue;
    }
    if (k_.rs.beginAtEnd) {
      // Cleared before the move so that the request is carried out once and the next round goes on
      // to read a key.
      k_.rs.beginAtEnd = false;
      k_.move.bottomOfFile();
      continue;
    }
    Keystroke key = readCommandKey();
    // Done after the key arrives, so a message from the last command stays readable until then.
    k_.status.clearMessage();
    dispatch(key);
  }
}

Keystroke Viewer::readCommandKey() {
  // With type-ahead discard only a key pressed after this point counts: the
  // keys typed meanwhile go, those at the keyboard first.
  if (k_.opt.view(OptionBlock::TypeAheadDiscard)) k_.keys.flushKeyboard();
  // With discard on, a waiting key is dropped and the loop asks again; once nothing waits, getKey
  // supplies the key that counts. With discard off, the first waiting key is returned.
  for (;;) {
    std::optional<Keystroke> key = k_.keys.takeWaitingKey();
    if (!key) return k_.keys.getKey();
    // The one in the slot was typed meanwhile too.
    if (!k_.opt.view(OptionBlock::TypeAheadDiscard)) return *key;
  }
}

void Viewer::dispatch(Keystroke key) {
  uint8_t command = commandFor(key);
  // Stored before the command runs, so the command and all it calls see its number.
  k_.rs.lastCommand = command;
  // The highest number in the key table is 76, the last of the 77 slots. A higher command number
  // needs Commands raised first.
  const auto& f = commands_[command];
  if (f)
    f();
  else
    unassigned();
}

void Viewer::unassigned() {
  k_.prompts.beep();
  k_.prompts.beep();
  k_.move.redisplay();
}

void Viewer::scrollRight() {
  OptionBlock& o = k_.opt;
  // The limit is tested before the step is added, so the offset can end a little beyond it: in
  // steps of 10 it goes from 2040 to 2050 and then stops.
  if (o.view(OptionBlock::Wrap) || o.horizOffset() >= 2048) {
    k_.status.refresh();
    return;
  }
  o.setHorizOffset(static_cast<uint16_t>(o.horizOffset() + o.scrollStep()));
  k_.move.redisplay();
}

void Viewer::scrollLeft() {
  OptionBlock& o = k_.opt;
  // The offset is unsigned, so a step that would take it below zero is refused: at offset 7 with a
  // step of 10 it stays 7, and scrollFullLeft is the way back to 0.
  if (o.view(OptionBlock::Wrap) || o.horizOffset() < o.scrollStep()) {
    k_.status.refresh();
    return;
  }
  o.setHorizOffset(static_cast<uint16_t>(o.horizOffset() - o.scrollStep()));
  k_.move.redisplay();
}

void Viewer::scrollFullLeft() {
  k_.opt.setHorizOffset(0);
  k_.move.redisplay();
}

void Viewer::scrollFullRight() {
  // Brings the end of the located line to the window's right edge: length 100 in a width of 80
  // gives offset 20. A line shorter than the window leaves the offset as it was.
  int over = static_cast<int>(k_.buffer.locLen) - k_.screen.win.width;
  if (over >= 0) k_.opt.setHorizOffset(static_cast<uint16_t>(over));
  k_.move.redisplay();
}

// Steps one colour option and then shows the result. Text and status colours show by a redraw; the
// find colour may have nothing on the screen to show it, so it can need a sample.
void Viewer::colourKey(int command) {
  OptionBlock& o = k_.opt;
  const bool bright = o.display(OptionBlock::BrightBackground);
  auto step = [&](size_t off, bool background) {
    uint8_t a = o.byte(off);
    o.setByte(off, background ? Screen::backgroundStep(a, bright) : Screen::foregroundStep(a));
  };
  switch (command) {
    case 22: step(OptionBlock::FindColour, true); break;
    case 23: step(OptionBlock::FindColour, false); break;
    case 39: step(OptionBlock::TextColour, true); break;
    case 40: step(OptionBlock::TextColour, false); break;
    case 11: step(OptionBlock::StatusColour, true); break;
    case 12: step(OptionBlock::StatusColour, false); break;
    default: return;
  }
  Movement& m = k_.move;
  // The text colour is also copied to the current window's own colour, so the two agree. A status
  // colour key passes here too.
  if (command != 22 && command != 23) {
    size_t own = k_.screen.win.number == 2 ? OptionBlock::Window2Colour : OptionBlock::Window1Colour;
    o.setByte(own, o.textColour());
    m.redisplay();
    return;
  }
  LineNo f = k_.search.foundLine;
  if (f != 0 && m.top <= f && f <= m.bottom) {
    m.redisplay();
    return;
  }
  // A sample of the new colour on the row above the row counter.
  const WindowGeometry& w = k_.screen.win;
  const FileBuffer& b = k_.buffer;
  int row = k_.draw.rowCounter - 1;
  if (b.locText && b.locLen > 0)
    k_.screen.writeText(row, w.left + 1, b.locText, b.locLen, o.findColour());
  else
    k_.screen.writeText(row, w.left + 1, "\xDC\xDC", o.findColour());
  k_.status.refresh();
}

// Leaves the viewer, to the menu if it came from there. The throw passes up through dispatch and
// run, so all tidying has to be done before it.
void Viewer::leaveViewer() {
  RunState& rs = k_.rs;
  if (!rs.menuReturn) k_.exitKeeping();
  // An extracted file is removed and its flag cleared so that the removal is not repeated. This
  // path does not reach the close and the deletion of temporary files below.
  if (rs.extractFile) {
    k_.p.files.remove(k_.extractFileName);
    rs.extractFile = false;
    throw ToMenu{ToMenu::Kind::Return, {}, 0};
  }
  k_.buffer.close();
  k_.deleteTemporaryFiles();
  throw ToMenu{ToMenu::Kind::Return, {}, 0};
}

// Goes back to a menu that is already waiting, or else asks for one on the current path, handing
// over where the base name starts in it.
void Viewer::fileMenu() {
  if (k_.rs.menuReturn) {
    k_.buffer.close();
    k_.deleteTemporaryFiles();
    throw ToMenu{ToMenu::Kind::Return, {}, 0};
  }
  const std::string& path = k_.roster.currentPath;
  throw ToMenu{ToMenu::Kind::ChangePath, path, Roster::baseNamePosition(path)};
}

// Callers change the option before they call this. The reset comes before the preload, so that
// what is loaded is not thrown away again, and the redraw comes last, when the file state is ready
// for it.
void Viewer::settingChanged() {
  k_.buffer.reset();
  k_.marks.endMarking();
  if (k_.opt.mode(OptionBlock::Preloading)) k_.buffer.preload();
  k_.move.redisplay();
}

void Viewer::sevenSetting() {
  k_.opt.setView(OptionBlock::SevenBit, true);
  k_.opt.setView(OptionBlock::StarFilter, false);
  settingChanged();
}

void Viewer::eightSetting() {
  k_.opt.setView(OptionBlock::SevenBit, false);
  k_.opt.setView(OptionBlock::StarFilter, false);
  settingChanged();
}

// Switching the filter on also switches JunkFilter on; switching it off leaves JunkFilter on.
// SevenBit is cleared either way, and sevenSetting clears StarFilter in turn, so these commands
// never leave both set. From view flags 0x09 it goes to 0x89 and back to 0x09.
void Viewer::starSetting() {
  OptionBlock& o = k_.opt;
  if (!o.view(OptionBlock::StarFilter)) {
    o.setView(OptionBlock::StarFilter, true);
    o.setView(OptionBlock::JunkFilter, true);
  } else {
    o.setView(OptionBlock::StarFilter, false);
  }
  o.setView(OptionBlock::SevenBit, false);
  settingChanged();
}

void Viewer::toggleJunk() {
  k_.opt.flipFlag(OptionBlock::ViewFlags, OptionBlock::JunkFilter);
  settingChanged();
}

void Viewer::toggleTabs() {
  k_.opt.flipFlag(OptionBlock::ModeFlags, OptionBlock::TabExpansion);
  settingChanged();
}

void Viewer::tabInterval() {
  std::optional<uint32_t> n = k_.prompts.askNumber("Tab stop?");
  // No number given: nothing changes and nothing is redrawn.
  if (!n) return;
  uint32_t v = *n;
  if (v == 0) {
    // Zero turns expansion off but keeps the stored interval.
    k_.opt.setMode(OptionBlock::TabExpansion, false);
  } else {
    // The limit is applied before the value is narrowed to 16 bits: 65544 becomes 128, where
    // narrowing first would have made it 8.
    k_.opt.setWord(OptionBlock::TabInterval, static_cast<uint16_t>(std::min<uint32_t>(v, 128)));
    k_.opt.setMode(OptionBlock::TabExpansion, true);
  }
  settingChanged();
}

void Viewer::toggleWrap() {
  k_.opt.flipFlag(OptionBlock::ViewFlags, OptionBlock::Wrap);
  // scrollLeft and scrollRight refuse to move while Wrap is on, so an offset left over would stay.
  k_.opt.setHorizOffset(0);
  settingChanged();
}

void Viewer::toggleSharing() {
  OptionBlock& o = k_.opt;
  o.flipFlag(OptionBlock::ModeFlags, OptionBlock::SharingMode);
  // With sharing on, the file is closed now; with it off, it is opened again if need be. Piped
  // input is left alone, since it has no file to reopen.
  if (!k_.rs.pipedInput) {
    if (o.mode(OptionBlock::SharingMode))
      k_.buffer.close();
    else
      k_.buffer.ensureOpen();
  }
  k_.status.refresh();
}

// Loads nothing by itself; settingChanged looks at the flag the next time it runs.
void Viewer::togglePreloading() {
  k_.opt.flipFlag(OptionBlock::ModeFlags, OptionBlock::Preloading);
  k_.status.refresh();
}

}  // namespace kelp
