// The menu's commands that change files or the directory: copy, move,
// rename, delete, the file mask and the change of path, with the prompt
// for a path or name and the confirmation question they share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/options.h"
#include "core/run_state.h"
#include "display/screen.h"
#include "file/roster.h"
#include "input/key_queue.h"
#include "input/prompts.h"
#include "menu/directory.h"
#include "menu/menu_grid.h"
#include "platform/platform.h"

namespace kelp {

// How the menu goes on after a command: a new pass of the command loop, the
// screen laid out and shown again, or the directory read again first.
enum class MenuNext { Pass, Layout, Reread };

class FileOps {
 public:
  // The "/D" switch's mask is taken from the roster's current specification.
  FileOps(Platform platform, const OptionBlock& options, RunState& rs, KeyQueue& keys, Screen& screen,
          Prompts& prompts, const Roster& roster, MenuDirectory& dir, MenuGrid& grid)
      : p_(platform), opt_(options), rs_(rs), keys_(keys), screen_(screen), prompts_(prompts), roster_(roster),
        dir_(dir), grid_(grid) {}

  // Questions answered "s" are skipped until the next pass of the loop.
  void newPass() { skipQuestions_ = false; }

  MenuNext copy(const MenuSelection& s);
  MenuNext move(const MenuSelection& s);
  MenuNext rename(const MenuSelection& s);
  MenuNext remove(const MenuSelection& s);
  MenuNext fileMask();
  MenuNext pathCommand(const MenuSelection& s);

  // Make a path the menu's directory; its name part begins at namePos.
  // fromParent: the entry selected was the parent entry, whose saved place
  // comes back.
  MenuNext changePath(const std::string& path, size_t namePos, bool fromParent);
  // The search spec from the current directory of the current drive.
  MenuNext currentDirectory();

  // A path or name read on the prompt line (at most 56 characters).
  struct Typed {
    enum class Kind { Cancelled, Invalid, Text } kind = Kind::Cancelled;
    std::string text;    // as typed
    std::string target;  // the text, "\" and the entry's name when asked for
  };
  Typed promptPath(std::string_view prompt, int cursorColumn, const MenuEntry* addNameOf);

  enum class Answer { Yes, No, Abort };
  // The question on the prompt line, one key read and echoed at column 21;
  // on yes the caption replaces it.
  Answer confirm(const ColumnText& question, const ColumnText& caption);
  // The caption of a verb ("Delet", "  Mov", ...) and an entry's text.
  static ColumnText caption(std::string_view verb, const ColumnText& display);

  // The error's text at the cursor, a beep and a keystroke.
  MenuNext reportError(uint16_t code);
  MenuNext invalidName();

 private:
  enum class Copied { Yes, Declined, Aborted, Failed };
  Copied copySteps(const MenuSelection& s, const Typed& t, std::string_view verb);
  MenuNext deleteFile(const MenuSelection& s);
  // 0 when the selected file opens.
  uint16_t checkExists(const std::string& path);
  // Steps into the directory, once more without the last component when
  // that fails; the name position it ended with.
  size_t enterDirectory(const std::string& path, size_t namePos);
  void takeDirectory(char typedDrive);

  Platform p_;
  const OptionBlock& opt_;
  RunState& rs_;
  KeyQueue& keys_;
  Screen& screen_;
  Prompts& prompts_;
  const Roster& roster_;
  MenuDirectory& dir_;
  MenuGrid& grid_;
  bool skipQuestions_ = false;
};

}  // namespace kelp
