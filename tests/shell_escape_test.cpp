// Running other programs on the in-memory platform: the shell escape and
// its interpreter, and the menu's E and I with the command texts they hand
// to the interpreter, byte for byte.
#include <filesystem>

#include "harness.h"

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

TEST(ShellEscape, RunsTheInterpreterUnderTheBannerAndComesBackToTheSamePlace) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100, "abcdefghijklmno "));
  ProgramRun run;
  run.start("f.txt");
  run.keys("PgDn Right");
  ASSERT_EQ(run.row(2), "klmno 24");
  const std::string top = run.row(2);
  const uint16_t offset = run.k().opt.horizOffset();
  std::string promptRow;
  int cursorRow = -1, cursorCol = -1;
  CursorShape shape{1, 12};
  run.fake.system.onChild = [&](const ChildRun&) {
    promptRow = run.row(25);
    cursorRow = run.fake.console.cursorRow();
    cursorCol = run.fake.console.cursorCol();
    shape = run.fake.console.cursorShape();
  };
  run.keys("alt-G");
  ASSERT_EQ(run.fake.system.children.size(), 1u);
  EXPECT_EQ(run.fake.system.children[0].interpreter, "/bin/sh");
  EXPECT_EQ(run.fake.system.children[0].command, "");  // interactive
  // The banner from the prompt row's first column, the shell writing after it.
  EXPECT_EQ(promptRow.substr(0, 36), " >>  Use EXIT to return to KELP  << ");
  EXPECT_EQ(cursorRow, 24);
  EXPECT_EQ(cursorCol, 36);
  EXPECT_EQ(shape, CursorShape{});  // the start-up shape
  // The whole screen drawn again where the user left it.
  EXPECT_EQ(run.row(2), top);
  EXPECT_EQ(run.k().opt.horizOffset(), offset);
  EXPECT_NE(run.row(25).find("Command"), std::string::npos);
  run.keys("Down");
  EXPECT_EQ(run.row(2), "klmno 25");  // the file is read again, offset and all
}

TEST(ShellEscape, TheInterpreterIsComspecElseShellElseBinSh) {
  const std::string longName = "/opt/" + std::string(300, 'c') + "/sh";
  struct Case {
    std::map<std::string, std::string> env;
    std::string interpreter;
  } cases[] = {
      {{}, "/bin/sh"},
      {{{"SHELL", "/bin/bash"}}, "/bin/bash"},
      {{{"COMSPEC", "/usr/bin/dash"}, {"SHELL", "/bin/bash"}}, "/usr/bin/dash"},
      {{{"COMSPEC", ""}, {"SHELL", "/bin/bash"}}, "/bin/bash"},  // empty names nothing
      {{{"COMSPEC", "/usr/local/bin/abcdefghijklmnopqrstuv"}}, "/usr/local/bin/abcdefghijklmnopqrstuv"},
      {{{"COMSPEC", longName}}, longName},  // any length, whole
  };
  ASSERT_EQ(cases[4].interpreter.size(), 37u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interpreter);
    TempDir dir;
    dir.write("f.txt", "x\n");
    ProgramRun run;
    run.fake.system.env = c.env;
    run.start("f.txt");
    run.keys("alt-G");
    ASSERT_EQ(run.fake.system.children.size(), 1u);
    EXPECT_EQ(run.fake.system.children[0].interpreter, c.interpreter);
  }
}

TEST(ShellEscape, ShellDisableBeepsTwiceAndRunsNothing) {
  TempDir dir;
  dir.write("f.txt", numberedLines(50));
  OptionBlock o;
  o.setMode(OptionBlock::ShellDisable, true);
  ProgramRun run;
  run.start("f.txt", o.image());
  run.keys("PgDn");
  const std::string screen = run.screen();
  run.keys("alt-G");
  EXPECT_EQ(run.fake.system.beeps, 2);
  EXPECT_TRUE(run.fake.system.children.empty());
  EXPECT_EQ(run.screen(), screen);
}

TEST(ShellEscape, AFileRemovedInTheShellIsReportedAndTheMenuFollows) {
  TempDir dir;
  dir.write("f.txt", numberedLines(50));
  dir.write("g.txt", "other\n");
  ProgramRun run;
  run.start("f.txt");
  run.fake.system.onChild = [&](const ChildRun&) { fs::remove(dir.path() + "/f.txt"); };
  run.keys("alt-G");
  EXPECT_NE(run.row(25).find("File not found"), std::string::npos) << run.row(25);
  EXPECT_NE(run.row(25).find("Press ENTER to resume"), std::string::npos) << run.row(25);
  EXPECT_EQ(run.fake.system.beeps, 1);
  run.keys("Enter");
  // The directory as the shell left it.
  EXPECT_NE(run.row(1).find("KELP - File Selection"), std::string::npos) << run.screen();
  EXPECT_NE(run.row(1).find("1 of 2"), std::string::npos) << run.row(1);
  EXPECT_FALSE(run.ended());
}

// ---- E and I from the menu ----

