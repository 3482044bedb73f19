// The file menu: a directory's entries in a grid, with the commands that
// view, copy, move, rename and delete them.
#pragma once
#include <string>

namespace kelp {

class Kelp;
struct ToMenu;

class Menu {
 public:
  explicit Menu(Kelp& k) : k_(k) {}

  // Take control: show the menu as the request says and run its command
  // loop. Leaves by throwing (ToViewer, or an exit).
  [[noreturn]] void enter(const ToMenu& request);
  // The search spec that the "/D" switch builds from a specification.
  std::string directorySwitchSpec(const std::string& spec);

 private:
  Kelp& k_;
};

}  // namespace kelp
