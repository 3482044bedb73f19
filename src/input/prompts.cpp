#include "input/prompts.h"

#include <algorithm>

#include "core/text.h"
#include "display/shown_text.h"
#include "platform/keys.h"
#include "platform/utf8.h"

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

void Prompts::writeShown(const ColumnText& text) {
  if (!utf8_) {
    writeText(text.toBytes());
    return;
  }
  if (!system_.stdoutIsConsole()) {
    system_.writeStdout(text.toUtf8());
    return;
  }
  const int row = console_.cursorRow(), col = console_.cursorCol();
  const ColumnText cut = text.sub(0, static_cast<size_t>(std::max(0, console_.cols() - col)));
  cut.write(console_, row, col, console_.at(row, col).attr);
  console_.setCursor(row, std::min(console_.cols() - 1, col + static_cast<int>(cut.size())));
}

void Prompts::showPromptText(ColumnText text) {
  const WindowGeometry& w = screen_.window();
  text.resize(static_cast<size_t>(std::max(0, w.width)));
  text.write(console_, w.promptRow - 1, w.left, opt_.statusColour());
  screen_.placeCursor(w.promptRow, w.left + 10);
}

uint8_t Prompts::editLine(InputRecord& rec) {
  if (utf8_) return editUtf8Line(rec);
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

namespace {

// The bytes of the UTF-8 character a lead byte begins; 0 for any other byte.
size_t leadLength(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Where the last character of the text begins: a well-formed UTF-8
// character is one, any other byte one by itself.
size_t lastCharacter(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t last = 0;
  for (size_t i = 0; i < text.size();) {
    last = i;
    const size_t n = p[i] < 0x80 ? 1 : utf8SequenceAt(p + i, text.size() - i).length;
    i += n ? n : 1;
  }
  return last;
}

}  // namespace

// The editor of UTF-8 text. A typed character arrives as the keystrokes of
// its bytes (scan code 0); it is taken, counted and shown once whole. The
// answer is drawn again from where it began after each change, so that a
// wide character or one with marks comes and goes whole.
uint8_t Prompts::editUtf8Line(InputRecord& rec) {
  rec.text.clear();
  rec.escaped = false;
  const bool onConsole = system_.stdoutIsConsole();
  const int row = console_.cursorRow(), start = console_.cursorCol();
  const size_t room = static_cast<size_t>(echoRoom());
  const uint8_t attr = onConsole ? console_.at(row, start).attr : 0;
  size_t count = 0, drawn = 0;
  std::string partial;  // the bytes of a character still coming
  size_t partialLength = 0;

  const auto redraw = [&] {
    if (!onConsole) return;
    std::string visible;  // an extended key's zero byte shows nothing
    for (char c : rec.text)
      if (c != '\0') visible += c;
    const ColumnText shown = ColumnText::utf8(visible).sub(0, room);
    shown.write(console_, row, start, attr);
    if (drawn > shown.size())
      console_.writeNChar(row, start + static_cast<int>(shown.size()), ' ', drawn - shown.size());
    drawn = shown.size();
    console_.setCursor(row, start + static_cast<int>(drawn));
  };
  // One character's bytes into the record, while it has room.
  const auto take = [&](std::string_view bytes) {
    if (count >= rec.maximum) return;
    rec.text.append(bytes);
    ++count;
    if (!onConsole) writeText(bytes);
  };
  // A character cut short: each of its bytes stands alone.
  const auto takePartial = [&] {
    for (char c : partial) take(std::string_view(&c, 1));
    partial.clear();
    redraw();
  };

  for (;;) {
    const Keystroke key = keys_.getKey();
    const uint8_t code = charCode(key);
    if (scanCode(key) == 0 && code >= 0x80) {
      if (code <= 0xBF && !partial.empty()) {
        partial += static_cast<char>(code);
        if (partial.size() < partialLength) continue;
        const auto* p = reinterpret_cast<const uint8_t*>(partial.data());
        if (utf8SequenceAt(p, partial.size()).length == partial.size()) {
          take(partial);
          partial.clear();
          redraw();
        } else {
          takePartial();
        }
        continue;
      }
      if (!partial.empty()) takePartial();
      if (const size_t n = leadLength(code)) {
        partial.assign(1, static_cast<char>(code));
        partialLength = n;
      } else {
        take(std::string(1, static_cast<char>(code)));
        redraw();
      }
      continue;
    }
    if (!partial.empty()) takePartial();
    if (code == CodeBackspace) {
      if (count == 0) continue;
      --count;
      rec.text.erase(lastCharacter(rec.text));
      if (onConsole) redraw();
      else writeText("\b \b");
      continue;
    }
    if (count >= rec.maximum) continue;  // a full record takes only Backspace
    if (code == CodeEnter) {
      writeText("\r");
      rec.length = static_cast<uint8_t>(count);
      return rec.length;
    }
    if (code == CodeEsc) {
      rec.length = 0;
      rec.escaped = true;
      return 0;
    }
    take(std::string(1, static_cast<char>(code)));
    redraw();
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
