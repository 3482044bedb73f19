// The real binary's keyboard on a pseudo-terminal: bytes typed as terminals
// and pastes send them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "pty_program.h"

namespace kelp::test {
namespace {

std::string tail(const std::string& s) { return testing::PrintToString(s.substr(s.size() > 300 ? s.size() - 300 : 0)); }

// A string from the terminal or a paste that holds "dy" (delete, yes) after
// a C1 introducer: the text is dropped with the string, so the file the
// menu's cursor is on stays.
TEST(EndToEndKeys, C1StringsInTheMenuAreNotCommands) {
  TempDir dir;
  dir.write("victim.txt", "keep me\n");
  PtyProgram p(dir.path(), {});
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitFor("File Selection")) << tail(p.output());
  ASSERT_TRUE(p.waitRaw());
  p.type("\x1b[B");  // Down: from ".." onto victim.txt
  const std::string introducers[] = {"\x90", "\x98", "\x9d", "\x9e", "\x9f",
                                     "\xc2\x90", "\xc2\x98", "\xc2\x9d", "\xc2\x9e", "\xc2\x9f"};
  for (const std::string& intro : introducers) p.type(intro + "0;dy\xc2\x9c" + intro + "dyy\x07" + intro + "dy\x9c");
  p.type("\x9b" "0;dy");  // CSI: "d" ends an unknown sequence, the "y" alone is no command
  // Every byte above has been read once this prompt shows.
  p.type("d");
  ASSERT_TRUE(p.waitFor("Are you sure (y/n)?")) << tail(p.output());
  EXPECT_TRUE(p.waitFor("Deleting: victim")) << tail(p.output());  // the cursor stayed on it
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/victim.txt"));
  p.type("n\x1b[21~");  // no; F10
  EXPECT_EQ(p.waitEnd(), 0);
  EXPECT_EQ(TempDir::read(dir.path() + "/victim.txt"), "keep me\n");
}

// The Linux console's F1.
TEST(EndToEndKeys, TheLinuxConsolesF1ShowsTheHelp) {
  TempDir dir;
  dir.write("f.txt", numberedLines(50));
  PtyProgram p(dir.path(), {"f.txt"});
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitFor("F10=exit")) << tail(p.output());
  ASSERT_TRUE(p.waitRaw());
  p.type("\x1b[[A");
  EXPECT_TRUE(p.waitFor("ESCape = return")) << tail(p.output());
}

}  // namespace
}  // namespace kelp::test
