#include "platform/input_decoder.h"
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelp {
namespace {

// Keystrokes from feeding bytes one at a time and then timing out.
std::vector<Keystroke> keysOf(std::string_view bytes) {
  InputDecoder d;
  std::vector<InputEvent> all;
  for (char c : bytes) {
    auto ev = d.feed(std::string_view(&c, 1));
    all.insert(all.end(), ev.begin(), ev.end());
  }
  auto ev = d.timeout();
  all.insert(all.end(), ev.begin(), ev.end());
  std::vector<Keystroke> keys;
  for (const auto& e : all) {
    EXPECT_EQ(e.kind, InputEvent::Kind::Key) << bytes;
    keys.push_back(e.key);
  }
  return keys;
}

struct KeyCase {
  const char* bytes;
  Keystroke key;
};

void expectKeys(const std::vector<KeyCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(keysOf(c.bytes), std::vector<Keystroke>{c.key})
        << "bytes: " << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(InputDecoderKeys, PrintableAndControlBytes) {
  expectKeys({{"a", 0x1E61}, {"A", 0x1E41}, {"1", 0x0231}, {"!", 0x0221}, {" ", 0x3920},
              {"q", 0x1071}, {"p", 0x1970}, {"z", 0x2C7A}, {"m", 0x326D}, {"/", 0x352F},
              {"?", 0x353F}, {"~", 0x297E}, {"\\", 0x2B5C}, {"|", 0x2B7C}, {"=", 0x0D3D},
              {"\x01", 0x1E01}, {"\x1a", 0x2C1A}, {"\x0a", 0x240A}, {"\x08", 0x0E08},
              {"\x7f", 0x0E08}, {"\x09", 0x0F09}, {"\x0d", 0x1C0D}});
  // Every printable character has a scan code.
  for (int c = 0x20; c < 0x7F; ++c) {
    auto keys = keysOf(std::string(1, static_cast<char>(c)));
    ASSERT_EQ(keys.size(), 1u) << c;
    EXPECT_EQ(keys[0] & 0xFF, c);
    EXPECT_NE(keys[0] >> 8, 0) << c;
  }
}

TEST(InputDecoderKeys, CursorPadInNormalAndApplicationForms) {
  const auto g = grayPad;
  expectKeys({{"\x1b[A", g(Up)}, {"\x1bOA", g(Up)}, {"\x1b[B", g(Down)}, {"\x1bOB", g(Down)},
              {"\x1b[C", g(Right)}, {"\x1b[D", g(Left)}, {"\x1b[H", g(Home)}, {"\x1bOH", g(Home)},
              {"\x1b[F", g(End)}, {"\x1bOF", g(End)}, {"\x1b[1~", g(Home)}, {"\x1b[7~", g(Home)},
              {"\x1b[4~", g(End)}, {"\x1b[8~", g(End)}, {"\x1b[2~", g(Ins)}, {"\x1b[3~", g(Del)},
              {"\x1b[5~", g(PgUp)}, {"\x1b[6~", g(PgDn)}, {"\x1b[Z", ShiftTab}});
}

TEST(InputDecoderKeys, ModifiedCursorKeys) {
  const auto g = grayPad;
  expectKeys({{"\x1b[1;5D", g(CtrlLeft)}, {"\x1b[1;5C", g(CtrlRight)}, {"\x1b[1;5F", g(CtrlEnd)},
              {"\x1b[6;5~", g(CtrlPgDn)}, {"\x1b[1;5H", g(CtrlHome)}, {"\x1b[5;5~", g(CtrlPgUp)},
              {"\x1b[1;5A", 0x8DE0}, {"\x1b[1;2A", g(Up)},  // shift changes nothing
              {"\x1b[1;3A", 0x9800}, {"\x1b[1;7D", 0x9B00},  // alt wins over ctrl
              {"\x1b[3;9~", 0xA300}});                       // meta acts as alt
}

TEST(InputDecoderKeys, FunctionKeys) {
  expectKeys({{"\x1bOP", F1}, {"\x1bOS", F4}, {"\x1b[11~", F1},
              {"\x1b[15~", F5}, {"\x1b[17~", F6}, {"\x1b[21~", F10},
              {"\x1b[23~", F11}, {"\x1b[24~", F12}, {"\x1b[1;2P", shiftFn(1)},
              {"\x1b[21;2~", shiftFn(10)}, {"\x1b[21;5~", ctrlFn(10)}, {"\x1b[1;5R", ctrlFn(3)},
              {"\x1b[17;3~", altFn(6)}, {"\x1b[24;5~", 0x8A00}, {"\x1bO5Q", ctrlFn(2)}});
}

TEST(InputDecoderKeys, AltPrefix) {
  expectKeys({{"\x1bq", alt('Q')}, {"\x1bp", alt('P')}, {"\x1b" "a", alt('A')}, {"\x1bl", alt('L')},
              {"\x1bz", alt('Z')}, {"\x1bm", alt('M')}, {"\x1bX", alt('X')}, {"\x1b" "1", alt('1')},
              {"\x1b" "9", alt('9')}, {"\x1b" "0", alt('0')}, {"\x1b-", 0x0C2D},
              {"\x1b;", 0x273B}, {"\x1b\x0d", Enter}});
}

TEST(InputDecoderKeys, LoneEscWaitsForTheTimeout) {
  InputDecoder d;
  EXPECT_TRUE(d.feed("\x1b").empty());
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(d.pendingLoneEsc());
  auto ev = d.timeout();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, Esc);
  EXPECT_FALSE(d.pending());
  EXPECT_TRUE(d.timeout().empty());
}

// A reader that keeps its vector has each read's events appended to it,
// a sequence cut between two reads completing in the second.
TEST(InputDecoderKeys, EventsAppendToTheReadersVector) {
  const Keystroke up = keysOf("\x1b[A").at(0);
  InputDecoder d;
  std::vector<InputEvent> out;
  d.feed("a\x1b[", out);
  ASSERT_EQ(out.size(), 1u);
  d.feed("A", out);
  d.timeout(out);  // nothing held: nothing added
  d.feed("\x1b", out);
  d.timeout(out);
  std::vector<Keystroke> keys;
  for (const auto& e : out) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<Keystroke>{keysOf("a").at(0), up, Esc}));
}

