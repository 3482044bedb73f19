#include "dialer/dialer.h"

#include <algorithm>
#include <string_view>

#include "platform/keys.h"
#include "platform/serial_line.h"

namespace kelp {

namespace {
constexpr std::string_view PickPrompt = "Move cursor to start of telephone number. Press ENTER to select.";
constexpr std::string_view DialLine = "Dialing:   ESC=Cancel  ENTER=Return  Spacebar=reDial";
constexpr std::string_view HangUpQuestion = "Disconnect modem?     (y/n)";
constexpr int AnswerColumn = 22;     // of the question, where the key is echoed
constexpr size_t ScreenTextColumn = 54;  // of the dialling line
constexpr size_t PrefixWidth = 30, HangUpWidth = 9, AnswerSize = 80;
constexpr unsigned DialPauseMs = 495;
constexpr uint8_t CR = '\r';

bool isNumberChar(uint8_t c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '(' || c == ')' || c == '-' || c == '#';
}
}  // namespace

size_t Dialer::numberLength(std::span<const uint8_t> text) {
  const size_t n = std::min(text.size(), ScreenTextSize);
  size_t len = 0;
  while (len < n && isNumberChar(text[len])) ++len;
  return len;
}

std::string Dialer::portPath() {
  std::optional<std::string> env = p_.system.getenv("KELP_COM1");
  return env && !env->empty() ? *env : DefaultDevice;
}

bool Dialer::openPort() {
  if (port_ != 0) return true;
  int h = 0;
  if (p_.files.openReadWriteExisting(portPath(), h) != 0) return false;
  if (setUpSerialLine(p_.files, h) != 0) {
    p_.files.close(h);
    return false;
  }
  port_ = h;
  return true;
}

void Dialer::close() {
  if (port_ != 0) p_.files.close(port_);
  port_ = 0;
}

bool Dialer::send(uint8_t byte) {
  // One byte a write; what the port says to it is not looked at. A port
  // that takes nothing (its output queue full) is waited for together with
  // a key, which ends the wait and what was being sent.
  KeyBreak brk(keys_, p_.console);
  size_t wrote = 0;
  if (p_.files.write(port_, &byte, 1, wrote, brk) != err::Interrupted) return true;
  keys_.takeWaitingKey();
  return false;
}

bool Dialer::send(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes)
    if (!send(b)) return false;
  return true;
}

void Dialer::drainAnswer() {
  uint8_t answer[AnswerSize];
  size_t got = 0;
  p_.files.read(port_, answer, sizeof answer, got);
}

ScreenCell Dialer::startingCell() const {
  const WindowGeometry& w = screen_.window();
  // Screen rows here count from 0: the window's first text row is its
  // status row's number counted from 1.
  const ScreenCell firstRow{w.statusRow, w.left};
  const LineNo f = found_.line, top = lines_.top;
  if (f == 0 || f < top) return firstRow;
  const uint64_t down = f - top;
  if (down >= static_cast<uint64_t>(w.textRows())) return firstRow;
  const int col = static_cast<int>(found_.column) + w.left - static_cast<int>(opt_.horizOffset());
  return ScreenCell{w.statusRow + static_cast<int>(down), col};
}

void Dialer::dial() {
  const WindowGeometry& w = screen_.window();
  prompts_.showPromptText(PickPrompt);
  Chooser chooser(p_.console, keys_);
  const std::optional<ScreenCell> at =
      chooser.choose(startingCell(), ChooserLimits{w.lastTextRow() - 1, p_.console.cols() - 1});
  if (!at) {
    move_.redisplay();
    return;
  }
  ScreenText text{};  // zero bytes where the screen ends first
  p_.console.readChars(at->row, at->col, text.data(), text.size());
  const size_t length = numberLength(text);
  if (!openPort()) {
    prompts_.beep();
    move_.redisplay();
    return;
  }
  for (;;) {
    // A key that ended a wait for the port cancels, as Esc does.
    if (!dialOnce(text, length)) {
      hangUp();
      return;
    }
    for (;;) {
      drainAnswer();
      const uint8_t c = charCode(keys_.getKey());
      if (c == ' ') break;
      if (c == charCode(Enter)) {
        move_.redisplay();  // the call stays up
        return;
      }
      if (c == charCode(Esc)) {
        hangUp();
        return;
      }
    }
  }
}

bool Dialer::dialOnce(const ScreenText& text, size_t length) {
  p_.system.sleepMs(DialPauseMs);
  const uint8_t* prefix = opt_.image().data() + OptionBlock::DialPrefix;
  const size_t prefixLength = std::find(prefix, prefix + PrefixWidth, ' ') - prefix;
  if (!send(std::span(prefix, prefixLength))) return false;
  std::string line(DialLine);
  line.resize(ScreenTextColumn - 1, ' ');
  line.append(text.begin(), text.end());
  prompts_.showPromptText(line);
  return send(std::span(text.data(), length)) && send(CR);
}

bool Dialer::confirmHangUp() {
  const WindowGeometry& w = screen_.window();
  prompts_.showPromptText(HangUpQuestion);
  for (;;) {
    screen_.placeCursor(w.promptRow, w.left + AnswerColumn);
    const uint8_t c = charCode(keys_.getKey());
    if (c != 0) {
      screen_.writeText(w.promptRow, w.left + AnswerColumn, std::string_view(reinterpret_cast<const char*>(&c), 1),
                        opt_.statusColour());
    }
    switch (c) {
      case 'Y': case 'y': case 'S': case 's': return true;
      case 'N': case 'n': case charCode(Esc): return false;
      default: break;
    }
  }
}

void Dialer::hangUp() {
  if (!confirmHangUp()) {
    move_.redisplay();
    return;
  }
  if (!openPort()) {
    prompts_.beep();
    move_.redisplay();
    return;
  }
  const uint8_t* hang = opt_.image().data() + OptionBlock::HangUp;
  const uint8_t* cr = std::find(hang, hang + HangUpWidth, CR);
  // A key that ends a wait for the port leaves the rest unsent; the port
  // closes all the same.
  if (cr != hang + HangUpWidth) {
    send(std::span(hang, cr + 1));
  } else if (send(std::span(hang, HangUpWidth))) {
    send(CR);
  }
  close();
  move_.redisplay();
}

}  // namespace kelp
