/*
 * Runs a command through the interpreter the environment names, resetting the cursor shape on both
 * sides, and quotes names for POSIX shell command lines.
 */
#include "shell/shell.h"

namespace kelp {

std::string Shell::interpreter() const {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    // An empty value names no program.
    if (std::optional<std::string> v = p_.system.getenv(name); v && !v->empty()) return *v;
  }
  return "/bin/sh";
}

void Shell::runProgram(const std::string& command) {
  Console& con = p_.console;
  con.setCursorShape(startupShape_);
  p_.system.runChild(interpreter(), command);
  con.setCursorShape(startupShape_);
}

void Shell::runCommand(const std::string& command) {
  buffer_.close();
  runProgram(command);
  buffer_.discard();
}

std::string Shell::word(std::string_view name) {
  std::string w = "'";
  for (char c : name) {
    // Nothing can be escaped inside single quotes, so the quote closes, escapes and reopens them:
    // it's becomes 'it'\''s'.
    if (c == '\'')
      w += "'\\''";
    else
      w += c;
  }
  return w + "'";
}

std::string Shell::pathWord(const std::string& path) const {
  // An empty path adds no argument; word would turn it into '', an empty one.
  return path.empty() ? std::string() : word(p_.files.hostPath(path));
}

}  // namespace kelp