class EditInvokeTest : public ::testing::Test {
 protected:
  void start(OptionBlock::Image image = OptionBlock::defaults()) {
    run.fake.system.onChild = [this](const ChildRun&) {
      screenAtChild = run.screen();
      cursorAtChild = {run.fake.console.cursorRow(), run.fake.console.cursorCol()};
    };
    run.start("", image);
  }
  const std::string& command() {
    static const std::string none;
    return run.fake.system.children.empty() ? none : run.fake.system.children.back().command;
  }
  std::string hostPath(const std::string& name) const { return "'" + dir.path() + "/" + name + "'"; }
  bool menuShown() const { return run.row(1).find("KELP - File Selection") != std::string::npos; }

  TempDir dir;
  ProgramRun run;
  std::string screenAtChild;
  std::pair<int, int> cursorAtChild{-1, -1};
};

TEST_F(EditInvokeTest, EditHandsTheFieldAndTheQuotedPathToTheInterpreter) {
  dir.write("it's $x; a.txt", "text\n");
  fs::create_directory(dir.path() + "/sub");
  start();
  run.keys("I e");  // the file (shift-letter jump), edit
  ASSERT_EQ(run.fake.system.children.size(), 1u);
  EXPECT_EQ(run.fake.system.children[0].interpreter, "/bin/sh");
  EXPECT_EQ(command(), "Edit     '" + dir.path() + "/it'\\''s $x; a.txt'");
  // The screen cleared for the child, the cursor at the top.
  EXPECT_EQ(screenAtChild, std::string(25, '\n'));
  EXPECT_EQ(cursorAtChild, (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(menuShown());  // read again at once
  EXPECT_EQ(run.fake.system.beeps, 0);
  // A directory entry passes no name: the editor starts without a file.
  run.keys("Home e");
  EXPECT_EQ(command(), "Edit     ");
  run.keys("End Up e");  // "sub"
  EXPECT_EQ(command(), "Edit     ");
}

TEST_F(EditInvokeTest, AClonedEditorFieldRunsThatProgram) {
  dir.write("a.txt", "text\n");
  OptionBlock o;
  const char field[] = "vi -R   ";
  for (size_t i = 0; i < 8; ++i) o.setByte(OptionBlock::EditorField + i, static_cast<uint8_t>(field[i]));
  start(o.image());
  run.keys("A e");
  EXPECT_EQ(command(), "vi -R    " + hostPath("a.txt"));
}

TEST_F(EditInvokeTest, AFileTheEditorRemovedIsReportedAndTheDirectoryReadAgain) {
  dir.write("a.txt", "text\n");
  dir.write("b.txt", "text\n");
  start();
  run.keys("A");
  run.fake.system.onChild = [&](const ChildRun&) { fs::remove(dir.path() + "/a.txt"); };
  run.keys("e");
  EXPECT_EQ(run.fake.system.beeps, 1);
  EXPECT_TRUE(menuShown());
  EXPECT_NE(run.row(1).find("of 2"), std::string::npos) << run.row(1);  // ".." and b.txt
}

TEST_F(EditInvokeTest, InvokeRunsTheFileWithTheOptionsAsTyped) {
  dir.write("run me.sh", "echo hi\n");
  fs::create_directory(dir.path() + "/sub");
  start();
  struct Case {
    std::string entry, typed;
    std::string command;
  } cases[] = {
      {"R", "\"-x $HOME; y\" Enter", " " + hostPath("run me.sh") + "  -x $HOME; y"},
      {"R", "Enter", " " + hostPath("run me.sh") + "  "},  // no options: no arguments
      {"R", "\"q\" Enter", " " + hostPath("run me.sh") + "  q"},
      {"R", "\"ab\" Left \"c\" Enter", " " + hostPath("run me.sh") + "  ab"},  // a cursor key ends it
      {"Home", "\"ls -l\" Enter", "   ls -l"},  // a directory entry: the options are the command
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    run.keys(c.entry + " i");
    EXPECT_EQ(run.row(25), "Options:");
    EXPECT_EQ(run.fake.console.cursorCol(), 9);
    run.keys(c.typed);
    ASSERT_EQ(run.fake.system.children.size(), ++n);
    EXPECT_EQ(command(), c.command);
    EXPECT_EQ(screenAtChild.substr(0, 25), std::string(25, '\n'));
    // The child's output stays until a key.
    EXPECT_EQ(run.row(2), "Press ENTER to resume:");
    EXPECT_FALSE(menuShown());
    run.keys("x");
    EXPECT_TRUE(menuShown());
  }
}

TEST_F(EditInvokeTest, EscAtTheOptionsRunsNothing) {
  dir.write("a.sh", "");
  start();
  run.keys("A i \"rm x\" Esc");
  EXPECT_TRUE(run.fake.system.children.empty());
  EXPECT_TRUE(menuShown());
  run.keys("Down");  // the command loop goes on
  EXPECT_FALSE(run.ended());
}

}  // namespace
}  // namespace kelp::test
