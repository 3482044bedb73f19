/*
 * Checks the command-line switches in two ways: by running the scanner on bare text and reading
 * the flags it sets, and by starting the whole program on a fake console and system and reading
 * back the screen. The scanner checks end the text with a carriage return, and specifications are
 * taken only after the switches have been scanned. The whole-program checks follow one order: set
 * up the fakes, start with a command line, send keys, then compare. Screen rows are counted from 1
 * in row(), but from 0 in the fake console's cursor calls.
 */
#include <fcntl.h>
#include <stdlib.h>

#include "program/switches.h"
#include "display/help_text.h"
#include "harness.h"
#include "platform/host_cmdline.h"

namespace kelp::test {
namespace {

// Holds one scan's text with the three places its outcome lands. Each scan starts from default
// options and state, so no switch carries over from an earlier check.
struct Scanned {
  std::string text;
  OptionBlock opt;
  RunState rs;
  SwitchResult r;
};

Scanned scan(const std::string& line) {
  Scanned s;
  s.text = line + "\r";
  s.r = scanSwitches(s.text, s.opt, s.rs);
  return s;
}

TEST(Switches, WrapAndItsNegations) {
  struct Case {
    const char* line;
    bool wrap;
  } cases[] = {{"/W", true}, {"/-W", false}, {"/W-", false}, {"/w-", false}, {"/-/W", true}, {"/w", true}};
  for (const Case& c : cases) {
    // The leading /W turns wrap on first, so a false result shows that the negation worked and not
    // merely that wrap was off by default. The /W cases also show that repeating it keeps wrap on,
    // whereas a second /E or /Q undoes the first.
    Scanned s = scan(std::string("/W ") + c.line);
    EXPECT_EQ(s.opt.view(OptionBlock::Wrap), c.wrap) << c.line;
  }
}

TEST(Switches, FlagsAndFilters) {
  EXPECT_TRUE(scan("a.txt/h").opt.view(OptionBlock::HexMode));
  EXPECT_FALSE(scan("/E/E").rs.beginAtEnd);
  EXPECT_TRUE(scan("/E").rs.beginAtEnd);
  EXPECT_TRUE(scan("/g").rs.followAtStart);
  EXPECT_FALSE(scan("/G /G-").rs.followAtStart);
  EXPECT_FALSE(scan("/Q /Q").opt.soundsOff());
  EXPECT_TRUE(scan("/q").opt.soundsOff());
  EXPECT_TRUE(scan("/D").rs.dirSwitch);
  EXPECT_TRUE(scan("/S").rs.pipedInput);
  EXPECT_TRUE(scan("/L").opt.mode(OptionBlock::Preloading));
  EXPECT_TRUE(scan("/4").r.tallMode);
  Scanned star = scan("/J- /*");
  EXPECT_TRUE(star.opt.view(OptionBlock::StarFilter));
  EXPECT_TRUE(star.opt.view(OptionBlock::JunkFilter));
  EXPECT_TRUE(star.opt.view(OptionBlock::SevenBit));
  Scanned seven = scan("/* /7");
  EXPECT_FALSE(seven.opt.view(OptionBlock::StarFilter));
  EXPECT_TRUE(seven.opt.view(OptionBlock::SevenBit));
  EXPECT_FALSE(scan("/7 /8").opt.view(OptionBlock::SevenBit));
  Scanned mouse = scan("/M");
  EXPECT_TRUE(mouse.opt.device(OptionBlock::MouseWanted));
  EXPECT_FALSE(scan("/M /K").opt.device(OptionBlock::MouseWanted));
  EXPECT_FALSE(scan("/M /M-").opt.device(OptionBlock::MouseWanted));
  // Letters that name no switch change nothing.
  EXPECT_EQ(scan("/R:100 /B /Z").opt.image(), OptionBlock().image());
}

TEST(Switches, StartLine) {
  // Lines are typed counting from 1 and kept counting from 0, so 25 becomes 24. The colon is
  // optional.
  EXPECT_EQ(scan("/#:25").rs.startLine, 24u);
  EXPECT_EQ(scan("/#7").rs.startLine, 6u);
  EXPECT_EQ(scan("/#:x").rs.startLine, line::EndUnknown);  // a non-digit counts as 0
  // This number does not fit in 32 bits, so a narrower line type or a narrower sum while reading
  // the digits would fail here.
  EXPECT_EQ(scan("/#:5000000000").rs.startLine, 4999999999u);
}

TEST(Switches, SearchTextTakesTheRestAndEndsTheScan) {
  // The search text runs to the end of the line, blanks and slashes included, so /W here is text
  // to find and wrap stays off. /F ignores case and /T does not.
  Scanned s = scan("x.txt /Fhello /W");
  ASSERT_TRUE(s.r.searchText);
  EXPECT_EQ(*s.r.searchText, "hello /W");
  EXPECT_TRUE(s.r.anyCase);
  EXPECT_FALSE(s.opt.view(OptionBlock::Wrap));
  Scanned t = scan("/Tfoo/bar");
  EXPECT_EQ(*t.r.searchText, "foo/bar");
  EXPECT_FALSE(t.r.anyCase);
  EXPECT_TRUE(scan("/? /W").r.help);
  EXPECT_FALSE(scan("/? /W").opt.view(OptionBlock::Wrap));
}

// Which specifications the command line yields, one at a time.
std::vector<std::string> specifications(const std::string& line) {
  FakePlatform fake;
  Kelp k(fake.platform(), line);
  k.commandLine += '\r';
  scanSwitches(k.commandLine, k.opt, k.rs);
  std::vector<std::string> specs;
  while (k.takeNextSpecification()) specs.push_back(k.roster.currentSpec);
  return specs;
}

TEST(Switches, SpecificationsEndWhereASwitchBegins) {
  EXPECT_EQ(specifications("a.txt b.txt /W"), (std::vector<std::string>{"a.txt", "b.txt"}));
  // The first switch ends the list of names, so a name after it is not taken.
  EXPECT_TRUE(specifications("/W a.txt").empty());
  EXPECT_EQ(specifications("a.txt/h"), (std::vector<std::string>{"a.txt"}));
  EXPECT_TRUE(specifications("").empty());
  // A quoted name (the host's argument with blanks) is one specification.
  EXPECT_EQ(specifications("\"my file.txt\" b.txt /W"), (std::vector<std::string>{"my file.txt", "b.txt"}));
  // Inside quotes a slash does not begin a switch.
  EXPECT_EQ(specifications("\"a /b.txt\""), (std::vector<std::string>{"a /b.txt"}));
  // Quotes in names, as the host's arguments are written into the text.
  for (const std::string name : {"say \"hi\".txt", "\"lead\".txt", "a\"b.txt", "x \"/y\" z"}) {
    // A round trip: each name is written into command-line text and must come back unchanged. The
    // /W after it shows that the name ends where it should.
    EXPECT_EQ(specifications(formCommandLineText({name, "/W"})), (std::vector<std::string>{name})) << name;
  }
}

TEST(Startup, HelpSwitchWritesUsageAndEnds) {
  ProgramRun run;
  run.fake.system.stdoutConsole = false;  // capture what goes to standard output
  run.start("/?");
  run.finish();
  // Standard output is not the console, so the program ends with the VIO text.
  EXPECT_EQ(run.fake.system.stdoutText, "\r\nKELP: VIO access not granted\r\n");
  EXPECT_EQ(run.fake.system.sleeps, std::vector<unsigned>{2000});
  EXPECT_EQ(run.fake.system.beeps, 1);
}

TEST(Startup, HelpSwitchOnTheConsoleShowsAboutAndSyntax) {
  ProgramRun run(60, 80);
  run.start("/?");
  run.finish();
  const std::string usage = usageText();
  EXPECT_NE(usage.find("\tSyntax:\tKELP   [filespec...filespec] [/switches]\r\n"), std::string::npos);
  EXPECT_NE(usage.find("\t/Ttext\t\tcase-sensitive search text\r\n"), std::string::npos);
  std::string all = run.screen();
  // The tabs of the usage text appear as blanks up to stops of eight: the leading tab gives eight,
  // and "Syntax:" then ends at column 15, so the next tab gives just one.
  EXPECT_NE(all.find("        Syntax: KELP   [filespec...filespec] [/switches]"), std::string::npos) << all;
  EXPECT_NE(all.find("        /R:nnnnn        specify size of fixed length records"), std::string::npos) << all;
}

TEST(Startup, StartLineAndBeginAtEnd) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  {
    ProgramRun run;
    run.start("f.txt /#:40");
    EXPECT_EQ(run.row(2), "line 40");
  }
  {
    ProgramRun run;
    run.start("f.txt /E");
    EXPECT_EQ(run.row(24), "line 100");
    EXPECT_EQ(run.row(2), "line 78");
  }
}

TEST(Startup, PipedInputIsViewedEvenWithASpecification) {
  TempDir dir;
  dir.write("named.txt", "named file\n");
  StdinPipe in(numberedLines(3000, "piped "));
  {
    ProgramRun run;
    run.fake.system.stdinConsole = false;
    run.start("named.txt");
    in.finish();
    EXPECT_EQ(run.row(2), "piped 1");
    // Preloading read the whole pipe: the line count is known at once.
    EXPECT_NE(run.row(1).find("3000"), std::string::npos) << run.row(1);
    run.keys("End");
    EXPECT_EQ(run.row(24), "piped 3000");
    run.keys("Home");  // an early block is read again from the spool
    EXPECT_EQ(run.row(2), "piped 1");
    run.keys("# \"1500\" Enter");
    EXPECT_EQ(run.row(2), "piped 1500");
  }
}

// Standard input that is a terminal is the keyboard: "/S" views nothing of
// it and leaves what was typed there for the keys.
TEST(Startup, PipedSwitchOnATerminalLeavesItToTheKeyboard) {
  // A pseudo-terminal puts a real terminal on descriptor 0, with the master side playing the
  // typist.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  const std::string typed = "typed ahead\n\x04";  // a line, then end of file
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  const int saved = dup(0);
  dup2(slave, 0);
  {
    ProgramRun run;
    run.start("/S");
    EXPECT_EQ(run.row(2), "");
    run.keys("F10");
    EXPECT_TRUE(run.ended());
  }
  // Without O_NONBLOCK this read would hang if the program had already consumed the typed line;
  // now it fails and the comparison sees an empty string. The flag goes on the slave's open file,
  // so the saved standard input is not affected.
  fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  char buf[64];
  const ssize_t n = read(0, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "typed ahead\n");
  dup2(saved, 0);
  close(saved);
  close(slave);
  close(master);
}

TEST(Exits, EachExitLeavesTheScreenAsItSays) {
  TempDir dir;
  dir.write("f.txt", numberedLines(50));
  {
    ProgramRun run;
    run.fake.console.writeCharsAttr(0, 0, "before", 0x07);
    run.fake.console.setCursor(10, 3);
    run.start("f.txt");
    run.keys("F10");
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.row(25), "");
    EXPECT_EQ(run.row(2), "line 1");
    // F10 keeps the file's text, clears the bottom row and leaves the cursor on the row above it,
    // 23 counting from 0.
    EXPECT_EQ(run.fake.console.cursorRow(), 23);
  }
  {
    ProgramRun run;
    run.start("f.txt");
    run.keys("x");
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.screen(), std::string(25, '\n'));
    EXPECT_EQ(run.fake.console.cursorRow(), 0);
  }
  {
    ProgramRun run;
    run.fake.console.writeCharsAttr(0, 0, "before", 0x07);
    run.fake.console.setCursor(10, 3);
    run.start("f.txt");
    run.keys("alt-X");
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.row(1), "before");
    EXPECT_EQ(run.row(2), "");
    // The cursor comes back one row above where it was set, 9 for 10, with its column kept.
    EXPECT_EQ(run.fake.console.cursorRow(), 9);
    EXPECT_EQ(run.fake.console.cursorCol(), 3);
  }
  {
    ProgramRun run;  // Esc without the file menu ends as F10 does
    run.start("f.txt");
    run.keys("Esc");
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.row(2), "line 1");
    EXPECT_EQ(run.row(25), "");
  }
}

// Since a restoring exit puts the cursor one row higher than it was, a start on row 0 has no row
// to go to, and the cursor stays on the bottom row, 24.
TEST(Exits, RestoringWithTheCursorOnTheTopRowLeavesItWhereItIs) {
  TempDir dir;
  dir.write("f.txt", numberedLines(5));
  ProgramRun run;
  run.fake.console.setCursor(0, 5);
  run.start("f.txt");
  run.keys("alt-X");
  EXPECT_EQ(run.fake.console.cursorRow(), 24);  // where the viewer left it
}

}  // namespace
}  // namespace kelp::test
