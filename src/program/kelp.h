// The program: owns every subsystem and wires them together, runs start-up,
// hands control between the viewer and the file menu, and ends it. The one
// place that sees every subsystem: each is handed, when it is made, the few
// others it uses, and the program answers the narrow questions that would
// otherwise reach up (what the status line shows, what a reset of the file
// state clears, the next specification of the command line).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clone/clone.h"
#include "core/control.h"
#include "core/lineno.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/view_lines.h"
#include "dialer/dialer.h"
#include "display/draw_line.h"
#include "display/screen.h"
#include "display/status_line.h"
#include "file/file_buffer.h"
#include "file/movement.h"
#include "file/roster.h"
#include "input/key_queue.h"
#include "input/prompts.h"
#include "menu/archives.h"
#include "output/copy_file.h"
#include "output/marks.h"
#include "output/printer.h"
#include "platform/platform.h"
#include "program/viewer.h"
#include "search/search.h"
#include "shell/shell.h"
#include "windows/windows.h"

namespace kelp {

class Menu;

// How the program ends. Every exit unwinds to the program's entry first.
enum class ExitKind { Keep, Clear, Restore, Error, Direct, AfterClone };
struct ProgramExit {
  ExitKind kind;
  std::string message;
  bool choosesDirectory = false;  // X and alt-X: the directory is the shell's to change to
};

// The start-up record.
struct StartupRecord {
  std::vector<Cell> saveArea;
  int cursorRow = 0;
  int cursorCol = 0;
  CursorShape cursorShape;
  int drive = 3;
  std::string directory;
};

class Kelp : private StatusSource, private ResetNotice, private SpecificationSource, private CloneEnd {
 public:
  // commandLine: the text after the program name, as the system gives it.
  Kelp(Platform platform, std::string commandLine);
  explicit Kelp(Platform platform, std::string commandLine, OptionBlock::Image image);
  ~Kelp();
  Kelp(const Kelp&) = delete;
  Kelp& operator=(const Kelp&) = delete;

  // Start-up to exit. The exit code is always 0.
  int run();

  [[noreturn]] void exitKeeping() { throw ProgramExit{ExitKind::Keep, {}}; }
  [[noreturn]] void exitClearing() { throw ProgramExit{ExitKind::Clear, {}, true}; }
  [[noreturn]] void exitRestoring() { throw ProgramExit{ExitKind::Restore, {}, true}; }
  // The file menu's X: as F10, in the directory the menu shows.
  [[noreturn]] void exitInDirectory() { throw ProgramExit{ExitKind::Keep, {}, true}; }
  [[noreturn]] void errorExit(std::string message) { throw ProgramExit{ExitKind::Error, std::move(message)}; }

  // Take next specification from the command line into the roster's
  // current specification.
  bool takeNextSpecification() override;
  // Delete the temporary files of archive viewing when they exist.
  void deleteTemporaryFiles();

  // From the ground up: each is made after everything it is handed.
  Platform p;
  OptionBlock opt;
  RunState rs;
  StartupRecord startup;
  ViewLines lines;
  FoundText found;
  KeyQueue keys;
  Screen screen;
  StatusLine status;
  Prompts prompts;
  Marks marks;
  FileBuffer buffer;
  Drawer draw;
  Movement move;
  Roster roster;
  Search search;
  Printer printer;
  CopyFile copyFile;
  Shell shell;
  Archives archives;
  Windows windows;
  Clone clone;
  Dialer dialer;
  Viewer viewer;
  std::unique_ptr<Menu> menu;

  std::string commandLine;  // with its CR, switches turned into CR
  size_t parsePos = 0;

  // The text mode (rs.utf8Text) for what the platform does with names and
  // typed letters: after start-up's switches and after every change.
  void applyTextMode();

 private:
  StatusFigures statusFigures() const override;
  void fileStateReset() override;
  [[noreturn]] void endAfterClone() override { throw ProgramExit{ExitKind::AfterClone, {}}; }

  void startUp();
  void parseCommandLine();
  void applyEnvironmentSwitches();
  void chooseFirstScreen();
  void mainLoop(std::optional<ToMenu> first);
  void endProgram(const ProgramExit& e);
  // The directory the exit leaves in, for the file KELP_CHOOSEDIR names.
  void writeChosenDirectory();
  void commonEnd(ExitStyle style);
  // Where the main thread waits for a key: a stop from outside gives the
  // terminal back and, continued, takes it again.
  void takeStops();
};

}  // namespace kelp
