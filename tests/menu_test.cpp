// The file menu as the user meets it: reading the directory, the grid and
// its layouts, moving the highlight, viewing and coming back, sorting, the
// exits and the ways the menu is reached at start-up.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "harness.h"
#include "platform/keys.h"
#include "program/menu.h"

namespace kelp::test {
namespace {

TEST(MenuKeyTable, KeysAndCommands) {
  using C = MenuCommand;
  struct Case {
    Keystroke key;
    MenuCommand command;
  } cases[] = {
      {Up, C::Up}, {Left, C::Left}, {ShiftTab, C::Left}, {Tab, C::Right}, {Right, C::Right},
      {CtrlHome, C::FirstFile}, {CtrlEnd, C::LastFile}, {Home, C::FirstOnScreen},
      {F3, C::FlipBottomLine}, {alt('Z'), C::FlipBottomLine}, {'z', C::FlipBottomLine},
      {'/', C::FlipBottomLine}, {Esc, C::ExitHome}, {F10, C::ExitHome}, {'x', C::Exit},
      {alt('X'), C::ExitRestoring}, {Enter, C::View}, {'l', C::View}, {'\\', C::ChangePath},
      {'7', C::FilesPerLine}, {'0', C::Unassigned}, {alt('C'), C::SaveOptions},
      // A character above 0x7F is no extended key here, unlike the viewer.
      {0x00C8, C::Unassigned}, {ctrl('L'), C::Unassigned}, {F2, C::Unassigned},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Menu::commandFor(c.key), c.command) << std::hex << c.key;
}

// The program's form of a host path: "C:" and "\" separators.
std::string programPath(const std::string& host) {
  std::string p = host;
  std::replace(p.begin(), p.end(), '/', '\\');
  return "C:" + p;
}

// "N of M" from the title line.
struct Position {
  int current, count;
  bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << p.current << " of " << p.count;
}
Position position(const ProgramRun& run) {
  const std::string t = run.bytes(1);
  return {std::stoi(t.substr(22, 8)), std::stoi(t.substr(34, 8))};
}

// The names of a single column of cells (width 16), markers and the 8.3
// padding removed.
std::vector<std::string> names(const ProgramRun& run, int n) {
  std::vector<std::string> out;
  for (int r = 2; r < 2 + n; ++r) {
    std::string cell = run.bytes(r).substr(0, 15);
    if (!cell.empty() && (cell[0] == 0x18 || cell[0] == 0x19)) cell.erase(0, 1);
    cell.erase(std::remove(cell.begin(), cell.end(), ' '), cell.end());
    out.push_back(cell);
  }
  return out;
}

std::string fileName(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "f%03d", i);
  return b;
}

// ".." and the files f000 .. f(n-1): entry i (from 1) is f(i-1).
void manyFiles(const TempDir& dir, int n) {
  for (int i = 0; i < n; ++i) dir.write(fileName(i), "");
}

void makeDir(const TempDir& dir, const std::string& name) {
  std::filesystem::create_directories(dir.path() + "/" + name);
}

TEST(MenuScreen, NoArgumentsShowsTheCurrentDirectory) {
  TempDir dir;
  dir.write("b.txt", "12345");
  dir.write("a.txt", "1234567890");
  dir.write(".hidden", "x");
  makeDir(dir, "sub");
  ProgramRun run;
  run.start("");
  EXPECT_EQ(run.row(1), "KELP - File Selection        1 of 5        Path: " + programPath(dir.path()) + "\\*.*");
  EXPECT_EQ(run.bytes(2).substr(0, 16), "\x18..            \xB0");
  EXPECT_EQ(run.bytes(3).substr(0, 4), "\x19sub");
  EXPECT_EQ(names(run, 5), (std::vector<std::string>{"..", "sub", ".hidden", "a.txt", "b.txt"}));
  // Hidden files count; the directories add their size of 0.
  EXPECT_EQ(run.bytes(25).substr(0, 35), "Files:  5       \x04 Used: 16        \x04");
  EXPECT_EQ(run.bytes(25).substr(36, 5), "Free:");
  EXPECT_EQ(run.bytes(25).substr(54), "F3=Menu  F1=Help  F10=Exit");
  EXPECT_EQ(run.attr(2, 1), run.k().opt.findColour());
  EXPECT_EQ(run.attr(3, 1), run.k().opt.textColour());
  EXPECT_EQ(run.attr(1, 1), run.k().opt.statusColour());
  EXPECT_EQ(run.fake.console.cursorRow(), 1);
  EXPECT_EQ(run.fake.console.cursorCol(), 0);
  EXPECT_TRUE(run.k().rs.menuActive);
}

TEST(MenuScreen, TooManyFilesStopsAtTheLimit) {
  struct Case {
    int files;
    int shown;
  } cases[] = {{1145, 1146}, {1200, 1146}};  // ".." is an entry too
  for (const Case& c : cases) {
    TempDir dir;
    manyFiles(dir, c.files);
    ProgramRun run;
    run.start("");
    EXPECT_EQ(run.row(25), "Too many files! Press ENTER to resume:") << c.files;
    run.keys("Enter");
    EXPECT_EQ(position(run), (Position{1, c.shown})) << c.files;
  }
  TempDir dir;
  manyFiles(dir, 1144);
  ProgramRun run;
  run.start("");
  EXPECT_EQ(position(run), (Position{1, 1145}));
}

TEST(MenuView, EnterViewsTheFileAndEscReturnsWithoutReading) {
  TempDir dir;
  dir.write("a.txt", numberedLines(30));
  dir.write("b.txt", "b\n");
  ProgramRun run;
  run.start("");
  run.keys("Down Enter");
  EXPECT_EQ(run.row(2), "line 1");
  EXPECT_TRUE(run.k().rs.menuReturn);
  dir.write("c.txt", "new\n");
  run.keys("Esc");
  ASSERT_FALSE(run.ended());
  EXPECT_EQ(position(run), (Position{2, 3}));  // the same table, the same place
  EXPECT_EQ(run.attr(3, 1), run.k().opt.findColour());
  run.keys("f \"*.*\" Enter");  // a re-read finds the new file
  EXPECT_EQ(position(run), (Position{2, 4}));
  // alt-V from a viewer opened by the menu also goes back to the table.
  run.keys("Enter");
  dir.write("d.txt", "new\n");
  run.keys("alt-V");
  EXPECT_EQ(position(run), (Position{2, 4}));
}

TEST(MenuView, NamesWithBlanksAndShellCharactersAreViewed) {
  TempDir dir;
  const std::string name = "it's a \"$HOME\";x.txt";
  dir.write(name, "odd name\n");
  ProgramRun run;
  run.start("");
  run.keys("Down Enter");
  EXPECT_EQ(run.row(2), "odd name");
}

TEST(MenuView, AFileThatWillNotOpen) {
  TempDir dir;
  dir.write("a.txt", "a\n");
  std::filesystem::create_symlink("gone", dir.path() + "/broken");
  ProgramRun run;
  run.start("");  // "..", a.txt, broken
  // Nothing viewed yet: the menu shows the directory again.
  run.keys("Down Down Enter");
  EXPECT_EQ(position(run), (Position{1, 3}));
  EXPECT_EQ(run.fake.system.beeps, 0);
  // Once a file was shown: the reason at the cursor, a beep, a keystroke.
  run.keys("Down Enter Esc Down Enter");
  EXPECT_NE(run.row(25).find("File not found"), std::string::npos) << run.row(25);
  EXPECT_EQ(run.fake.system.beeps, 1);
  run.keys("Enter");
  EXPECT_EQ(position(run), (Position{3, 3}));
  EXPECT_EQ(run.bytes(25).substr(0, 6), "Files:");
}

TEST(MenuView, QuitReturnsToTheLastFileAtItsLine) {
  TempDir dir;
  dir.write("a.txt", numberedLines(100));
  {
    ProgramRun run;
    run.start("");
    run.keys("Down Enter PgDn");
    const std::string top = run.row(2);
    run.keys("Esc q");
    EXPECT_EQ(run.row(2), top);
    run.keys("Esc");  // still from the menu
    EXPECT_FALSE(run.ended());
    // A file that cannot be opened again: a beep, and the menu stays.
    std::filesystem::remove(dir.path() + "/a.txt");
    const int beeps = run.fake.system.beeps;
    run.keys("q");
    EXPECT_EQ(run.fake.system.beeps, beeps + 1);
    EXPECT_EQ(run.row(1).substr(0, 21), "KELP - File Selection");
  }
  ProgramRun run;  // nothing viewed yet: Q ends the program as Esc does
  run.start("");
  run.keys("q");
  EXPECT_TRUE(run.ended());
}

TEST(MenuView, DirectoriesAndTheParentKeepOnePlace) {
  TempDir dir;
  makeDir(dir, "a1");
  makeDir(dir, "a2");
  makeDir(dir, "sub dir");
  dir.write("sub dir/x.txt", "");
  dir.write("sub dir/y.txt", "");
  ProgramRun run;
  run.start("");
  run.keys("Down Down Down Enter");
  EXPECT_EQ(position(run), (Position{1, 3}));
  EXPECT_EQ(run.k().menu->directory().spec(), programPath(dir.path()) + "\\sub dir\\*.*");
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path() + "/sub dir"));
  run.keys("Down Up Enter");  // ".." gives the saved place back
  EXPECT_EQ(position(run), (Position{4, 4}));
  EXPECT_EQ(run.attr(5, 1), run.k().opt.findColour());
}

