// The file menu: a directory's entries in a grid, with the commands that
// view, copy, move, rename and delete them.
#pragma once
#include <string>

#include "menu/directory.h"
#include "menu/file_ops.h"
#include "menu/menu_grid.h"
#include "menu/menu_screen.h"
#include "platform/keyboard.h"

namespace kelp {

class Kelp;
struct ToMenu;

class Menu {
 public:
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

  MenuNext dispatch(Keystroke key);
  MenuNext extendedKey(uint8_t scan);
  MenuNext characterKey(uint8_t ch);
  MenuNext entryCommand(char command);
  // A movement key: nothing to move with an empty table.
  MenuNext moved(void (MenuGrid::*step)());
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
  bool descending_ = false;
  std::string freeField_ = std::string(10, ' ');
};

}  // namespace kelp
