// The file menu: a directory's entries in a grid, with the commands that
// view, copy, move, rename and delete them.
#pragma once
#include <array>
#include <functional>
#include <string>

#include "core/control.h"
#include "menu/directory.h"
#include "menu/edit_invoke.h"
#include "menu/file_ops.h"
#include "menu/menu_grid.h"
#include "menu/menu_screen.h"
#include "platform/keys.h"

namespace kelp {

class Kelp;

// The file menu's commands, named as its help page names them.
enum class MenuCommand : uint8_t {
  Unassigned,
  Up, Down, Left, Right,
  FirstOnScreen, LastOnScreen,  // Home, End
  PreviousPage, NextPage,
  FirstFile, LastFile,          // ctrl-Home, ctrl-End
  Help,
  FlipBottomLine,               // the command bar or the statistics
  ExitHome,                     // Esc, F10: the start-up directory again, then exit
  Exit,                         // X: exit where the menu is
  ExitRestoring,                // alt-X
  Quit,                         // return to viewing
  FilesPerLine,                 // 1 to 9
  Sort,
  View,                         // Enter, L: display the file
  Copy, Delete, Edit, FileMask, Invoke, Move, Rename, ChangePath,
  ArchiveDirectory,             // V
  SaveOptions,
};

class Menu {
 public:
  // Key index: the character code (a letter upper-cased), or 0x100 and the
  // scan code for an extended key.
  static constexpr int KeyIndexes = 0x200;
  static constexpr int keyIndex(Keystroke k) {
    if (isExtended(k)) return 0x100 + scanCode(k);
    const uint8_t c = charCode(k);
    return c >= 'a' && c <= 'z' ? c - 0x20 : c;
  }
  static const std::array<MenuCommand, KeyIndexes>& keyTable();
  static MenuCommand commandFor(Keystroke k);

  explicit Menu(Kelp& k);

  // Take control: show the menu as the request says and run its command
  // loop. Leaves by throwing (ToViewer, ToMenu from a failed first open, or
  // an exit).
  [[noreturn]] void enter(const ToMenu& request);
  // The directory and mask the "/D" switch opens the menu on.
  std::string directorySwitchSpec(const std::string& spec) const;

  // The current entry, its path and its text (nothing with an empty table).
  MenuSelection select() const;
  const MenuDirectory& directory() const { return dir_; }
  const MenuGrid& grid() const { return grid_; }
  bool descending() const { return descending_; }

 private:
  [[noreturn]] void run(MenuNext next);
  MenuNext reread();
  MenuNext layout();
  MenuNext pass();
  void drawAll();

  // A handler is given the key's character, upper-cased (0 for an extended
  // key).
  using Handler = std::function<MenuNext(char)>;
  void bind(MenuCommand c, Handler f) { handlers_[static_cast<size_t>(c)] = std::move(f); }

  MenuNext dispatch(Keystroke key);
  // A movement key: nothing to move with an empty table.
  MenuNext moved(void (MenuGrid::*step)());
  // ctrl-Home, ctrl-End: a jump across pages, and the screen drawn again.
  MenuNext wholeTable(void (MenuGrid::*jump)());
  // The commands on the selected entry.
  MenuNext copy(const MenuSelection& s);
  MenuNext remove(const MenuSelection& s);
  MenuNext move(const MenuSelection& s);
  MenuNext rename(const MenuSelection& s);
  MenuNext flipBottomLine();
  MenuNext shiftJump(char letter);
  MenuNext filesPerLine(int digit);
  MenuNext sortPrompt();
  MenuNext open(const MenuSelection& s);
  MenuNext quit();
  MenuNext unassigned();
  // Esc, F10: the start-up drive and directory again, then the end.
  [[noreturn]] void exitHome();

  Kelp& k_;
  MenuDirectory dir_;
  MenuGrid grid_;
  MenuScreen screen_;
  FileOps ops_;
  EditInvoke editInvoke_;
  std::array<Handler, static_cast<size_t>(MenuCommand::SaveOptions) + 1> handlers_{};
  bool descending_ = false;
  bool keepEntry_ = false;  // the next layout keeps the current entry's page
  std::string freeField_ = std::string(10, ' ');
};

}  // namespace kelp