TEST(MenuLayout, EverySettingOnEightyAndFortyColumns) {
  // wantSetting: the layout shown; the setting itself stays as typed.
  struct Case {
    int setting, wantSetting, columns, width;
  };
  const Case eighty[] = {{1, 1, 1, 46}, {2, 2, 2, 40}, {3, 3, 3, 27}, {4, 4, 4, 20}, {5, 5, 5, 16},
                         {6, 6, 6, 13}, {7, 7, 4, 18}, {8, 8, 5, 16}, {9, 9, 5, 14}};
  const Case forty[] = {{1, 2, 1, 40}, {2, 2, 1, 40}, {3, 3, 1, 27}, {4, 4, 2, 20}, {5, 5, 2, 16},
                        {6, 6, 3, 13}, {7, 7, 2, 18}, {8, 8, 2, 16}, {9, 9, 2, 14}};
  TempDir dir;
  manyFiles(dir, 160);
  for (int cols : {80, 40}) {
    ProgramRun run(25, cols);
    run.start("");
    for (const Case& c : cols == 80 ? eighty : forty) {
      run.keys(std::to_string(c.setting));
      const std::string at = std::to_string(c.setting) + " on " + std::to_string(cols);
      EXPECT_EQ(run.k().menu->grid().setting(), c.wantSetting) << at;
      EXPECT_EQ(run.k().opt.word(OptionBlock::FilesPerLine), c.setting) << at;
      const std::string row2 = run.bytes(2);
      EXPECT_EQ(row2[static_cast<size_t>(c.width - 1)], '\xB0') << at;
      // The grid fills columns first: column k starts with entry 23 * k.
      for (int k = 1; k < c.columns; ++k)
        EXPECT_EQ(row2.substr(static_cast<size_t>(k * c.width), 4), fileName(23 * k - 1)) << at << " column " << k;
      if (c.columns * c.width < cols) {
        EXPECT_NE(row2.substr(static_cast<size_t>(c.columns * c.width), 4), fileName(23 * c.columns - 1)) << at;
      }
      // Sizes and "<DIR>" only in the wide cells.
      EXPECT_EQ(row2.substr(14, 5) == "<DIR>", c.wantSetting <= 4) << at;
    }
  }
}