TEST(InputDecoderKeys, EscThenSequenceAndTimedOutPrefixes) {
  // ESC before a key's sequence is alt (rxvt, the Linux console); before
  // anything else the first ESC is the Esc key.
  EXPECT_EQ(keysOf("\x1b\x1b[A"), std::vector<Keystroke>{0x9800});
  EXPECT_EQ(keysOf("\x1b\x1bOH"), std::vector<Keystroke>{0x9700});
  EXPECT_EQ(keysOf("\x1b\x1bx"), (std::vector<Keystroke>{Esc, alt('X')}));
  EXPECT_EQ(keysOf("\x1b\x1b\x1b"), (std::vector<Keystroke>{Esc, Esc, Esc}));
  EXPECT_EQ(keysOf("\x1b\x1b["), (std::vector<Keystroke>{Esc, 0x1A5B}));
  EXPECT_EQ(keysOf("\x1b\x1bO"), (std::vector<Keystroke>{Esc, alt('O')}));
  EXPECT_EQ(keysOf("\x1b\x1b"), (std::vector<Keystroke>{Esc, Esc}));
  EXPECT_EQ(keysOf("\x1bO"), std::vector<Keystroke>{alt('O')});
  EXPECT_EQ(keysOf("\x1b["), std::vector<Keystroke>{0x1A5B});    // alt-[ as "["
  EXPECT_EQ(keysOf("\x1b[1;5"), std::vector<Keystroke>{});       // cut off: dropped
  // An Esc taken by the timeout, then the next key on its own.
  InputDecoder d;
  d.feed("\x1b");
  d.timeout();
  auto ev = d.feed("[A");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].key, 0x1A5B);
  EXPECT_EQ(ev[1].key, 0x1E41);
}

