// Names that must not become files: another drive in the menu's commands,
// control characters at the copy-to-file prompt; and a current directory
// too deep for its path to be handed to the kernel.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <set>

#include "harness.h"
#include "program/menu.h"

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

// "N of M" from the menu's title line.
std::pair<int, int> position(const ProgramRun& run) {
  const std::string t = run.bytes(1);
  return {std::stoi(t.substr(22, 8)), std::stoi(t.substr(34, 8))};
}

TEST(BadNames, AnotherDriveFailsAndMakesNothing) {
  TempDir dir;
  dir.write("a.txt", "alpha");
  fs::create_directory(dir.path() + "/sub");
  ProgramRun run;
  run.start("");
  const std::string spec = run.k().menu->directory().spec();
  const char* typed[] = {
      "c \"D:\" Enter",    "c \"q:x\" Enter",      "m \"D:\\sub\" Enter",
      "r \"D:x\" Enter", "p \"D:\\sub\" Enter", "p \"Q:\" Enter",
      // A drive separator with no letter is no drive there is either.
      "c \":\" Enter",     "m \":\" Enter",        "r \":\" Enter",
      "c \":sub\" Enter",  "p \":\" Enter",
  };
  for (const char* keys : typed) {
    const int beeps = run.fake.system.beeps;
    run.keys(std::string("A ") + keys);  // a.txt, then the command
    EXPECT_NE(run.row(25).find("    Open failed, code=      15"), std::string::npos)
        << keys << ": " << run.row(25);
    EXPECT_EQ(run.fake.system.beeps, beeps + 1) << keys;
    run.keys("Enter");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.txt", "sub"})) << keys;
    EXPECT_TRUE(namesIn(dir.path() + "/sub").empty()) << keys;
    EXPECT_EQ(run.k().menu->directory().spec(), spec) << keys;
  }
  EXPECT_EQ(TempDir::read(dir.path() + "/a.txt"), "alpha");
}

TEST(BadNames, TheCopyToFilePromptRefusesControlCharacters) {
  TempDir dir;
  dir.write("f.txt", numberedLines(10));
  ProgramRun run;
  run.start("f.txt");
  run.keys("alt-M Down alt-M");  // lines 1 and 2
  for (const char* typed : {"\"a\" Tab \"b\"", "\"x\" ctrl-A", "ctrl-Z"}) {
    const int beeps = run.fake.system.beeps;
    run.keys(std::string("alt-D ") + typed + " Enter");
    EXPECT_EQ(run.row(25), "Invalid file name!") << typed;
    EXPECT_EQ(run.fake.system.beeps, beeps + 1) << typed;
    EXPECT_TRUE(run.k().marks.marking) << typed;
    EXPECT_FALSE(run.k().copyFile.active) << typed;
    EXPECT_FALSE(run.k().copyFile.named) << typed;
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"f.txt"}) << typed;
  }
  // The marks are still there for a name that is good.
  run.keys("alt-D \"out.txt\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/out.txt"), "line 1\r\nline 2\r\n");
}

TEST(BadNames, TheCopyToFileRefusesAnotherDrive) {
  TempDir dir;
  dir.write("f.txt", numberedLines(10));
  ProgramRun run;
  run.start("f.txt");
  run.keys("alt-M Down alt-M");
  for (const char* name : {"D:out.txt", "a:out.txt", ":out.txt"}) {
    const int beeps = run.fake.system.beeps;
    run.keys(std::string("alt-D \"") + name + "\" Enter");
    EXPECT_EQ(run.row(25).substr(9), "    Open failed, code=      15") << name;
    EXPECT_EQ(run.fake.system.beeps, beeps + 1) << name;
    EXPECT_TRUE(run.k().marks.marking) << name;
    EXPECT_FALSE(run.k().copyFile.named) << name;
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"f.txt"}) << name;
  }
  // "C:" is the one drive there is.
  run.keys("alt-D \"C:out.txt\" Enter");
  EXPECT_EQ(TempDir::read(dir.path() + "/out.txt"), "line 1\r\nline 2\r\n");
}

TEST(BadNames, ADirectoryDeeperThanPathMaxIsListedEnteredAndViewed) {
  TempDir dir;
  const DeepDirectory deep(dir.path());
  ASSERT_TRUE(deep.made());
  ASSERT_TRUE(deep.enter());
  ASSERT_GT(fs::current_path().string().size(), size_t(PATH_MAX));
  std::ofstream("here.txt") << "deep\n";
  fs::create_directory("sub");
  std::ofstream("sub/s.txt") << "s\n";
  {
    ProgramRun run;
    run.start("");
    EXPECT_EQ(position(run), std::make_pair(1, 3));  // "..", sub, here.txt
    run.keys("Down Enter");                           // into sub
    EXPECT_EQ(position(run), std::make_pair(1, 2));
    run.keys("Enter");  // ".." back
    EXPECT_EQ(position(run).second, 3);
    run.keys("H Enter");
    EXPECT_EQ(run.row(2), "deep");
  }
  fs::current_path(dir.path());
}

TEST(BadNames, EnterOnTheParentClimbsOutOfADirectoryDeeperThanPathMax) {
  TempDir dir;
  const DeepDirectory deep(dir.path());
  ASSERT_TRUE(deep.made());
  ASSERT_TRUE(deep.enter());
  fs::create_directory("sub");
  {
    ProgramRun run;
    run.start("");
    // Into sub and back: the one level remembered puts the highlight on sub.
    run.keys("Down Enter Enter");
    EXPECT_EQ(position(run), std::make_pair(2, 2));
    for (size_t level = 0; level < deep.depth(); ++level) run.keys("Home Enter");
    std::string top = "C:" + dir.path() + "\\*.*";
    std::replace(top.begin(), top.end(), '/', '\\');
    EXPECT_EQ(run.k().menu->directory().spec(), top);
    EXPECT_EQ(fs::current_path(), fs::path(dir.path()));
  }
  fs::current_path(dir.path());
}

}  // namespace
}  // namespace kelp::test
