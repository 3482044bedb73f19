/*
 * Runs the file menu as a loop over three stages that is left only by an exception or an exit.
 * Reread loads the directory, Layout fits the grid, sorts and draws, and Pass shows the highlight
 * and waits for one key. The key goes through dispatch to a handler, whose result names the next
 * stage, so a handler asks for just as much rebuilding as its change needs. The entries in dir_
 * and the index and page in grid_ are shared with the file commands; a movement may leave the
 * index off the page, and the next pass puts it right before drawing.
 */
#include "menu/menu.h"

#include "core/kelp.h"
#include "display/help.h"

namespace kelp {

namespace {

constexpr std::string_view SortPrompt =
    "Sort by: [-] (F)ilename (E)xtension (D)ate (N)one (S)ize  (-)descending";
// The length of SortPrompt, so the cursor stands just behind its last word.
constexpr int SortColumn = 71;
constexpr uint8_t Esc = 0x1B, Enter = 0x0D, Tab = 0x09;

// Scan codes of the extended keys the menu knows.
namespace scan {
constexpr uint8_t ShiftTab = 0x0F, AltZ = 0x2C, AltX = 0x2D, AltC = 0x2E, F1 = 0x3B, F3 = 0x3D,
                  F10 = 0x44, Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                  End = 0x4F, Down = 0x50, PgDn = 0x51, CtrlEnd = 0x75, CtrlHome = 0x77;
}

char upperLetter(uint8_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

Menu::Menu(Kelp& k)
    : k_(k), screen_(k.screen, k.opt), ops_(k, dir_, grid_) {}

void Menu::enter(const ToMenu& request) {
  // A return from the viewer keeps the table already read and only lays it out again.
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
  }
  run(next);
}

// With the current directory work\src on drive C, "*.c" becomes "C:\work\src\*.c" and "d:x"
// becomes "d:\work\src\x". A path that starts with a separator is kept and gains at most the
// drive.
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
    // An empty current directory is the root; a second separator is left out there, so that "*.c"
    // gives "\*.c" and not "\\*.c".
    rest = "\\" + cur + (cur.empty() ? "" : "\\") + rest;
  }
  return drive + rest;
}

