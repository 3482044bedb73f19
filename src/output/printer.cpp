#include "output/printer.h"

#include "core/kelp.h"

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
  const std::string name = k_.opt.text(OptionBlock::PrinterName, 9);
  const std::string upper = upperCase(name);
  if (upper == "PRN" || upper == "LPT1" || upper == "LPT2" || upper == "LPT3") {
    std::optional<std::string> env = k_.p.system.getenv("KELP_PRN");
    return env && !env->empty() ? *env : "/dev/lp0";
  }
  return name;
}

bool Printer::open() {
  const std::string path = devicePath();
  int h = 0;
  if (path.empty() || k_.p.files.openWriteExisting(path, h) != 0) {
    handle = 0;
    return false;
  }
  // A regular file as the printer collects the output at its end.
  uint64_t pos = 0;
  k_.p.files.seek(h, 0, 2, pos);
  handle = h;
  return true;
}

void Printer::close() {
  if (handle != 0) k_.p.files.close(handle);
  handle = 0;
}

bool Printer::discardWaitingKey() {
  if (!k_.keys.keyAvailable()) return false;
  k_.keys.takeWaitingKey();
  return true;
}

void Printer::echoLine(const uint8_t* text, uint16_t len) {
  if (discardWaitingKey()) {
    echo = false;  // the device stays open
    return;
  }
  if (handle == 0) return;
  // Errors and short writes are ignored: the line is lost.
  size_t wrote = 0;
  if (len != 0) k_.p.files.write(handle, text, len, wrote);
  k_.p.files.write(handle, LineEnd, sizeof LineEnd, wrote);
}

void Printer::toggle() {
  echo = !echo;
  k_.status.refresh();
  // A keystroke may have turned echo off with the device still open.
  close();
  if (!echo) return;
  if (!open()) {
    echo = false;
    k_.status.refresh();
    k_.status.showMessage(message::PrinterNotOnline);
    return;
  }
  if (!k_.marks.marking) {
    k_.move.redisplay();
    return;
  }
  outputMarkedRange();
  close();
  echo = false;
  k_.marks.endMarking();
  k_.move.redisplay();
}

void Printer::printFile() {
  echo = false;
  Marks& mk = k_.marks;
  mk.marking = true;
  mk.top = 1;
  mk.bottom = k_.buffer.lastLine;  // 0xFFFFFF while the end is unknown
  toggle();
  // A printer that is not online leaves no range of its own marked behind.
  if (!echo && handle == 0 && mk.marking) {
    mk.endMarking();
    k_.move.redisplay();
    k_.status.showMessage(message::PrinterNotOnline);
  }
}

void Printer::closeDevice() {
  // Echo stays as it is: while it is on with no device, echo lines are
  // dropped (echoLine skips handle 0) until P turns it off or on again.
  close();
}

bool Printer::outputMarkedRange() {
  Movement& m = k_.move;
  Drawer& d = k_.draw;
  const Marks& mk = k_.marks;
  const LineNo keptTop = m.top;
  const int lastRow = k_.screen.win.lastTextRow();
  m.current = mk.top;
  for (bool done = false; !done;) {
    d.prepareWindow();
    for (;;) {
      const bool end = d.drawLine();
      if (k_.copyFile.failed) {
        m.top = keptTop;
        return false;
      }
      if (end || discardWaitingKey() || m.current >= k_.buffer.lastLine || m.current > mk.bottom) {
        done = true;
        break;
      }
      ++m.current;
      if (d.rowCounter > lastRow) break;
    }
  }
  k_.screen.clearWindow();
  m.top = keptTop;
  k_.marks.endMarking();
  return true;
}

}  // namespace kelp
