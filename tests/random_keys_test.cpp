// Any keystroke, in any order, on any file: the viewer never crashes, never
// hangs and always waits for the next key. Keys that write files or leave
// the viewer are left out (alt-C, ctrl-T), and so is type-ahead discard (it would throw the
// script's keys away); everything else is typed at random.
#include <random>

#include "harness.h"

namespace kelp::test {
namespace {

std::vector<Keystroke> viewerKeys() {
  std::vector<Keystroke> keys;
  for (const char* name : {"PgDn", "PgUp", "Up", "Down", "Left", "Right", "Home", "End", "ctrl-Home",
                           "ctrl-PgDn", "ctrl-PgUp", "ctrl-Left", "ctrl-Right", "Enter", "Tab", "BS",
                           "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "alt-H", "alt-J",
                           "alt-T", "alt-L", "alt-S", "alt-Z", "alt-R", "alt-M", "alt-B", "alt-U",
                           "alt-Y", "alt-A", "alt-N", "alt-E", "alt-W", "alt-I",
                           "ctrl-Y", "ctrl-U", "ctrl-N", "ctrl-F", "ctrl-L", "ctrl-V",
                           "ctrl-E", "ctrl-R", "ctrl-Z", "Del", "Ins", "alt-1", "ctrl-F10"}) {
    keys.push_back(*keyByName(name));
  }
  for (char c : std::string("0123456789abcdefhijlmnoqrstuvwyz#+-*/\\^`'.?&;$\" "))
    keys.push_back(keyForChar(static_cast<unsigned char>(c)));
  return keys;
}

TEST(RandomKeys, TheViewerSurvivesAnyKeys) {
  TempDir dir;
  std::string mixed = numberedLines(3000);
  for (int i = 0; i < 4000; ++i) mixed += static_cast<char>((i * 131) & 0xFF);
  mixed += std::string(70000, 'x') + "\n";
  dir.write("mixed.txt", mixed);
  dir.write("tiny.txt", "a\tb\bc\rd\r\n\x1a\n");
  dir.write("empty.txt", "");
  const std::vector<Keystroke> keys = viewerKeys();
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    ProgramRun run;
    run.fake.system.env["KELP_PRN"] = dir.path() + "/printer.out";
    // Backspace's hang-up finds no port.
    run.fake.system.env["KELP_COM1"] = dir.path() + "/no-port";
    run.start(seed % 2 ? "*.txt" : "tiny.txt empty.txt mixed.txt");
    int prompts = 0;
    for (int step = 0; step < 400 && !run.ended(); ++step) {
      run.fake.keyboard.push(keys[rng() % keys.size()]);
      if (step % 5 != 4) continue;
      run.waitIdle();
      // Now and then answer the prompt that is open, so that commands run
      // rather than filling one answer.
      if (run.row(25).rfind("Command", 0) != 0) {
        ++prompts;
        run.keys("BS BS Enter");
      }
    }
    EXPECT_GT(prompts, 0);
    run.waitIdle();
    ASSERT_FALSE(run.ended()) << "seed " << seed;
    // It still answers: Esc leaves a prompt (a full one takes a Backspace
    // first) or the hang-up question that the Backspace asks, then the
    // viewer itself.
    for (int i = 0; i < 4 && !run.ended(); ++i) run.keys("BS Esc Esc");
    EXPECT_TRUE(run.ended()) << "seed " << seed << "\n" << run.screen();
  }
}

}  // namespace
}  // namespace kelp::test
