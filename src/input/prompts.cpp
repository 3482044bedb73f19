#include "input/prompts.h"

#include <algorithm>

#include "core/text.h"
#include "platform/keys.h"

namespace kelp {

namespace {
constexpr uint8_t CodeBackspace = charCode(Backspace), CodeEnter = charCode(Enter), CodeEsc = charCode(Esc);
}

void Prompts::writeText(std::string_view text) {
  if (system_.stdoutIsConsole())
    console_.teletype(text);
  else
    system_.writeStdout(text);
}

void Prompts::showPromptText(std::string_view text) {
  const WindowGeometry& w = screen_.window();
  std::string line = fitWidth(text, static_cast<size_t>(w.width));
  screen_.writeText(w.promptRow, w.left + 1, line, opt_.statusColour());
  screen_.placeCursor(w.promptRow, w.left + 10);
}

uint8_t Prompts::editLine(InputRecord& rec) {
  rec.text.clear();
  rec.escaped = false;
  uint8_t count = 0;
  const int shown = echoRoom();
  for (;;) {
    Keystroke key = keys_.getKey();
    uint8_t code = static_cast<uint8_t>(key & 0xFF);
    if (code == CodeBackspace) {
      if (count == 0) continue;
      --count;
      rec.text.pop_back();
      if (count < shown) writeText("\b \b");
      continue;
    }
    if (count >= rec.maximum) continue;  // a full record takes only Backspace
    if (code == CodeEnter)
      writeText("\r");
    else if (code != 0 && count < shown)
      echo(code);
    if (code == CodeEnter) {
      rec.length = count;
      return count;
    }
    if (code == CodeEsc) {
      rec.length = 0;
      rec.escaped = true;
      return 0;
    }
    rec.text.push_back(static_cast<char>(code));
    ++count;
  }
}

// Typed characters shown from the cursor to the screen's right edge, the
// last column kept for the cursor; those past it are taken unseen, so that
// Backspace takes back only characters that are shown.
int Prompts::echoRoom() const {
  if (!system_.stdoutIsConsole()) return 256;
  return std::max(0, console_.cols() - console_.cursorCol() - 1);
}

void Prompts::echo(uint8_t code) {
  if (!system_.stdoutIsConsole()) {
    writeText(std::string(1, static_cast<char>(code)));
    return;
  }
  // The typed character as its glyph at the cursor: a control character
  // (ctrl-J, Tab) must not move the cursor off the prompt row or scroll the
  // screen, and an answer at the right edge stays on its row.
  Console& con = console_;
  const int row = con.cursorRow(), col = con.cursorCol();
  con.writeChars(row, col, &code, 1);
  if (col + 1 < con.cols()) con.setCursor(row, col + 1);
}

std::optional<std::string> Prompts::readAnswer(uint8_t maximum) {
  InputRecord rec;
  rec.maximum = maximum;
  if (editLine(rec) == 0) return std::nullopt;
  return rec.text;
}

std::optional<uint64_t> Prompts::askNumber(std::string_view question, uint8_t maxDigits) {
  status_.drawPrompt(question);
  std::optional<std::string> answer = readAnswer(maxDigits);
  if (!answer) {
    status_.refresh();
    return std::nullopt;
  }
  uint64_t n = readNumber(*answer);
  status_.drawPrompt();
  return n;
}

uint64_t Prompts::readNumber(std::string_view text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const auto d = static_cast<uint64_t>(c - '0');
    if (value > (line::Largest - d) / 10) return line::Largest;
    value = value * 10 + d;
  }
  return value;
}

void Prompts::pause() {
  writeText(" Press ENTER to resume\xFF");
  keys_.getKey();
}

void Prompts::beep() {
  if (!opt_.soundsOff()) system_.beep(512, 52);
}

}  // namespace kelp