TEST(MenuMovement, PageRulesAndTheCursorKeys) {
  TempDir dir;
  manyFiles(dir, 139);  // 140 entries; setting 5 pages hold 115
  ProgramRun run;
  run.start("");
  struct Step {
    const char* keys;
    int current;   // 1-based, as the title shows it
    int topEntry;  // first entry shown
  } steps[] = {
      {"PgDn", 116, 115},  {"PgDn", 140, 115},     {"PgUp", 115, 0},     {"PgUp", 1, 0},
      {"Up", 116, 115},    {"ctrl-Home", 1, 0},    {"End", 115, 0},      {"Down", 116, 115},
      {"ctrl-End", 140, 115}, {"Down", 116, 115},  {"ctrl-End Home", 116, 115},
      {"ctrl-Home Right", 24, 0}, {"Tab Right Right", 93, 0},
      {"Right", 94, 0},    // the last column steps by one
      {"Left", 71, 0},     {"shift-Tab Left Left", 2, 0}, {"Left", 1, 0},
      {"Left", 116, 115},  // before the first entry: the page-down rule
  };
  for (const Step& s : steps) {
    run.keys(s.keys);
    EXPECT_EQ(position(run).current, s.current) << s.keys;
    const std::string first = s.topEntry == 0 ? std::string("\x18..") : fileName(s.topEntry - 1);
    EXPECT_EQ(run.bytes(2).substr(0, first.size()), first) << s.keys;
  }
}

