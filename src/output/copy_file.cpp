#include "output/copy_file.h"

#include <algorithm>
#include <optional>

namespace kelp {

namespace {
constexpr uint8_t LineEnd[] = {'\r', '\n'};
constexpr uint8_t EndOfText = 0x1A;
constexpr uint16_t BadFilename = 6;
}  // namespace

void CopyFile::copyToFile(bool append) {
  if (active) {
    finish();
    return;
  }
  active = true;
  failed_ = false;
  if (!(append && named)) {
    const Named n = askName();
    if (n == Named::Cancelled) {
      finish();
      return;
    }
    if (n == Named::Invalid) {
      // As an open failure: nothing written, the marked range kept.
      active = false;
      prompts_.showPromptText("Invalid file name! ");
      prompts_.beep();
      return;
    }
  }
  if (!openOutput()) return;
  named = true;
  if (marks_.marking) {
    const Marks range = marks_;
    if (!printer_.outputMarkedRange(*this)) {
      writeFailed();
      return;
    }
    if (!flush()) {
      marks_ = range;  // the last piece failed after the run: the range stays
      writeFailed();
      return;
    }
  } else {
    writeFoundLine();
    if (failed_ || !flush()) {
      writeFailed();
      return;
    }
  }
  finish();
}

CopyFile::Named CopyFile::askName() {
  // The answer starts at the window's column 10, where the prompt text
  // leaves the cursor; an open error is written over it there.
  prompts_.showPromptText("New file: ");
  std::optional<std::string> answer = prompts_.readAnswer(NameMaximum);
  if (!answer) return Named::Cancelled;
  // The name goes through the current specification's buffer, as typed; a
  // cursor key (a zero byte) ends it. A control character (a tab, an
  // escape) would make a name no one can type again.
  const std::string typed = answer->substr(0, answer->find('\0'));
  const auto control = [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; };
  if (std::any_of(typed.begin(), typed.end(), control)) return Named::Invalid;
  roster_.currentSpec = typed;
  name = typed;
  return Named::Yes;
}

bool CopyFile::openOutput() {
  bool existed = false;
  // Only C: is there: "D:out.txt" is no name in the current directory.
  uint16_t e = Files::namesOtherDrive(name) ? err::InvalidDrive : p_.files.openWriteCreate(name, handle, existed);
  if (e != 0) {
    handle = 0;
    active = false;
    reportAt10(Roster::errorText(e));
    return false;
  }
  if (existed) {
    uint64_t pos = 0;
    p_.files.seek(handle, 0, 2, pos);
  }
  return true;
}

void CopyFile::writeFoundLine() {
  ViewLines& m = lines_;
  const LineNo f = found_.line;
  if (f == 0 || f < m.top || f > m.bottom) return;
  m.current = f;
  std::optional<uint16_t> len = buffer_.locate();
  if (len) writeLine(buffer_.locText, *len);
}

bool CopyFile::write(const uint8_t* bytes, size_t n) {
  pending_.insert(pending_.end(), bytes, bytes + n);
  return pending_.size() < PieceSize || flush();
}

bool CopyFile::flush() {
  if (failed_) return false;
  if (pending_.empty()) return true;
  KeyBreak brk(keys_, p_.console);
  size_t wrote = 0;
  const uint16_t e = p_.files.write(handle, pending_.data(), pending_.size(), wrote, brk);
  const bool whole = e == 0 && wrote == pending_.size();
  pending_.clear();
  if (whole) return true;
  // The key that ended the wait is the user's "stop", not a command.
  if (e == err::Interrupted) keys_.takeWaitingKey();
  failed_ = true;
  active = false;
  return false;
}

bool CopyFile::writeLine(const uint8_t* text, uint16_t len) {
  if (failed_ || handle == 0) return false;
  // An end-of-text mark alone on its line becomes an empty line.
  const bool noText = len == 0 || (len == 1 && text[0] == EndOfText);
  if (!noText && !write(text, len)) return false;
  return write(LineEnd, sizeof LineEnd);
}

void CopyFile::reportAt10(const std::string& text) {
  const WindowGeometry& w = screen_.window();
  screen_.placeCursor(w.promptRow, w.left + 10);
  prompts_.writeText(text);
  prompts_.beep();
}

void CopyFile::writeFailed() {
  // The file is released; the marked range stays for another try.
  pending_.clear();
  if (handle > 1) p_.files.close(handle);
  handle = 0;
  active = false;
  failed_ = false;
  reportAt10(Roster::errorText(BadFilename));
}

void CopyFile::finish() {
  pending_.clear();  // written already, or nothing was to be
  if (handle > 1) p_.files.close(handle);
  handle = 0;
  active = false;
  failed_ = false;
  marks_.endMarking();
  move_.redisplay();
}

}  // namespace kelp