TEST(InputDecoderKeys, UnknownSequencesAreDroppedWhole) {
  const std::vector<std::string> unknown = {
      "\x1b[99~", "\x1b[?1;2c", "\x1b[>0;276;0c", "\x1b[200~", "\x1b[I", "\x1b[1 q",
      "\x1b[27;5;13~", "\x1b[1:5A", "\x1bOz", "\x1b[[Z", "\x1b[0;d", "\x1bO5p", "\x1b[" + std::string(200, '1') + "A",
      "\x1b[<0;1M" /* too few fields */, "\x1b[<128;1;1M" /* button 8 */};
  for (const auto& u : unknown) {
    EXPECT_EQ(keysOf(u + "k"), std::vector<Keystroke>{0x256B}) << testing::PrintToString(u);
  }
}

TEST(InputDecoderKeys, TerminalStringsAreDroppedWhole) {
  // Each string, then "k": only the k comes out.
  const std::vector<std::string> strings = {
      "\x1b]0;title\x07",                       // OSC ended by BEL
      "\x1b]2;a title\x1b\\",                   // OSC ended by ST
      "\x1b]11;rgb:0000/0000/0000\x1b\\",       // a colour report
      "\x1b]2;\xc3\x9c \xe2\x82\xac \xc2\x9d\x07",  // UTF-8 text with bytes 0x9C, 0x9D inside
      "\x1b]2;a\rb\tq x\x7f\x07",               // control bytes and letters that are commands
      "\x1bP1$r0m\x1b\\",                       // DCS
      "\x1bP\x1b\\",                            // empty DCS
      "\x1b_Gi=1;OK\x1b\\",                     // APC
      "\x1b^private\x1b\\",                     // PM
      "\x1bXsos text\x1b\\",                    // SOS
      "\x1b]2;cancelled\x18",                   // CAN ends it
      "\x1b]2;substituted\x1a",                 // so does SUB
      "\x1b]2;" + std::string(100000, 'x') + "\x07",  // long, still whole
      "\x1b[200~", "\x1b[201~",                  // bracketed-paste markers
  };
  for (const auto& s : strings) {
    EXPECT_EQ(keysOf(s + "k"), std::vector<Keystroke>{0x256B}) << testing::PrintToString(s.substr(0, 40));
  }
  // Alone, an introducer is an alt key; ST outside a string is alt-\.
  expectKeys({{"\x1b]", 0x1B5D}, {"\x1bP", 0x1900}, {"\x1bX", 0x2D00}, {"\x1b_", 0x0C5F},
              {"\x1b^", 0x075E}, {"\x1b\\", 0x2B5C}});
}

TEST(InputDecoderKeys, AStringThatNeverEndsDoesNotKeepTheKeyboard) {
  InputDecoder d;
  EXPECT_TRUE(d.feed("\x1b]").empty());
  EXPECT_TRUE(d.pendingLoneEsc());  // the short wait: it may be alt-]
  EXPECT_TRUE(d.feed("0;no end").empty());
  EXPECT_TRUE(d.pending());
  EXPECT_FALSE(d.pendingLoneEsc());
  // No byte within the wait: the string is dropped and keys come again.
  EXPECT_TRUE(d.timeout().empty());
  EXPECT_FALSE(d.pending());
  auto ev = d.feed("k");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, 0x256B);
  // A key sequence typed into a string cut off ends it and is the key.
  EXPECT_EQ(keysOf("\x1b]0;cut off\x1b[A"), std::vector<Keystroke>{0x48E0});
  EXPECT_EQ(keysOf("\x1bPq#0\x1b\x1b"), (std::vector<Keystroke>{0x011B, 0x011B}));
}