TEST(MenuMovement, SinglePageAndExactMultiple) {
  {
    TempDir dir;
    manyFiles(dir, 2);
    ProgramRun run;
    run.start("");
    run.keys("Up");  // on a single page the last entry
    EXPECT_EQ(position(run), (Position{3, 3}));
    run.keys("Down");  // past the last: the first shown
    EXPECT_EQ(position(run), (Position{1, 3}));
  }
  TempDir dir;
  manyFiles(dir, 45);  // 46 entries: two pages of 23 at setting 1
  ProgramRun run;
  run.start("");
  run.keys("1 ctrl-End");
  EXPECT_EQ(position(run), (Position{46, 46}));
  EXPECT_EQ(run.bytes(2).substr(0, 4), fileName(22));
}

TEST(MenuMovement, APageStartBeyondAShrunkTableSettles) {
  // Setting 7 on 80 columns: pages of 92, page starts counted in 161.
  MenuGrid g;
  g.fit(7, 80, 23);
  g.setCount(300);
  g.jumpTo(250);
  g.startForSetting(7);
  ASSERT_EQ(g.top(), 161);
  g.pageUp();  // a page start of 69, below one page
  g.setCount(5);  // the directory read again with fewer entries
  int steps = 0;
  while (g.normalise() != MenuGrid::Moved::No && steps < 10) ++steps;
  EXPECT_LT(steps, 10);
  EXPECT_TRUE(g.shown(g.current()));
}

TEST(MenuMovement, ShiftLetterJumps) {
  TempDir dir;
  for (const char* f : {"apple", "Banana", "cherry", "quince.txt"}) dir.write(f, "");
  makeDir(dir, "qdir");
  ProgramRun run;
  run.start("");
  // "..", qdir, Banana, apple, cherry, quince.txt
  struct Case {
    const char* key;
    int current;
  } cases[] = {{"Q", 6}, {"B", 3}, {"A", 4}, {"C", 5}, {"Y", 6}};
  for (const Case& c : cases) {
    run.keys(c.key);
    EXPECT_EQ(position(run).current, c.current) << c.key;
  }
  EXPECT_FALSE(run.ended());  // shift-Q jumped, q quits
  run.keys("q");
  EXPECT_TRUE(run.ended());
}

TEST(MenuMovement, JumpShowsThePageOfTheEntry) {
  TempDir dir;
  manyFiles(dir, 139);
  ProgramRun run;
  run.start("");
  run.keys("Z");  // no name begins with Z: the last entry
  EXPECT_EQ(position(run).current, 140);
  EXPECT_EQ(run.bytes(2).substr(0, 4), fileName(114));
}

