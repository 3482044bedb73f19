/*
 * Copies the files a command line names, or standard input, to standard output unchanged.
 * copyThrough scans the switches first, then hands each specification to one Copier, which turns a
 * pattern into paths and sends the files through one shared buffer. An input that fails is named
 * on standard error and the copying goes on, while a failed write ends it. Either makes the exit
 * status 1.
 */
#include "program/copy_through.h"

#include <vector>

#include "core/options.h"
#include "core/run_state.h"
#include "display/help_text.h"
#include "file/roster.h"
#include "program/switches.h"

namespace kelp {

namespace {

constexpr size_t Chunk = 64 * 1024;

// Copies handles to standard output and names what failed.
class Copier {
 public:
  Copier(Files& files, System& system) : files_(files), system_(system) {}

  // Every file a specification names, or why it names none.
  void specification(const std::string& spec);
  void standardInput();
  int status() const { return failed_ ? 1 : 0; }
  bool outputGone() const { return outputGone_; }

 private:
  void file(const std::string& path);
  // The whole of an open handle; false when reading it failed.
  bool handle(int h);
  void complain(const std::string& path, const std::string& why);
  std::string reason(const std::string& path, uint16_t code);

  Files& files_;
  System& system_;
  std::vector<uint8_t> buf_ = std::vector<uint8_t>(Chunk);
  bool failed_ = false;
  // Kept apart from failed_: after a bad input the next file is still copied, while a refused
  // write ends the loops in specification and copyThrough.
  bool outputGone_ = false;
};

void Copier::complain(const std::string& path, const std::string& why) {
  system_.writeStderr("kelp: " + files_.hostPath(path) + ": " + why + "\n");
  failed_ = true;
}

std::string Copier::reason(const std::string& path, uint16_t code) {
  switch (code) {
    case err::FileNotFound:
    case err::PathNotFound: return "No such file or directory";
    case err::AccessDenied: {
      DirSearch s;
      FoundEntry e;
      // A pattern is kept from findFirst here, as it could match some other entry that is a
      // directory.
      if (path.find_first_of("*?") == std::string::npos && files_.findFirst(path, attr::Directory, s, e) == 0 &&
          (e.attributes & attr::Directory))
        return "Is a directory";
      return "Permission denied";
    }
    default: {
      std::string text = Roster::errorText(code);
      text.erase(0, text.find_first_not_of(' '));
      // In a text of blanks alone the first erase has emptied it, and npos + 1 wraps to 0, so this
      // one cuts nothing.
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    }
  }
}

bool Copier::handle(int h) {
  for (;;) {
    size_t got = 0;
    if (files_.read(h, buf_.data(), buf_.size(), got) != 0) return false;
    if (got == 0) return true;
    if (!system_.writeStdout(std::string_view(reinterpret_cast<const char*>(buf_.data()), got))) {
      outputGone_ = failed_ = true;
      // True although the copy is cut short: false would have the caller report a read error as
      // well.
      return true;
    }
  }
}

void Copier::file(const std::string& path) {
  int h = 0;
  if (uint16_t e = files_.openRead(path, h); e != 0) {
    complain(path, reason(path, e));
    return;
  }
  if (!handle(h)) complain(path, "Read error");
  files_.close(h);
}

void Copier::specification(const std::string& spec) {
  int h = 0;
  // A pattern that is itself a file's name is that file, as the roster has it.
  const bool literal = spec.find_first_of("*?") == std::string::npos || files_.openRead(spec, h) == 0;
  // h is still 0 when spec holds no wildcard, since || then skips openRead. This open was only a
  // test; file opens the path again.
  if (h != 0) files_.close(h);
  DirSearch search;
  FoundEntry found;
  if (literal || files_.findFirst(spec, attr::ReadOnly, search, found) != 0) {
    file(spec);
    return;
  }
  const std::string dir = spec.substr(0, Roster::baseNamePosition(spec));
  do {
    file(dir + found.name);
  } while (!outputGone_ && files_.findNext(search, found) == 0);
}

void Copier::standardInput() {
  const int h = files_.dupStdin(false);
  if (h == 0) return;
  if (!handle(h)) complain("-", "Read error");
  files_.close(h);
}

}  // namespace

std::string usageLines() {
  std::string text = usageText();
  text.erase(0, text.find_first_not_of(' '));
  std::string lines;
  for (char c : text)
    if (c != '\r') lines += c;
  return lines;
}

int copyThrough(Files& files, System& system, std::string commandLine) {
  OptionBlock opt(OptionBlock::defaults());
  RunState rs;
  commandLine += '\r';
  if (scanSwitches(commandLine, opt, rs).help) return system.writeStdout(usageLines()) ? 0 : 1;
  Copier copier(files, system);
  size_t pos = 0;
  // pipedInput is read only after the scan, which can set it; names on the line are then left
  // unread.
  std::optional<std::string> spec = rs.pipedInput ? std::nullopt : nextSpecification(commandLine, pos);
  if (!spec) {
    copier.standardInput();
    return copier.status();
  }
  for (; spec && !copier.outputGone(); spec = nextSpecification(commandLine, pos)) copier.specification(*spec);
  return copier.status();
}

}  // namespace kelp
