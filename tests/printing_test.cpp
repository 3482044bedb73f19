#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "harness.h"

namespace kelp::test {
namespace {

// Lines from..to as "line n" with CR LF, as the printer receives them.
std::string printed(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

bool hasMessage(const ProgramRun& run, const std::string& m) { return run.row(25).find(m) != std::string::npos; }

OptionBlock::Image withPrinterName(const char* name) {
  OptionBlock::Image image = OptionBlock::defaults();
  std::memset(&image[OptionBlock::PrinterName], 0, 9);
  std::memcpy(&image[OptionBlock::PrinterName], name, std::strlen(name));
  return image;
}

TEST(Printing, EchoPrintsWhatIsDrawn) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  const std::string prn = dir.write("prn.out", "kept\r\n");
  ProgramRun run;
  run.fake.system.env["KELP_PRN"] = prn;
  run.start("f.txt");
  run.keys("P");
  EXPECT_TRUE(run.k().printer.echo);
  EXPECT_EQ(TempDir::read(prn), "kept\r\n" + printed(1, 23));  // added at the end
  run.keys("PgDn");
  EXPECT_EQ(TempDir::read(prn), "kept\r\n" + printed(1, 46));
  // P again: echo off and the device closed; the window is not redrawn.
  run.keys("P");
  EXPECT_FALSE(run.k().printer.echo);
  EXPECT_EQ(run.k().printer.handle, 0);
  run.keys("PgDn");
  EXPECT_EQ(TempDir::read(prn), "kept\r\n" + printed(1, 46));
}

TEST(Printing, EmptyLinesAndHexDumpLines) {
  TempDir dir;
  dir.write("f.txt", "a\n\n\nb\n");
  const std::string prn = dir.write("prn.out", "");
  ProgramRun run;
  run.fake.system.env["KELP_PRN"] = prn;
  run.start("f.txt");
  run.keys("P");
  EXPECT_EQ(TempDir::read(prn), "a\r\n\r\n\r\nb\r\n");
  // In hex mode the dump line goes out as shown (the record is blank-filled).
  run.keys("P alt-H");
  std::string dump = run.bytes(2);
  run.keys("P");
  std::string out = TempDir::read(prn);
  const std::string text = "a\r\n\r\n\r\nb\r\n";
  ASSERT_EQ(out.substr(0, text.size()), text);
  ASSERT_EQ(out.substr(out.size() - 2), "\r\n");
  std::string line = out.substr(text.size(), out.size() - text.size() - 2);
  EXPECT_EQ(line.find("61 0A 0A 0A 62 0A"), 8u) << line;
  EXPECT_EQ(dump.substr(0, line.size()), line);
}

TEST(Printing, MarkedRangeIsPrintedOnceThenGone) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  const std::string prn = dir.write("prn.out", "");
  ProgramRun run;
  run.fake.system.env["KELP_PRN"] = prn;
  run.start("f.txt");
  run.keys("# \"10\" Enter alt-M alt-B");
  ASSERT_TRUE(run.k().marks.marking);
  run.keys("P");
  EXPECT_EQ(TempDir::read(prn), printed(10, 32));
  EXPECT_FALSE(run.k().marks.marking);
  EXPECT_FALSE(run.k().printer.echo);
  EXPECT_EQ(run.k().printer.handle, 0);
  EXPECT_EQ(run.row(2), "line 10");  // back at the kept top line
  EXPECT_EQ(run.attr(2, 1), run.k().opt.textColour());
  // A range longer than the window runs page by page.
  run.keys("Home alt-M # \"60\" Enter alt-B P");
  EXPECT_EQ(TempDir::read(prn), printed(10, 32) + printed(1, 82));
  EXPECT_EQ(run.row(2), "line 60");
}

TEST(Printing, EntireFileReadsToItsEnd) {
  TempDir dir;
  dir.write("f.txt", numberedLines(5000));  // several blocks: the end is unknown at first
  const std::string prn = dir.write("prn.out", "");
  ProgramRun run;
  run.fake.system.env["KELP_PRN"] = prn;
  run.start("f.txt");
  ASSERT_EQ(run.k().buffer.lastLine, line::EndUnknown);
  run.keys("ctrl-P");
  EXPECT_EQ(TempDir::read(prn), printed(1, 5000));
  EXPECT_EQ(run.k().buffer.lastLine.value(), 5000u);
  EXPECT_FALSE(run.k().marks.marking);
  EXPECT_FALSE(run.k().printer.echo);
  EXPECT_EQ(run.row(2), "line 1");
}

// The device is a FIFO that no one reads: the printing fills it and then
// waits for the device and a key together. A key pressed during that wait
// stops the printing: what the device took is the start of the file.
TEST(Printing, KeystrokeStopsThePrinting) {
  TempDir dir;
  dir.write("f.txt", numberedLines(20000));  // more than the FIFO holds
  ProgramRun run;
  HeldFifo prn(dir.path() + "/prn");  // goes first: a write still waiting then fails
  ASSERT_TRUE(prn.ok());
  run.fake.system.env["KELP_PRN"] = dir.path() + "/prn";
  run.start("f.txt");
  run.keys("ctrl-P");  // back when the printing waits for the device
  ASSERT_TRUE(run.k().marks.marking);
  ASSERT_NE(run.k().printer.handle, 0);
  ASSERT_GT(prn.unread(), 0);
  run.keys("Right");
  const std::string out = prn.drain();
  EXPECT_EQ(out, printed(1, 20000).substr(0, out.size()));  // in order
  EXPECT_EQ(run.k().opt.horizOffset(), 0);  // the key was discarded
  EXPECT_FALSE(run.k().marks.marking);
  EXPECT_FALSE(run.k().printer.echo);
  EXPECT_EQ(run.k().printer.handle, 0);
  EXPECT_EQ(run.row(2), "line 1");
}

TEST(Printing, DeviceNames) {
  TempDir dir;
  dir.write("f.txt", "only\n");
  dir.write("lp.out", "");
  const std::string prn = dir.write("prn.out", "");
  {
    // A name other than PRN and LPT1..3 is a path of its own.
    ProgramRun run;
    run.fake.system.env["KELP_PRN"] = prn;
    run.start("f.txt", withPrinterName("lp.out"));
    run.keys("P");
    EXPECT_EQ(TempDir::read(dir.path() + "/lp.out"), "only\r\n");
  }
  {
    ProgramRun run;
    run.fake.system.env["KELP_PRN"] = prn;
    run.start("f.txt", withPrinterName("lpt2"));
    run.keys("P");
    EXPECT_EQ(TempDir::read(prn), "only\r\n");
  }
}

TEST(Printing, PrinterNotOnline) {
  TempDir dir;
  dir.write("f.txt", "only\n");
  for (const char* name : {"PRN", "nodevice"}) {
    ProgramRun run;
    run.fake.system.env["KELP_PRN"] = dir.path() + "/missing";
    run.start("f.txt", withPrinterName(name));
    run.keys("alt-Z P");  // toggles shown
    EXPECT_TRUE(hasMessage(run, "PRINTER NOT ONLINE")) << name;
    EXPECT_NE(run.row(25).find("Toggles: h8kMpswTclJ"), std::string::npos) << run.row(25);
    EXPECT_FALSE(run.k().printer.echo);
    EXPECT_EQ(run.k().printer.handle, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/missing"));
    // ctrl-P fails the same way, and leaves nothing marked.
    run.keys("ctrl-P");
    EXPECT_TRUE(hasMessage(run, "PRINTER NOT ONLINE"));
    EXPECT_FALSE(run.k().marks.marking);
    EXPECT_EQ(run.attr(2, 1), 0x02);
  }
}

TEST(Printing, CloseDevice) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  const std::string prn = dir.write("prn.out", "");
  ProgramRun run;
  run.fake.system.env["KELP_PRN"] = prn;
  run.start("f.txt");
  run.keys("alt-Z P");
  EXPECT_NE(run.row(25).find("Toggles: h8kMPswTclJ"), std::string::npos) << run.row(25);
  // ctrl-F closes the device and leaves echo on: later lines go nowhere.
  run.keys("ctrl-F");
  EXPECT_EQ(run.k().printer.handle, 0);
  EXPECT_TRUE(run.k().printer.echo);
  EXPECT_NE(run.row(25).find("Toggles: h8kMPswTclJ"), std::string::npos) << run.row(25);
  run.keys("PgDn");
  EXPECT_EQ(TempDir::read(prn), printed(1, 23));
  // So P turns echo off, and the next P opens the device again.
  run.keys("P");
  EXPECT_FALSE(run.k().printer.echo);
  EXPECT_EQ(TempDir::read(prn), printed(1, 23));
  run.keys("P");
  EXPECT_TRUE(run.k().printer.echo);
  EXPECT_EQ(TempDir::read(prn), printed(1, 23) + printed(24, 46));
}

TEST(Printing, ReaderOfAFifoGoneAway) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  const std::string fifo = dir.path() + "/lp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ProgramRun run;
  run.fake.system.env["KELP_PRN"] = fifo;
  run.start("f.txt");
  run.keys("P");
  ASSERT_EQ(run.k().printer.echo, true);
  close(reader);
  // The writes fail with a broken pipe: the lines are lost, the viewer goes on.
  run.keys("PgDn");
  EXPECT_FALSE(run.ended());
  EXPECT_EQ(run.row(2), "line 24");
  EXPECT_TRUE(run.k().printer.echo);
  run.keys("P");
  EXPECT_FALSE(run.k().printer.echo);
}

}  // namespace
}  // namespace kelp::test