TEST(InputDecoderKeys, C1ControlsAreNeverKeys) {
  // The string introducers DCS, SOS, OSC, PM and APC, as raw bytes and as
  // UTF-8, each with text that holds menu commands and each terminator.
  const std::string introducers[] = {"\x90", "\x98", "\x9d", "\x9e", "\x9f",
                                     "\xc2\x90", "\xc2\x98", "\xc2\x9d", "\xc2\x9e", "\xc2\x9f"};
  const std::string terminators[] = {"\x07", "\x9c", "\xc2\x9c", "\x1b\\", "\x18"};
  for (const std::string& intro : introducers) {
    for (const std::string& end : terminators) {
      const std::string s = intro + "dy 2;\xe2\x80\x9c\xc3\x9c" + end + "k";  // text with 0x9C inside characters
      EXPECT_EQ(keysOf(s), std::vector<Keystroke>{0x256B}) << testing::PrintToString(s);
    }
    // Never ended: dropped at the timeout, not taken as an alt key.
    InputDecoder d;
    EXPECT_TRUE(d.feed(intro + "dyq").empty());
    EXPECT_FALSE(d.pendingLoneEsc());
    EXPECT_TRUE(d.timeout().empty());
    EXPECT_EQ(d.feed("k").size(), 1u);
  }
  // CSI in both forms begins a sequence; alone it is nothing.
  expectKeys({{"\x9b" "A", grayPad(Up)}, {"\xc2\x9b" "21~", F10}, {"\x9b" "1;5D", grayPad(CtrlLeft)}});
  EXPECT_EQ(keysOf("\x9b"), std::vector<Keystroke>{});
  EXPECT_EQ(keysOf("\xc2\x9b"), std::vector<Keystroke>{});
  // Every other C1 control is dropped, and so is ST outside a string.
  for (int c = 0x80; c <= 0x9F; ++c) {
    if (c == 0x90 || c == 0x98 || c == 0x9B || c == 0x9D || c == 0x9E || c == 0x9F) continue;
    const std::string raw(1, static_cast<char>(c));
    const std::string utf8 = {'\xc2', static_cast<char>(c)};
    EXPECT_EQ(keysOf(raw + "k"), std::vector<Keystroke>{0x256B}) << c;
    EXPECT_EQ(keysOf(utf8 + "k"), std::vector<Keystroke>{0x256B}) << c;
  }
  // A byte 0x80 to 0x9F inside a UTF-8 character is not a control.
  expectKeys({{"\xc3\x9c", 0x009A}, {"\xc3\x90k", 0x256B}});
}

// How the terminals people use send F1 to F12, Home, End, PgUp, PgDn and the
// arrows, alone and with shift, alt and ctrl; each must reach the program as
// the PC key.
enum class Mod { None, Shift, Alt, Ctrl };
constexpr Mod kMods[] = {Mod::None, Mod::Shift, Mod::Alt, Mod::Ctrl};

// The PC keystroke of a key: "F1" to "F12" or a gray key's name.
Keystroke pcKey(const std::string& key, Mod mod) {
  if (key[0] == 'F') {
    const int n = std::stoi(key.substr(1));
    if (n > 10) return keystroke(0x85 + n - 11 + (mod == Mod::Shift ? 2 : mod == Mod::Ctrl ? 4 : mod == Mod::Alt ? 6 : 0), 0);
    return mod == Mod::Shift ? shiftFn(n) : mod == Mod::Ctrl ? ctrlFn(n) : mod == Mod::Alt ? altFn(n) : fn(n);
  }
  struct Gray {
    const char* name;
    Keystroke plain, ctrl, alt;
  };
  static const Gray kGray[] = {
      {"Home", grayPad(Home), grayPad(CtrlHome), 0x9700}, {"End", grayPad(End), grayPad(CtrlEnd), 0x9F00},
      {"PgUp", grayPad(PgUp), grayPad(CtrlPgUp), 0x9900}, {"PgDn", grayPad(PgDn), grayPad(CtrlPgDn), 0xA100},
      {"Up", grayPad(Up), 0x8DE0, 0x9800},                {"Down", grayPad(Down), 0x91E0, 0xA000},
      {"Left", grayPad(Left), grayPad(CtrlLeft), 0x9B00}, {"Right", grayPad(Right), grayPad(CtrlRight), 0x9D00},
      {"Ins", grayPad(Ins), 0x92E0, 0xA200},              {"Del", grayPad(Del), 0x93E0, 0xA300}};
  for (const Gray& g : kGray) {
    if (key == g.name) return mod == Mod::Ctrl ? g.ctrl : mod == Mod::Alt ? g.alt : g.plain;  // shift: the key
  }
  ADD_FAILURE() << key;
  return 0;
}

