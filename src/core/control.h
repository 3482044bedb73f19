// How control passes between the viewer loop and the file menu: a command
// deep inside either throws one of these, and the program's main loop
// catches it and enters the other.
#pragma once
#include <cstddef>
#include <string>

namespace kelp {

// Control passes to the file menu.
struct ToMenu {
  // Reread: the menu's directory read again (the current one when the menu
  // has none yet).
  enum class Kind { Return, ChangePath, CurrentDirectory, Reread } kind = Kind::CurrentDirectory;
  std::string path;   // for ChangePath: the path text
  size_t namePos = 0; // where its name part begins
};

// Control passes to the viewer loop.
struct ToViewer {};

}  // namespace kelp
