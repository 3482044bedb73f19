#include "platform/input_decoder.h"

#include <array>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace kelp {

namespace {

constexpr size_t kMaxSequence = 64;

// Scan codes of the printable ASCII characters on a US keyboard.
constexpr std::array<uint8_t, 128> makeScanTable() {
  std::array<uint8_t, 128> t{};
  struct Row {
    const char* plain;
    const char* shifted;
    uint8_t first;
  };
  constexpr Row rows[] = {
      {"1234567890-=", "!@#$%^&*()_+", 0x02},
      {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
      {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
  };
  for (const Row& r : rows) {
    for (int i = 0; r.plain[i]; ++i) {
      t[static_cast<uint8_t>(r.plain[i])] = static_cast<uint8_t>(r.first + i);
      t[static_cast<uint8_t>(r.shifted[i])] = static_cast<uint8_t>(r.first + i);
    }
  }
  t[' '] = 0x39;
  return t;
}
constexpr std::array<uint8_t, 128> kScan = makeScanTable();

// The keystroke of a single byte below 0x80 (ESC aside).
Keystroke plainKey(uint8_t b) {
  switch (b) {
    case 0x08:
    case 0x7F: return Backspace;
    case 0x09: return Tab;
    case 0x0D: return Enter;
    case 0x00: return keystroke(0x03, 0x00);  // ctrl-2 / ctrl-space
    case 0x1C: return keystroke(0x2B, b);     // ctrl-backslash
    case 0x1D: return keystroke(0x1B, b);     // ctrl-]
    case 0x1E: return keystroke(0x07, b);     // ctrl-^
    case 0x1F: return keystroke(0x0C, b);     // ctrl-_
    default: break;
  }
  if (b >= 1 && b <= 26) return keystroke(kScan['a' + b - 1], b);
  return keystroke(kScan[b], b);
}

Keystroke altKey(uint8_t b) {
  if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b - 'A' + 'a');
  if (b >= 'a' && b <= 'z') return keystroke(kScan[b], 0);
  if (b >= '1' && b <= '9') return keystroke(static_cast<uint8_t>(0x78 + b - '1'), 0);
  if (b == '0') return keystroke(0x81, 0);
  return plainKey(b);
}

enum Modifier : unsigned { kShift = 1, kAlt = 2, kCtrl = 4 };

// xterm's modifier parameter is 1 plus a bit set of shift, alt, ctrl, meta.
unsigned modifierBits(long param) {
  if (param < 2) return 0;
  const unsigned bits = static_cast<unsigned>(param - 1);
  return (bits & 7) | ((bits & 8) ? kAlt : 0u);  // meta counts as alt
}

// The gray cursor pad: plain and ctrl keys carry 0xE0, alt keys carry 0.
struct GrayKey {
  uint8_t scan, ctrlScan, altScan;
};
constexpr GrayKey kHome{0x47, 0x77, 0x97}, kUp{0x48, 0x8D, 0x98}, kPgUp{0x49, 0x84, 0x99},
    kLeft{0x4B, 0x73, 0x9B}, kRight{0x4D, 0x74, 0x9D}, kEnd{0x4F, 0x75, 0x9F},
    kDown{0x50, 0x91, 0xA0}, kPgDn{0x51, 0x76, 0xA1}, kIns{0x52, 0x92, 0xA2},
    kDel{0x53, 0x93, 0xA3};

Keystroke grayKey(const GrayKey& k, unsigned mods) {
  if (mods & kAlt) return keystroke(k.altScan, 0);
  if (mods & kCtrl) return keystroke(k.ctrlScan, 0xE0);
  return keystroke(k.scan, 0xE0);
}

// Function keys 1 to 12; alt is looked at first, then ctrl, then shift.
Keystroke functionKey(int n, unsigned mods) {
  const bool low = n <= 10;
  const int i = low ? n - 1 : n - 11;
  uint8_t base = low ? 0x3B : 0x85;
  if (mods & kAlt) base = low ? 0x68 : 0x8B;
  else if (mods & kCtrl) base = low ? 0x5E : 0x89;
  else if (mods & kShift) base = low ? 0x54 : 0x87;
  return keystroke(static_cast<uint8_t>(base + i), 0);
}

// Final bytes shared by the CSI and SS3 forms: cursor keys and F1-F4.
bool letterKey(uint8_t final, unsigned mods, Keystroke& key) {
  switch (final) {
    case 'A': key = grayKey(kUp, mods); return true;
    case 'B': key = grayKey(kDown, mods); return true;
    case 'C': key = grayKey(kRight, mods); return true;
    case 'D': key = grayKey(kLeft, mods); return true;
    case 'H': key = grayKey(kHome, mods); return true;
    case 'F': key = grayKey(kEnd, mods); return true;
    case 'P': case 'Q': case 'R': case 'S':
      key = functionKey(final - 'P' + 1, mods);
      return true;
    default: return false;
  }
}

// The keys of the "CSI n ~" form (rxvt ends them with "$" for shift, "^" for
// ctrl and "@" for both instead of a modifier parameter). VT220 and rxvt
// number the function keys on to F20; F13 to F20 are the Linux console's and
// rxvt's shift-F3 to shift-F10 (their shift-F1 and shift-F2 are F11 and F12).
bool tildeKey(long n, unsigned mods, Keystroke& key) {
  switch (n) {
    case 1: case 7: key = grayKey(kHome, mods); return true;
    case 2: key = grayKey(kIns, mods); return true;
    case 3: key = grayKey(kDel, mods); return true;
    case 4: case 8: key = grayKey(kEnd, mods); return true;
    case 5: key = grayKey(kPgUp, mods); return true;
    case 6: key = grayKey(kPgDn, mods); return true;
    default: break;
  }
  static constexpr int kFunction[][2] = {{11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {17, 6}, {18, 7},
                                         {19, 8}, {20, 9}, {21, 10}, {23, 11}, {24, 12}, {25, 13},
                                         {26, 14}, {28, 15}, {29, 16}, {31, 17}, {32, 18}, {33, 19},
                                         {34, 20}};
  for (const auto& f : kFunction) {
    if (f[0] == n) {
      key = f[1] <= 12 ? functionKey(f[1], mods) : functionKey(f[1] - 10, mods | kShift);
      return true;
    }
  }
  return false;
}

// rxvt's shift-arrows ("CSI a" to "CSI d") and ctrl-arrows ("SS3 a" to "SS3 d").
bool lowerArrowKey(uint8_t final, unsigned mods, Keystroke& key) {
  switch (final) {
    case 'a': key = grayKey(kUp, mods); return true;
    case 'b': key = grayKey(kDown, mods); return true;
    case 'c': key = grayKey(kRight, mods); return true;
    case 'd': key = grayKey(kLeft, mods); return true;
    default: return false;
  }
}

// st's editing keys while the keypad is not in application mode: "CSI P"
// Delete, "CSI 4 h" Insert, and with ctrl or shift "CSI L", "CSI 4 l",
// "CSI 2 K", "CSI J", "CSI K", "CSI 2 J".
bool stKey(std::string_view params, uint8_t final, unsigned mods, Keystroke& key) {
  struct StKey {
    std::string_view params;
    uint8_t final;
    const GrayKey* gray;
    unsigned mods;
  };
  static constexpr StKey kSt[] = {{"", 'P', &kDel, 0},        {"4", 'h', &kIns, 0},  {"", 'L', &kIns, kCtrl},
                                  {"4", 'l', &kIns, kShift},  {"2", 'K', &kDel, kShift},
                                  {"", 'J', &kEnd, kCtrl},    {"", 'K', &kEnd, kShift},
                                  {"2", 'J', &kHome, kShift}};
  for (const StKey& k : kSt) {
    if (k.params == params && k.final == final) {
      key = grayKey(*k.gray, mods | k.mods);
      return true;
    }
  }
  return false;
}

// The numeric keypad in application mode ("SS3 p" to "SS3 y" the digits,
// "SS3 M" its Enter): the keys it is labelled with.
bool keypadKey(uint8_t final, Keystroke& key) {
  static constexpr std::string_view kFinals = "pqrstuvwxyjklmnoX";
  static constexpr std::string_view kLabels = "0123456789*+,-./=";
  if (final == 'M') {
    key = Enter;
    return true;
  }
  const size_t i = kFinals.find(static_cast<char>(final));
  if (i == std::string_view::npos) return false;
  key = plainKey(static_cast<uint8_t>(kLabels[i]));
  return true;
}

// Numeric parameters separated by ';'; false on anything else.
bool parseParams(std::string_view s, std::vector<long>& out) {
  long value = 0;
  bool any = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      out.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else {
      return false;
    }
  }
  out.push_back(any ? value : 0);
  return out.size() <= 16;
}

// The button byte of a mouse report, as SGR and X10 both code it.
bool mouseFromButtonCode(long b, bool press, long x, long y, MouseReport& m) {
  if (b < 0 || (b & 128)) return false;  // buttons 8 and up mean nothing here
  m.motion = (b & 32) != 0;
  m.press = press;
  const long low = b & 3;
  if (b & 64) {
    if (low > 1) return false;  // horizontal wheel
    m.wheel = low == 0 ? -1 : 1;
    m.button = MouseReport::Button::None;
  } else {
    m.button = static_cast<MouseReport::Button>(low);
    if (low == 3) m.press = false;
  }
  m.col = x > 0 ? static_cast<int>(x - 1) : 0;
  m.row = y > 0 ? static_cast<int>(y - 1) : 0;
  return true;
}

void pushKey(std::vector<InputEvent>& out, Keystroke k) {
  InputEvent e;
  e.key = k;
  out.push_back(e);
}

void pushMouse(std::vector<InputEvent>& out, const MouseReport& m) {
  InputEvent e;
  e.kind = InputEvent::Kind::Mouse;
  e.mouse = m;
  out.push_back(e);
}

}  // namespace

std::vector<InputEvent> InputDecoder::feed(std::string_view bytes) {
  std::vector<InputEvent> out;
  feed(bytes, out);
  return out;
}

void InputDecoder::feed(std::string_view bytes, std::vector<InputEvent>& out) {
  for (char c : bytes) step(static_cast<uint8_t>(c), out);
}

std::vector<InputEvent> InputDecoder::timeout() {
  std::vector<InputEvent> out;
  timeout(out);
  return out;
}

void InputDecoder::timeout(std::vector<InputEvent>& out) {
  const bool prefix = seq_.empty() && !bad_;
  if (state_ == State::Esc) {
    pushKey(out, Esc);
  } else if (state_ == State::EscEsc) {
    pushKey(out, Esc);
    pushKey(out, Esc);
  } else if (state_ == State::Csi && prefix && !c1_) {
    if (alt_) pushKey(out, Esc);
    pushKey(out, plainKey('['));
  } else if (state_ == State::Ss3 && prefix) {
    if (alt_) pushKey(out, Esc);
    pushKey(out, altKey('O'));
  } else if (state_ == State::String && !stringStarted_ && !c1_) {
    pushKey(out, altKey(introducer_));
  }
  reset();
}

void InputDecoder::reset() {
  state_ = State::Ground;
  seq_.clear();
  bad_ = false;
  alt_ = false;
  c1_ = false;
  cp_ = 0;
  utf8Left_ = 0;
  utf8Length_ = 0;
  introducer_ = 0;
  stringStarted_ = false;
  afterString_ = false;
  stringLead_ = 0;
  stringLeft_ = 0;
}

void InputDecoder::step(uint8_t b, std::vector<InputEvent>& out) {
  switch (state_) {
    case State::Ground: ground(b, out); break;
    case State::Esc: afterEsc(b, out); break;
    case State::EscEsc: afterEscEsc(b, out); break;
    case State::Csi: inCsi(b, out); break;
    case State::Ss3: inSs3(b, out); break;
    case State::LinuxFn: inLinuxFn(b, out); break;
    case State::Utf8: inUtf8(b, out); break;
    case State::X10: inX10(b, out); break;
    case State::String: inString(b, out); break;
  }
}

void InputDecoder::ground(uint8_t b, std::vector<InputEvent>& out) {
  if (b == 0x1B) {
    state_ = State::Esc;
  } else if (b < 0x80) {
    pushKey(out, plainKey(b));
  } else if (b <= 0x9F) {
    c1Control(b);  // a raw C1 byte, not part of any UTF-8 character
  } else if (b >= 0xC2 && b <= 0xF4) {
    state_ = State::Utf8;
    utf8Left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    utf8Length_ = utf8Left_ + 1;
    cp_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
  }
  // A stray continuation byte or an impossible lead byte is dropped.
}

// A C1 control, as a raw byte or a UTF-8 character, is never a key: CSI
// begins a sequence as "ESC [" does, DCS, SOS, OSC, PM and APC begin a string
// that is dropped whole, and any other is dropped.
void InputDecoder::c1Control(char32_t code) {
  reset();
  if (code == 0x9B) {
    state_ = State::Csi;
    c1_ = true;
  } else if (code == 0x90 || code == 0x98 || code == 0x9D || code == 0x9E || code == 0x9F) {
    state_ = State::String;
    c1_ = true;
  }
}

void InputDecoder::afterEsc(uint8_t b, std::vector<InputEvent>& out) {
  if (afterString_) {
    afterString_ = false;
    if (b == '\\') {  // the string terminator
      reset();
      return;
    }
  }
  if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
    state_ = State::String;
    introducer_ = b;
  } else if (b == '[') {
    state_ = State::Csi;
  } else if (b == 'O') {
    state_ = State::Ss3;
  } else if (b == 0x1B) {
    state_ = State::EscEsc;
  } else if (b < 0x80) {
    reset();
    pushKey(out, altKey(b));
  } else {
    reset();
    ground(b, out);  // alt with a non-ASCII key: the key alone
  }
}