TEST(MenuMovement, DigitsKeepTheCurrentEntryInView) {
  TempDir dir;
  manyFiles(dir, 139);
  ProgramRun run;
  run.start("");
  run.keys("ctrl-End 1");  // 23 a page: entry 139 is on the page from 138
  EXPECT_EQ(position(run).current, 140);
  EXPECT_EQ(run.bytes(2).substr(0, 4), fileName(137));
}

TEST(MenuCommands, BottomLineHelpAndUnassignedKeys) {
  TempDir dir;
  dir.write("a.txt", "");
  ProgramRun run;
  run.start("");
  const std::string bar = "Kelp  Copy  Del  Edit  Move  Path  Ren  Sort   ViewArc   1-9  F1=Help  F10=Exit";
  for (const char* key : {"F3", "alt-Z", "z", "/"}) {
    const bool before = run.k().opt.flag(OptionBlock::MenuFlags, OptionBlock::CommandBar);
    run.keys(key);
    EXPECT_EQ(run.row(25) == bar, !before) << key;
  }
  run.keys("F1");
  EXPECT_NE(run.screen().find("MENU KEYS"), std::string::npos);
  run.keys("Enter");
  EXPECT_EQ(position(run), (Position{1, 2}));
  for (const char* key : {"k", "F5"}) {
    const int beeps = run.fake.system.beeps;
    run.keys(key);
    EXPECT_EQ(run.fake.system.beeps, beeps + 1) << key;
    EXPECT_FALSE(run.ended()) << key;
  }
}

TEST(MenuCommands, AnEmptyTableShowsNothingAndIgnoresEntryCommands) {
  TempDir dir;
  dir.write("a.txt", "");
  ProgramRun run;
  run.start("");
  run.keys("f \"*.none\" Enter");
  EXPECT_EQ(position(run), (Position{0, 0}));
  EXPECT_EQ(run.row(2), "");
  run.keys("Down PgDn ctrl-End Left Enter l c d m r e");
  EXPECT_EQ(position(run), (Position{0, 0}));
  EXPECT_EQ(run.bytes(25).substr(0, 6), "Files:");
  EXPECT_EQ(run.fake.console.cursorRow(), 1);
  run.keys("f \"*.*\" Enter");
  EXPECT_EQ(position(run), (Position{1, 2}));
}

// ---- Sorting ----

class MenuSortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make("b.txt", 300, 2020);
    make("a.c", 10, 2022);
    make("readme", 50, 2021);
    make("z.md", 200, 2019);
    makeDir(dir, "src");
    makeDir(dir, "bin");
    run.start("");
  }
  void make(const std::string& name, size_t size, int year) {
    const std::string path = dir.write(name, std::string(size, 'x'));
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    struct utimbuf t;
    t.actime = t.modtime = mktime(&tm);
    utime(path.c_str(), &t);
  }
  std::vector<std::string> shown() { return names(run, 7); }
  // The order of the directory search itself.
  std::vector<std::string> searchOrder() {
    std::vector<std::string> out;
    Files files;
    DirSearch s;
    FoundEntry f;
    for (uint16_t rc = files.findFirst(dir.path() + "/*.*", 0x17, s, f); rc == 0; rc = files.findNext(s, f))
      if (f.name != ".") out.push_back(f.name);
    return out;
  }
  TempDir dir;
  ProgramRun run;
};

using Names = std::vector<std::string>;

TEST_F(MenuSortTest, EachKeyAscendingAndDescending) {
  struct Case {
    const char* keys;
    Names order;
  } cases[] = {
      {"", {"..", "bin", "src", "a.c", "b.txt", "readme", "z.md"}},
      {"s - f", {"z.md", "readme", "b.txt", "a.c", "bin", "src", ".."}},
      {"s e", {"..", "bin", "src", "readme", "a.c", "z.md", "b.txt"}},
      {"s d", {"..", "bin", "src", "z.md", "b.txt", "readme", "a.c"}},
      {"s - d", {"..", "bin", "src", "a.c", "readme", "b.txt", "z.md"}},
      {"s Esc", {"..", "bin", "src", "z.md", "b.txt", "readme", "a.c"}},  // ascending again
      {"s S", {"..", "bin", "src", "a.c", "readme", "z.md", "b.txt"}},
      {"s - + s", {"..", "bin", "src", "a.c", "readme", "z.md", "b.txt"}},
      {"s - Esc", {"..", "bin", "src", "b.txt", "z.md", "readme", "a.c"}},  // same key, descending
  };
  for (const Case& c : cases) {
    run.keys(c.keys);
    EXPECT_EQ(shown(), c.order) << c.keys;
  }
}

