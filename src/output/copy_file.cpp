#include "output/copy_file.h"

#include <optional>

#include "core/kelp.h"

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
  failed = false;
  if (!(append && named) && !askName()) {
    finish();
    return;
  }
  if (!openOutput()) return;
  named = true;
  if (k_.marks.marking) {
    if (!k_.printer.outputMarkedRange()) {
      writeFailed();
      return;
    }
  } else {
    writeFoundLine();
    if (failed) {
      writeFailed();
      return;
    }
  }
  finish();
}

bool CopyFile::askName() {
  // The answer starts at the window's column 10, where the prompt text
  // leaves the cursor; an open error is written over it there.
  k_.prompts.showPromptText("New file: ");
  std::optional<std::string> answer = k_.prompts.readAnswer(NameMaximum);
  if (!answer) return false;
  // The name goes through the current specification's buffer, as typed; a
  // cursor key (a zero byte) ends it.
  k_.roster.currentSpec = answer->substr(0, answer->find('\0'));
  name = k_.roster.currentSpec;
  return true;
}

bool CopyFile::openOutput() {
  bool existed = false;
  uint16_t e = k_.p.files.openWriteCreate(name, handle, existed);
  if (e != 0) {
    handle = 0;
    active = false;
    reportAt10(Roster::errorText(e));
    return false;
  }
  if (existed) {
    uint64_t pos = 0;
    k_.p.files.seek(handle, 0, 2, pos);
  }
  return true;
}

void CopyFile::writeFoundLine() {
  Movement& m = k_.move;
  const LineNo f = k_.search.foundLine;
  if (f == 0 || f < m.top || f > m.bottom) return;
  m.current = f;
  std::optional<uint16_t> len = k_.buffer.locate();
  if (len) writeLine(k_.buffer.locText, *len);
}

bool CopyFile::write(const uint8_t* bytes, size_t n) {
  size_t wrote = 0;
  if (k_.p.files.write(handle, bytes, n, wrote) == 0 && wrote == n) return true;
  failed = true;
  active = false;
  return false;
}

bool CopyFile::writeLine(const uint8_t* text, uint16_t len) {
  if (failed || handle == 0) return false;
  // An end-of-text mark alone on its line becomes an empty line.
  const bool noText = len == 0 || (len == 1 && text[0] == EndOfText);
  if (!noText && !write(text, len)) return false;
  return write(LineEnd, sizeof LineEnd);
}

void CopyFile::reportAt10(const std::string& text) {
  const WindowGeometry& w = k_.screen.win;
  k_.screen.placeCursor(w.promptRow, w.left + 10);
  k_.prompts.writeText(text);
  k_.prompts.beep();
}

void CopyFile::writeFailed() {
  // The file is released; the marked range stays for another try.
  if (handle > 1) k_.p.files.close(handle);
  handle = 0;
  active = false;
  failed = false;
  reportAt10(Roster::errorText(BadFilename));
}

void CopyFile::finish() {
  if (handle > 1) k_.p.files.close(handle);
  handle = 0;
  active = false;
  failed = false;
  k_.marks.endMarking();
  k_.move.redisplay();
}

}  // namespace kelp
