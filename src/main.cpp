// KELP on a Linux terminal.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "core/option_image.h"
#include "display/help_text.h"
#include "program/copy_through.h"
#include "program/kelp.h"
#include "platform/host_cmdline.h"
#include "platform/host_events.h"
#include "platform/host_input.h"
#include "platform/host_system.h"
#include "platform/host_terminal.h"

int main(int argc, char** argv) {
  // A reader that has gone (kelp x | true) and a file grown past the size
  // limit (ulimit -f) make a write fail, not the program end with a signal;
  // child programs start with every signal reset.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  // The host's own two words, each only as the whole and only argument:
  // "./--help" and "--help x" keep their meaning as names.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
    std::string text = args[0] == "--help" ? kelp::usageLines() : kelp::aboutText() + "\n";
    text.erase(0, text.find_first_not_of(' '));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Not a terminal at all (a pipe, a file): the input is copied there as
  // cat does. A terminal that cannot show a full screen hears why below.
  if (!kelp::stdoutIsTerminal()) {
    kelp::Console console(1, 1);
    kelp::HostInput input;
    kelp::Files files;
    kelp::HostSystem system(console, input.keyboard(), nullptr, argc > 0 ? argv[0] : "kelp");
    return kelp::copyThrough(files, system, kelp::formCommandLineText(args));
  }
  // The settings this executable carries (a clone carries its own).
  kelp::OptionBlock::Image image = kelp::storedOptionImage();

  kelp::HostTerminal terminal;
  kelp::TerminalSize size = terminal.size();
  kelp::Console console(size.rows, size.cols);
  const bool onTerminal = kelp::stdoutIsFullScreenTerminal();
  if (onTerminal) {
    terminal.setScreenSaving((image[kelp::OptionBlock::ModeFlags] & kelp::OptionBlock::ScreenSaveOff) == 0);
    terminal.setBrightBackground((image[kelp::OptionBlock::DisplayFlags] & kelp::OptionBlock::BrightBackground) != 0);
    console.setSink(&terminal);
  }
  // The cursor starts at the bottom row, where the shell's prompt was.
  console.setCursor(size.rows - 1, 0);

  kelp::HostInput input;
  kelp::Files files;
  kelp::HostSystem system(console, input.keyboard(), &input.mouse(), argc > 0 ? argv[0] : "kelp");
  kelp::HostEvents events([&terminal] { return terminal.size(); });
  kelp::Platform platform{console, input.keyboard(), input.mouse(), files, system, events};
  {
    kelp::Kelp program(platform, kelp::formCommandLineText(args), image);
    program.run();
  }
  input.keyboard().setBinaryMode(false);
  return 0;
}
