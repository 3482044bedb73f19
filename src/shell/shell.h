// Running other programs: the command interpreter, a program run with the
// terminal handed over, and a command run through the interpreter with the
// viewed file closed meanwhile.
#pragma once
#include <string>
#include <string_view>

#include "file/file_buffer.h"
#include "platform/platform.h"

namespace kelp {

class Shell {
 public:
  // startupShape: the cursor shape found at start-up, read when a program
  // runs (it is recorded after this is made).
  Shell(Platform platform, FileBuffer& buffer, const CursorShape& startupShape)
      : p_(platform), buffer_(buffer), startupShape_(startupShape) {}

  // COMSPEC, else SHELL, else /bin/sh; a value is used whole, however long.
  std::string interpreter() const;
  // Runs the interpreter with the start-up cursor shape: interactively when
  // command is empty, else on the command (the text after "/C"). Waits for
  // it; how it ended is not examined.
  void runProgram(const std::string& command);
  // A command through the interpreter: the viewed file is closed meanwhile
  // and its blocks read again when it is next shown.
  void runCommand(const std::string& command);

  // A name from outside (a path, a member name) as one shell word: in
  // single quotes, a quote in it written '\''.
  static std::string word(std::string_view name);
  // A program path as the host names it, as one shell word; an empty path
  // (a directory entry) gives no word at all.
  std::string pathWord(const std::string& path) const;

 private:
  Platform p_;
  FileBuffer& buffer_;
  const CursorShape& startupShape_;
};

}  // namespace kelp