// What a terminal sends for a key: the bytes, and the modifier the program
// can see in them (the terminal may send a key with a modifier as the bare
// key); no bytes when the terminal keeps the combination to itself or sends
// what another key sends.
struct Sent {
  std::string bytes;
  Mod seen;
};
using Terminal = std::function<std::optional<Sent>(const std::string& key, Mod mod)>;

const char* const kKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
                             "Home", "End", "PgUp", "PgDn", "Up", "Down", "Left", "Right"};

int fnNumber(const std::string& key) { return key[0] == 'F' ? std::stoi(key.substr(1)) : 0; }
// The VT220 numbers of F1 to F20 in "CSI n ~".
int vtNumber(int n) {
  static const int kNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  return kNumbers[n - 1];
}
char arrowLetter(const std::string& key) {
  return key == "Up" ? 'A' : key == "Down" ? 'B' : key == "Right" ? 'C' : key == "Left" ? 'D' : 0;
}
std::string tilde(int n, const std::string& end = "~") { return "\x1b[" + std::to_string(n) + end; }

// xterm and its kin (VTE, Konsole, kitty, alacritty; st and tmux send the same
// for these keys): the modifier parameter 1 + shift 1, alt 2, ctrl 4.
std::optional<Sent> xterm(const std::string& key, Mod mod, bool application) {
  const int m = mod == Mod::Shift ? 2 : mod == Mod::Alt ? 3 : mod == Mod::Ctrl ? 5 : 0;
  const std::string ms = std::to_string(m);
  const int n = fnNumber(key);
  char letter = arrowLetter(key);
  if (key == "Home") letter = 'H';
  if (key == "End") letter = 'F';
  if (n >= 1 && n <= 4) letter = static_cast<char>('P' + n - 1);
  if (letter) {
    if (m) return Sent{"\x1b[1;" + ms + letter, mod};
    return Sent{std::string(application || n ? "\x1bO" : "\x1b[") + letter, mod};
  }
  const int number = n ? vtNumber(n) : key == "PgUp" ? 5 : 6;
  return Sent{m ? "\x1b[" + std::to_string(number) + ";" + ms + "~" : tilde(number), mod};
}

// The Linux console: F1 to F5 as "CSI [ A" to "E", the rest in the VT220
// form; shift-F3 to shift-F10 are F13 to F20 (shift-F1 and F2 are F11 and
// F12); shift and ctrl do not change the editing keys or the arrows; alt is
// an ESC before the key.
std::optional<Sent> linuxConsole(const std::string& key, Mod mod) {
  const int n = fnNumber(key);
  std::string bytes;
  if (n >= 1 && n <= 5) bytes = std::string("\x1b[[") + static_cast<char>('A' + n - 1);
  else if (n) bytes = tilde(vtNumber(n));
  else if (char a = arrowLetter(key)) bytes = std::string("\x1b[") + a;
  else bytes = tilde(key == "Home" ? 1 : key == "End" ? 4 : key == "PgUp" ? 5 : 6);
  if (mod == Mod::Alt) return Sent{"\x1b" + bytes, Mod::Alt};
  if (mod == Mod::Shift && n) {
    if (n < 3 || n > 10) return std::nullopt;
    return Sent{tilde(vtNumber(n + 10)), Mod::Shift};
  }
  if (mod == Mod::Ctrl && n) return std::nullopt;
  return Sent{bytes, Mod::None};
}

