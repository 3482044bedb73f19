#include "menu/menu.h"

#include "core/kelp.h"

namespace kelp {

// The file menu is not built yet: reaching it ends the program as F10 does.
void Menu::enter(const ToMenu&) { k_.exitKeeping(); }

std::string Menu::directorySwitchSpec(const std::string& spec) { return spec; }

}  // namespace kelp
