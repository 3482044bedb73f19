#include "platform/input_decoder.h"
#include "platform/keys.h"

#include <gtest/gtest.h>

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

TEST(InputDecoderKeys, EscThenSequenceAndTimedOutPrefixes) {
  EXPECT_EQ(keysOf("\x1b\x1b[A"), (std::vector<Keystroke>{Esc, grayPad(Up)}));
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
      "\x1b[27;5;13~", "\x1b[1:5A", "\x1bOx", "\x1b[" + std::string(200, '1') + "A",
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