// rxvt and urxvt: "$" shift, "^" ctrl after the VT220 number; shift-arrows
// "CSI a", ctrl-arrows "SS3 a"; shift-F3 to F10 are F13 to F20; alt is an ESC
// before the key.
std::optional<Sent> rxvt(const std::string& key, Mod mod) {
  const int n = fnNumber(key);
  if (mod == Mod::Alt) {
    std::optional<Sent> plain = rxvt(key, Mod::None);
    return Sent{"\x1b" + plain->bytes, Mod::Alt};
  }
  if (char a = arrowLetter(key)) {
    const char lower = static_cast<char>(a - 'A' + 'a');
    if (mod == Mod::Shift) return Sent{std::string("\x1b[") + lower, mod};
    if (mod == Mod::Ctrl) return Sent{std::string("\x1bO") + lower, mod};
    return Sent{std::string("\x1b[") + a, mod};
  }
  const int number = n ? vtNumber(n) : key == "Home" ? 7 : key == "End" ? 8 : key == "PgUp" ? 5 : 6;
  if (mod == Mod::Ctrl) return Sent{tilde(number, "^"), mod};
  if (mod == Mod::Shift) {
    if (n == 1 || n == 2) return std::nullopt;
    if (n >= 3 && n <= 10) return Sent{tilde(vtNumber(n + 10)), mod};
    return Sent{tilde(number, "$"), mod};
  }
  return Sent{tilde(number), mod};
}

// GNU screen and tmux (TERM=screen): the cursor keys in application form,
// Home and End in the VT220 form, xterm's modifier parameter, and alt as an
// ESC before the key when the outer terminal sends it so.
std::optional<Sent> screenTmux(const std::string& key, Mod mod) {
  if (mod == Mod::Alt) {
    std::optional<Sent> plain = screenTmux(key, Mod::None);
    return Sent{"\x1b" + plain->bytes, Mod::Alt};
  }
  if (mod == Mod::None && (key == "Home" || key == "End")) return Sent{tilde(key == "Home" ? 1 : 4), mod};
  return xterm(key, mod, true);
}

// st with its keypad not in application mode: Home "CSI H", End "CSI 4 ~",
// shift-Home "CSI 2 J", ctrl-End "CSI J", shift-End "CSI K"; alt and ctrl
// leave Home as it is.
std::optional<Sent> st(const std::string& key, Mod mod) {
  if (key == "Home") {
    if (mod == Mod::Shift) return Sent{"\x1b[2J", mod};
    return Sent{"\x1b[H", Mod::None};
  }
  if (key == "End") {
    if (mod == Mod::Ctrl) return Sent{"\x1b[J", mod};
    if (mod == Mod::Shift) return Sent{"\x1b[K", mod};
    return Sent{"\x1b[4~", Mod::None};
  }
  if ((key == "PgUp" || key == "PgDn") && mod == Mod::Alt) return Sent{tilde(key == "PgUp" ? 5 : 6), Mod::None};
  return xterm(key, mod, false);
}

// A VT220 and what copies it: the editing keys Find, Select, Prev Screen,
// Next Screen as "CSI 1 ~" to "CSI 6 ~"; F5 and up numbered to F20, whose
// F13 to F20 a PC keyboard has as shift-F3 to shift-F10.
std::optional<Sent> vt220(const std::string& key, Mod mod) {
  const int n = fnNumber(key);
  if (mod != Mod::None && !(mod == Mod::Shift && n >= 3 && n <= 10)) return std::nullopt;
  if (n >= 1 && n <= 4) return std::nullopt;  // its F1 to F4 are its local keys; PF1 to PF4 are SS3 P to S
  if (mod == Mod::Shift) return Sent{tilde(vtNumber(n + 10)), mod};
  if (n) return Sent{tilde(vtNumber(n)), mod};
  if (char a = arrowLetter(key)) return Sent{std::string("\x1b[") + a, mod};
  return Sent{tilde(key == "Home" ? 1 : key == "End" ? 4 : key == "PgUp" ? 5 : 6), mod};
}

