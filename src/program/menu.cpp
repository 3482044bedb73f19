/*
 * Runs the file menu as a small state machine. A keystroke becomes a MenuCommand through the key
 * table, the command picks a handler bound in the constructor, and the handler answers with the
 * MenuNext state that run() enters next. Reread fills the table from the disk and leads to Layout;
 * Layout fits, sorts and draws it and leads to Pass; Pass brings the cells up to date and waits
 * for a key. The loop has no return: control leaves by a thrown ToViewer, ToMenu or ProgramExit.
 * The directory table and the grid are shared by reference with the file operations, and the
 * options and run state with the viewer.
 */
#include "program/menu.h"

#include <utility>

#include "program/kelp.h"
#include "display/help.h"

namespace kelp {

namespace {

constexpr std::string_view SortPrompt =
    "Sort by: [-] (F)ilename (E)xtension (D)ate (N)one (S)ize  (-)descending";
// The length of SortPrompt, 71 characters, so that the cursor stands just after its last one. The
// two change together.
constexpr int SortColumn = 71;
char upperLetter(uint8_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

struct MenuBinding {
  MenuCommand command;
  std::initializer_list<Keystroke> keys;
};

// Letters are bound in upper case: a letter is upper-cased before it is
// looked up.
std::array<MenuCommand, Menu::KeyIndexes> buildMenuKeyTable() {
  using C = MenuCommand;
  // A key named in two rows would go to the later one, since the fill below overwrites. With
  // entries in the table, a letter reaches these rows only in lower case: dispatch() takes the
  // upper-case ones for shiftJump().
  const MenuBinding bindings[] = {
      {C::Up, {Up}},
      {C::Down, {Down}},
      {C::Left, {Left, ShiftTab}},
      {C::Right, {Right, Tab}},
      {C::FirstOnScreen, {Home}},
      {C::LastOnScreen, {End}},
      {C::PreviousPage, {PgUp}},
      {C::NextPage, {PgDn}},
      {C::FirstFile, {CtrlHome}},
      {C::LastFile, {CtrlEnd}},
      {C::Help, {F1}},
      {C::FlipBottomLine, {F3, alt('Z'), 'Z', '/'}},
      {C::ExitHome, {Esc, F10}},
      {C::Exit, {'X'}},
      {C::ExitRestoring, {alt('X')}},
      {C::Quit, {'Q'}},
      {C::FilesPerLine, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}},
      {C::Sort, {'S'}},
      {C::View, {Enter, 'L'}},
      {C::Copy, {'C'}},
      {C::Delete, {'D'}},
      {C::Edit, {'E'}},
      {C::FileMask, {'F'}},
      {C::Invoke, {'I'}},
      {C::Move, {'M'}},
      {C::Rename, {'R'}},
      {C::ChangePath, {'P', '\\'}},
      {C::ArchiveDirectory, {'V'}},
      {C::SaveOptions, {alt('C')}},
  };
  // Starts as all zeros, which is Unassigned, so a key without a row ends in a beep.
  std::array<MenuCommand, Menu::KeyIndexes> t{};
  for (const MenuBinding& b : bindings)
    for (Keystroke key : b.keys) t[static_cast<size_t>(Menu::keyIndex(key))] = b.command;
  return t;
}

}  // namespace

const std::array<MenuCommand, Menu::KeyIndexes>& Menu::keyTable() {
  static const std::array<MenuCommand, KeyIndexes> table = buildMenuKeyTable();
  return table;
}

// Both cases of a letter share an index: 's' (0x73) and 'S' (0x53) both look up 0x53, Sort.
// Extended keys start at 0x100 and cannot meet a character.
MenuCommand Menu::commandFor(Keystroke key) { return keyTable()[static_cast<size_t>(keyIndex(key))]; }

// ops_ is handed dir_ and grid_, which the class declares before it and which are therefore
// already built. The handlers keep this, so the menu has to stay at the address where it was made.
Menu::Menu(Kelp& k)
    : k_(k),
      screen_(k.screen, k.opt, k.rs),
      ops_(k.p, k.opt, k.rs, k.keys, k.screen, k.prompts, k.roster, dir_, grid_),
      editInvoke_(k.p, k.opt, k.rs, k.keys, k.screen, k.prompts, k.roster, k.buffer, k.shell) {
  using C = MenuCommand;
  // The whole screen is drawn only when the rule reports a change of page. Otherwise the next pass
  // repaints just the cell that was left and the one arrived at.
  auto page = [this](MenuGrid::Moved (MenuGrid::*rule)()) {
    return [this, rule](char) {
      if (grid_.count() > 0 && (grid_.*rule)() == MenuGrid::Moved::Page) drawAll();
      return MenuNext::Pass;
    };
  };
  auto step = [this](void (MenuGrid::*move)()) { return [this, move](char) { return moved(move); }; };
  bind(C::Up, step(&MenuGrid::up));
  bind(C::Down, step(&MenuGrid::down));
  bind(C::Left, step(&MenuGrid::left));
  bind(C::Right, step(&MenuGrid::right));
  bind(C::FirstOnScreen, step(&MenuGrid::home));
  bind(C::LastOnScreen, step(&MenuGrid::end));
  bind(C::PreviousPage, page(&MenuGrid::pageUp));
  bind(C::NextPage, page(&MenuGrid::pageDown));
  bind(C::FirstFile, [this](char) { return wholeTable(&MenuGrid::firstPage); });
  bind(C::LastFile, [this](char) { return wholeTable(&MenuGrid::lastPage); });
  bind(C::Help, [this](char) {
    showHelpPage(k_.screen, k_.opt, k_.keys, menuHelpPage(), &k_.windows);
    return MenuNext::Layout;
  });
  bind(C::FlipBottomLine, [this](char) { return flipBottomLine(); });
  // The return type is written out because exitHome() throws: a body without a return statement
  // would be deduced as void and would not fit Handler.
  bind(C::ExitHome, [this](char) -> MenuNext { exitHome(); });
  bind(C::Exit, [this](char) -> MenuNext { k_.exitInDirectory(); });
  bind(C::ExitRestoring, [this](char) -> MenuNext { k_.exitRestoring(); });
  bind(C::Quit, [this](char) { return quit(); });
  bind(C::FilesPerLine, [this](char c) { return filesPerLine(c - '0'); });
  bind(C::Sort, [this](char) { return sortPrompt(); });
  bind(C::FileMask, [this](char) { return ops_.fileMask(); });
  bind(C::ChangePath, [this](char) { return ops_.pathCommand(select()); });
  // The selection is made when the key is pressed, not when the command is bound, and with an
  // empty table the command is not called at all.
  auto onEntry = [this](MenuNext (Menu::*command)(const MenuSelection&)) {
    return [this, command](char) {
      const MenuSelection s = select();
      if (s.entry == nullptr) return MenuNext::Pass;
      return (this->*command)(s);
    };
  };
  bind(C::View, onEntry(&Menu::open));
  bind(C::Copy, onEntry(&Menu::copy));
  bind(C::Delete, onEntry(&Menu::remove));
  bind(C::Move, onEntry(&Menu::move));
  bind(C::Rename, onEntry(&Menu::rename));
  auto outside = [this](auto command) {
    return [this, command](char) {
      const MenuSelection s = select();
      if (s.entry == nullptr) return MenuNext::Pass;
      return command(s);
    };
  };
  bind(C::Edit, outside([this](const MenuSelection& s) { return editInvoke_.edit(s); }));
  bind(C::Invoke, outside([this](const MenuSelection& s) { return editInvoke_.invoke(s); }));
  bind(C::ArchiveDirectory, outside([this](const MenuSelection& s) { return k_.archives.viewContents(s); }));
  bind(C::SaveOptions, [this](char) {
    k_.clone.run();
    return MenuNext::Pass;
  });
}

// Turns the request into the first state of the loop. Return shows the table already in memory
// again without reading the disk, so the place in it is kept, while Reread reads the same
// directory anew. Both fall back to the current directory when none has been read yet.
void Menu::enter(const ToMenu& request) {
  MenuNext next = MenuNext::Layout;
  switch (request.kind) {
    case ToMenu::Kind::Return:
      k_.buffer.close();
      k_.deleteTemporaryFiles();
      // Reached before any directory was read: the current one.
      if (!dir_.hasSpec()) next = ops_.currentDirectory();
      break;
    case ToMenu::Kind::ChangePath:
      next = ops_.changePath(request.path, request.namePos, false);
      break;
    case ToMenu::Kind::CurrentDirectory:
      next = ops_.currentDirectory();
      break;
    case ToMenu::Kind::Reread:
      next = dir_.hasSpec() ? MenuNext::Reread : ops_.currentDirectory();
      break;
  }
  run(next);
}

// Completes the path with a drive and a directory. With C: current and DOS the current directory,
// "*.TXT" gives "C:\DOS\*.TXT", "D:X" gives "D:\DOS\X" and "\TMP" gives "C:\TMP". In the root the
// directory is empty and its second separator is left out, giving "C:\*.TXT".
std::string Menu::directorySwitchSpec(const std::string& spec) const {
  const Files& f = k_.p.files;
  std::string drive, rest;
  if (spec.size() >= 2 && spec[1] == ':') {
    drive = spec.substr(0, 2);
    rest = spec.substr(2);
  } else {
    drive = std::string(1, driveLetter(f.currentDrive())) + ":";
    rest = spec;
  }
  // A relative path, on whichever drive, starts from the current directory
  // of the current drive: there is only the one.
  if (rest.empty() || !isSeparator(rest[0])) {
    const std::string cur = f.currentDir();
    rest = "\\" + cur + (cur.empty() ? "" : "\\") + rest;
  }
  return drive + rest;
}

// The pointer handed on leads into the directory's own vector, so it names this entry only until
// the table is read or sorted again.
MenuSelection Menu::select() const {
  const std::vector<MenuEntry>& t = dir_.entries();
  const int i = grid_.current();
  const bool valid = grid_.count() > 0 && i >= 0 && static_cast<size_t>(i) < t.size();
  return selectEntry(dir_, valid ? &t[static_cast<size_t>(i)] : nullptr, k_.rs.utf8Text);
}

void Menu::run(MenuNext next) {
  for (;;) {
    switch (next) {
      case MenuNext::Reread: next = reread(); break;
      case MenuNext::Layout: next = layout(); break;
      case MenuNext::Pass: next = pass(); break;
    }
  }
}

// The open file and the temporary files go before the directory is read, so that the new table
// does not list files about to be deleted.
MenuNext Menu::reread() {
  k_.rs.menuActive = true;
  k_.buffer.close();
  k_.deleteTemporaryFiles();
  k_.prompts.showPromptText("Reading directory ...");
  dir_.read(k_.p.files, [this] {
    k_.prompts.showPromptText("Too many files! Press ENTER to resume:");
    k_.keys.getKey();
  });
  return MenuNext::Layout;
}

MenuNext Menu::layout() {
  OptionBlock& o = k_.opt;
  const WindowGeometry& w = k_.screen.window();
  // The window's width chooses the layout shown; the setting stays as the
  // user chose it, so a narrow moment is neither kept nor cloned.
  grid_.fit(o.word(OptionBlock::FilesPerLine), w.width, w.textRows());
  // The shape and the count are set before jumpTo(), which has to find the entry's page in the new
  // grid.
  grid_.setCount(static_cast<int>(dir_.entries().size()));
  // The exchange clears the flag as it is read, so one resize affects one layout.
  if (std::exchange(keepEntry_, false)) grid_.jumpTo(grid_.current());
  sortTable(dir_.entries(), o.word(OptionBlock::SortKeyPos), o.word(OptionBlock::SortKeyLen),
            descending_);
  grid_.setNameColumn(wholeNameColumn(dir_.entries(), w.width, k_.rs.utf8Text));
  // A failed query keeps the figure shown before.
  if (std::optional<uint64_t> free = k_.p.files.freeSpace(0)) freeField_ = menuFreeField(*free);
  drawAll();
  return MenuNext::Pass;
}

void Menu::drawAll() { screen_.drawAll(grid_, dir_.entries(), dir_.spec()); }

// One round of the loop, for at most one key. When normalise() has to move anything, the round
// ends there and the next one starts from the settled grid.
MenuNext Menu::pass() {
  ops_.newPass();
  const std::vector<MenuEntry>& t = dir_.entries();
  screen_.drawBottom(static_cast<unsigned>(t.size()), dir_.usedBytes(), freeField_);
  if (grid_.count() > 0) {
    const MenuGrid::Moved m = grid_.normalise();
    if (m != MenuGrid::Moved::No) {
      if (m == MenuGrid::Moved::Page) drawAll();
      return MenuNext::Pass;
    }
    // The cell left behind comes first and the current one last: if they are the same cell, the
    // highlight is what remains.
    screen_.drawEntry(grid_, t, grid_.previous(), k_.opt.textColour());
    grid_.markShown();
    screen_.drawEntry(grid_, t, grid_.current(), k_.opt.findColour());
  }
  screen_.drawTitle(grid_, dir_.spec());
  screen_.placeCursor(grid_, grid_.current());
  std::optional<Keystroke> key = keyOrResize(k_.keys, &k_.windows);
  // A letter of several bytes arrives as several keystrokes. Those that continue it are dropped,
  // so that it does not set off a command or a beep for each byte.
  if (key && k_.rs.utf8Text && continuesTypedCharacter(*key)) return MenuNext::Pass;
  if (key) return dispatch(*key);
  if (!k_.windows.takeResize()) return MenuNext::Pass;
  // The grid laid out for the new size, on the page of the same entry.
  keepEntry_ = true;
  return MenuNext::Layout;
}

// The upper-case test comes before the table: 's' asks for a sort order, while 'S' jumps to the
// first name beginning with S. An empty table has nowhere to jump, and there 'S' sorts as well.
MenuNext Menu::dispatch(Keystroke key) {
  const uint8_t ch = charCode(key);
  // An upper-case letter is typed with Shift held.
  if (ch >= 'A' && ch <= 'Z' && grid_.count() > 0) return shiftJump(static_cast<char>(ch));
  const auto& f = handlers_[static_cast<size_t>(commandFor(key))];
  return f ? f(upperLetter(ch)) : unassigned();
}

MenuNext Menu::moved(void (MenuGrid::*step)()) {
  if (grid_.count() > 0) (grid_.*step)();
  return MenuNext::Pass;
}

MenuNext Menu::wholeTable(void (MenuGrid::*jump)()) {
  if (grid_.count() == 0) return MenuNext::Pass;
  (grid_.*jump)();
  drawAll();
  return MenuNext::Pass;
}

MenuNext Menu::copy(const MenuSelection& s) { return ops_.copy(s); }
MenuNext Menu::remove(const MenuSelection& s) { return ops_.remove(s); }
MenuNext Menu::move(const MenuSelection& s) { return ops_.move(s); }
MenuNext Menu::rename(const MenuSelection& s) { return ops_.rename(s); }

MenuNext Menu::unassigned() {
  k_.prompts.beep();
  return MenuNext::Pass;
}

MenuNext Menu::flipBottomLine() {
  k_.opt.flipFlag(OptionBlock::MenuFlags, OptionBlock::CommandBar);
  screen_.drawBottom(static_cast<unsigned>(dir_.entries().size()), dir_.usedBytes(), freeField_);
  return MenuNext::Pass;
}

// Without a match the jump goes to the last entry. dispatch() calls this only when there are
// entries, so the index does not fall to -1.
MenuNext Menu::shiftJump(char letter) {
  const std::vector<MenuEntry>& t = dir_.entries();
  int found = static_cast<int>(t.size()) - 1;
  // Without regard to case: names here are mostly lower case. A
  // subdirectory's marker never matches.
  for (size_t i = 0; i < t.size(); ++i) {
    if (upperLetter(t[i].rec[0]) == letter) {
      found = static_cast<int>(i);
      break;
    }
  }
  grid_.jumpTo(found);
  drawAll();
  return MenuNext::Pass;
}

// The digit is stored as typed; layout() then fits it to the window, which may show a different
// number.
MenuNext Menu::filesPerLine(int digit) {
  k_.opt.setWord(OptionBlock::FilesPerLine, static_cast<uint16_t>(digit));
  grid_.startForSetting(digit);
  return MenuNext::Layout;
}

// A sort key is a position and a length within an entry's record, and a length of 0 means no
// sorting. The sign is typed before the letter and the last one counts: "-", "+", "S" sorts by
// size, ascending. A key that is not offered starts the outer loop again, which also forgets the
// sign.
MenuNext Menu::sortPrompt() {
  OptionBlock& o = k_.opt;
  const WindowGeometry& w = k_.screen.window();
  auto setKey = [&o](uint16_t pos, uint16_t len) {
    o.setWord(OptionBlock::SortKeyPos, pos);
    o.setWord(OptionBlock::SortKeyLen, len);
  };
  for (;;) {
    k_.prompts.showPromptText(SortPrompt);
    k_.screen.placeCursor(w.promptRow, w.left + 1 + SortColumn);
    descending_ = false;
    for (;;) {
      const uint8_t ch = charCode(k_.keys.getKey());
      if (ch == charCode(Esc)) return MenuNext::Layout;
      if (ch == '+' || ch == '-') {
        descending_ = ch == '-';
        continue;
      }
      switch (upperLetter(ch)) {
        case 'F': setKey(0, 12); return MenuNext::Layout;
        case 'E': setKey(8, 3); return MenuNext::Layout;
        case 'D': setKey(12, 4); return MenuNext::Layout;
        case 'S': setKey(16, 4); return MenuNext::Layout;
        // Sorting reorders the table in place, so the unsorted order can be had only by reading
        // the directory again.
        case 'N': setKey(16, 0); return MenuNext::Reread;  // the order of the search
        default: break;
      }
      // Anything else turns sorting off and asks again.
      setKey(16, 0);
      break;
    }
  }
}

MenuNext Menu::open(const MenuSelection& s) {
  const MenuEntry& e = *s.entry;
  if (e.isDirectory()) {
    // Its name as a relative path, as P takes a typed one; a name that
    // looks like a drive ("c:x") is kept from passing for one.
    std::string path = e.hostName;
    // "c:x" becomes ".\c:x". The length passed below is taken after this, and so counts the two
    // added characters.
    if (!e.isParent() && path.size() >= 2 && path[1] == ':') path = ".\\" + path;
    return ops_.changePath(path, path.size(), e.isParent());
  }
  // Tells the viewer where it was entered from: with this set, its Esc comes back to the menu
  // instead of ending the program.
  k_.rs.menuReturn = true;
  k_.roster.currentSpec = s.path;
  // A failure is written at the cursor: on the prompt line, not over a cell.
  k_.screen.placeCursor(k_.screen.window().promptRow, k_.screen.window().left + 1);
  if (k_.roster.openSpecification()) throw ToViewer{};
  // The roster has written why, with a beep.
  k_.keys.getKey();
  return MenuNext::Layout;
}

// With no file to go back to, this ends the program as Esc does. Otherwise the file is opened and
// closed again as a test, so that one deleted or renamed meanwhile costs a beep here and the menu
// stays. Piped input skips the test.
MenuNext Menu::quit() {
  Roster& r = k_.roster;
  if (!k_.rs.fileShown || r.empty()) exitHome();
  if (!k_.rs.pipedInput) {
    int h = 0;
    if (k_.p.files.openRead(r.entries()[r.current()].path, h) != 0) return unassigned();
    k_.p.files.close(h);
  }
  k_.rs.menuReturn = true;
  r.saveTopLine();  // the line the viewer was left at
  // Comes after the save, so that the entry is restored with the line just stored.
  r.restoreEntry(r.current());
  throw ToViewer{};
}

// The recorded directory has no leading separator, so one is added; an empty record gives the
// root. The drive is selected first, so that the path is applied there.
void Menu::exitHome() {
  k_.p.files.selectDrive(k_.startup.drive);
  k_.p.files.changeDir("\\" + k_.startup.directory);
  k_.exitKeeping();
}

}  // namespace kelp