// "ESC ESC [" and "ESC ESC O" begin a key sent with alt; after anything else
// the first ESC was the Esc key and the second starts afresh.
void InputDecoder::afterEscEsc(uint8_t b, std::vector<InputEvent>& out) {
  if (b == '[' || b == 'O') {
    state_ = b == '[' ? State::Csi : State::Ss3;
    alt_ = true;
    return;
  }
  pushKey(out, Esc);
  state_ = State::Esc;
  afterEsc(b, out);
}

void InputDecoder::inCsi(uint8_t b, std::vector<InputEvent>& out) {
  if (b == '[' && seq_.empty() && !bad_) {
    state_ = State::LinuxFn;
    return;
  }
  // rxvt's shift suffix ends a sequence of digits ("CSI 2 $").
  const bool rxvtShift = b == '$' && !seq_.empty() && !bad_ &&
                         seq_.find_first_not_of("0123456789") == std::string::npos;
  if ((b >= 0x40 && b <= 0x7E) || rxvtShift) {
    if (b == 'M' && seq_.empty() && !bad_) {
      state_ = State::X10;  // three raw bytes follow
      return;
    }
    if (!bad_) dispatchCsi(b, out);
    reset();
  } else if (b >= 0x20 && b <= 0x3F) {
    // Intermediate bytes belong to no key we know; the sequence is still
    // read to its end so that nothing of it turns into keys.
    if (b < 0x30 || seq_.size() >= kMaxSequence) bad_ = true;
    else seq_.push_back(static_cast<char>(b));
  } else {
    // A control byte or non-ASCII byte cuts the sequence off.
    reset();
    ground(b, out);
  }
}

