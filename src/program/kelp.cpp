#include "program/kelp.h"

#include <new>

#include "core/text.h"
#include "display/help_text.h"
#include "program/switches.h"
#include "program/menu.h"

namespace kelp {

Kelp::Kelp(Platform platform, std::string commandLine)
    : Kelp(platform, std::move(commandLine), OptionBlock::defaults()) {}

Kelp::Kelp(Platform platform, std::string commandLineText, OptionBlock::Image image)
    : p(platform),
      opt(image),
      keys(p.keyboard, p.mouse),
      screen(p.console, opt),
      status(screen, opt, static_cast<const StatusSource&>(*this)),
      prompts(p.console, p.system, keys, screen, opt, status),
      buffer(p, opt, rs, keys, screen, lines, status, static_cast<ResetNotice&>(*this)),
      draw(screen, opt, buffer, lines, marks, found, status),
      move(screen, opt, rs, keys, buffer, lines, draw, status, prompts),
      roster(p, opt, rs, screen, buffer, lines, move, marks, prompts, static_cast<SpecificationSource&>(*this)),
      search(opt, rs, keys, screen, buffer, lines, found, move, marks, prompts, status, roster),
      printer(p, opt, keys, screen, buffer, lines, move, draw, marks, status),
      copyFile(p, keys, screen, buffer, lines, found, move, marks, prompts, printer, roster),
      shell(p, buffer, startup.cursorShape),
      archives(p, opt, rs, keys, screen, prompts, roster, shell),
      windows(p.events, keys, screen, opt, buffer, move, roster),
      clone(p, opt, keys, prompts, static_cast<CloneEnd&>(*this)),
      dialer(p, opt, keys, screen, prompts, move, lines, found),
      viewer(*this),
      menu(std::make_unique<Menu>(*this)),
      commandLine(std::move(commandLineText)) {
  // Drawn lines are echoed to the printer, then to the output file.
  draw.echoTo(printer);
  draw.echoTo(copyFile);
  // Every wait for a key sends the printer's gathered lines first.
  keys.setBeforeBlock([this] {
    takeStops();
    printer.flush();
    p.console.present();
  });
  p.events.setWaker([this] { keys.postNotice(); });
  keys.setOnTake([this] { rs.scrollWait = opt.byte(OptionBlock::ScrollDelay); });
}

StatusFigures Kelp::statusFigures() const {
  return StatusFigures{lines.top,   buffer.lastLine,    buffer.percentPosition(), buffer.fileSize,
                       buffer.stamp, roster.currentPath, printer.echo, rs.utf8Text};
}

// The found line is part of the file state: a new file or a changed setting
// has found nothing yet.
void Kelp::fileStateReset() { found.line = 0; }

Kelp::~Kelp() {
  p.events.setWaker({});
  keys.stop();
}

void Kelp::takeStops() {
  TerminalSink* sink = p.console.sink();
  if (p.events.takeStop()) {
    p.keyboard.pause();
    if (sink) sink->stop(p.console);
    // Raw mode goes even when the terminal was not yet taken for a picture.
    p.keyboard.setBinaryMode(false);
    p.events.stopHere();
    p.events.takeContinue();
    p.keyboard.setBinaryMode(true);
    if (sink) sink->cont();
    p.keyboard.resume();
  } else if (p.events.takeContinue()) {
    // A stop that could not be caught (SIGSTOP): the terminal may have been
    // changed meanwhile, so it is taken again all the same.
    p.keyboard.setBinaryMode(true);
    if (sink) sink->cont();
  }
}

int Kelp::run() {
  try {
    startUp();
    chooseFirstScreen();
  } catch (const ProgramExit& e) {
    endProgram(e);
  } catch (const InputClosed&) {
    endProgram(ProgramExit{ExitKind::Keep, {}});
  }
  p.events.setWaker({});
  keys.stop();
  return 0;
}

void Kelp::startUp() {
  p.keyboard.setBinaryMode(true);
  keys.startKeyboardThread();

  // What the console looked like.
  opt.setByte(OptionBlock::TextColour, opt.byte(OptionBlock::Window1Colour));
  opt.setByte(OptionBlock::StartupAttr, p.console.at(0, 0).attr);
  screen.readMode();
  startup.cursorRow = p.console.cursorRow();
  startup.cursorCol = p.console.cursorCol();
  startup.cursorShape = p.console.cursorShape();

  // Memory: the screen save area may be refused, the file buffers may not.
  if (!opt.mode(OptionBlock::ScreenSaveOff)) {
    try {
      startup.saveArea.resize(static_cast<size_t>(p.console.rows()) * p.console.cols());
    } catch (const std::bad_alloc&) {
      opt.setMode(OptionBlock::ScreenSaveOff, true);
    }
  }
  if (!buffer.allocate()) errorExit("\r\nNot enough memory\r\n");
  if (!opt.mode(OptionBlock::ScreenSaveOff)) {
    p.console.readCells(0, 0, startup.saveArea.data(), startup.saveArea.size());
    rs.screenSaved = true;
  }

  startup.drive = p.files.currentDrive();
  startup.directory = p.files.currentDir();

  archives.setUp();

  parseCommandLine();
  applyTextMode();
  if (opt.device(OptionBlock::MouseWanted) && keys.setUpMouse())
    opt.setDevice(OptionBlock::MouseActive, true);
  else
    opt.setDevice(OptionBlock::MouseActive, false);
}

void Kelp::parseCommandLine() {
  if (!p.system.stdoutIsConsole()) {
    p.system.writeStdout("\r\nKELP: VIO access not granted\r\n");
    p.system.sleepMs(2000);
    prompts.beep();
    throw ProgramExit{ExitKind::Direct, {}};
  }
  if (!p.system.stdinIsConsole()) rs.pipedInput = true;
  rs.utf8Text = p.system.localeIsUtf8();
  applyEnvironmentSwitches();
  commandLine += '\r';
  parsePos = 0;
  if (commandLine.size() > 1) {
    SwitchResult r = scanSwitches(commandLine, opt, rs);
    if (r.help) {
      std::string usage = usageText();
      size_t at = 0;
      while (at < usage.size()) {
        size_t eol = usage.find('\n', at);
        size_t end = eol == std::string::npos ? usage.size() : eol + 1;
        prompts.writeText(std::string_view(usage).substr(at, end - at));
        at = end;
      }
      throw ProgramExit{ExitKind::Direct, {}};
    }
    if (r.tallMode) screen.setTallMode();
    if (r.searchText) search.setFromCommandLine(*r.searchText, r.anyCase);
  }
}

void Kelp::applyTextMode() {
  p.keyboard.setTypedUtf8(rs.utf8Text);
  p.files.setUtf8Names(rs.utf8Text);
  prompts.setTypedUtf8(rs.utf8Text);
}

// KELP_SWITCHES holds switches taken before the command line's, which can
// undo them; it names no files, and "/?" there is left alone so that every
// start does not end in the usage text.
void Kelp::applyEnvironmentSwitches() {
  std::optional<std::string> text = p.system.getenv("KELP_SWITCHES");
  if (!text || text->empty()) return;
  std::string scanned = *text + '\r';
  SwitchResult r = scanSwitches(scanned, opt, rs);
  if (r.tallMode) screen.setTallMode();
  if (r.searchText) search.setFromCommandLine(*r.searchText, r.anyCase);
}

bool Kelp::takeNextSpecification() {
  if (rs.pipedInput) {
    if (rs.pipeTaken) return false;
    rs.pipeTaken = true;
    opt.setMode(OptionBlock::Preloading, true);
    opt.setMode(OptionBlock::SharingMode, true);
    if (buffer.handle == 0) buffer.handle = p.files.dupStdin();
    return true;
  }
  std::optional<std::string> spec = nextSpecification(commandLine, parsePos);
  roster.currentSpec = spec.value_or(std::string());
  return spec.has_value();
}

void Kelp::chooseFirstScreen() {
  std::optional<ToMenu> first;
  bool found = takeNextSpecification();
  if (!found && !rs.pipedInput) {
    first = ToMenu{ToMenu::Kind::CurrentDirectory, {}, 0};
  } else if (rs.dirSwitch) {
    // The menu opens on it as after a failed first open; the menu takes its
    // mask from this specification.
    roster.currentSpec = menu->directorySwitchSpec(roster.currentSpec);
    std::string path = roster.currentSpec;
    if (path.empty() || (path.back() != ':' && path.back() != '\\')) path += '\\';
    first = ToMenu{ToMenu::Kind::ChangePath, path, path.size()};
  }
  if (!first) {
    try {
      roster.openSpecification();
    } catch (const ToMenu& m) {
      first = m;
    }
  }
  mainLoop(first);
}

void Kelp::mainLoop(std::optional<ToMenu> next) {
  for (;;) {
    try {
      if (next) {
        ToMenu request = *next;
        next.reset();
        menu->enter(request);
      }
      viewer.run();
    } catch (const ToMenu& m) {
      next = m;
    } catch (const ToViewer&) {
    }
  }
}

void Kelp::deleteTemporaryFiles() { archives.deleteTemporaryFiles(); }

void Kelp::endProgram(const ProgramExit& e) {
  Console& con = p.console;
  const uint8_t startAttr = opt.startupAttr();
  dialer.close();
  if (e.choosesDirectory) writeChosenDirectory();
  switch (e.kind) {
    case ExitKind::AfterClone:
      // The picture stays as the copy left it, the cursor too; the
      // terminal is given back.
      deleteTemporaryFiles();
      if (con.sink()) con.sink()->finish(con, ExitStyle::Keep);
      return;
    case ExitKind::Direct:
      if (con.sink()) con.sink()->finish(con, ExitStyle::Abrupt);
      return;
    case ExitKind::Error:
      prompts.writeText(e.message);
      commonEnd(ExitStyle::Abrupt);
      return;
    case ExitKind::Restore:
      p.files.selectDrive(startup.drive);
      p.files.changeDir("\\" + startup.directory);
      if (rs.screenSaved) {
        if (screen.modeSwitched) screen.setRows(25);
        con.writeCells(0, 0, startup.saveArea.data(), startup.saveArea.size());
        if (startup.cursorRow > 0) con.setCursor(startup.cursorRow - 1, startup.cursorCol);
        commonEnd(ExitStyle::Restore);
        return;
      }
      [[fallthrough]];
    case ExitKind::Keep: {
      int row = screen.window().promptRow - 1;
      con.writeNCell(row, 0, Cell{' ', startAttr}, static_cast<size_t>(con.cols()));
      con.setCursor(row > 0 ? row - 1 : 0, 0);
      commonEnd(ExitStyle::Keep);
      return;
    }
    case ExitKind::Clear: {
      if (screen.modeSwitched) screen.setRows(25);
      int right = screen.window().left == 0 && screen.window().width == con.cols() ? con.cols() - 1
                                                                        : screen.rightEdge() - 1;
      con.scrollUp(0, screen.window().left, screen.window().promptRow - 1, right, 0, Cell{' ', startAttr});
      con.setCursor(0, 0);
      commonEnd(ExitStyle::Clear);
      return;
    }
  }
}

// A shell function (kcd in the manual) changes to what is written here; the
// file is left as it was by every other way out.
void Kelp::writeChosenDirectory() {
  std::optional<std::string> file = p.system.getenv("KELP_CHOOSEDIR");
  if (!file || file->empty()) return;
  const std::string dir = p.files.currentHostDir();
  if (dir.empty()) return;
  // A relative name is where KELP was started, wherever the menu went.
  if ((*file)[0] != '/') *file = p.files.hostPath("\\" + startup.directory) + "/" + *file;
  p.files.writeWholeFile(*file, dir + "\n");
}

void Kelp::commonEnd(ExitStyle style) {
  deleteTemporaryFiles();
  archives.files().removePrivateDir();
  p.console.setCursorShape(startup.cursorShape);
  if (p.console.sink()) p.console.sink()->finish(p.console, style);
}

}  // namespace kelp
