#include "display/chooser.h"

#include "harness.h"
#include "platform/keys.h"

namespace kelp::test {
namespace {

class ChooserTest : public ::testing::Test {
 protected:
  ChooserTest() { keys.startKeyboardThread(); }
  // Runs the chooser over the keys given (Enter or Esc must end them).
  std::optional<ScreenCell> run(std::vector<Keystroke> ks, ScreenCell start, ChooserLimits limits) {
    keyboard.push(ks);
    keyboard.closeWhenEmpty();
    return chooser.choose(start, limits);
  }
  Console console{25, 80};
  FakeKeyboard keyboard;
  FakeMouse mouse;
  KeyQueue keys{keyboard, mouse};
  Chooser chooser{console, keys};
};

TEST_F(ChooserTest, KeysMoveWithinTheLimits) {
  const ChooserLimits split{23, 78};
  struct Case {
    std::vector<Keystroke> keys;
    ScreenCell start;
    ScreenCell want;
  } cases[] = {
      {{Enter}, {12, 0}, {12, 0}},
      {{Up, Up, Left, Enter}, {12, 0}, {10, 0}},                // Left stops at column 0
      {{Down, Down, Enter}, {22, 5}, {23, 5}},                   // Down stops at the last row
      {{Home, Right, Enter}, {12, 0}, {0, 1}},
      {{End, Enter}, {3, 3}, {23, 3}},
      {{Right, Right, Enter}, {0, 78}, {0, 79}},                 // Right reaches the last column
      {{Tab, Tab, Enter}, {0, 64}, {0, 72}},                     // 80 is past the Tab limit of 78
      {{ShiftTab, ShiftTab, Enter}, {0, 9}, {0, 1}},             // -7 would leave the screen
      {{'x', F3, PgDn, Enter}, {5, 5}, {5, 5}},                  // other keys do nothing
      {{Down, Enter}, {40, 90}, {23, 79}},                       // a start off the limits is brought in
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.keys, c.start, split), c.want) << c.start.row << "," << c.start.col;
  }
}

TEST_F(ChooserTest, TabStaysOnTheScreenForAPickAndEscCancels) {
  EXPECT_EQ(run({Tab, Enter}, {0, 71}, {23, 79}), (ScreenCell{0, 79}));
  EXPECT_EQ(run({Down, Esc}, {0, 0}, {23, 79}), std::nullopt);
}

TEST_F(ChooserTest, BlockCursorMeanwhileAndTheShapeComesBack) {
  const CursorShape underline{11, 12};
  console.setCursorShape(underline);
  keyboard.push({Down});
  // The shape is checked after the key wait: the chooser is on its second key.
  std::thread t([&] {
    keyboard.waitIdle();
    EXPECT_EQ(console.cursorShape(), (CursorShape{1, 12}));
    EXPECT_EQ(console.cursorRow(), 6);
    keyboard.push(Esc);
  });
  EXPECT_EQ(chooser.choose({5, 0}, {23, 79}), std::nullopt);
  t.join();
  EXPECT_EQ(console.cursorShape(), underline);
}

}  // namespace
}  // namespace kelp::test