void InputDecoder::inSs3(uint8_t b, std::vector<InputEvent>& out) {
  // Some terminals put a modifier digit between SS3 and the final byte.
  if (b >= '0' && b <= '9' && seq_.size() < 3) {
    seq_.push_back(static_cast<char>(b));
    return;
  }
  if (b >= 0x40 && b <= 0x7E) {
    long mod = 0;
    for (char c : seq_) mod = mod * 10 + (c - '0');
    unsigned mods = modifierBits(mod) | (alt_ ? kAlt : 0u);
    Keystroke key = 0;
    if (letterKey(b, mods, key) || lowerArrowKey(b, mods | kCtrl, key) || (mods == 0 && keypadKey(b, key)))
      pushKey(out, key);
    reset();
  } else {
    reset();
    ground(b, out);
  }
}

void InputDecoder::inLinuxFn(uint8_t b, std::vector<InputEvent>& out) {
  if (b >= 0x40 && b <= 0x7E) {
    if (b >= 'A' && b <= 'E') pushKey(out, functionKey(b - 'A' + 1, alt_ ? kAlt : 0u));
    reset();
  } else {
    reset();
    ground(b, out);
  }
}

void InputDecoder::inUtf8(uint8_t b, std::vector<InputEvent>& out) {
  if (b < 0x80 || b > 0xBF) {
    reset();
    ground(b, out);
    return;
  }
  cp_ = (cp_ << 6) | (b & 0x3F);
  if (--utf8Left_ > 0) return;
  if (cp_ >= 0x80 && cp_ <= 0x9F) {
    c1Control(cp_);
    return;
  }
  if (typedUtf8_) {
    // Only a well-formed character is typed: an overlong form, a surrogate
    // or a code point past U+10FFFF is dropped.
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = cp_ >= Least[utf8Length_] && cp_ <= 0x10FFFF && !(cp_ >= 0xD800 && cp_ <= 0xDFFF);
    if (valid) {
      std::string bytes;
      appendUtf8(bytes, cp_);
      for (char c : bytes) pushKey(out, keystroke(0, static_cast<uint8_t>(c)));
    }
    reset();
    return;
  }
  // 0xE0 (alpha) would read as the gray cursor pad's marker, so it is dropped.
  const int byte = cp437ByteOf(cp_);
  if (byte >= 0x80 && byte != 0xE0) pushKey(out, keystroke(0, static_cast<uint8_t>(byte)));
  reset();
}

