// Handing the selected file to an outside program: E runs the editor of the
// option block on it, I runs the file itself with the options typed. The
// screen is the child's meanwhile, and the directory is read again after.
#pragma once
#include <string>

#include "core/options.h"
#include "core/run_state.h"
#include "display/screen.h"
#include "file/file_buffer.h"
#include "file/roster.h"
#include "input/key_queue.h"
#include "input/prompts.h"
#include "menu/directory.h"
#include "menu/file_ops.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace kelp {

class EditInvoke {
 public:
  static constexpr size_t EditorWidth = 8;
  static constexpr uint8_t OptionsLength = 68;

  EditInvoke(Platform platform, const OptionBlock& options, const RunState& rs, KeyQueue& keys, Screen& screen,
             Prompts& prompts, Roster& roster, FileBuffer& buffer, Shell& shell)
      : p_(platform), opt_(options), rs_(rs), keys_(keys), screen_(screen), prompts_(prompts), roster_(roster),
        buffer_(buffer), shell_(shell) {}

  MenuNext edit(const MenuSelection& s);
  MenuNext invoke(const MenuSelection& s);

 private:
  // The screen from its top row through the prompt row is the child's.
  void clearForChild();
  // The selected file becomes the viewer's file again after the child.
  void reopen(const std::string& path);

  Platform p_;
  const OptionBlock& opt_;
  const RunState& rs_;
  KeyQueue& keys_;
  Screen& screen_;
  Prompts& prompts_;
  Roster& roster_;
  FileBuffer& buffer_;
  Shell& shell_;
};

}  // namespace kelp
