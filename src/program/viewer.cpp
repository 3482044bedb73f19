/*
 * Runs the viewer: it reads a keystroke, finds its Command in a table and calls the action that
 * the constructor bound to it. Many actions go straight to another subsystem. Those written out
 * here mostly change the shared options and then bring the screen in line: by a status refresh, by
 * a redisplay, or, where the text itself is to be read differently, by settingChanged(), which
 * resets the buffer and shows it from the same top line. run() has no return; the viewer is left
 * by a thrown ToMenu or ProgramExit.
 */
#include "program/viewer.h"

#include "file/utf8_text.h"

#include <algorithm>

#include "program/kelp.h"
#include "display/help.h"
#include "program/menu.h"

namespace kelp {

namespace {

struct Binding {
  Command command;
  std::initializer_list<Keystroke> keys;
};

// Letters bound in both cases appear once, in upper case.
std::array<Command, Viewer::KeyIndexes> buildKeyTable() {
  using C = Command;
  // UnassignedE has a row here but no action in the constructor, so E beeps like a key without a
  // row, while lastCommand still tells the two apart.
  const Binding bindings[] = {
      {C::ToggleEga, {alt('E')}},
      {C::NewFile, {'G', alt('F')}},
      {C::ToggleJunk, {alt('J')}},
      {C::TogglePreloading, {alt('L')}},
      {C::ToggleTabs, {alt('T')}},
      {C::ToggleWindows, {alt('W')}},
      {C::ExitRestoring, {alt('X')}},
      {C::PreviousPage, {PgUp, ctrl('R'), 'U'}},
      {C::BottomOfFile, {End, 'B'}},
      {C::StatusBackground, {F7}},
      {C::StatusForeground, {F8}},
      {C::GoToLine, {CtrlHome, '#'}},
      {C::SaveOptions, {alt('C')}},
      {C::NextFile, {CtrlPgDn, ctrl('N'), 'Q'}},
      {C::ExitKeeping, {F10}},
      {C::LineDown, {Down, ctrl('X'), 'N'}},
      {C::ExitClearing, {'X'}},
      {C::ToggleHex, {alt('H')}},
      {C::EightSetting, {'8', alt('8')}},
      {C::FindAnyCase, {'F', '\\'}},
      {C::FindBackground, {F2}},
      {C::FindForeground, {F4}},
      {C::ToggleMFlag, {'M'}},
      {C::ToggleKeyAhead, {'K', alt('K')}},
      {C::ShellEscape, {alt('G')}},
      {C::ScrollLeft, {Left, ctrl('S'), 'L'}},
      {C::SkipBack, {'-'}},
      {C::NextPage, {PgDn, Enter, ' ', ctrl('C'), 'D'}},
      {C::SkipForward, {'+'}},
      {C::TogglePrinter, {'P', alt('P')}},
      {C::Help, {F1, '?', 'H'}},
      {C::FindAgain, {F3, ctrl('L'), 'A'}},
      {C::ScrollRight, {Right, ctrl('D'), 'R'}},
      {C::ToggleRuler, {alt('R')}},
      {C::ScanExact, {'/', 'S'}},
      {C::FindPrevious, {F9}},
      {C::ScrollFullLeft, {CtrlLeft, ctrl('A')}},
      {C::TextBackground, {F5}},
      {C::TextForeground, {F6}},
      {C::SevenSetting, {'7', alt('7')}},
      {C::ToggleSharing, {alt('S')}},
      {C::StarSetting, {'*'}},
      {C::TopOfFile, {Home, 'T'}},
      {C::LineUp, {Up, ctrl('E'), ctrl('W')}},
      {C::ToggleWrap, {'W'}},
      {C::CopyToFile, {alt('D')}},
      {C::MarkTop, {alt('M')}},
      {C::Unmark, {alt('U')}},
      {C::MarkBottom, {alt('B')}},
      {C::PreviousFile, {CtrlPgUp, ctrl('U'), ctrl('Z'), 'Z'}},
      {C::FindAnyCaseBackward, {'^', '`'}},
      {C::ScanExactBackward, {'\'', 'V'}},
      {C::ToggleScreenSaving, {alt('N')}},
      {C::ToggleContinuous, {'C'}},
      {C::RecallBookmark, {alt('Y')}},
      {C::AppendToFile, {alt('O')}},
      {C::ClosePrinter, {ctrl('F')}},
      {C::FindAgainAllFiles, {'.', alt('A')}},
      {C::PrintFile, {ctrl('P')}},
      {C::InsertFile, {'I', alt('I')}},
      {C::FileMenu, {alt('V')}},
      {C::LeaveViewer, {Esc}},
      {C::ShowToggles, {alt('Z')}},
      {C::SwitchWindows, {ctrl('V')}},
      {C::DialTelephone, {ctrl('T')}},
      {C::HangUp, {Backspace}},
      {C::TabInterval, {Tab}},
      {C::SetBookmark, {ctrl('Y')}},
      {C::FirstFile, {'1'}},
      {C::UnassignedE, {'E'}},
      {C::ScrollFullRight, {CtrlRight}},
      {C::ToggleDateFormat, {'O'}},
      {C::ToggleSounds, {alt('Q')}},
      {C::Follow, {CtrlEnd}},
      {C::ToggleTextMode, {'Y'}},
      {C::ToggleColours, {'J'}},
  };
  std::array<Command, Viewer::KeyIndexes> t{};
  for (const Binding& b : bindings) {
    for (Keystroke key : b.keys) {
      const int i = Viewer::keyIndex(key);
      if (i < 0) continue;
      t[static_cast<size_t>(i)] = b.command;
      // The lower-case letter lies 0x20 above: 'G' at 0x47 also fills 'g' at 0x67. The menu's
      // table folds case at the look-up instead, so there only the upper-case place is filled.
      if (key >= 'A' && key <= 'Z') t[static_cast<size_t>(i + 0x20)] = b.command;
    }
  }
  return t;
}

}  // namespace

const std::array<Command, Viewer::KeyIndexes>& Viewer::keyTable() {
  static const std::array<Command, KeyIndexes> table = buildKeyTable();
  return table;
}

// A key without an index is answered before the table is touched.
Command Viewer::commandFor(Keystroke k) {
  int i = keyIndex(k);
  return i < 0 ? Command::Unassigned : keyTable()[static_cast<size_t>(i)];
}

// The actions hold references to the program's subsystems. Kelp declares the viewer after each one
// used here, so they exist before it and outlast it; a subsystem newly bound here has to be
// declared above the viewer too.
Viewer::Viewer(Kelp& k) : k_(k) {
  using C = Command;
  Movement& m = k.move;
  OptionBlock& o = k.opt;
  // For flags that leave the lines of text as they are: the status line alone is drawn again.
  auto toggleRefresh = [this, &o](size_t off, uint8_t bit) {
    return [this, &o, off, bit] {
      o.flipFlag(off, bit);
      k_.status.refresh();
    };
  };
  bind(C::ExitRestoring, [&k] { k.exitRestoring(); });
  bind(C::ExitKeeping, [&k] { k.exitKeeping(); });
  bind(C::ExitClearing, [&k] { k.exitClearing(); });
  bind(C::PreviousPage, [&m] { m.previousPage(); });
  bind(C::BottomOfFile, [&m] { m.bottomOfFile(); });
  bind(C::GoToLine, [&m] { m.goToLine(); });
  bind(C::LineDown, [&m] { m.lineDown(); });
  bind(C::ToggleHex, [&m] { m.switchHex(); });
  bind(C::SkipBack, [&m] { m.skipBack(); });
  bind(C::NextPage, [&m] { m.nextPage(); });
  bind(C::SkipForward, [&m] { m.skipForward(); });
  // A found line of 0 means there is none, as colourKey() tests it. Going to the top therefore
  // also drops the last find.
  bind(C::TopOfFile, [&k, &m] {
    k.found.line = 0;
    m.topOfFile();
  });
  bind(C::LineUp, [&m] { m.lineUp(); });
  bind(C::ToggleContinuous, [&m] { m.toggleContinuous(); });
  bind(C::Follow, [&k, &m] { m.follow(&k.windows); });
  for (Command c : {C::StatusBackground, C::StatusForeground, C::FindBackground, C::FindForeground,
                    C::TextBackground, C::TextForeground})
    bind(c, [this, c] { colourKey(c); });
  bind(C::ScrollLeft, [this] { scrollLeft(); });
  bind(C::ScrollRight, [this] { scrollRight(); });
  bind(C::ScrollFullLeft, [this] { scrollFullLeft(); });
  bind(C::ScrollFullRight, [this] { scrollFullRight(); });
  bind(C::ToggleMFlag, toggleRefresh(OptionBlock::ViewFlags, OptionBlock::MFlag));
  bind(C::ToggleKeyAhead, toggleRefresh(OptionBlock::ViewFlags, OptionBlock::TypeAheadDiscard));
  bind(C::ToggleRuler, toggleRefresh(OptionBlock::ViewFlags, OptionBlock::Ruler));
  bind(C::ToggleScreenSaving, toggleRefresh(OptionBlock::ModeFlags, OptionBlock::ScreenSaveOff));
  bind(C::ToggleSounds, toggleRefresh(OptionBlock::DeviceFlags, OptionBlock::SoundsOff));
  bind(C::ShowToggles, [&o, &m] {
    o.flipFlag(OptionBlock::ModeFlags, OptionBlock::TogglesShown);
    m.redisplay();
  });
  bind(C::ToggleDateFormat, [&o, &m] {
    o.flipFlag(OptionBlock::DisplayFlags, OptionBlock::DayFirst);
    m.redisplay();
  });
  bind(C::SevenSetting, [this] { sevenSetting(); });
  bind(C::EightSetting, [this] { eightSetting(); });
  bind(C::StarSetting, [this] { starSetting(); });
  bind(C::ToggleJunk, [this] { toggleJunk(); });
  bind(C::ToggleTabs, [this] { toggleTabs(); });
  bind(C::ToggleTextMode, [this] { toggleTextMode(); });
  bind(C::ToggleColours, [this] { toggleColours(); });
  bind(C::TabInterval, [this] { tabInterval(); });
  bind(C::ToggleWrap, [this] { toggleWrap(); });
  bind(C::ToggleSharing, [this] { toggleSharing(); });
  bind(C::TogglePreloading, [this] { togglePreloading(); });
  bind(C::Help, [&k, &m] {
    showViewerHelp(k.screen, k.opt, k.keys, &k.windows);
    m.redisplay();
  });
  // Screen modes and two windows.
  Windows& w = k.windows;
  bind(C::ToggleEga, [&w] { w.toggleMode(); });
  bind(C::ToggleWindows, [&w] { w.toggleSplit(); });
  bind(C::SwitchWindows, [&w] { w.switchWindow(); });
  bind(C::LeaveViewer, [this] { leaveViewer(); });
  bind(C::ShellEscape, [this] { shellEscape(); });
  bind(C::InsertFile, [&k] { k.archives.pick(); });
  bind(C::FileMenu, [this] { fileMenu(); });
  // Marks and bookmarks: the lines come from the window.
  Marks& mk = k.marks;
  const ViewLines& lines = k.lines;
  // lines is held by reference, so the top line is the one shown when the key is pressed, not when
  // the action was bound.
  bind(C::MarkTop, [&mk, &m, &lines] {
    mk.markTop(lines.top);
    m.redisplay();
  });
  bind(C::MarkBottom, [this, &mk, &m] {
    mk.markBottom(lastLineShown());
    m.redisplay();
  });
  bind(C::Unmark, [&mk, &m] {
    mk.endMarking();
    m.redisplay();
  });
  bind(C::SetBookmark, [&mk, &m, &lines] {
    mk.setBookmark(lines.top);
    m.redisplay();
  });
  bind(C::RecallBookmark, [&mk, &m] { m.showFrom(mk.recall()); });
  // The file roster.
  Roster& r = k.roster;
  bind(C::NewFile, [&r] { r.newFile(); });
  bind(C::NextFile, [&r] { r.nextFile(); });
  bind(C::PreviousFile, [&r] { r.previousFile(); });
  bind(C::FirstFile, [&r] { r.firstFile(); });
  // Search.
  Search& s = k.search;
  // The arguments of find() are any case, then backward; those of findAgain() are backward, then
  // all files.
  bind(C::FindAnyCase, [&s] { s.find(true, false); });
  bind(C::ScanExact, [&s] { s.find(false, false); });
  bind(C::FindAnyCaseBackward, [&s] { s.find(true, true); });
  bind(C::ScanExactBackward, [&s] { s.find(false, true); });
  bind(C::FindAgain, [&s] { s.findAgain(false, false); });
  bind(C::FindPrevious, [&s] { s.findAgain(true, false); });
  bind(C::FindAgainAllFiles, [&s] { s.findAgain(false, true); });
  // Printing and copy to file.
  Printer& pr = k.printer;
  bind(C::TogglePrinter, [&pr] { pr.toggle(); });
  bind(C::ClosePrinter, [&pr] { pr.closeDevice(); });
  bind(C::PrintFile, [&pr] { pr.printFile(); });
  CopyFile& cf = k.copyFile;
  bind(C::CopyToFile, [&cf] { cf.copyToFile(false); });
  bind(C::AppendToFile, [&cf] { cf.copyToFile(true); });
  // Saving the options; the modem.
  bind(C::SaveOptions, [&k, &m] {
    k.clone.run();
    m.redisplay();
  });
  bind(C::DialTelephone, [&k] { k.dialer.dial(); });
  bind(C::HangUp, [&k] { k.dialer.hangUp(); });
}

// The smallest of three limits: the last row of the window, the bottom line recorded for it, and
// the last line of the file. With the top at 100 and 23 rows the window reaches 122; a recorded
// bottom of 110 lowers that to 110, and a file ending at 105 to 105.
LineNo Viewer::lastLineShown() const {
  const ViewLines& l = k_.lines;
  LineNo last = l.top + static_cast<uint32_t>(k_.screen.window().textRows() - 1);
  if (l.bottom < last) last = l.bottom;
  if (last > k_.buffer.lastLine) last = k_.buffer.lastLine;
  return last;
}

// Work left pending by start-up or by a search across files goes before the keyboard, one piece in
// each round. The two start-up flags are cleared before their action, so it happens once even if
// the action leaves by throwing. The search is called again for as long as its flag stands.
void Viewer::run() {
  const WindowGeometry& w = k_.screen.window();
  for (;;) {
    k_.screen.placeCursor(w.promptRow, w.left + 10);
    if (k_.rs.multiFileSearch) {
      k_.search.runPending();
      continue;
    }
    if (k_.rs.beginAtEnd) {
      k_.rs.beginAtEnd = false;
      k_.move.bottomOfFile();
      continue;
    }
    if (k_.rs.followAtStart) {
      k_.rs.followAtStart = false;
      k_.move.follow(&k_.windows);
      continue;
    }
    Keystroke key = readCommandKey();
    if (k_.rs.utf8Text && continuesTypedCharacter(key)) continue;
    // A message stays on the status line during the wait and goes only when a key that counts has
    // come.
    k_.status.clearMessage();
    dispatch(key);
  }
}

// Keys come from two places, a waiting slot and the keyboard. With type-ahead discard the slot's
// key is taken and dropped, and the loop goes on until the slot is empty and a fresh key arrives;
// without it the slot's key is used at once. A resize during the wait redraws the page and the
// wait goes on.
Keystroke Viewer::readCommandKey() {
  k_.printer.flushBeforeKey();
  // With type-ahead discard only a key pressed after this point counts: the
  // keys typed meanwhile go, those at the keyboard first.
  if (k_.opt.view(OptionBlock::TypeAheadDiscard)) k_.keys.flushKeyboard();
  for (;;) {
    std::optional<Keystroke> key = k_.keys.takeWaitingKey();
    if (!key) {
      key = keyOrResize(k_.keys, &k_.windows);
      if (key) return *key;
      // The same place in the same file, drawn for the new size.
      if (k_.windows.takeResize()) k_.move.redisplay();
      continue;
    }
    // The one in the slot was typed meanwhile too.
    if (!k_.opt.view(OptionBlock::TypeAheadDiscard)) return *key;
  }
}

void Viewer::dispatch(Keystroke key) {
  const Command command = commandFor(key);
  // Recorded before the action runs, so that the action already finds its own command here.
  k_.rs.lastCommand = command;
  const auto& f = commands_[commandNumber(command)];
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

// The limit is tested before the step, so the offset may end beyond it: with a step of 20, 2040
// still goes to 2060, and the next press only refreshes the status line.
void Viewer::scrollRight() {
  OptionBlock& o = k_.opt;
  if (o.view(OptionBlock::Wrap) || o.horizOffset() >= 2048) {
    k_.status.refresh();
    return;
  }
  o.setHorizOffset(static_cast<uint16_t>(o.horizOffset() + o.scrollStep()));
  k_.move.redisplay();
}

// A step larger than the offset is refused, which keeps the unsigned value from wrapping round:
// with a step of 20, an offset of 5 stays 5. scrollFullLeft() is the way to 0 from there.
void Viewer::scrollLeft() {
  OptionBlock& o = k_.opt;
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

// Puts the end of the line held in locText at the window's right edge: 200 columns in a window of
// 80 give an offset of 120. Where the buffer shows characters the width is counted in columns,
// since a character may take several bytes. A line narrower than the window leaves the offset
// alone.
void Viewer::scrollFullRight() {
  FileBuffer& b = k_.buffer;
  const int columns = b.showsCharacters() ? textColumns(b.locText, b.locLen) : static_cast<int>(b.locLen);
  int over = columns - k_.screen.window().width;
  if (over >= 0) k_.opt.setHorizOffset(static_cast<uint16_t>(over));
  k_.move.redisplay();
}

// Steps one half of a colour byte, then makes the change visible. Text and status colours redraw
// the page. A find colour may appear nowhere on the screen, and then a sample is written instead.
void Viewer::colourKey(Command command) {
  OptionBlock& o = k_.opt;
  const bool bright = o.display(OptionBlock::BrightBackground);
  auto step = [&](size_t off, bool background) {
    uint8_t a = o.byte(off);
    o.setByte(off, background ? Screen::backgroundStep(a, bright) : Screen::foregroundStep(a));
  };
  switch (command) {
    case Command::FindBackground: step(OptionBlock::FindColour, true); break;
    case Command::FindForeground: step(OptionBlock::FindColour, false); break;
    case Command::TextBackground: step(OptionBlock::TextColour, true); break;
    case Command::TextForeground: step(OptionBlock::TextColour, false); break;
    case Command::StatusBackground: step(OptionBlock::StatusColour, true); break;
    case Command::StatusForeground: step(OptionBlock::StatusColour, false); break;
    default: return;
  }
  Movement& m = k_.move;
  if (command != Command::FindBackground && command != Command::FindForeground) {
    // The text colour in use is also stored under the window's own number, so that the two windows
    // can differ.
    size_t own = k_.screen.window().number == 2 ? OptionBlock::Window2Colour : OptionBlock::Window1Colour;
    o.setByte(own, o.textColour());
    m.redisplay();
    return;
  }
  const LineNo f = k_.found.line;
  if (f != 0 && k_.lines.top <= f && f <= k_.lines.bottom) {
    m.redisplay();
    return;
  }
  // A sample of the new colour on the row above the row counter.
  const WindowGeometry& w = k_.screen.window();
  const FileBuffer& b = k_.buffer;
  int row = k_.draw.rowCounter - 1;
  // Cut only by the screen's edge; a window beside this one is drawn again
  // when it is shown.
  if (b.locText && b.locLen > 0)
    k_.screen.writeText(row, w.left + 1, b.locText, b.locLen, o.findColour());
  else
    k_.screen.writeText(row, w.left + 1, "\xDC\xDC", o.findColour());
  k_.status.refresh();
}

// Goes one level back. A file not opened from the menu ends the program, as F10 does. An extracted
// archive member is deleted and the archive's contents are shown, if there are any; clearing
// extractFile first makes the next Esc go on to the menu. Anything else returns to the menu
// directly.
void Viewer::leaveViewer() {
  RunState& rs = k_.rs;
  if (!rs.menuReturn) k_.exitKeeping();
  if (rs.extractFile) {
    // An extracted member steps back to the archive's contents.
    k_.p.files.remove(k_.archives.files().extract());
    rs.extractFile = false;
    if (rs.contentsFile) {
      k_.archives.showContents();
      return;
    }
    throw ToMenu{ToMenu::Kind::Return, {}, 0};
  }
  k_.buffer.close();
  k_.deleteTemporaryFiles();
  throw ToMenu{ToMenu::Kind::Return, {}, 0};
}

void Viewer::shellEscape() {
  if (k_.opt.mode(OptionBlock::ShellDisable)) {
    unassigned();
    return;
  }
  // The file is not held open while the shell runs, so it may be changed or deleted there. That is
  // why it is opened again and the buffer reset afterwards, before anything is drawn.
  k_.buffer.close();
  const WindowGeometry& w = k_.screen.window();
  k_.screen.placeCursor(w.promptRow, w.left + 1);
  k_.prompts.writeText(" >>  Use EXIT to return to KELP  << ");
  k_.shell.runProgram({});
  if (uint16_t rc = k_.buffer.ensureOpen(); rc != 0) {
    // The file went while the shell ran: the menu, to choose another.
    k_.roster.reportOpenError(rc);
    k_.prompts.pause();
    // Reread rather than Return, because the shell may have changed the directory behind the table
    // in memory.
    if (k_.rs.menuReturn) throw ToMenu{ToMenu::Kind::Reread, {}, 0};
    // Both ways through fileMenu() throw, so the reset below is reached only with the file open.
    fileMenu();
  }
  k_.buffer.reset();
  k_.move.showAfterReset(k_.lines.top);
}

// A viewer entered from the menu goes back to the table as it was. Otherwise the menu opens on the
// path of the current file, with the position where its name begins.
void Viewer::fileMenu() {
  if (k_.rs.menuReturn) {
    k_.buffer.close();
    k_.deleteTemporaryFiles();
    throw ToMenu{ToMenu::Kind::Return, {}, 0};
  }
  const std::string& path = k_.roster.currentPath;
  throw ToMenu{ToMenu::Kind::ChangePath, path, Roster::baseNamePosition(path)};
}

// For settings that change how the bytes become lines. What the buffer holds was made under the
// old setting, so it is reset before the page is drawn. Marks are kept as line numbers, which may
// now fall on other text, and are therefore ended.
void Viewer::settingChanged() {
  k_.buffer.reset();
  k_.marks.endMarking();
  k_.move.showAfterReset(k_.lines.top);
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

// Turning the filter on brings the junk filter with it; turning it off leaves the junk filter on.
// The seven-bit setting is cleared both ways.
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

void Viewer::toggleTextMode() {
  k_.rs.utf8Text = !k_.rs.utf8Text;
  // Before the redraw, so that the platform's handling of names and typed letters already agrees
  // with the new mode.
  k_.applyTextMode();
  settingChanged();
}

void Viewer::toggleColours() {
  RunState& rs = k_.rs;
  // Chosen from what is shown rather than from the stored setting, so that the key changes what
  // the user sees.
  rs.colours = rs.coloursShown() ? RunState::Colours::Off : RunState::Colours::On;
  settingChanged();
}

void Viewer::toggleTabs() {
  k_.opt.flipFlag(OptionBlock::ModeFlags, OptionBlock::TabExpansion);
  settingChanged();
}

// No answer changes nothing. Zero turns expansion off and leaves the stored interval alone.
// Anything else is limited to 128 while still 64 bits wide: 200 gives 128, and 65537 does too,
// where cutting it to 16 bits first would give 1.
void Viewer::tabInterval() {
  std::optional<uint64_t> n = k_.prompts.askNumber("Tab stop?");
  if (!n) return;
  uint64_t v = *n;
  if (v == 0) {
    k_.opt.setMode(OptionBlock::TabExpansion, false);
  } else {
    k_.opt.setWord(OptionBlock::TabInterval, static_cast<uint16_t>(std::min<uint64_t>(v, 128)));
    k_.opt.setMode(OptionBlock::TabExpansion, true);
  }
  settingChanged();
}

void Viewer::toggleWrap() {
  k_.opt.flipFlag(OptionBlock::ViewFlags, OptionBlock::Wrap);
  // scrollLeft() and scrollRight() do nothing while lines are wrapped, so an offset left over from
  // before could not be stepped back with them.
  k_.opt.setHorizOffset(0);
  settingChanged();
}

// With sharing on, the file is closed rather than held open between uses; with it off, it is
// opened again at once. Piped input is left as it is.
void Viewer::toggleSharing() {
  OptionBlock& o = k_.opt;
  o.flipFlag(OptionBlock::ModeFlags, OptionBlock::SharingMode);
  if (!k_.rs.pipedInput) {
    if (o.mode(OptionBlock::SharingMode))
      k_.buffer.close();
    else
      k_.buffer.ensureOpen();
  }
  k_.status.refresh();
}

// Changes the option only; the text on the screen stays as it is, so the status line is enough.
void Viewer::togglePreloading() {
  k_.opt.flipFlag(OptionBlock::ModeFlags, OptionBlock::Preloading);
  k_.status.refresh();
}

}  // namespace kelp
