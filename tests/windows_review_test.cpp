// Two windows joined again by a mode change or a new terminal size, and a
// split at the last row: what the one window left shows.
#include "harness.h"
#include "platform/keys.h"

namespace kelp::test {
namespace {

void resize(ProgramRun& run, int rows, int cols) {
  run.fake.keyboard.noteMainWaiting(false);
  run.fake.terminal.resize(rows, cols);
  run.waitIdle();
}

// Wrapped lines follow the width of the one window that joins a side-by-side
// split, whatever joined it.
TEST(JoinedWindows, WrappedLinesTakeTheWholeWidthAgain) {
  const std::string longLine = std::string(70, 'x') + "END\n";
  struct Case {
    const char* what;
    std::function<void(ProgramRun&)> join;
  };
  const Case cases[] = {
      {"alt-W", [](ProgramRun& r) { r.keys("alt-W"); }},
      {"alt-E", [](ProgramRun& r) { r.keys("alt-E"); }},
      {"a taller terminal", [](ProgramRun& r) { resize(r, 30, 80); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("f.txt", longLine + numberedLines(50));
    ProgramRun run;
    run.fake.terminal.grantRows = 50;
    run.start("f.txt");
    run.keys("W alt-W Home Tab Tab Tab Tab Tab Enter");  // window 2: 40 columns
    EXPECT_EQ(run.row(3).substr(40), std::string(30, 'x') + "END") << c.what;
    c.join(run);
    ASSERT_FALSE(run.k().screen.twoWindows) << c.what;
    EXPECT_EQ(run.k().buffer.widthLimit, 80u) << c.what;
    EXPECT_EQ(run.row(2), std::string(70, 'x') + "END") << c.what;
    EXPECT_EQ(run.row(3), "line 1") << c.what;
  }
}

}  // namespace
}  // namespace kelp::test
