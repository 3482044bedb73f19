/*
 * Checks the exact bytes a HostTerminal sends for small Console screens. A test changes cells or
 * the cursor in a Console, calls present, and reads the result with take, which returns only what
 * was sent since the previous take; a bare take() therefore discards set-up output before the step
 * being tested. The first present takes the screen over and later ones send differences, until a
 * resume or a change of background mode makes the next one redraw everything. After finish,
 * present sends nothing.
 */
#include "platform/host_terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal_capture.h"

namespace kelp {
namespace {

using test::Capture;

// The low four bits of the attribute pick the foreground and the high bits the background. PC and
// ANSI numbering swap red and blue: 0x4A has background 4, PC red, giving 41, and foreground 0xA,
// light green, giving 92. Bit 7 means blink or a bright background depending on the flag, so 0x8F
// gives 40;5 without it and 100 with it.
TEST(HostTerminalSgr, PcColoursBecomeAnsiColours) {
  struct Case {
    uint8_t attr;
    bool bright;
    const char* sgr;
  } cases[] = {
      {0x07, false, "\x1b[0;37;40m"},    {0x4A, false, "\x1b[0;92;41m"},
      {0x1E, false, "\x1b[0;93;44m"},    {0x61, false, "\x1b[0;34;43m"},
      {0x3C, false, "\x1b[0;91;46m"},    {0x8F, false, "\x1b[0;97;40;5m"},
      {0xF0, false, "\x1b[0;30;47;5m"},  {0x8F, true, "\x1b[0;97;100m"},
      {0xC4, true, "\x1b[0;31;101m"},    {0x70, true, "\x1b[0;30;47m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostTerminal::sgrFor(c.attr, c.bright), c.sgr)
        << std::hex << int(c.attr) << " bright " << c.bright;
  }
}

TEST(HostTerminalPresent, FirstPictureTakesOverThenOnlyChangesAreSent) {
  Capture cap;
  Console con(3, 4);
  con.writeCharsAttr(0, 0, "ab", 0x1E);
  cap.term.present(con);
  // The screen is erased in the commonest background and the rest drawn.
  EXPECT_EQ(cap.take(),
            "\x1b[?1049h\x1b[?1036s\x1b[?1036h\x1b[r\x1b[0;37;40m\x1b[2J\x1b[93;44mab\r");

  cap.term.present(con);
  EXPECT_EQ(cap.take(), "");  // nothing changed, nothing sent

  // Code page 437 bytes must reach the terminal as UTF-8 characters. Console positions count from
  // 0 and the terminal's from 1, so (2, 1) becomes 3;2H. The final move home is needed because
  // drawing displaced the cursor, which the console still has at (0, 0).
  const uint8_t two[] = {0xB0, 0x10};
  con.writeCharsAttr(2, 1, two, 2, 0x4A);
  cap.term.present(con);
  EXPECT_EQ(cap.take(), "\x1b[3;2H\x1b[92;41m░►\x1b[H");

  con.setCursor(1, 3);
  cap.term.present(con);
  EXPECT_EQ(cap.take(), "\x1b[2;4H");
}

TEST(HostTerminalPresent, CursorShapes) {
  Capture cap;
  Console con(2, 2);
  cap.term.present(con);
  cap.take();
  // The cases share one terminal, so each is a change from the one before. The first two shapes
  // both map to the block sequence, yet it is sent again: a new shape triggers the output, even if
  // the sequence is the same.
  struct Case {
    CursorShape shape;
    const char* seq;
  } cases[] = {{{1, 12}, "\x1b[2 q"}, {{3, 7}, "\x1b[2 q"}, {{4, 7}, "\x1b[4 q"},
               {{6, 7}, "\x1b[0 q"}, {{12, 13}, "\x1b[4 q"}};
  for (const auto& c : cases) {
    con.setCursorShape(c.shape);
    cap.term.present(con);
    EXPECT_EQ(cap.take(), c.seq) << int(c.shape.start);
  }
}

// The picture had three rows and the mode now has two, so the old third row must be overwritten
// with two spaces, one per column, or its "zz" would stay visible.
TEST(HostTerminalPresent, ModeRowsBelowTheModeShowBlank) {
  Capture cap;
  Console con(3, 2);
  con.writeCharsAttr(2, 0, "zz", 0x4A);
  cap.term.present(con);
  cap.take();
  ASSERT_TRUE(con.setRows(2));
  con.writeCharsAttr(1, 0, "y", 0x07);
  cap.term.present(con);
  const std::string out = cap.take();
  EXPECT_NE(out.find("\r\n  "), std::string::npos) << out;  // row 3 blanked in the plain colour
  EXPECT_EQ(out.find('z'), std::string::npos);
}

// The cell never changes here, only the meaning of its bit 7: 0x9F is blinking white on blue
// (44;5) and then white on bright blue (104). Comparing cells alone would find nothing to send,
// hence the full redraw.
TEST(HostTerminalPresent, BrightBackgroundRedrawsWithBrightColours) {
  Capture cap;
  Console con(1, 1);
  con.writeCharsAttr(0, 0, "x", 0x9F);
  cap.term.present(con);
  EXPECT_NE(cap.take().find("\x1b[97;44;5mx"), std::string::npos);
  cap.term.setBrightBackground(true);
  cap.term.present(con);
  const std::string again = cap.take();
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << again;
  EXPECT_NE(again.find("\x1b[97;104mx"), std::string::npos) << again;
}

TEST(HostTerminalText, PassthroughUntilTakenOver) {
  Capture cap;
  Console con(2, 10);
  con.setSink(&cap.term);
  // The bell byte is expected to produce no output, while CR and LF pass through unchanged. The
  // length below leaves out the literal's closing NUL.
  const char text[] = "A\x10\xdb\a\r\n";
  con.teletype(std::string_view(text, sizeof text - 1));
  EXPECT_EQ(cap.take(), "A►█\r\n");
  con.present();
  cap.take();
  EXPECT_FALSE(cap.term.passthrough("late"));
  EXPECT_EQ(cap.take(), "");
}

// Private mode 1036 is saved (s) before it is set (h), so that suspend can restore (r) the user's
// own setting. Resume repeats the save and set but draws nothing; the picture returns with the
// next present.
TEST(HostTerminalChild, SuspendGivesBackAndResumeRedrawsAll) {
  Capture cap;
  Console con(2, 3);
  con.writeCharsAttr(0, 0, "abc", 0x02);
  cap.term.present(con);
  cap.take();
  cap.term.suspend(con);
  const std::string handed = cap.take();
  EXPECT_NE(handed.find("\x1b[?1003l\x1b[?1006l"), std::string::npos);
  EXPECT_NE(handed.find("\x1b[?1036r"), std::string::npos);
  EXPECT_EQ(handed.find("\x1b[?1049l"), std::string::npos);  // the child writes on our screen
  cap.term.resume();
  EXPECT_EQ(cap.take(), "\x1b[?1036s\x1b[?1036h");
  cap.term.present(con);
  const std::string again = cap.take();
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(again.find("abc"), std::string::npos);
}

TEST(HostTerminalFinish, KeepPrintsThePictureOnTheNormalScreen) {
  Capture cap;
  Console con(3, 4);
  con.writeCharsAttr(0, 0, "top", 0x4A);
  con.writeCharsAttr(1, 0, "mid", 0x07);
  con.setCursor(1, 2);
  cap.term.present(con);
  cap.take();
  cap.term.finish(con, ExitStyle::Keep);
  const std::string out = cap.take();
  const size_t left = out.find("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  const std::string after = out.substr(left);
  // The colours are reset before the erase, so the rest of the line is cleared in the default
  // background and not in the red of "top".
  EXPECT_NE(after.find("\x1b[0;92;41mtop\x1b[0m\x1b[K\r\n"), std::string::npos);
  EXPECT_NE(after.find("mid\x1b[0m\x1b[K\r\n\x1b[0m\x1b[K"), std::string::npos);
  // Back to row 2, column 3, then a new line for the shell's prompt.
  EXPECT_TRUE(after.ends_with("\x1b[1A\x1b[3G\r\n")) << after;
  EXPECT_NE(out.find("\x1b[?1003l"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?1036r"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  cap.term.present(con);  // nothing after the end
  EXPECT_EQ(cap.take(), "");
}

TEST(HostTerminalFinish, KeepLeavesTheLastColumnOfAFullRow) {
  // The cursor stays on the last column after a full row: an erase there
  // would wipe that cell from the picture left in the scroll-back.
  Capture cap;
  // "full" fills all four columns, unlike "top" in the previous test, which leaves one column to
  // erase.
  Console con(2, 4);
  con.writeCharsAttr(0, 0, "full", 0x07);
  cap.term.present(con);
  cap.take();
  cap.term.finish(con, ExitStyle::Keep);
  const std::string out = cap.take();
  EXPECT_NE(out.find("full\x1b[0m\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("full\x1b[0m\x1b[K"), std::string::npos) << out;
}

TEST(HostTerminalFinish, RestoreClearAndAbrupt) {
  struct Case {
    ExitStyle style;
    bool saving;
    bool leavesAlt;
    bool clears;
    bool picture;
  } cases[] = {
      {ExitStyle::Restore, true, true, false, false},
      {ExitStyle::Clear, true, true, true, false},
      {ExitStyle::Abrupt, true, true, false, false},
      {ExitStyle::Restore, false, false, false, false},  // already on the normal screen
      {ExitStyle::Clear, false, false, true, false},
  };
  for (const auto& c : cases) {
    Capture cap;
    // This has to come before the first present, which is where the alternate screen is entered.
    cap.term.setScreenSaving(c.saving);
    Console con(2, 3);
    con.writeCharsAttr(0, 0, "abc", 0x02);
    cap.term.present(con);
    const std::string first = cap.take();
    EXPECT_EQ(first.find("\x1b[?1049h") != std::string::npos, c.saving);
    // Written after the last present, so "xyz" appears in the output only if finish draws the
    // pending changes. "abc" was already sent and would appear only if the whole picture were
    // printed again.
    con.writeCharsAttr(1, 0, "xyz", 0x02);
    cap.term.finish(con, c.style);
    const std::string out = cap.take();
    const int style = static_cast<int>(c.style);
    EXPECT_EQ(out.find("\x1b[?1049l") != std::string::npos, c.leavesAlt) << style;
    EXPECT_EQ(out.find("\x1b[H\x1b[2J") != std::string::npos, c.clears) << style;
    EXPECT_EQ(out.find("abc") != std::string::npos, c.picture) << style;
    // Without screen saving, Restore keeps the last picture: it is drawn first.
    EXPECT_EQ(out.find("xyz") != std::string::npos, !c.saving && c.style != ExitStyle::Clear)
        << style;
    EXPECT_NE(out.find("\x1b[0m"), std::string::npos) << style;
  }
}

}  // namespace
}  // namespace kelp