void InputDecoder::inX10(uint8_t b, std::vector<InputEvent>& out) {
  seq_.push_back(static_cast<char>(b));
  if (seq_.size() < 3) return;
  const long code = static_cast<uint8_t>(seq_[0]) - 32;
  const long x = static_cast<uint8_t>(seq_[1]) - 32;
  const long y = static_cast<uint8_t>(seq_[2]) - 32;
  MouseReport m;
  if (mouseFromButtonCode(code, true, x, y, m)) pushMouse(out, m);
  reset();
}

// The string's text is dropped up to BEL, ST (raw 0x9C or as UTF-8) or ESC
// (the first half of the terminator "ESC \\", or the start of a key sequence
// if the string was cut off); CAN and SUB cancel it. The text is read as
// UTF-8, so a 0x9C inside a character does not end it. One that never ends is
// dropped by the timeout once no byte follows, and any key sequence typed
// ends it, so it cannot keep the keyboard.
void InputDecoder::inString(uint8_t b, std::vector<InputEvent>& /*out*/) {
  if (stringLeft_ > 0 && b >= 0x80 && b <= 0xBF) {
    if (stringLead_ == 0xC2 && b == 0x9C) {
      reset();
      return;
    }
    stringLead_ = 0;
    --stringLeft_;
    stringStarted_ = true;
    return;
  }
  stringLeft_ = 0;
  stringLead_ = 0;
  if (b == 0x1B) {
    reset();
    state_ = State::Esc;
    afterString_ = true;
  } else if (b == 0x07 || b == 0x18 || b == 0x1A || b == 0x9C) {
    reset();
  } else {
    if (b >= 0xC2 && b <= 0xF4) {
      stringLead_ = b;
      stringLeft_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    }
    stringStarted_ = true;
  }
}