TEST_F(MenuSortTest, PromptNoneAndOtherKeys) {
  run.keys("s");
  EXPECT_EQ(run.row(25), "Sort by: [-] (F)ilename (E)xtension (D)ate (N)one (S)ize  (-)descending");
  EXPECT_EQ(run.fake.console.cursorCol(), 71);
  run.keys("n");  // read again, in the order of the search
  EXPECT_EQ(shown(), searchOrder());
  EXPECT_EQ(run.k().opt.word(OptionBlock::SortKeyLen), 0);
  run.keys("s f");
  EXPECT_EQ(shown(), (Names{"..", "bin", "src", "a.c", "b.txt", "readme", "z.md"}));
  // Another key turns sorting off and asks again; Esc then keeps the order
  // shown until the next read.
  run.keys("s x");
  EXPECT_EQ(run.row(25).substr(0, 8), "Sort by:");
  run.keys("Esc");
  EXPECT_EQ(run.k().opt.word(OptionBlock::SortKeyLen), 0);
  EXPECT_EQ(shown(), (Names{"..", "bin", "src", "a.c", "b.txt", "readme", "z.md"}));
  run.keys("f \"*.*\" Enter");
  EXPECT_EQ(shown(), searchOrder());
}

// ---- Exits ----

TEST(MenuExits, EscAndF10RestoreTheStartDirectoryXDoesNot) {
  for (const char* key : {"Esc", "F10", "alt-X", "x"}) {
    TempDir dir;
    makeDir(dir, "sub");
    dir.write("sub/f.txt", "");
    ProgramRun run;
    run.start("");
    run.keys("Down Enter");
    ASSERT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path() + "/sub")) << key;
    run.keys(key);
    EXPECT_TRUE(run.ended()) << key;
    const std::string want = std::string(key) == "x" ? dir.path() + "/sub" : dir.path();
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(want)) << key;
  }
}

TEST(MenuExits, XAndAltXWriteTheDirectoryForTheShellOtherExitsLeaveTheFile) {
  struct Case {
    const char* keys;  // after entering sub from the menu
    bool written;
  };
  const Case cases[] = {
      {"x", true},          {"alt-X", true},      {"Esc", false},        {"F10", false},
      {"Enter x", true},    {"Enter alt-X", true}, {"Enter F10", false},  {"Enter Esc Esc", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    makeDir(dir, "sub");
    dir.write("sub/f.txt", "text\n");
    const std::string chosen = dir.write("chosen", "left as it was");
    ProgramRun run;
    run.fake.system.env["KELP_CHOOSEDIR"] = chosen;
    run.start("");
    run.keys("Down Enter Down");  // into sub, onto f.txt
    run.keys(c.keys);
    EXPECT_TRUE(run.ended()) << c.keys;
    EXPECT_EQ(TempDir::read(chosen), c.written ? dir.path() + "/sub\n" : "left as it was") << c.keys;
  }  // A relative name is taken from where the program started.
  TempDir dir;
  makeDir(dir, "sub");
  ProgramRun run;
  run.fake.system.env["KELP_CHOOSEDIR"] = "chosen";
  run.start("");
  run.keys("Down Enter x");
  EXPECT_EQ(TempDir::read(dir.path() + "/chosen"), dir.path() + "/sub\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/sub/chosen"));
}

// ---- Reaching the menu ----

