#include "output/printer.h"

namespace kelp {

namespace {

constexpr uint8_t LineEnd[] = {'\r', '\n'};

std::string upperCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return s;
}

}  // namespace

std::string Printer::devicePath() const {
  const std::string name = opt_.text(OptionBlock::PrinterName, 9);
  const std::string upper = upperCase(name);
  if (upper == "PRN" || upper == "LPT1" || upper == "LPT2" || upper == "LPT3") {
    std::optional<std::string> env = p_.system.getenv("KELP_PRN");
    return env && !env->empty() ? *env : "/dev/lp0";
  }
  return name;
}

bool Printer::open() {
  const std::string path = devicePath();
  int h = 0;
  if (path.empty() || p_.files.openWriteExisting(path, h) != 0) {
    handle = 0;
    return false;
  }
  // A regular file as the printer collects the output at its end.
  uint64_t pos = 0;
  p_.files.seek(h, 0, 2, pos);
  handle = h;
  return true;
}

void Printer::close() {
  flush();
  if (handle != 0) p_.files.close(handle);
  handle = 0;
}

bool Printer::flush() {
  if (pending_.empty()) return false;
  bool stopped = false;
  if (handle != 0) {
    // Errors and short writes are ignored: the lines are lost. A device
    // that takes no more for now is waited for together with a key.
    KeyBreak brk(keys_, p_.console);
    size_t wrote = 0;
    stopped = p_.files.write(handle, pending_.data(), pending_.size(), wrote, brk) == err::Interrupted;
  }
  pending_.clear();
  if (stopped) echo = false;
  return stopped;
}

void Printer::flushBeforeKey() {
  if (flush()) keys_.takeWaitingKey();
}

bool Printer::discardWaitingKey() {
  if (!keys_.keyAvailable()) return false;
  keys_.takeWaitingKey();
  return true;
}

void Printer::echoLine(const uint8_t* text, uint16_t len) {
  if (discardWaitingKey()) {
    echo = false;  // the device stays open
    flush();       // the lines before the key are printed
    return;
  }
  if (handle == 0) return;
  pending_.insert(pending_.end(), text, text + len);
  pending_.insert(pending_.end(), LineEnd, LineEnd + sizeof LineEnd);
  if (pending_.size() >= PieceSize) flush();
}

void Printer::toggle() {
  echo = !echo;
  status_.refresh();
  // A keystroke may have turned echo off with the device still open.
  close();
  if (!echo) return;
  if (!open()) {
    echo = false;
    status_.refresh();
    status_.showMessage(message::PrinterNotOnline);
    return;
  }
  if (!marks_.marking) {
    move_.redisplay();
    return;
  }
  outputMarkedRange(*this);
  close();
  echo = false;
  marks_.endMarking();
  move_.redisplay();
}

void Printer::printFile() {
  echo = false;
  Marks& mk = marks_;
  mk.marking = true;
  mk.top = 1;
  buffer_.readOn();  // the whole file, past an end for now
  mk.bottom = buffer_.lastLine;  // 0xFFFFFF while the end is unknown
  toggle();
  // A printer that is not online leaves no range of its own marked behind.
  if (!echo && handle == 0 && mk.marking) {
    mk.endMarking();
    move_.redisplay();
    status_.showMessage(message::PrinterNotOnline);
  }
}

void Printer::closeDevice() {
  // Echo stays as it is: while it is on with no device, echo lines are
  // dropped (echoLine skips handle 0) until P turns it off or on again.
  close();
}

bool Printer::outputMarkedRange(LineEcho& target) {
  ViewLines& m = lines_;
  Drawer& d = draw_;
  const Marks& mk = marks_;
  const LineNo keptTop = m.top;
  const int lastRow = screen_.window().lastTextRow();
  m.current = mk.top;
  for (bool done = false; !done;) {
    d.prepareWindow();
    for (;;) {
      const bool end = d.drawLine();
      if (target.failed()) {
        m.top = keptTop;
        return false;
      }
      if (end || discardWaitingKey() || m.current >= buffer_.lastLine || m.current > mk.bottom) {
        done = true;
        break;
      }
      ++m.current;
      if (d.rowCounter > lastRow) break;
    }
    target.pageDone();
    if (target.failed()) {
      m.top = keptTop;
      return false;
    }
  }
  screen_.clearWindow();
  m.top = keptTop;
  marks_.endMarking();
  return true;
}

}  // namespace kelp
