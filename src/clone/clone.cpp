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
  ColumnText message = ColumnText::bytes("CLONE: Choose name other than ");
  message += shownPathText(exe, prompts_.typedUtf8());
  con.setCursor(second, 0);
  prompts_.writeShown(message.sub(0, static_cast<size_t>(cols)));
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
  // A control character (a tab, a newline) would make a name no one can
  // type again.
  const auto control = [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; };
  if (std::any_of(name->begin(), name->end(), control)) {
    prompts_.writeText("Invalid file name! ");
    prompts_.beep();
    keys_.getKey();
    return;
  }
  Files& files = p_.files;
  // The copy is written beside the name and takes it only once whole: a
  // file of that name keeps its bytes whatever fails.
  int out = 0;
  if (uint16_t e = files.openReplacement(*name, out)) {
    report(e);
    keys_.getKey();
    return;
  }
  const std::string own = p_.system.ownExecutableFile();
  int in = 0;
  if (uint16_t e = files.openRead(own, in)) {
    files.close(out);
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
    files.close(out);
    report(e);
    end_.endAfterClone();
  }
  const OptionBlock::Image& block = opt_.image();
  std::copy(block.begin(), block.end(), bytes.begin() + static_cast<ptrdiff_t>(*image));
  e = writeCopy(out, bytes);
  if (e == 0) e = copyPermissions(files, out, own);
  if (e == 0) {
    e = files.commitReplacement(out);
  } else {
    files.close(out);  // the new file goes; a FIFO or device stays
  }
  if (e != 0) report(e == err::DiskFull || e == err::Interrupted ? DiskFullText : e);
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
  // A FIFO or device that makes the write wait: a key gives up.
  KeyBreak brk(keys_, p_.console);
  size_t wrote = 0;
  uint16_t e = p_.files.write(handle, bytes.data(), bytes.size(), wrote, brk);
  if (e == err::Interrupted) keys_.takeWaitingKey();
  if (e == 0 && wrote < bytes.size()) e = err::DiskFull;
  return e;
}

void Clone::report(uint16_t code) {
  prompts_.writeText(Roster::errorText(code));
  prompts_.beep();
}

}  // namespace kelp
