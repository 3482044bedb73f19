/*
 * Turns the text of a key script into PC keystrokes. parseKeyScript cuts the script into quoted
 * text, whose bytes go straight to keyForChar, and blank-separated tokens, which go to keyByName.
 * That passes a one-byte token to keyForChar too, and looks a longer one up in a table of
 * lower-case names, built on first use and not changed afterwards.
 */
#include "platform/key_script.h"

#include <cctype>
#include <map>

#include "platform/input_decoder.h"
#include "platform/keys.h"

namespace kelp {

namespace {

const std::map<std::string, Keystroke>& namedKeys() {
  static const std::map<std::string, Keystroke> keys = [] {
    std::map<std::string, Keystroke> m = {
        {"enter", Enter},       {"esc", Esc},           {"tab", Tab},          {"bs", Backspace},
        {"shift-tab", ShiftTab}, {"up", Up},            {"down", Down},        {"left", Left},
        {"right", Right},       {"home", Home},         {"end", End},          {"pgup", PgUp},
        {"pgdn", PgDn},         {"ins", Ins},           {"del", Del},          {"ctrl-home", CtrlHome},
        {"ctrl-end", CtrlEnd},  {"ctrl-pgup", CtrlPgUp}, {"ctrl-pgdn", CtrlPgDn}, {"ctrl-left", CtrlLeft},
        {"ctrl-right", CtrlRight}, {"space", Space},
    };
    auto name = [](const char* prefix, const std::string& rest) { return std::string(prefix).append(rest); };
    // f3 becomes 0x3D00, scan code 0x3A + 3 over character code 0; f11 and f12 are not names here.
    for (int i = 1; i <= 10; ++i) {
      const std::string n = std::to_string(i);
      m[name("f", n)] = fn(i);
      m[name("ctrl-f", n)] = ctrlFn(i);
      m[name("shift-f", n)] = shiftFn(i);
      m[name("alt-f", n)] = altFn(i);
    }
    for (char c = 'a'; c <= 'z'; ++c) {
      const std::string letter(1, c);
      m[name("ctrl-", letter)] = ctrl(c);
      m[name("alt-", letter)] = alt(c);
    }
    for (char d = '0'; d <= '9'; ++d) m[name("alt-", std::string(1, d))] = alt(d);
    return m;
  }();
  return keys;
}

}  // namespace

Keystroke keyForChar(unsigned char c) {
  InputDecoder d;
  std::vector<InputEvent> ev = d.feed(std::string(1, static_cast<char>(c)));
  // A byte that only starts a sequence, such as ESC, gives no event, hence the empty check.
  // Control characters and bytes from 0x80 up come back with scan code 0.
  if (!ev.empty() && ev[0].kind == InputEvent::Kind::Key && c < 0x80 && c >= 0x20) return ev[0].key;
  return c;
}

std::optional<Keystroke> keyByName(std::string_view name) {
  // Taken before the lowering below, so "A" and "a" stay different keys.
  if (name.size() == 1) return keyForChar(static_cast<unsigned char>(name[0]));
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = namedKeys().find(lower);
  if (it == namedKeys().end()) return std::nullopt;
  return it->second;
}

std::optional<std::vector<Keystroke>> parseKeyScript(std::string_view s, std::string* error) {
  std::vector<Keystroke> keys;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t' || s[i] == '\n') {
      ++i;
      continue;
    }
    // A quote that is the script's last character falls through and is typed as itself.
    if (s[i] == '"' && i + 1 < s.size()) {
      size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) end = s.size();
      for (size_t j = i + 1; j < end; ++j) keys.push_back(keyForChar(static_cast<unsigned char>(s[j])));
      // With "ab" at 0 the closing quote is at 3 and reading resumes at 4, no blank needed.
      // Unclosed text leaves i past the size, which ends the loop.
      i = end + 1;
      continue;
    }
    size_t end = s.find_first_of(" \t\n", i);
    if (end == std::string_view::npos) end = s.size();
    std::string_view token = s.substr(i, end - i);
    std::optional<Keystroke> k = keyByName(token);
    if (!k) {
      // The token as written, before lowering; the keys gathered so far are dropped.
      if (error) *error = std::string(token);
      return std::nullopt;
    }
    keys.push_back(*k);
    i = end;
  }
  return keys;
}

}  // namespace kelp
