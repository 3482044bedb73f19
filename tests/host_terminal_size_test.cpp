// The host terminal's part in screen modes and stops: the size request it
// sends, the start-up size asked back at the end, and a stop that leaves the
// alternate screen and a continue that comes back to it and redraws.
#include <gtest/gtest.h>

#include <string>

#include "platform/host_terminal.h"
#include "terminal_capture.h"

namespace kelp {
namespace {

using test::Capture;

TEST(HostTerminalSize, AModeAsksTheTerminalAndTheEndAsksForTheStartSizeBack) {
  Capture cap;
  Console con(25, 80);
  con.setSink(&cap.term);
  cap.term.present(con);
  cap.take();
  // This terminal does not grow: 50 and then 43 are asked for and refused.
  EXPECT_FALSE(con.setRows(50));
  EXPECT_FALSE(con.setRows(43));
  EXPECT_EQ(cap.take(), "\x1b[8;50;80t\x1b[8;43;80t");
  EXPECT_EQ(con.rows(), 25);
  cap.term.finish(con, ExitStyle::Restore);
  const std::string end = cap.take();
  EXPECT_EQ(end.substr(end.size() - 10), "\x1b[8;25;80t");

  // Never asked for another size: nothing asked at the end.
  Capture plain;
  Console con2(25, 80);
  con2.setSink(&plain.term);
  EXPECT_TRUE(con2.setRows(25));
  plain.term.present(con2);
  plain.term.finish(con2, ExitStyle::Keep);
  EXPECT_EQ(plain.take().find("80t"), std::string::npos);
}

TEST(HostTerminalStop, StopGivesTheTerminalBackAndContinueRedrawsAll) {
  Capture cap;
  Console con(2, 4);
  con.writeCharsAttr(0, 0, "ab", 0x4A);
  con.setCursorShape(CursorShape{1, 12});
  cap.term.present(con);
  cap.take();
  cap.term.stop(con);
  const std::string out = cap.take();
  for (std::string_view s : {"\x1b[0m", "\x1b[?1003l", "\x1b[?25h", "\x1b[0 q"})
    EXPECT_NE(out.find(s), std::string::npos) << s;
  EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?1049l");  // the main screen, last
  cap.term.cont();
  EXPECT_EQ(cap.take().substr(0, 8), "\x1b[?1049h");
  cap.term.present(con);
  const std::string again = cap.take();
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(again.find("ab"), std::string::npos);
  EXPECT_NE(again.find("\x1b[2 q"), std::string::npos);  // the block cursor again
}

}  // namespace
}  // namespace kelp
