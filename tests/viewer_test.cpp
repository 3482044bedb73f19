#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "display/screen.h"
#include "harness.h"
#include "platform/keys.h"

namespace kelp::test {
namespace {

TEST(KeyTable, IndexesAndBindings) {
  // The numbers stand as the command table has them.
  struct Case {
    Keystroke key;
    int command;
  } cases[] = {
      {PgDn, 29}, {Enter, 29}, {Space, 29}, {ctrl('C'), 29}, {'d', 29},
      {PgUp, 9}, {ctrl('R'), 9}, {'u', 9},
      {Up, 45}, {0x00C8, 45}, {ctrl('E'), 45}, {ctrl('W'), 45},  // char 0xC8 finds Up's entry
      {F10, 16}, {alt('X'), 8}, {'x', 18}, {Esc, 63},
      {CtrlHome, 13}, {'#', 13}, {CtrlPgUp, 51}, {'z', 51},
      {alt('7'), 41}, {alt('8'), 20}, {Backspace, 67}, {Tab, 68},
      {alt('E'), 2}, {alt('Q'), 76}, {CtrlRight, 74}, {'O', 75}, {'1', 70}, {F9, 37},
      {'E', 71}, {alt('1'), 0}, {ctrlFn(10), 0},  // E: unassigned 71
      {F11, 0},                                     // index above 0x104
  };
  for (const Case& c : cases)
    EXPECT_EQ(commandNumber(Viewer::commandFor(c.key)), c.command) << std::hex << c.key;
  EXPECT_EQ(Viewer::commandFor(PgDn), Command::NextPage);
  EXPECT_EQ(Viewer::keyIndex(F11), -1);
  EXPECT_EQ(Viewer::keyIndex(CtrlPgUp), 0x104);
}

TEST(Viewer, UnassignedKeysBeepTwiceAndRedraw) {
  TempDir dir;
  dir.write("f.txt", numberedLines(50));
  ProgramRun run;
  run.start("f.txt");
  run.keys("Down Down");
  for (const char* key : {"E", "alt-1", "ctrl-F10"}) {
    int before = run.fake.system.beeps;
    run.keys(key);
    EXPECT_EQ(run.fake.system.beeps, before + 2) << key;
    EXPECT_EQ(run.row(2), "line 3") << key;
  }
  run.keys("alt-Q E");  // sounds off: no beep
  EXPECT_EQ(run.fake.system.beeps, 6);
}

TEST(Viewer, HorizontalScrolling) {
  TempDir dir;
  std::string longLine(3000, 'x');
  for (size_t i = 0; i < longLine.size(); i += 10) longLine[i] = static_cast<char>('0' + (i / 10) % 10);
  dir.write("f.txt", "short\n" + longLine + "\n");
  ProgramRun run;
  run.start("f.txt");
  run.keys("Right");
  EXPECT_EQ(run.k().opt.horizOffset(), 10);
  EXPECT_EQ(run.row(2), "");  // a line shorter than the offset shows nothing
  EXPECT_EQ(run.row(3).substr(0, 3), "1xx");
  EXPECT_NE(run.row(1).find("+  10"), std::string::npos) << run.row(1);
  for (int i = 1; i < 205; ++i) run.fake.keyboard.push(Right);
  run.waitIdle();
  EXPECT_EQ(run.k().opt.horizOffset(), 2050);  // tested against 2,048 before each step
  run.keys("Right");
  EXPECT_EQ(run.k().opt.horizOffset(), 2050);
  run.keys("ctrl-Left");
  EXPECT_EQ(run.k().opt.horizOffset(), 0);
  run.keys("Left");
  EXPECT_EQ(run.k().opt.horizOffset(), 0);
  run.keys("ctrl-Right");  // the last line drawn: the long line's rest past the width limit
  EXPECT_EQ(run.k().opt.horizOffset(), 3000 - 2048 - 80);
  run.keys("W Right");  // wrap: W resets the offset, Right does nothing
  EXPECT_EQ(run.k().opt.horizOffset(), 0);
}

TEST(Viewer, ScrollFullRightOnAShortLastLineKeepsTheOffset) {
  TempDir dir;
  dir.write("f.txt", std::string(200, 'a') + "\nshort\n");
  ProgramRun run;
  run.start("f.txt");
  run.keys("Right ctrl-Right");
  EXPECT_EQ(run.k().opt.horizOffset(), 10);
  EXPECT_NE(run.row(1).find("+  10"), std::string::npos);
  run.keys("Left ctrl-Right");  // offset 0, the last line is still short
  EXPECT_EQ(run.k().opt.horizOffset(), 0);
}

TEST(Colours, StepsWrapAsTheyShould) {
  EXPECT_EQ(Screen::foregroundStep(0x4F), 0x40);
  EXPECT_EQ(Screen::backgroundStep(0x72, false), 0x02);
  EXPECT_EQ(Screen::backgroundStep(0x72, true), 0x82);
  EXPECT_EQ(Screen::backgroundStep(0xF2, true), 0x02);
  EXPECT_EQ(Screen::reversed(0x1E), 0x61);  // nibbles exchanged, bit 7 cleared
  EXPECT_EQ(Screen::reversed(0x8F), 0x78);
  EXPECT_EQ(Screen::highlight(0x3E), 0x6B);
  uint8_t a = 0x02;
  for (int i = 0; i < 16; ++i) a = Screen::foregroundStep(a);
  EXPECT_EQ(a, 0x02);
  for (int i = 0; i < 8; ++i) a = Screen::backgroundStep(a, false);
  EXPECT_EQ(a, 0x02);
  int distinct = 0;
  for (int i = 0; i < 16; ++i, ++distinct) a = Screen::backgroundStep(a, true);
  EXPECT_EQ(a, 0x02);
  EXPECT_EQ(distinct, 16);
}

TEST(Colours, ColourKeysChangeTheDrawnAttributes) {
  TempDir dir;
  dir.write("f.txt", numberedLines(30));
  ProgramRun run;
  run.start("f.txt");
  EXPECT_EQ(run.attr(2, 1), 0x02);
  EXPECT_EQ(run.attr(1, 1), 0x4A);
  run.keys("F6 F5");
  EXPECT_EQ(run.attr(2, 1), 0x13);
  EXPECT_EQ(run.k().opt.byte(OptionBlock::Window1Colour), 0x13);
  run.keys("F7 F8");
  EXPECT_EQ(run.attr(1, 1), 0x5B);
  // F2 with nothing found: a sample of the FIND colour on the last text row.
  run.keys("F2");
  EXPECT_EQ(run.k().opt.findColour(), 0x4E);
  EXPECT_EQ(run.attr(24, 1), 0x4E);
  EXPECT_EQ(run.row(24), "line 23");
  EXPECT_EQ(run.attr(23, 1), 0x13);  // the other rows are not redrawn
}

TEST(Toggles, LettersFollowTheSettings) {
  TempDir dir;
  dir.write("f.txt", numberedLines(30));
  ProgramRun run;
  run.start("f.txt");
  run.keys("alt-Z");
  EXPECT_NE(run.row(25).find(" Toggles: h8kMpswTclJ "), std::string::npos) << run.row(25);
  run.keys("alt-H W");
  EXPECT_NE(run.row(25).find(" Toggles: H8kMpsWTclJ "), std::string::npos) << run.row(25);
  run.keys("alt-H W 7 M alt-S alt-L alt-J alt-T C");
  EXPECT_NE(run.row(25).find(" Toggles: h7kmpSwtCLj "), std::string::npos) << run.row(25);
  run.keys("*");
  EXPECT_NE(run.row(25).find(" Toggles: h*kmpSwtCLJ "), std::string::npos) << run.row(25);
  run.keys("*");  // "*" twice: junk filter on, * and 7 off
  EXPECT_NE(run.row(25).find(" Toggles: h8kmpSwtCLJ "), std::string::npos) << run.row(25);
  run.keys("K");  // last: with it on, keys typed ahead are thrown away
  EXPECT_NE(run.row(25).find(" Toggles: h8KmpSwtCLJ "), std::string::npos) << run.row(25);
}

TEST(Settings, TabStopAnswers) {
  struct Case {
    const char* answer;
    bool expansion;
    uint16_t interval;
  } cases[] = {
      {"\"4\" Enter", true, 4},     {"\"0\" Enter", false, 8},   {"\"300\" Enter", true, 128},
      {"\"16777216\" Enter", true, 128},  // a large number is not cut to a line number first
      {"Enter", true, 8},            {"Esc", true, 8},            {"\"3x\" Enter", true, 3},
  };
  TempDir dir;
  dir.write("f.txt", "a\tb\n" + numberedLines(60));
  for (const Case& c : cases) {
    ProgramRun run;
    run.start("f.txt");
    run.keys("# \"40\" Enter Tab");
    EXPECT_EQ(run.row(25).substr(0, 9), "Tab stop?") << c.answer;
    run.keys(c.answer);
    EXPECT_EQ(run.k().opt.mode(OptionBlock::TabExpansion), c.expansion) << c.answer;
    EXPECT_EQ(run.k().opt.tabInterval(), c.interval) << c.answer;
    EXPECT_EQ(run.row(2), "line 39") << c.answer;  // the same top line
    run.keys("Home");
    std::string expanded = c.interval < 80 ? "a" + std::string(c.interval - 1, ' ') + "b" : "a";
    EXPECT_EQ(run.row(2), c.expansion ? expanded : "a\u25cbb") << c.answer;
  }
}

TEST(StatusLine, ExactLayout) {
  TempDir dir;
  std::string path = dir.write("f.txt", numberedLines(30));
  struct tm t = {};
  t.tm_year = 103;
  t.tm_mon = 2;
  t.tm_mday = 15;
  t.tm_hour = 9;
  t.tm_min = 7;
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = mktime(&t);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  utimensat(AT_FDCWD, path.c_str(), ts, 0);
  ProgramRun run;
  run.start("f.txt");
  // The end is not read yet: a percentage instead of the line count.
  EXPECT_EQ(run.row(1), "KELP       1   85%        03/15/03 09:07 \u2666 f.txt");
  run.keys("End");
  EXPECT_EQ(run.row(1), "KELP       8      30      03/15/03 09:07 \u2666 f.txt");
  run.keys("O");
  EXPECT_EQ(run.row(1).substr(26, 8), "15-03-03");
  run.keys("alt-R");
  const std::string down = "\u252c", cross = "\u253c";
  EXPECT_EQ(run.row(1).rfind(down + down + down + down + cross + down + down + down + "10" + down + down + down +
                                 down + cross + down + down + down + "20",
                             0),
            0u)
      << run.row(1);
  run.keys("alt-H");
  EXPECT_EQ(run.row(1).substr(0, 23), "Offset: 00 01 02 03 04 ");
}

TEST(StatusLine, NumbersTooLongForTheirFieldsPushWhatFollows) {
  // Eight digits fit as ever; a ninth pushes every field after it along.
  struct Figures : StatusSource {
    StatusFigures f;
    StatusFigures statusFigures() const override { return f; }
  } src;
  ProgramRun run;
  run.start("");
  StatusLine line(run.k().screen, run.k().opt, src);
  src.f.path = "f.txt";
  auto text = [&](uint64_t top, uint64_t last) {
    src.f.top = top;
    src.f.lastLine = last;
    return line.statusText();
  };
  const std::string fits = text(12345678, 87654321);
  ASSERT_EQ(fits.substr(0, 20), "KELP1234567887654321");
  const std::string rest = fits.substr(20);
  EXPECT_EQ(text(123456789, 87654321), "KELP12345678987654321" + rest);
  EXPECT_EQ(text(5, 1234567890), "KELP       51234567890" + rest);
  EXPECT_EQ(text(18446744073709486077u, 18446744073709486077u),
            "KELP1844674407370948607718446744073709486077" + rest);
  // The end not reached yet: the percentage in its place, as ever.
  src.f.position = 50;
  src.f.fileSize = 100;
  EXPECT_EQ(text(123456789, line::EndUnknown), "KELP123456789   50%  " + rest);
}

// The date and time in both orders, two digits each; the line drawn is the
// text cut or padded to the window, and a new path is shown at once, in
// classic and in UTF-8 text.
TEST(StatusLine, StampsAndTheLineDrawnForEachPath) {
  struct Figures : StatusSource {
    StatusFigures f;
    StatusFigures statusFigures() const override { return f; }
  } src;
  ProgramRun run;
  run.start("");
  StatusLine line(run.k().screen, run.k().opt, src);
  struct Case {
    uint16_t date, time;
    bool dayFirst;
    std::string_view shown;  // columns 27 to 40
  } cases[] = {
      {0x21, 0, false, "01/01/80 00:00"},
      {static_cast<uint16_t>((45 << 9) | (12 << 5) | 31), static_cast<uint16_t>((23 << 11) | (59 << 5)), false,
       "12/31/25 23:59"},
      {static_cast<uint16_t>((45 << 9) | (12 << 5) | 31), static_cast<uint16_t>((23 << 11) | (59 << 5)), true,
       "31-12-25 23:59"},
      {static_cast<uint16_t>((127 << 9) | (9 << 5) | 5), static_cast<uint16_t>((7 << 11) | (3 << 5)), true,
       "05-09-07 07:03"},
  };
  for (const Case& c : cases) {
    src.f.stamp = PackedStamp{c.date, c.time};
    run.k().opt.setFlag(OptionBlock::DisplayFlags, OptionBlock::DayFirst, c.dayFirst);
    EXPECT_EQ(line.statusText().substr(26, 14), c.shown);
  }
  for (bool utf8 : {false, true}) {
    src.f.utf8Names = utf8;
    for (std::string_view path : {"C:\\DIR\\ONE.TXT", "C:\\DIR\\TWO.TXT", "C:\\X"}) {
      src.f.path = path;
      line.drawStatus();
      const std::string want = utf8 ? std::string(path.substr(2)) : std::string(path);
      std::string shown = run.row(1);
      if (utf8) std::replace(shown.begin(), shown.end(), '/', '\\');
      std::string frame = line.statusText().substr(0, 43);
      frame.replace(41, 1, "\u2666");  // the field mark as the screen shows it
      EXPECT_EQ(shown, frame + want) << path;
    }
  }
}

TEST(PromptLine, CutToANarrowWindow) {
  TempDir dir;
  dir.write("f.txt", numberedLines(3));
  ProgramRun run(25, 40);
  run.start("f.txt");
  EXPECT_EQ(run.row(25), "Command\u25ba    *** End-of-file ***");
  EXPECT_EQ(run.bytes(25).size(), 40u);
}

TEST(Viewer, TypeAheadDiscardDropsKeysTypedWhileBusy) {
  for (bool discard : {false, true}) {
    FakePlatform fake;
    Kelp k(fake.platform(), "");
    k.opt.setView(OptionBlock::TypeAheadDiscard, discard);
    k.keys.startKeyboardThread();
    k.keys.postKey(PgDn);  // typed while the viewer was busy
    Keystroke got = 0;
    std::thread reader([&] { got = k.viewer.readCommandKey(); });
    if (discard) {
      ASSERT_TRUE(fake.keyboard.waitIdle());  // the waiting key was dropped
      fake.keyboard.push(Up);
    }
    reader.join();
    EXPECT_EQ(got, discard ? Up : PgDn);
  }
}

// Keys typed in a burst while the viewer is busy with the first one are
// lost, not only the one already in the slot; a key pressed afterwards counts.
TEST(Viewer, TypeAheadDiscardLosesABurstOfKeys) {
  TempDir dir;
  dir.write("f.txt", numberedLines(200));
  ProgramRun run;
  run.start("f.txt");
  run.keys("K");
  run.keys("PgDn PgDn PgDn PgDn PgDn");
  EXPECT_EQ(run.row(2), "line 24");
  run.keys("PgDn");
  EXPECT_EQ(run.row(2), "line 47");
  run.keys("K PgDn PgDn");  // the first key of a burst counts: discard goes off
  EXPECT_EQ(run.row(2), "line 93");
}

}  // namespace
}  // namespace kelp::test
