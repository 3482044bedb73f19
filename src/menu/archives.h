// Looking into archives with outside programs: the V command lists an
// archive into the contents file and shows it, the pick command takes a
// member name off the screen and has the matching archiver print it into
// the extract file, which is shown in turn; leaving the viewer steps back.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.h"
#include "core/run_state.h"
#include "display/screen.h"
#include "file/roster.h"
#include "input/key_queue.h"
#include "input/prompts.h"
#include "menu/directory.h"
#include "menu/file_ops.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace kelp {

// The two temporary files and the directory they lie in: a private
// directory made for this run, inside the one the KELP variable names (else
// under TMPDIR or /tmp), and removed with it.
class ArchiveFiles {
 public:
  static constexpr size_t VariableLength = 32;  // of the variable's value, used up to its first ";"

  explicit ArchiveFiles(Files& files) : files_(files) {}
  ~ArchiveFiles();
  ArchiveFiles(const ArchiveFiles&) = delete;
  ArchiveFiles& operator=(const ArchiveFiles&) = delete;

  // variable: the KELP variable's value, if set; tmpdir: TMPDIR's. Where
  // the directory will go; it is made when a name below is first asked for.
  void setUp(const std::optional<std::string>& variable, const std::optional<std::string>& tmpdir);
  // The private directory goes, with anything left in it by us.
  void removePrivateDir();

  const std::string& contents() {
    makeOnce();
    return contents_;
  }
  const std::string& extract() {
    makeOnce();
    return extract_;
  }
  const std::string& privateDir() {
    makeOnce();
    return private_;
  }

 private:
  void makeOnce();

  Files& files_;
  std::vector<std::string> under_;  // where to make it, in turn
  bool tried_ = true;  // until setUp says where
  std::string contents_;
  std::string extract_;
  std::string private_;
};

// The archive type code of a name: its extension looked up in the
// extension table (any case), 1 when it is not there; 6 marks a
// self-extracting program.
int archiveTypeOf(std::string_view hostName);
// The archiver's row for a code 0 to 5: program name in 9, options in 3.
std::string_view archiverRow(int code);

class Archives {
 public:
  Archives(Platform platform, OptionBlock& options, RunState& rs, KeyQueue& keys, Screen& screen,
           Prompts& prompts, Roster& roster, Shell& shell)
      : p_(platform), opt_(options), rs_(rs), keys_(keys), screen_(screen), prompts_(prompts),
        roster_(roster), shell_(shell), files_(platform.files) {}

  // At start-up: where the temporary files go.
  void setUp();
  ArchiveFiles& files() { return files_; }

  // V on the selected entry: ends in the viewer (ToViewer) or, when the
  // contents file did not come, with a re-read.
  MenuNext viewContents(const MenuSelection& s);
  // The viewer's I: a name picked off the screen is extracted from the
  // archive whose contents are shown, or else opened as a file.
  void pick();
  // Back from an extracted member: the contents file shown again.
  void showContents();
  // Deletes whichever of the two files exists.
  void deleteTemporaryFiles();

 private:
  void extract(const std::string& member);
  void openPicked();
  // The archiver's code for the archive of the V command.
  int archiveType();
  // The failure when the output file did not come: program field, message,
  // a keystroke, then the directory read again.
  void programNotFound(std::string_view programField);
  // Opens a temporary file in the viewer from its start.
  void showInViewer(const std::string& path);

  Platform p_;
  OptionBlock& opt_;
  RunState& rs_;
  KeyQueue& keys_;
  Screen& screen_;
  Prompts& prompts_;
  Roster& roster_;
  Shell& shell_;
  ArchiveFiles files_;
  std::string archivePath_;  // the selected path at V
  std::string archiveName_;  // its name as the host has it
};

}  // namespace kelp