TEST(MenuStart, AFailedFirstOpenShowsItsDirectory) {
  TempDir dir;
  makeDir(dir, "sub");
  dir.write("sub/f.txt", "");
  dir.write("top.txt", "");
  struct Case {
    const char* commandLine;
    std::string dir;
    int count;
  } cases[] = {
      {"nothere.txt", "", 3},
      {"sub\\nothere.txt", "\\sub", 2},
      {"missing\\x.txt", "", 3},  // neither exists: where it was
  };
  for (const Case& c : cases) {
    std::filesystem::current_path(dir.path());
    ProgramRun run;
    run.start(c.commandLine);
    EXPECT_EQ(position(run), (Position{1, c.count})) << c.commandLine;
    EXPECT_EQ(run.k().menu->directory().spec(), programPath(dir.path()) + c.dir + "\\*.*") << c.commandLine;
  }
}

TEST(MenuStart, AltVFromAViewerStartedWithAFile) {
  TempDir dir;
  makeDir(dir, "sub");
  dir.write("sub/f.txt", "in sub\n");
  dir.write("sub/g.txt", "");
  ProgramRun run;
  run.start(programPath(dir.path()) + "\\sub\\f.txt");
  EXPECT_EQ(run.row(2), "in sub");
  run.keys("alt-V");
  EXPECT_EQ(run.k().menu->directory().spec(), programPath(dir.path()) + "\\sub\\*.*");
  EXPECT_EQ(position(run).count, 3);
  run.keys("q");  // back to the file it showed
  EXPECT_EQ(run.row(2), "in sub");
  run.keys("Esc");  // and from there to the menu
  EXPECT_FALSE(run.ended());
  EXPECT_EQ(position(run).count, 3);
}

TEST(MenuStart, DirectorySwitch) {
  TempDir dir;
  makeDir(dir, "sub");
  dir.write("sub/a.txt", "");
  dir.write("sub/b.txt", "");
  dir.write("sub/c.log", "");
  struct Case {
    std::string commandLine;
    std::string title;  // path shown
    int count;
  } cases[] = {
      {"sub\\*.txt /D", "\\sub\\*.txt", 2},
      {"sub /D", "\\sub\\*.*", 4},  // a directory: the mask stays
      {programPath(dir.path()) + "\\sub\\*.log /D", "\\sub\\*.log", 1},
      {"/D", "\\*.*", 2},  // nothing named: the current directory
  };
  for (const Case& c : cases) {
    std::filesystem::current_path(dir.path());
    ProgramRun run;
    run.start(c.commandLine);
    EXPECT_EQ(run.k().menu->directory().spec(), programPath(dir.path()) + c.title) << c.commandLine;
    EXPECT_EQ(position(run).count, c.count) << c.commandLine;
  }
}

TEST(MenuStart, DirectorySwitchWithNothingNamedIsUsedUpAtOnce) {
  // The menu opening on the current directory is the first path change: a
  // later one must not take a mask from the name of a file viewed since.
  TempDir dir;
  makeDir(dir, "sub");
  dir.write("a.txt", "");
  ProgramRun run;
  run.start("/D");
  run.keys("Down Down Enter Esc Up Enter");  // view a.txt, back, enter sub
  EXPECT_EQ(run.k().menu->directory().spec(), programPath(dir.path()) + "\\sub\\*.*");
}

TEST(MenuStart, DirectorySwitchSpecification) {
  TempDir dir;
  ProgramRun run;
  run.start("");
  const Menu& m = *run.k().menu;
  const std::string here = programPath(dir.path()).substr(2);
  EXPECT_EQ(m.directorySwitchSpec("C:\\a\\b"), "C:\\a\\b");
  EXPECT_EQ(m.directorySwitchSpec("\\a\\*.c"), "C:\\a\\*.c");
  EXPECT_EQ(m.directorySwitchSpec("x\\*.c"), "C:" + here + "\\x\\*.c");
  EXPECT_EQ(m.directorySwitchSpec("d:y"), "d:" + here + "\\y");  // another drive: this directory
}

}  // namespace
}  // namespace kelp::test
