#include "menu/edit_invoke.h"

#include "core/text.h"

namespace kelp {

void EditInvoke::clearForChild() {
  Console& con = p_.console;
  con.scrollUp(0, 0, screen_.window().promptRow - 1, con.cols() - 1, 0, Cell{' ', opt_.startupAttr()});
  con.setCursor(0, 0);
}

void EditInvoke::reopen(const std::string& path) {
  buffer_.close();
  // A directory entry names no file; piped input stays the viewer's.
  if (path.empty() || rs_.pipedInput) return;
  if (uint16_t rc = buffer_.open(path); rc != 0) {
    roster_.reportOpenError(rc);
    return;
  }
  buffer_.reset();
}

MenuNext EditInvoke::edit(const MenuSelection& s) {
  // The field as configured, trailing blanks and all.
  const std::string editor = fitWidth(opt_.text(OptionBlock::EditorField, EditorWidth), EditorWidth);
  clearForChild();
  shell_.runCommand(editor + " " + shell_.pathWord(s.path));
  reopen(s.path);
  return MenuNext::Reread;
}

MenuNext EditInvoke::invoke(const MenuSelection& s) {
  prompts_.showPromptText("Options: ");
  InputRecord typed;
  typed.maximum = OptionsLength;
  prompts_.editLine(typed);
  if (typed.escaped) return MenuNext::Pass;
  // What is typed is the command's own: passed as typed (a cursor key ends it).
  const std::string options = typed.text.substr(0, typed.text.find('\0'));
  clearForChild();
  // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) on the chain of +.
  std::string command = " ";
  command += shell_.pathWord(s.path);
  command += "  ";
  command += options;
  shell_.runCommand(command);
  reopen(s.path);
  // The child's output stays on the terminal, the prompt below it.
  struct Hold {
    Console& con;
    explicit Hold(Console& c) : con(c) { con.holdPicture(true); }
    ~Hold() { con.holdPicture(false); }
  } hold(p_.console);
  prompts_.writeText("\r\nPress ENTER to resume: ");
  keys_.getKey();
  return MenuNext::Reread;
}

}  // namespace kelp