MenuSelection Menu::select() const {
  const std::vector<MenuEntry>& t = dir_.entries();
  const int i = grid_.current();
  // The index can lie outside the table after a movement or a reread, until a pass corrects it.
  // Such an index selects nothing, and callers receive a null entry.
  const bool valid = grid_.count() > 0 && i >= 0 && static_cast<size_t>(i) < t.size();
  return selectEntry(dir_, valid ? &t[static_cast<size_t>(i)] : nullptr);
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

MenuNext Menu::reread() {
  k_.rs.menuActive = true;
  k_.buffer.close();
  k_.deleteTemporaryFiles();
  k_.prompts.showPromptText("Reading directory ...");
  // The callback holds its notice on the prompt line until a key comes; which key it is makes no
  // difference.
  dir_.read(k_.p.files, [this] {
    k_.prompts.showPromptText("Too many files! Press ENTER to resume:");
    k_.keys.getKey();
  });
  return MenuNext::Layout;
}

MenuNext Menu::layout() {
  OptionBlock& o = k_.opt;
  const WindowGeometry& w = k_.screen.win;
  grid_.fit(o.word(OptionBlock::FilesPerLine), w.width, w.textRows());
  // The grid may settle on another setting than the one asked for, so the one in use is written
  // back to the options.
  o.setWord(OptionBlock::FilesPerLine, static_cast<uint16_t>(grid_.setting()));
  grid_.setCount(static_cast<int>(dir_.entries().size()));
  // Sorting here on every layout lets the sort prompt merely store its key and ask for a new
  // layout.
  sortTable(dir_.entries(), o.word(OptionBlock::SortKeyPos), o.word(OptionBlock::SortKeyLen),
            descending_);
  // A failed query keeps the figure shown before.
  if (std::optional<uint64_t> free = k_.p.files.freeSpace(0)) freeField_ = menuFreeField(*free);
  drawAll();
  return MenuNext::Pass;
}

void Menu::drawAll() { screen_.drawAll(grid_, dir_.entries(), dir_.spec()); }

MenuNext Menu::pass() {
  ops_.newPass();
  const std::vector<MenuEntry>& t = dir_.entries();
  screen_.drawBottom(static_cast<unsigned>(t.size()), dir_.usedBytes(), freeField_);
  if (grid_.count() > 0) {
    // A corrected index starts a new pass, so the check is repeated until the index fits. A
    // changed page needs the whole grid drawn; a moved highlight does not.
    const MenuGrid::Moved m = grid_.normalise();
    if (m != MenuGrid::Moved::No) {
      if (m == MenuGrid::Moved::Page) drawAll();
      return MenuNext::Pass;
    }
    // The old highlight is cleared before the new one is drawn. When both are the same entry, the
    // reverse order would leave it in the plain colour.
    screen_.drawEntry(grid_, t, grid_.previous(), k_.opt.textColour());
    grid_.markShown();
    screen_.drawEntry(grid_, t, grid_.current(), k_.opt.findColour());
  }
  screen_.drawTitle(grid_, dir_.spec());
  screen_.placeCursor(grid_, grid_.current());
  return dispatch(k_.keys.getKey());
}

MenuNext Menu::dispatch(Keystroke key) {
  const auto ch = static_cast<uint8_t>(key & 0xFF);
  // A zero low byte marks an extended key, whose scan code is in the high byte: 0x4800 is Up,
  // while 0x1C0D has the character 0x0D and is Enter.
  if (ch == 0) return extendedKey(static_cast<uint8_t>(key >> 8));
  return characterKey(ch);
}

MenuNext Menu::moved(void (MenuGrid::*step)()) {
  if (grid_.count() > 0) (grid_.*step)();
  return MenuNext::Pass;
}

MenuNext Menu::extendedKey(uint8_t code) {
  auto page = [this](MenuGrid::Moved (MenuGrid::*rule)()) {
    // The grid is redrawn only when the page changed; a highlight moved within the page is drawn
    // by the next pass.
    if (grid_.count() > 0 && (grid_.*rule)() == MenuGrid::Moved::Page) drawAll();
    return MenuNext::Pass;
  };
  switch (code) {
    case scan::Up: return moved(&MenuGrid::up);
    case scan::Down: return moved(&MenuGrid::down);
    case scan::Left:
    case scan::ShiftTab: return moved(&MenuGrid::left);
    case scan::Right: return moved(&MenuGrid::right);
    case scan::Home: return moved(&MenuGrid::home);
    case scan::End: return moved(&MenuGrid::end);
    case scan::PgUp: return page(&MenuGrid::pageUp);
    case scan::PgDn: return page(&MenuGrid::pageDown);
    case scan::CtrlHome:
    case scan::CtrlEnd:
      // Stepping to a page has no meaning in an empty table, where the last entry would be -1.
      if (grid_.count() == 0) return MenuNext::Pass;
      if (code == scan::CtrlHome)
        grid_.firstPage();
      else
        grid_.lastPage();
      drawAll();
      return MenuNext::Pass;
    case scan::F1:
      showHelpPage(k_, menuHelpPage());
      return MenuNext::Layout;
    case scan::F3:
    case scan::AltZ: return flipBottomLine();
    // exitHome does not return, so no break is needed before the next case.
    case scan::F10: exitHome();
    case scan::AltX: k_.exitRestoring();
    case scan::AltC: return unassigned();  // saving the options comes later
    default: return unassigned();
  }
}

MenuNext Menu::characterKey(uint8_t ch) {
  // An upper-case letter is typed with Shift held.
  if (ch >= 'A' && ch <= 'Z' && grid_.count() > 0) return shiftJump(static_cast<char>(ch));
  const char c = upperLetter(ch);
  if (c >= '1' && c <= '9') return filesPerLine(c - '0');
  switch (c) {
    case Esc: exitHome();
    case Tab: return moved(&MenuGrid::right);
    case 'Z':
    case '/': return flipBottomLine();
    case 'X': k_.exitKeeping();
    case 'Q': return quit();
    case 'S': return sortPrompt();
    case 'F': return ops_.fileMask();
    case 'P':
    case '\\': return ops_.pathCommand(select());
    case Enter:
    case 'L':
    case 'C':
    case 'D':
    case 'M':
    case 'R':
    case 'E':
    case 'I':
    case 'V': return entryCommand(c);
    default: return unassigned();
  }
}

MenuNext Menu::entryCommand(char command) {
  const MenuSelection s = select();
  // open and the file commands use the entry without testing it, so an empty selection must stop
  // here.
  if (s.entry == nullptr) return MenuNext::Pass;
  switch (command) {
    case Enter:
    case 'L': return open(s);
    case 'C': return ops_.copy(s);
    case 'D': return ops_.remove(s);
    case 'M': return ops_.move(s);
    case 'R': return ops_.rename(s);
    default: return unassigned();  // edit, invoke and archives come later
  }
}

MenuNext Menu::unassigned() {
  k_.prompts.beep();
  return MenuNext::Pass;
}

MenuNext Menu::flipBottomLine() {
  k_.opt.flipFlag(OptionBlock::MenuFlags, OptionBlock::CommandBar);
  screen_.drawBottom(static_cast<unsigned>(dir_.entries().size()), dir_.usedBytes(), freeField_);
  return MenuNext::Pass;
}

MenuNext Menu::shiftJump(char letter) {
  const std::vector<MenuEntry>& t = dir_.entries();
  // Without a match the jump goes to the last entry. The caller has made sure that the table is
  // not empty, so this is at least 0.
  int found = static_cast<int>(t.size()) - 1;
  // Without regard to case: names here are mostly lower case. A
  // subdirectory's marker never matches.
  for (size_t i = 0; i < t.size(); ++i) {
    // The search runs in table order, so the first match depends on the current sort.
    if (upperLetter(t[i].rec[0]) == letter) {
      found = static_cast<int>(i);
      break;
    }
  }
  grid_.jumpTo(found);
  drawAll();
  return MenuNext::Pass;
}

MenuNext Menu::filesPerLine(int digit) {
  k_.opt.setWord(OptionBlock::FilesPerLine, static_cast<uint16_t>(digit));
  // The page start is chosen for the new setting before Layout fits the grid to it; the
  // highlighted entry stays the same.
  grid_.startForSetting(digit);
  return MenuNext::Layout;
}

MenuNext Menu::sortPrompt() {
  OptionBlock& o = k_.opt;
  const WindowGeometry& w = k_.screen.win;
  // The sort key is a stretch of the entry's record, given by start and length; length 0 means
  // unsorted.
  auto setKey = [&o](uint16_t pos, uint16_t len) {
    o.setWord(OptionBlock::SortKeyPos, pos);
    o.setWord(OptionBlock::SortKeyLen, len);
  };
  for (;;) {
    k_.prompts.showPromptText(SortPrompt);
    k_.screen.placeCursor(w.promptRow, w.left + 1 + SortColumn);
    // The direction is reset each time the question is put, so Escape leaves the key as it was but
    // the order ascending.
    descending_ = false;
    for (;;) {
      const auto ch = static_cast<uint8_t>(k_.keys.getKey() & 0xFF);
      if (ch == Esc) return MenuNext::Layout;
      if (ch == '+' || ch == '-') {
        // A sign only sets the direction and waits on, and the last one typed counts: "-" then "s"
        // sorts by bytes 16 to 19, descending.
        descending_ = ch == '-';
        continue;
      }
      switch (upperLetter(ch)) {
        case 'F': setKey(0, 12); return MenuNext::Layout;
        case 'E': setKey(8, 3); return MenuNext::Layout;
        case 'D': setKey(12, 4); return MenuNext::Layout;
        case 'S': setKey(16, 4); return MenuNext::Layout;
        // The table may already have been sorted, so the order in which the search found the files
        // comes back only by reading the directory again.
        case 'N': setKey(16, 0); return MenuNext::Reread;  // the order of the search
        default: break;
      }
      // Anything else turns sorting off and asks again.
      setKey(16, 0);
      // Leaves the inner loop alone; the outer one shows the prompt again.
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
    if (!e.isParent() && path.size() >= 2 && path[1] == ':') path = ".\\" + path;
    // The name position is the full length, so no part of the name is taken for a file or mask.
    return ops_.changePath(path, path.size(), e.isParent());
  }
  k_.rs.menuReturn = true;
  k_.roster.currentSpec = s.path;
  // A failure is written at the cursor: on the prompt line, not over a cell.
  k_.screen.placeCursor(k_.screen.win.promptRow, k_.screen.win.left + 1);
  // Success leaves the menu by the exception, so what follows runs for a failure only.
  if (k_.roster.openSpecification()) throw ToViewer{};
  // The roster has written why, with a beep.
  k_.keys.getKey();
  return MenuNext::Layout;
}

MenuNext Menu::quit() {
  Roster& r = k_.roster;
  // exitHome does not return, so below this line the roster has a current entry to go back to.
  if (!k_.rs.fileShown || r.empty()) exitHome();
  if (!k_.rs.pipedInput) {
    int h = 0;
    // The file may have gone or become unreadable meanwhile; then the menu beeps and stays. Piped
    // input skips the test.
    if (k_.p.files.openRead(r.entries()[r.current()].path, h) != 0) return unassigned();
    k_.p.files.close(h);
  }
  k_.rs.menuReturn = true;
  r.saveTopLine();  // the line the viewer was left at
  r.restoreEntry(r.current());
  throw ToViewer{};
}

void Menu::exitHome() {
  // The drive comes first because the path below names none. The stored directory has no leading
  // separator, so an empty one gives the root, and a failure of either step does not hold up the
  // exit.
  k_.p.files.selectDrive(k_.startup.drive);
  k_.p.files.changeDir("\\" + k_.startup.directory);
  k_.exitKeeping();
}

}  // namespace kelp
