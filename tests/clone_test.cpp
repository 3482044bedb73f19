// The clone command on the in-memory console: the copy is the built program
// with only its option image changed; the prompts, the name shown, and what
// each failure shows and leaves behind.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include "core/option_image.h"
#include "harness.h"

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

// A program on a.txt whose own executable is the built kelp.
struct CloneRun : ProgramRun {
  explicit CloneRun(const TempDir& dir, const std::string& asStarted = "/opt/kelp") {
    dir.write("a.txt", numberedLines(40));
    fake.system.ownFile = KELP_BINARY;
    fake.system.exePath = asStarted;
    start("a.txt");
  }
};

TEST(Clone, PromptsOnTheLastTwoRowsAndEscOrNothingReturns) {
  for (const char* answer : {"Esc", "Enter", "\"   \" BS BS BS Enter"}) {
    TempDir dir;
    CloneRun run(dir);
    const std::string row24 = run.row(24);
    run.keys("alt-C");
    EXPECT_EQ(run.row(24), "CLONE: Choose name other than /opt/kelp") << answer;
    EXPECT_EQ(run.row(25), "Enter new file name");
    EXPECT_EQ(run.fake.console.cursorRow(), 24);
    EXPECT_EQ(run.fake.console.cursorCol(), 20);
    run.keys(answer);
    EXPECT_FALSE(run.ended()) << answer;
    EXPECT_EQ(run.row(24), row24) << answer;
    EXPECT_EQ(run.row(25).rfind("Command", 0), 0u) << answer << ": " << run.row(25);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << answer;
  }
}

TEST(Clone, ShowsTheNameAsStartedFoundOnPath) {
  TempDir dir;
  fs::create_directories(dir.path() + "/bin");
  fs::create_directories(dir.path() + "/other");
  dir.write("bin/kelpx", "#!/bin/sh\n");
  fs::permissions(dir.path() + "/bin/kelpx", fs::perms::owner_all);
  dir.write("other/kelpx", "not executable");
  struct Case {
    std::string asStarted, path, shown;
  };
  const Case cases[] = {
      {"kelpx", dir.path() + "/other:" + dir.path() + "/bin", dir.path() + "/bin/kelpx"},
      {"kelpx", dir.path() + "/other", "kelpx"},  // not found: the bare name
      {"./kelpx", dir.path() + "/bin", "./kelpx"},  // a path: no search
      {"Kelp", dir.path() + "/bin", "Kelp"},        // as the host names it
  };
  for (const Case& c : cases) {
    ProgramRun run;
    dir.write("a.txt", "a\n");
    run.fake.system.exePath = c.asStarted;
    run.fake.system.env["PATH"] = c.path;
    run.start("a.txt");
    run.keys("alt-C");
    EXPECT_EQ(run.row(24), "CLONE: Choose name other than " + c.shown) << c.asStarted << " on " << c.path;
    run.keys("Esc");
  }
}

TEST(Clone, TheCopyIsTheProgramWithOnlyTheImageChanged) {
  TempDir dir;
  CloneRun run(dir);
  // A longer file of the name is shortened to the copy.
  const std::vector<uint8_t> exe = fileBytes(KELP_BINARY);
  dir.write("copy", "old");
  fs::resize_file(dir.path() + "/copy", exe.size() + 5000);
  fs::permissions(dir.path() + "/copy", fs::perms::owner_read | fs::perms::owner_write);
  run.keys("alt-H F5 F6 F2 Right");
  const OptionBlock::Image block = run.k().opt.image();
  const std::string row24 = run.row(24);
  run.keys("alt-C \"copy\" Enter");
  ASSERT_TRUE(run.ended());
  // The picture stays: the row restored, the answer on the last row.
  EXPECT_EQ(run.row(24), row24);
  EXPECT_EQ(run.row(25), "Enter new file name copy");

  const std::vector<uint8_t> copy = fileBytes(dir.path() + "/copy");
  ASSERT_EQ(copy.size(), exe.size());
  const size_t image = *findOptionImage(exe);
  std::vector<size_t> differ;
  for (size_t i = 0; i < exe.size(); ++i)
    if (exe[i] != copy[i]) differ.push_back(i);
  ASSERT_FALSE(differ.empty());
  EXPECT_GE(differ.front(), image);
  EXPECT_LT(differ.back(), image + OptionBlock::Size);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), copy.begin() + static_cast<ptrdiff_t>(image)));
  EXPECT_TRUE(block[OptionBlock::ViewFlags] & OptionBlock::HexMode);
  EXPECT_EQ(block[OptionBlock::ScrollStep], 24);
  EXPECT_EQ(block[OptionBlock::HorizOffset], 24);

  // Executable: the running file's bits less the umask.
  struct stat own, made;
  ASSERT_EQ(stat(KELP_BINARY, &own), 0);
  ASSERT_EQ(stat((dir.path() + "/copy").c_str(), &made), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(made.st_mode & 07777, own.st_mode & 0777 & ~mask);
  EXPECT_TRUE(made.st_mode & S_IXUSR);
}

