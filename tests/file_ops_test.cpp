// The file menu's commands on real files in a temporary directory: copy,
// move, rename, delete, change path and the file mask, with their
// questions, refusals and errors.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "harness.h"
#include "program/menu.h"

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

// Expects an absolute host path: "/tmp/x" becomes "C:\tmp\x". A relative one would give "C:name",
// which means the current directory of the drive.
std::string programPath(const std::string& host) {
  std::string p = host;
  std::replace(p.begin(), p.end(), '/', '\\');
  return "C:" + p;
}

// "N of M" from the title line.
std::pair<int, int> position(const ProgramRun& run) {
  // The two numbers sit at columns 22 to 29 and 34 to 41 of the raw row. std::stoi skips leading
  // blanks and throws when it finds no digits, so this works only while the menu's title line is
  // on the screen.
  const std::string t = run.bytes(1);
  return {std::stoi(t.substr(22, 8)), std::stoi(t.substr(34, 8))};
}

// symlink_status looks at the link itself, so a link that leads nowhere or to itself still counts
// as existing.
bool exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

// The raw prompt row up to n characters.
std::string promptRow(const ProgramRun& run, size_t n) { return run.bytes(25).substr(0, n); }

// A directory on another file system, removed at the end; empty path when
// there is none.
class ShmDir {
 public:
  ShmDir() {
    // mkdtemp writes the final name over the X's, so the template has to be an array that can be
    // changed. Without /dev/shm it is not called and path_ stays empty, which callers take as the
    // sign to skip.
    char tmpl[] = "/dev/shm/kelp-shm-XXXXXX";
    if (fs::is_directory("/dev/shm") && mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~ShmDir() {
    // The error_code form of remove_all reports through ec, so a failing cleanup does not throw
    // out of the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Compares device numbers. If either path cannot be examined the answer is false, the same as for
// two different devices.
bool sameFileSystem(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// ".." then "dest", then the files: a.txt is entry 3.
class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("a.txt", "alpha");
    fs::create_directory(dir.path() + "/dest");
  }
  void start() {
    // The keys that follow act on the current entry, so a wrong place here would copy, rename or
    // delete something other than a.txt. The entries are "..", dest, a.txt, hence 3.
    run.start("");
    run.keys("A");  // shift-A: the first name beginning with A
    ASSERT_EQ(position(run).first, 3);
  }
  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
  // Declared before run, so it is built first and destroyed last: the program object is gone
  // before its directory object is.
  TempDir dir;
  ProgramRun run;
};

// ---- Copy ----

TEST_F(FileOpsTest, CopyIntoADirectory) {
  start();
  run.keys("c");
  // The prompt is 23 characters long, from column 0 to 22, and the cursor check below puts the
  // typed text directly after it.
  EXPECT_EQ(promptRow(run, 23), "Enter target d:\\path \x10 ");
  EXPECT_EQ(run.fake.console.cursorCol(), 23);
  run.keys("\"dest\" Enter");
  EXPECT_EQ(TempDir::read(at("dest/a.txt")), "alpha");
  EXPECT_EQ(TempDir::read(at("a.txt")), "alpha");
  // The copy went into dest, so the listing still has its three entries and a.txt is still the
  // current one.
  EXPECT_EQ(position(run), std::make_pair(3, 3));
  // A target that ends in "\" gets the name without another one.
  fs::create_directory(at("two"));
  run.keys("c \"two\\\" Enter");
  EXPECT_EQ(TempDir::read(at("two/a.txt")), "alpha");
}

TEST_F(FileOpsTest, ReplaceQuestionNoSkipAndEsc) {
  dir.write("dest/a.txt", "old");
  start();
  run.keys("c \"dest\" Enter");
  EXPECT_EQ(run.row(25), "Are you sure (y/n/s)?  Replace existing file: dest\\a.txt");
  // "Are you sure (y/n/s)?" fills columns 0 to 20, so the answer is typed in column 21. The echo
  // of "k" is looked for in that same cell.
  EXPECT_EQ(run.fake.console.cursorCol(), 21);
  run.keys("k");  // not an answer: echoed, asked again
  EXPECT_EQ(run.bytes(25)[21], 'k');
  run.keys("n");
  EXPECT_EQ(TempDir::read(at("dest/a.txt")), "old");
  // Esc at the question has the effect of "n": the old target keeps its contents and the menu line
  // comes back.
  run.keys("c \"dest\" Enter Esc");
  EXPECT_EQ(TempDir::read(at("dest/a.txt")), "old");
  EXPECT_EQ(run.bytes(25).substr(0, 6), "Files:");
  // With a single file "s" lets the replacement go ahead, just as "y" would.
  run.keys("c \"dest\" Enter s");
  EXPECT_EQ(TempDir::read(at("dest/a.txt")), "alpha");
}

TEST_F(FileOpsTest, CopyRefusedWithoutRoom) {
  // A sparse file larger than the free space: refused before anything is
  // written.
  const int fd = ::open(at("huge").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // The length is set to 4 TiB without writing data, so the file takes next to no room itself.
  // off_t(1) makes the shift 64 bits wide where an int would overflow. A file system with a lower
  // size limit refuses, and made is then false.
  const bool made = ::ftruncate(fd, off_t(1) << 42) == 0;
  ::close(fd);
  const std::optional<uint64_t> room = Files().freeSpace(0);
  // The refusal can be provoked only if the file really exceeds the free space, so a failed
  // ftruncate, an unknown amount of room, or 4 TiB and more free all skip the test.
  if (!made || !room || *room >= (uint64_t(1) << 42)) GTEST_SKIP() << "no sparse file bigger than the disk";
  run.start("");
  // "H" jumps to huge, the first name with that letter, as "A" does in start().
  run.keys("H c \"dest\" Enter");
  EXPECT_NE(run.row(25).find("Need more room."), std::string::npos) << run.row(25);
  EXPECT_EQ(run.fake.system.beeps, 1);
  // Enter dismisses the message. The target must not exist even as an empty file, which shows that
  // the room is checked before the target is created.
  run.keys("Enter");
  EXPECT_FALSE(exists(at("dest/huge")));
}

// ---- Move ----

TEST_F(FileOpsTest, MoveOnOneFileSystemAsksNothing) {
  start();
  run.keys("m \"dest\" Enter");
  EXPECT_FALSE(exists(at("a.txt")));
  EXPECT_EQ(TempDir::read(at("dest/a.txt")), "alpha");
  // The menu line is back right after Enter, with no key spent on a question. The count drops from
  // 3 to 2 because a.txt has left the listing.
  EXPECT_EQ(run.bytes(25).substr(0, 6), "Files:");
  EXPECT_EQ(position(run).second, 2);
}

TEST_F(FileOpsTest, MoveOntoAnExistingFileCopiesThenDeletes) {
  dir.write("dest/a.txt", "old");
  start();
  run.keys("m \"dest\" Enter");
  EXPECT_EQ(run.row(25), "Are you sure (y/n/s)?  Replace existing file: dest\\a.txt");
  run.keys("y");
  // Replacing an existing target takes two answers: one for the copy over it and a second for
  // deleting the source. The 32 characters compared end just before the file name.
  EXPECT_EQ(promptRow(run, 32), "Are you sure (y/n)?   Deleting: ");
  run.keys("y");
  EXPECT_FALSE(exists(at("a.txt")));
  EXPECT_EQ(TempDir::read(at("dest/a.txt")), "alpha");
}

TEST_F(FileOpsTest, MoveToAnotherFileSystem) {
  ShmDir shm;
  if (shm.path().empty() || sameFileSystem(shm.path(), dir.path())) GTEST_SKIP() << "no second file system";
  start();
  run.keys("m \"" + shm.path() + "\" Enter");
  // Copied; the source goes only after its question.
  EXPECT_EQ(TempDir::read(shm.path() + "/a.txt"), "alpha");
  // The name is laid out in columns: "a" padded to 8 characters, then ".txt", 12 in all. With the
  // 32 characters of the question before it that makes 44.
  EXPECT_EQ(promptRow(run, 44), "Are you sure (y/n)?   Deleting: a       .txt");
  // "n" keeps the source but does not undo the copy, so both files exist now and the second move
  // has to ask about replacing.
  run.keys("n");
  EXPECT_TRUE(exists(at("a.txt")));
  run.keys("m \"" + shm.path() + "\" Enter");
  EXPECT_NE(run.row(25).find("Replace existing file:"), std::string::npos);
  run.keys("s");  // "s" also answers the delete question
  EXPECT_FALSE(exists(at("a.txt")));
  EXPECT_EQ(run.bytes(25).substr(0, 6), "Files:");
  EXPECT_EQ(TempDir::read(shm.path() + "/a.txt"), "alpha");
}

// ---- Rename and delete ----

TEST_F(FileOpsTest, RenameAsksFirst) {
  start();
  run.keys("r");
  // The prompt is 20 characters long and the cursor waits right behind it, at column 20.
  EXPECT_EQ(promptRow(run, 20), "Enter new file name ");
  EXPECT_EQ(run.fake.console.cursorCol(), 20);
  run.keys("\"b.txt\" Enter");
  EXPECT_EQ(promptRow(run, 32), "Are you sure (y/n)?   Renaming: ");
  run.keys("n");
  EXPECT_TRUE(exists(at("a.txt")));
  // Esc at the confirmation leaves the file under its old name, as "n" did. Only the "y" below
  // carries the rename out.
  run.keys("r \"b.txt\" Enter Esc");
  EXPECT_TRUE(exists(at("a.txt")));
  run.keys("r \"b.txt\" Enter y");
  EXPECT_FALSE(exists(at("a.txt")));
  EXPECT_EQ(TempDir::read(at("b.txt")), "alpha");
}

TEST_F(FileOpsTest, DeleteAFile) {
  start();
  run.keys("d");
  // The raw row holds two NUL characters after the name. They are added as a std::string because a
  // literal with NULs would be cut at the first one. The lengths add up to 45 + 2 + 25 = 72, the
  // count compared below.
  const std::string question = std::string("Are you sure (y/n)?   Deleting: a       .txt ") +
                               std::string(2, '\0') + " (Press ESCape to abort) ";
  EXPECT_EQ(promptRow(run, 72), question);
  EXPECT_EQ(run.fake.console.cursorCol(), 21);
  run.keys("Esc");
  EXPECT_TRUE(exists(at("a.txt")));
  // Capital letters answer the question too: "N" keeps the file and "Y" deletes it.
  run.keys("d N");
  EXPECT_TRUE(exists(at("a.txt")));
  run.keys("d Y");
  EXPECT_FALSE(exists(at("a.txt")));
  // a.txt was the last entry, 3 of 3. With it gone the place moves back to the new last entry, 2
  // of 2.
  EXPECT_EQ(position(run), std::make_pair(2, 2));
}

TEST_F(FileOpsTest, DeleteDirectories) {
  fs::create_directory(at("empty"));
  dir.write("dest/kept.txt", "");
  run.start("");  // "..", dest, empty, a.txt
  run.keys("Down Down d");
  // The literal is split after \x19 because a hex escape takes in as many hex digits as follow,
  // and the "e" of "empty" is one. The 36 characters are the question's 32, the mark and three
  // letters.
  EXPECT_EQ(promptRow(run, 36), "Are you sure (y/n)?   Removing: \x19""emp");
  run.keys("y");
  EXPECT_FALSE(exists(at("empty")));
  run.keys("ctrl-Home Down d y");  // not empty: it stays, nothing said
  EXPECT_TRUE(exists(at("dest/kept.txt")));
  EXPECT_EQ(run.bytes(25).substr(0, 6), "Files:");
  run.keys("ctrl-Home d");
  // The parent entry has its own mark, \x18. No split is needed here, since "." is not a hex
  // digit.
  EXPECT_EQ(promptRow(run, 35), "Are you sure (y/n)?   Removing: \x18..");
  run.keys("y");
  // Confirming the removal of ".." changes nothing: the entries are still "..", dest and a.txt,
  // and the directory itself is still there.
  EXPECT_EQ(position(run), std::make_pair(1, 3));
  EXPECT_TRUE(fs::exists(dir.path()));
}

TEST(FileOps, OddNamesCopyViewRenameAndDelete) {
  // Blanks, quotes, shell characters, bytes above 127 and leading dashes are all legal in host
  // names. A command line built from such a name would split, expand or misread it, so the file
  // operations must take it as plain bytes.
  const char* odd[] = {"my file.txt", "$HOME;rm -rf x'\"q\".sh", "caf\xC3\xA9 \xE6\x97\xA5.txt", "--x"};
  for (const char* name : odd) {
    TempDir dir;
    dir.write(name, "odd\n");
    fs::create_directory(dir.path() + "/dest");
    ProgramRun run;
    run.start("");  // "..", dest, the file
    run.keys("Down Down Enter");
    EXPECT_EQ(run.row(2), "odd") << name;
    // Esc leaves the viewer with the same entry current, so the copy, the rename and the final
    // delete all act on the one file.
    run.keys("Esc c \"dest\" Enter");
    EXPECT_EQ(TempDir::read(dir.path() + "/dest/" + name), "odd\n") << name;
    run.keys("r \"renamed\" Enter y");
    EXPECT_EQ(TempDir::read(dir.path() + "/renamed"), "odd\n") << name;
    EXPECT_FALSE(exists(dir.path() + "/" + name)) << name;
    run.keys("d y");
    EXPECT_FALSE(exists(dir.path() + "/renamed")) << name;
    EXPECT_EQ(run.fake.system.beeps, 0) << name;
  }
}

TEST(FileOps, AMaskNamingASubdirectoryActsOnTheFilesItShows) {
  TempDir dir;
  dir.write("x.txt", "here\n");
  fs::create_directory(dir.path() + "/sub");
  dir.write("sub/x.txt", "in sub\n");
  ProgramRun run;
  run.start("");
  // The mask carries a directory part, so the names listed belong to sub while the current
  // directory stays where it was. Both places hold an x.txt, and only the contents tell which one
  // a command reached.
  run.keys("f \"sub\\*\" Enter");  // "..", x.txt: the ones in sub
  ASSERT_EQ(position(run), std::make_pair(1, 2));
  run.keys("Down Enter");
  EXPECT_EQ(run.row(2), "in sub");
  run.keys("Esc d y");
  EXPECT_FALSE(exists(dir.path() + "/sub/x.txt"));
  EXPECT_EQ(TempDir::read(dir.path() + "/x.txt"), "here\n");
}

TEST(FileOps, ANameHoldingABackslashIsNotOffered) {
  // "a\b" would be taken as a\b, the file b in the directory a.
  TempDir dir;
  fs::create_directory(dir.path() + "/a");
  dir.write("a/b", "other\n");
  dir.write("a\\b", "odd\n");
  ProgramRun run;
  run.start("");
  EXPECT_EQ(position(run), std::make_pair(1, 2));  // "..", a
  // The last entry is the directory a, not the odd file. It is not empty, so the confirmed removal
  // leaves it and both files in place.
  run.keys("ctrl-End d y");
  EXPECT_TRUE(exists(dir.path() + "/a/b"));
  EXPECT_TRUE(exists(dir.path() + "/a\\b"));
}

// ---- Refusals and errors ----

TEST_F(FileOpsTest, TypedTextWithABlankOrControlIsRefused) {
  start();
  // Three ways to spoil a name: a blank inside it, a control character, and a cursor key, which
  // counts as typed input here. Each gives the message and one beep, and Enter brings the menu
  // back.
  for (const char* typed : {"\"de st\"", "\"x\" ctrl-A", "\"x\" Up"}) {
    const int beeps = run.fake.system.beeps;
    run.keys(std::string("c ") + typed + " Enter");
    EXPECT_EQ(run.row(25), "Invalid file name!") << typed;
    EXPECT_EQ(run.fake.system.beeps, beeps + 1) << typed;
    run.keys("Enter");
    EXPECT_EQ(run.bytes(25).substr(0, 6), "Files:") << typed;
  }
  EXPECT_FALSE(exists(at("dest/a.txt")));
  run.keys("c Esc m Enter");  // nothing typed: nothing happens
  // Still the three beeps from the loop above: neither Esc nor an empty Enter is treated as an
  // error.
  EXPECT_EQ(run.fake.system.beeps, 3);
  EXPECT_TRUE(exists(at("a.txt")));
}

TEST_F(FileOpsTest, CommandsOnADirectoryEntryStopAtTheExistenceCheck) {
  run.start("");
  run.keys("Down");  // dest
  // No "y" is sent after the rename, because the missing file is reported before the confirmation
  // would be asked. The beeps are counted from a fresh start in each pass.
  for (const char* keys : {"c \"x\" Enter", "m \"x\" Enter", "r \"x\" Enter"}) {
    const int beeps = run.fake.system.beeps;
    run.keys(keys);
    EXPECT_NE(run.row(25).find("File not found"), std::string::npos) << keys << ": " << run.row(25);
    EXPECT_EQ(run.fake.system.beeps, beeps + 1) << keys;
    run.keys("Enter");
  }
  EXPECT_TRUE(fs::is_directory(at("dest")));
  EXPECT_FALSE(exists(at("x")));
}

TEST_F(FileOpsTest, AnErrorWithoutATextShowsItsCode) {
  fs::create_symlink("loop", at("loop"));  // a link to itself: ELOOP
  start();
  // The typed path leads through the link to itself, so the host fails with ELOOP. That has no
  // code of its own and becomes 31, shown as a number. The forward slash is accepted as a
  // separator.
  run.keys("r \"loop/x\" Enter y");
  EXPECT_NE(run.row(25).find("    Open failed, code=      31"), std::string::npos) << run.row(25);
  EXPECT_EQ(run.fake.system.beeps, 1);
  run.keys("Enter");
  EXPECT_TRUE(exists(at("a.txt")));
}

// ---- Change path ----

TEST(FileOpsPath, ChangePathCases) {
  TempDir dir;
  fs::create_directories(dir.path() + "/sub/deep");
  dir.write("sub/s.txt", "");
  const std::string top = programPath(dir.path());
  // The cases build on one another: each starts in the directory the one before it ended in. For
  // example, "C:" stays in sub\deep only because the third case went there.
  struct Case {
    std::string keys;
    std::string spec;  // the search spec after
  } cases[] = {
      {"p \"sub\" Enter", top + "\\sub\\*.*"},
      {"p \"..\" Enter", top + "\\*.*"},
      {"\\ \"sub\\deep\\\" Enter", top + "\\sub\\deep\\*.*"},  // "\" is P; a trailing "\" goes
      {"p \"C:\" Enter", top + "\\sub\\deep\\*.*"},            // the drive alone: its directory
      {"p \"" + top + "\\nothere\" Enter", top + "\\*.*"},     // its parent, one level up
      {"p \"sub\\no\\nothere\" Enter", top + "\\*.*"},         // neither: where it was
      {"p Esc", top + "\\*.*"},
  };
  ProgramRun run;
  run.start("");
  for (const Case& c : cases) {
    run.keys(c.keys);
    EXPECT_EQ(run.k().menu->directory().spec(), c.spec) << c.keys;
    // The process's own current directory must agree with the menu's search spec, or relative
    // names typed later would reach a different place than the list shows.
    EXPECT_EQ(programPath(fs::current_path().string()) + "\\*.*", c.spec) << c.keys;
    EXPECT_EQ(run.fake.system.beeps, 0) << c.keys;
  }
}

TEST(FileOpsPath, ParentEntryRestoresTheSavedPlace) {
  TempDir dir;
  for (const char* d : {"a1", "a2", "sub"}) fs::create_directory(dir.path() + "/" + d);
  dir.write("sub/x.txt", "");
  ProgramRun run;
  run.start("");
  run.keys("Down Down Down Enter");  // into sub, its place saved
  EXPECT_EQ(position(run), std::make_pair(1, 2));
  // The listing of the parent is "..", a1, a2, sub. The saved place is sub, entry 4, and typing
  // ".." while the ".." entry is current brings it back as choosing that entry would.
  run.keys("p \"..\" Enter");  // typed while ".." is current
  EXPECT_EQ(position(run), std::make_pair(4, 4));
  run.keys("Enter Down p \"..\" Enter");  // not on "..": the place starts again
  EXPECT_EQ(position(run), std::make_pair(1, 4));
}

TEST(FileOpsPath, FileMask) {
  TempDir dir;
  for (const char* f : {"a.txt", "b.txt", "c.log", "d.c"}) dir.write(f, "");
  fs::create_directory(dir.path() + "/sub");
  ProgramRun run;
  run.start("");
  run.keys("f");
  EXPECT_EQ(run.row(25), "Enter file mask: *.*");
  EXPECT_EQ(run.fake.console.cursorCol(), 17);
  run.keys("\"*.TXT\" Enter");  // without regard to case; ".." does not match
  EXPECT_EQ(position(run), std::make_pair(1, 2));
  EXPECT_EQ(run.k().menu->directory().spec(), programPath(dir.path()) + "\\*.TXT");
  run.keys("f Esc");
  EXPECT_EQ(run.k().menu->directory().mask(), "*.TXT");
  // "*.c x" is cut to "*.c", which matches d.c but neither c.log nor "..", hence 1 of 1.
  run.keys("f \"*.c x\" Enter");  // up to the first blank
  EXPECT_EQ(run.k().menu->directory().mask(), "*.c");
  EXPECT_EQ(position(run), std::make_pair(1, 1));
  run.keys("p \"sub\" Enter");  // the mask stays with a new directory
  EXPECT_EQ(run.k().menu->directory().spec(), programPath(dir.path()) + "\\sub\\*.c");
  // Twelve fill the line: only Backspace is taken then.
  run.keys("f \"123456789012345\" Enter BS Enter");
  // Of the fifteen digits typed, 123456789012 fill the line and the rest are dropped, as is the
  // first Enter. Backspace removes the last 2, and the second Enter is then accepted with eleven
  // characters.
  EXPECT_EQ(run.k().menu->directory().mask(), "12345678901");
}

}  // namespace
}  // namespace kelp::test
