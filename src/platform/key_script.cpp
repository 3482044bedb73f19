#include "platform/key_script.h"

#include <array>
#include <cctype>
#include <map>

#include "platform/input_decoder.h"

namespace kelp {

namespace {

constexpr Keystroke make(unsigned scan, unsigned ch) { return static_cast<Keystroke>((scan << 8) | ch); }

// Scan codes of the letter keys.
constexpr std::array<uint8_t, 26> LetterScan = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

const std::map<std::string, Keystroke>& namedKeys() {
  static const std::map<std::string, Keystroke> keys = [] {
    std::map<std::string, Keystroke> m = {
        {"enter", 0x1C0D},     {"esc", 0x011B},       {"tab", 0x0F09},       {"bs", 0x0E08},
        {"shift-tab", 0x0F00}, {"up", 0x4800},        {"down", 0x5000},      {"left", 0x4B00},
        {"right", 0x4D00},     {"home", 0x4700},      {"end", 0x4F00},       {"pgup", 0x4900},
        {"pgdn", 0x5100},      {"ins", 0x5200},       {"del", 0x5300},       {"ctrl-home", 0x7700},
        {"ctrl-end", 0x7500},  {"ctrl-pgup", 0x8400}, {"ctrl-pgdn", 0x7600}, {"ctrl-left", 0x7300},
        {"ctrl-right", 0x7400}, {"space", 0x3920},
    };
    auto name = [](const char* prefix, const std::string& rest) { return std::string(prefix).append(rest); };
    for (unsigned i = 1; i <= 10; ++i) {
      const std::string n = std::to_string(i);
      m[name("f", n)] = make(0x3A + i, 0);
      m[name("ctrl-f", n)] = make(0x5D + i, 0);
      m[name("shift-f", n)] = make(0x53 + i, 0);
      m[name("alt-f", n)] = make(0x67 + i, 0);
    }
    for (unsigned i = 0; i < 26; ++i) {
      const std::string letter(1, static_cast<char>('a' + i));
      m[name("ctrl-", letter)] = make(LetterScan[i], i + 1);
      m[name("alt-", letter)] = make(LetterScan[i], 0);
    }
    for (unsigned d = 1; d <= 9; ++d) m[name("alt-", std::to_string(d))] = make(0x77 + d, 0);
    m["alt-0"] = make(0x81, 0);
    return m;
  }();
  return keys;
}

}  // namespace

Keystroke keyForChar(unsigned char c) {
  InputDecoder d;
  std::vector<InputEvent> ev = d.feed(std::string(1, static_cast<char>(c)));
  if (!ev.empty() && ev[0].kind == InputEvent::Kind::Key && c < 0x80 && c >= 0x20) return ev[0].key;
  return c;
}

std::optional<Keystroke> keyByName(std::string_view name) {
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
    if (s[i] == '"' && i + 1 < s.size()) {
      size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) end = s.size();
      for (size_t j = i + 1; j < end; ++j) keys.push_back(keyForChar(static_cast<unsigned char>(s[j])));
      i = end + 1;
      continue;
    }
    size_t end = s.find_first_of(" \t\n", i);
    if (end == std::string_view::npos) end = s.size();
    std::string_view token = s.substr(i, end - i);
    std::optional<Keystroke> k = keyByName(token);
    if (!k) {
      if (error) *error = std::string(token);
      return std::nullopt;
    }
    keys.push_back(*k);
    i = end;
  }
  return keys;
}

}  // namespace kelp