TEST(Clone, FailuresThatReturnToTheViewer) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  struct Case {
    std::string what, name, ownFile, text;
  };
  const Case cases[] = {
      {"missing directory", "nodir/x", KELP_BINARY, "Path not found"},
      {"a directory", "sub", KELP_BINARY, "Access denied"},
      {"the running program", self, "/proc/self/exe", "    Open failed, code=      32"},
      {"executable unreadable", "made", "/nonexistent-kelp", "File not found"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir.path() + "/sub");
    ProgramRun run;
    dir.write("a.txt", "a\n");
    run.fake.system.ownFile = c.ownFile;
    run.start("a.txt");
    const int beeps = run.fake.system.beeps;
    run.keys("alt-C \"" + c.name + "\" Enter");
    EXPECT_EQ(run.row(25).substr(0, c.text.size()), c.text) << c.what;
    EXPECT_EQ(run.fake.system.beeps, beeps + 1) << c.what;
    ASSERT_FALSE(run.ended()) << c.what;
    run.keys("x");  // any key: the viewer again
    EXPECT_FALSE(run.ended()) << c.what;
    EXPECT_EQ(run.row(25).rfind("Command", 0), 0u) << c.what;
    // Nothing made is left behind.
    EXPECT_FALSE(fs::exists(dir.path() + "/made")) << c.what;
    EXPECT_FALSE(fs::exists(dir.path() + "/x")) << c.what;
  }
}