void InputDecoder::dispatchCsi(uint8_t final, std::vector<InputEvent>& out) {
  std::string_view s = seq_;
  const char marker = !s.empty() && s[0] >= 0x3C ? s[0] : 0;
  if (marker) s.remove_prefix(1);
  std::vector<long>& p = params_;
  p.clear();
  if (!parseParams(s, p)) return;
  if (marker == '<') {
    MouseReport m;
    if ((final == 'M' || final == 'm') && p.size() == 3 &&
        mouseFromButtonCode(p[0], final == 'M', p[1], p[2], m)) {
      pushMouse(out, m);
    }
    return;
  }
  if (marker) return;
  unsigned mods = modifierBits(p.size() >= 2 ? p[1] : 0) | (alt_ ? kAlt : 0u);
  Keystroke key = 0;
  if (final == 'Z') key = ShiftTab;
  else if (final == '~') tildeKey(p[0], mods, key);
  else if (final == '$' || final == '^' || final == '@') {
    if (p.size() == 1) {
      const unsigned rxvt = final == '$' ? kShift : final == '^' ? kCtrl : kCtrl | kShift;
      tildeKey(p[0], mods | rxvt, key);
    }
  } else if (!stKey(s, final, mods, key) && !(s.empty() && lowerArrowKey(final, mods | kShift, key))) {
    letterKey(final, mods, key);
  }
  if (key) pushKey(out, key);
}

}  // namespace kelp
