#include "clone/clone.h"

#include <algorithm>

#include "core/option_image.h"
#include "file/roster.h"
#include "platform/cp437.h"
#include "platform/executable.h"

namespace kelp {

namespace {
constexpr uint8_t NameMaximum = 64;
constexpr uint16_t DiskFullText = 1;  // the error text "Disk full"
constexpr size_t ReadChunk = 1 << 16;
}  // namespace

std::string Clone::executablePath() {
  const std::string name = p_.system.executablePath();
  if (name.find('/') != std::string::npos) return name;
  return searchPath(name, p_.system.getenv("PATH").value_or(""));
}

std::optional<std::string> Clone::askName(const std::string& exe) {
  Console& con = p_.console;
  const int cols = con.cols();
  const int second = std::max(0, con.rows() - 2), last = con.rows() - 1;
  std::vector<Cell> rowSave(static_cast<size_t>(cols));
  con.readCells(second, 0, rowSave.data(), rowSave.size());
  con.writeNChar(second, 0, ' ', 2 * static_cast<size_t>(cols));
  // Cut to the row: a long path must not run into the answer's row or
  // scroll the screen.
  std::string message = "CLONE: Choose name other than " + shownName(exe);
  if (message.size() > static_cast<size_t>(cols)) message.resize(static_cast<size_t>(cols));
  con.setCursor(second, 0);
  prompts_.writeText(message);
  con.setCursor(last, 0);
  prompts_.writeText("Enter new file name ");
  InputRecord rec;
  rec.maximum = NameMaximum;
  prompts_.editLine(rec);
  con.writeCells(second, 0, rowSave.data(), rowSave.size());
  if (rec.length == 0) return std::nullopt;
  // A cursor key (a zero byte) ends the name.
  std::string name = rec.text.substr(0, rec.text.find('\0'));
  if (name.empty()) return std::nullopt;
  return name;
}

void Clone::run() {
  const std::optional<std::string> name = askName(executablePath());
  if (!name) return;
  Files& files = p_.files;
  int out = 0;
  bool existed = false;
  if (uint16_t e = files.openWriteCreate(*name, out, existed)) {
    report(e);
    keys_.getKey();
    return;
  }
  const std::string own = p_.system.ownExecutableFile();
  int in = 0;
  if (uint16_t e = files.openRead(own, in)) {
    // A file made just now is no copy: it goes again.
    files.close(out);
    if (!existed) files.remove(*name);
    report(e);
    keys_.getKey();
    return;
  }
  // From here on the program ends.
  std::vector<uint8_t> bytes;
  uint16_t e = readExecutable(in, bytes);
  files.close(in);
  std::optional<size_t> image;
  if (e == 0 && !(image = findOptionImage(bytes))) e = err::GenFailure;
  if (e != 0) {
    // Nothing written yet: a file that was there keeps its bytes.
    files.close(out);
    if (!existed) files.remove(*name);
    report(e);
    end_.endAfterClone();
  }
  const OptionBlock::Image& block = opt_.image();
  std::copy(block.begin(), block.end(), bytes.begin() + static_cast<ptrdiff_t>(*image));
  e = writeCopy(out, bytes);
  if (e == 0) e = copyPermissions(files, out, own);
  if (e != 0) {
    discard(out, *name);
    report(e == err::DiskFull ? DiskFullText : e);
    end_.endAfterClone();
  }
  files.close(out);
  end_.endAfterClone();
}

uint16_t Clone::readExecutable(int handle, std::vector<uint8_t>& bytes) {
  bytes.clear();
  for (;;) {
    const size_t at = bytes.size();
    bytes.resize(at + ReadChunk);
    size_t got = 0;
    if (uint16_t e = p_.files.read(handle, bytes.data() + at, ReadChunk, got)) return e;
    bytes.resize(at + got);
    if (got == 0) return err::None;
  }
}

uint16_t Clone::writeCopy(int handle, const std::vector<uint8_t>& bytes) {
  Files& files = p_.files;
  // An existing file is shortened: nothing of it is left after the copy.
  if (uint16_t e = truncateFile(files, handle, 0)) return e;
  size_t wrote = 0;
  uint16_t e = files.write(handle, bytes.data(), bytes.size(), wrote);
  if (e == 0 && wrote < bytes.size()) e = err::DiskFull;
  return e;
}

void Clone::discard(int handle, const std::string& name) {
  // Only a file: a device named as the copy (/dev/full) stays.
  removeOpenFile(p_.files, handle, name);
  p_.files.close(handle);
}

void Clone::report(uint16_t code) {
  prompts_.writeText(Roster::errorText(code));
  prompts_.beep();
}

}  // namespace kelp