TEST(Clone, FailuresThatEndTheProgram) {
  struct Case {
    std::string what, name, ownFile, text;
    bool before;  // the name holds a file already
  };
  TempDir fixtures;
  const std::string noImage = fixtures.write("no-image", "a file without the signature");
  const Case cases[] = {
      {"no image in the executable, new name", "made", noImage, "    Open failed, code=      31", false},
      {"no image in the executable, existing file", "made", noImage, "    Open failed, code=      31", true},
      {"full disk on a device", "/dev/full", KELP_BINARY, "Disk full", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ProgramRun run;
    dir.write("a.txt", "a\n");
    if (c.before) dir.write("made", "keep me");
    run.fake.system.ownFile = c.ownFile;
    run.start("a.txt");
    const int beeps = run.fake.system.beeps;
    run.keys("alt-C \"" + c.name + "\" Enter");
    EXPECT_TRUE(run.ended()) << c.what;
    EXPECT_EQ(run.row(25).substr(0, c.text.size()), c.text) << c.what;
    EXPECT_EQ(run.fake.system.beeps, beeps + 1) << c.what;
    // A file that was there keeps its bytes; one made here goes; a device stays.
    if (c.before) {
      EXPECT_EQ(TempDir::read(dir.path() + "/made"), "keep me") << c.what;
    } else {
      EXPECT_FALSE(fs::exists(dir.path() + "/made")) << c.what;
    }
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A write that fails part way (the file size limit stands in for a full
// disk) says so and leaves no half copy: the file of that name keeps its
// bytes, reached through a symbolic link too, and the link stays.
TEST(Clone, AFailedWriteKeepsTheOldFileAndItsLink) {
  struct Case {
    std::string answer;
    bool link;
  };
  for (const Case& c : {Case{"copy", false}, Case{"link", true}}) {
    TempDir dir;
    dir.write("a.txt", "a\n");
    dir.write("copy", "an older copy");
    if (c.link) fs::create_symlink("copy", dir.path() + "/link");
    ProgramRun run;
    run.fake.system.ownFile = KELP_BINARY;
    run.start("a.txt");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit small = was;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    run.keys("alt-C \"" + c.answer + "\" Enter");
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
    EXPECT_TRUE(run.ended()) << c.answer;
    EXPECT_EQ(run.row(25).substr(0, 9), "Disk full") << c.answer;
    EXPECT_EQ(TempDir::read(dir.path() + "/copy"), "an older copy") << c.answer;
    EXPECT_EQ(fs::is_symlink(dir.path() + "/link"), c.link) << c.answer;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), c.link ? 3 : 2)
        << c.answer << ": nothing beside them";
  }
}

// The executable unreadable: refused at its open (the viewer goes on) or
// at its read (the program ends). Either way a file of the name given
// keeps its bytes and nothing is left beside it.
TEST(Clone, AFileOfTheNameSurvivesAnExecutableThatCannotBeRead) {
  struct Case {
    std::string ownFile;
    bool ends;
  };
  for (const Case& c : {Case{"/nonexistent-kelp", false}, Case{"/proc/self/mem", true}}) {
    TempDir dir;
    dir.write("a.txt", "a\n");
    dir.write("made", "keep me");
    ProgramRun run;
    run.fake.system.ownFile = c.ownFile;
    run.start("a.txt");
    run.keys("alt-C \"made\" Enter");
    EXPECT_EQ(run.ended(), c.ends) << c.ownFile;
    EXPECT_EQ(TempDir::read(dir.path() + "/made"), "keep me") << c.ownFile;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << c.ownFile;
  }
}

// The name takes all the 63 characters the input holds; one with a
// control character in it is refused before anything is made.
TEST(Clone, NamesAsLongAsTheInputTakesAndNoControlCharacters) {
  {
    TempDir dir;
    const std::string name(63, 'n');
    CloneRun run(dir);
    run.keys("alt-C \"" + name + "\" Enter");
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(fs::file_size(dir.path() + "/" + name), fs::file_size(KELP_BINARY));
  }
  for (const char* typed : {"\"a\" Tab \"b\" Enter", "\"a\" ctrl-J \"b\" Enter"}) {
    TempDir dir;
    CloneRun run(dir);
    const int beeps = run.fake.system.beeps;
    run.keys(std::string("alt-C ") + typed);
    EXPECT_EQ(run.row(25).substr(0, 19), "Invalid file name! ") << typed;
    EXPECT_EQ(run.fake.system.beeps, beeps + 1) << typed;
    run.keys("x");
    EXPECT_FALSE(run.ended()) << typed;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << typed;
  }
}

TEST(Clone, TheFileMenuClonesToo) {
  TempDir dir;
  dir.write("a.txt", "a\n");
  ProgramRun run;
  run.fake.system.ownFile = KELP_BINARY;
  run.start("");
  run.keys("alt-C");
  EXPECT_EQ(run.row(25), "Enter new file name");
  run.keys("Esc");
  EXPECT_FALSE(run.ended());
  EXPECT_NE(run.row(25), "Enter new file name");  // the menu's bottom line again
  run.keys("alt-C \"menu-copy\" Enter");
  EXPECT_TRUE(run.ended());
  EXPECT_EQ(fs::file_size(dir.path() + "/menu-copy"), fs::file_size(KELP_BINARY));
}

}  // namespace
}  // namespace kelp::test

namespace kelp::test {
namespace {

// A patched copy may hold anything: the values are used as they are, and
// the program still runs and answers.
TEST(Clone, AnImageOutOfRangeIsUsedUnchanged) {
  for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x80}}) {
    TempDir dir;
    dir.write("a.txt", numberedLines(300) + std::string(3000, '\t') + "\n");
    OptionBlock::Image image;
    image.fill(fill);
    ProgramRun run;
    run.fake.system.env["KELP_COM1"] = dir.path() + "/no-port";
    run.start("a.txt", image);
    EXPECT_EQ(run.k().opt.word(OptionBlock::ContextLines), fill * 0x101) << int(fill);
    // One key at a time: an image with type-ahead discard on throws away
    // keys typed ahead.
    for (const char* key : {"PgDn", "End", "Home", "Right", "Right", "W", "W", "alt-H", "PgDn", "F",
                            "\"line 2\"", "Enter", "Up", "Down", "alt-V", "S", "F", "Down", "Right", "1", "9"}) {
      run.keys(key);
      ASSERT_FALSE(run.ended()) << int(fill) << " " << key;
    }
  }
}

}  // namespace
}  // namespace kelp::test