TEST(InputDecoderTerminals, EachFamilysKeysAreThePcKeys) {
  const std::pair<const char*, Terminal> terminals[] = {
      {"xterm", [](const std::string& k, Mod m) { return xterm(k, m, false); }},
      {"xterm, application cursor keys", [](const std::string& k, Mod m) { return xterm(k, m, true); }},
      {"linux", linuxConsole},
      {"rxvt", rxvt},
      {"screen/tmux", screenTmux},
      {"st", st},
      {"vt220", vt220},
  };
  int tried = 0;
  for (const auto& [name, send] : terminals) {
    for (const char* key : kKeys) {
      for (Mod mod : kMods) {
        const std::optional<Sent> sent = send(key, mod);
        if (!sent) continue;
        ++tried;
        EXPECT_EQ(keysOf(sent->bytes + "k"), (std::vector<Keystroke>{pcKey(key, sent->seen), 0x256B}))
            << name << ": " << key << " mod " << static_cast<int>(mod) << " sent as "
            << testing::PrintToString(sent->bytes);
      }
    }
  }
  EXPECT_GT(tried, 450);
}

TEST(InputDecoderTerminals, EditingKeysAndTheKeypad) {
  const auto g = grayPad;
  expectKeys({// VT220 Insert Here and Remove; rxvt's with shift and ctrl; xterm's with ctrl
              {"\x1b[2~", g(Ins)}, {"\x1b[3~", g(Del)}, {"\x1b[3$", g(Del)}, {"\x1b[2^", 0x92E0},
              {"\x1b[3^", 0x93E0}, {"\x1b[3;5~", 0x93E0}, {"\x1b[7@", g(CtrlHome)}, {"\x1b\x1b[3~", 0xA300},
              // st with its keypad not in application mode
              {"\x1b[P", g(Del)}, {"\x1b[2K", g(Del)}, {"\x1b[4h", g(Ins)}, {"\x1b[4l", g(Ins)},
              {"\x1b[L", 0x92E0},
              // the keypad in application mode: the keys as labelled
              {"\x1bOp", 0x0B30}, {"\x1bOq", 0x0231}, {"\x1bOy", 0x0A39}, {"\x1bOM", Enter},
              {"\x1bOj", 0x092A}, {"\x1bOk", 0x0D2B}, {"\x1bOl", 0x332C}, {"\x1bOm", 0x0C2D},
              {"\x1bOn", 0x342E}, {"\x1bOo", 0x352F}, {"\x1bOX", 0x0D3D}});
  // The Linux console's F1 to F5 leave nothing behind, however they are cut.
  EXPECT_EQ(keysOf("\x1b[[A\x1b[[C\x1b[[E"), (std::vector<Keystroke>{F1, F3, F5}));
  EXPECT_EQ(keysOf("\x1b[[Zk"), std::vector<Keystroke>{0x256B});
  EXPECT_EQ(keysOf("\x1b[[\rk"), (std::vector<Keystroke>{Enter, 0x256B}));
}

TEST(InputDecoderKeys, ControlByteCutsASequenceShort) {
  EXPECT_EQ(keysOf("\x1b[1;\x0d"), std::vector<Keystroke>{0x1C0D});
  EXPECT_EQ(keysOf("\x1b[1\x1b[B"), std::vector<Keystroke>{0x50E0});
}

TEST(InputDecoderKeys, Utf8BecomesCodePageBytes) {
  expectKeys({{"\xc3\xa9", 0x0082}, {"\xc3\x87", 0x0080}, {"\xe2\x96\x91", 0x00B0},
              {"\xc2\xa0", 0x00FF}, {"\xc3\xbc", 0x0081}, {"\xc3\x9f", 0x00E1}});
  EXPECT_EQ(keysOf("\xe2\x82\xac"), std::vector<Keystroke>{});  // euro: no byte
  EXPECT_EQ(keysOf("\xce\xb1"), std::vector<Keystroke>{});      // alpha: looks like a gray key
  EXPECT_EQ(keysOf("\xf0\x9f\x98\x80x"), std::vector<Keystroke>{0x2D78});
  EXPECT_EQ(keysOf("\x80\xff\xc3x"), std::vector<Keystroke>{0x2D78});  // broken UTF-8
  EXPECT_EQ(keysOf("\x1b\xc3\xa9"), std::vector<Keystroke>{0x0082});
}

MouseReport mouse(MouseReport::Button b, bool press, bool motion, int wheel, int col, int row) {
  MouseReport m;
  m.button = b;
  m.press = press;
  m.motion = motion;
  m.wheel = wheel;
  m.col = col;
  m.row = row;
  return m;
}

TEST(InputDecoderMouse, SgrReports) {
  using B = MouseReport::Button;
  struct Case {
    const char* bytes;
    MouseReport want;
  } cases[] = {
      {"\x1b[<0;10;5M", mouse(B::Left, true, false, 0, 9, 4)},
      {"\x1b[<0;10;5m", mouse(B::Left, false, false, 0, 9, 4)},
      {"\x1b[<2;1;1M", mouse(B::Right, true, false, 0, 0, 0)},
      {"\x1b[<35;80;25M", mouse(B::None, false, true, 0, 79, 24)},
      {"\x1b[<32;3;4M", mouse(B::Left, true, true, 0, 2, 3)},
      {"\x1b[<64;7;8M", mouse(B::None, true, false, -1, 6, 7)},
      {"\x1b[<65;7;8M", mouse(B::None, true, false, 1, 6, 7)},
      {"\x1b[<16;300;200M", mouse(B::Left, true, false, 0, 299, 199)},  // ctrl held
      {"\x1b[M !!", mouse(B::Left, true, false, 0, 0, 0)},              // X10 form
  };
  for (const auto& c : cases) {
    InputDecoder d;
    std::vector<InputEvent> ev;
    for (const char* p = c.bytes; *p; ++p) {
      auto got = d.feed(std::string_view(p, 1));
      ev.insert(ev.end(), got.begin(), got.end());
    }
    ASSERT_EQ(ev.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(ev[0].kind, InputEvent::Kind::Mouse) << c.bytes + 1;
    EXPECT_EQ(ev[0].mouse, c.want) << c.bytes + 1;
    EXPECT_FALSE(d.pending());
  }
}

TEST(InputDecoderMouse, ReportsAndKeysInterleave) {
  InputDecoder d;
  auto ev = d.feed("x\x1b[<35;2;2Mq\x1b[<66;1;1M\x1b[A");
  ASSERT_EQ(ev.size(), 4u);  // the horizontal wheel is dropped
  EXPECT_EQ(ev[0].key, 0x2D78);
  EXPECT_EQ(ev[1].kind, InputEvent::Kind::Mouse);
  EXPECT_EQ(ev[2].key, 0x1071);
  EXPECT_EQ(ev[3].key, 0x48E0);
}

TEST(InputDecoderSplit, AnySplitGivesTheSameEvents) {
  const std::string stream =
      "ab\x1b[1;5H\x1bOP\x1b[<0;12;7M\x1bx\xc3\xa9\x1b[24;5~\x1b]0;t\x1b\\\x1b[M#!!\x1bP+q\x07\x1b[Z\r";
  InputDecoder whole;
  const auto want = whole.feed(stream);
  ASSERT_EQ(want.size(), 11u);
  for (size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
    for (size_t cut2 = cut1; cut2 <= stream.size(); cut2 += 3) {
      InputDecoder d;
      auto got = d.feed(std::string_view(stream).substr(0, cut1));
      auto more = d.feed(std::string_view(stream).substr(cut1, cut2 - cut1));
      got.insert(got.end(), more.begin(), more.end());
      more = d.feed(std::string_view(stream).substr(cut2));
      got.insert(got.end(), more.begin(), more.end());
      ASSERT_EQ(got, want) << cut1 << " " << cut2;
    }
  }
}

}  // namespace
}  // namespace kelp
