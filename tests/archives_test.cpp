// Archive viewing on the in-memory platform: the V command's and each
// extraction's command text byte for byte, the pick command, the flags,
// stepping back, the "program not found." message and the temporary files.
#include <sys/stat.h>

#include <filesystem>

#include "harness.h"
#include "menu/archives.h"
#include "program/menu.h"

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A contents file with the member name at the picker's first row (text row
// 7) and a drive-letter name below it.
std::string contentsText(const std::string& member) {
  std::string s = "Archive listing\n";
  for (int i = 2; i <= 6; ++i) s += "filler " + std::to_string(i) + "\n";
  return s + member + "  1234  2024-01-02\nc:DRIVE.TXT  5\n";
}

class ArchivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.path() + "/tmp");
    run.fake.system.env["KELP"] = dir.path() + "/tmp";
    run.fake.system.onChild = [this](const ChildRun& c) {
      promptAtChild = run.row(25);
      if (c.command.rfind("QX", 0) == 0) {
        if (listing) put(contents(), *listing);
      } else if (member) {
        put(extract(), *member);
      }
    };
  }
  // In the run's own directory inside the one KELP names.
  std::string contents() const { return run.program->archives.files().contents(); }
  std::string extract() const { return run.program->archives.files().extract(); }
  std::string quoted(const std::string& path) const { return "'" + path + "'"; }
  const std::string& command() const { return run.fake.system.children.back().command; }
  bool menuShown() const { return run.row(1).find("KELP - File Selection") != std::string::npos; }

  TempDir dir;
  ProgramRun run;
  std::optional<std::string> listing = contentsText("README.TXT");
  std::optional<std::string> member = std::string("member bytes\n");
  std::string promptAtChild;
};

TEST_F(ArchivesTest, ViewListsTheArchiveIntoTheContentsFileAndShowsIt) {
  dir.write("a b's.zip", "PK");
  run.start("");
  run.keys("A v");
  ASSERT_EQ(run.fake.system.children.size(), 1u);
  EXPECT_EQ(run.fake.system.children[0].interpreter, "/bin/sh");
  EXPECT_EQ(command(), "QX        '" + dir.path() + "/a b'\\''s.zip' >" + quoted(contents()) + " 2>&1");
  EXPECT_EQ(promptAtChild, "Obtaining archive directory ...");
  EXPECT_EQ(run.row(2), "Archive listing");
  EXPECT_EQ(run.row(8), "README.TXT  1234  2024-01-02");
  const RunState& rs = run.k().rs;
  EXPECT_TRUE(rs.contentsFile);
  EXPECT_FALSE(rs.extractFile);
  EXPECT_TRUE(rs.menuReturn);
  EXPECT_TRUE(run.k().opt.mode(OptionBlock::SharingMode));
  // Esc: back to the menu, the contents file gone.
  run.keys("Esc");
  EXPECT_TRUE(menuShown());
  EXPECT_FALSE(fs::exists(contents()));
  EXPECT_FALSE(run.k().rs.contentsFile);
}

TEST_F(ArchivesTest, EachArchiveTypeIsExtractedWithItsArchiver) {
  std::string lhSfx = "MZ";
  lhSfx.resize(40, '\0');
  lhSfx += "LHa's SFX";
  std::string zipSfx = "MZ" + std::string(62, 'x') + "LH";  // "LH" past the first 64 bytes
  struct Case {
    std::string name, bytes, row, after;
  } cases[] = {
      {"t.arc", "", "DEPK        ", " /P"},      {"t.zip", "", "PKUNZIP  /C ", ""},
      {"T.LZH", "", "LHA      P  ", ""},         {"t.pak", "", "PAK      P  ", ""},
      {"t.sdn", "", "PAK      P  ", ""},         {"t.qwk", "", "PKUNZIP  /C ", ""},
      {"t.zoo", "", "ZOO      -P ", ""},         {"t.Arj", "", "ARJ      P  ", ""},
      {"t.tar", "", "PKUNZIP  /C ", ""},         {"noext", "", "PKUNZIP  /C ", ""},
      {"t.zipx", "", "PKUNZIP  /C ", ""},        {"sfx.exe", lhSfx, "LHA      P  ", ""},
      {"sfx.com", lhSfx, "LHA      P  ", ""},     {"zip.exe", zipSfx, "PKUNZIP  /C ", ""},
      {"empty.exe", "", "PKUNZIP  /C ", ""},
  };
  for (const Case& c : cases) dir.write("" + c.name, c.bytes);
  run.start("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry by its name: the menu's Home, then down to it.
    const auto& t = run.k().menu->directory().entries();
    size_t at = 0;
    while (at < t.size() && t[at].hostName != c.name) ++at;
    ASSERT_LT(at, t.size());
    run.keys("ctrl-Home");
    for (size_t i = 0; i < at; ++i) run.keys("Down");
    run.keys("v i");
    EXPECT_EQ(run.row(25), "Move cursor to start of filename. Press ENTER to select.");
    run.keys("Enter");
    EXPECT_EQ(command(), c.row + quoted(dir.path() + "/" + c.name) + " 'README.TXT'" + c.after + " >" +
                             quoted(extract()) + " 2>&1");
    EXPECT_EQ(promptAtChild, "Extracting file ...");
    EXPECT_EQ(run.row(2), "member bytes");
    EXPECT_TRUE(run.k().rs.extractFile);
    EXPECT_TRUE(run.k().rs.contentsFile);
    // Back: the contents, then the menu.
    run.keys("Esc");
    EXPECT_EQ(run.row(2), "Archive listing");
    EXPECT_FALSE(run.k().rs.extractFile);
    EXPECT_FALSE(fs::exists(extract()));
    EXPECT_TRUE(fs::exists(contents()));
    run.keys("Esc");
    EXPECT_TRUE(menuShown());
    EXPECT_FALSE(run.k().rs.contentsFile);
    EXPECT_FALSE(fs::exists(contents()));
  }
}

TEST_F(ArchivesTest, ThePickedNameIsWhatTheCursorPointsAt) {
  listing = contentsText("x;touch${IFS}PWNED") + "$(touch${IFS}PWNED)  9\nit's  1\n";
  dir.write("a.zip", "");
  run.start("");
  const std::string head = "PKUNZIP  /C " + quoted(dir.path() + "/a.zip") + " ";
  const std::string tail = " >" + quoted(extract()) + " 2>&1";
  struct Case {
    std::string keys, member;
  } cases[] = {
      {"Enter", "'x;touch${IFS}PWNED'"},
      {"Right Right Enter", "'touch${IFS}PWNED'"},  // from the cursor on
      {"Down Enter", "'DRIVE.TXT'"},                 // "c:" goes: the drive
      {"Down Down Enter", "'$(touch${IFS}PWNED)'"},
      {"Down Down Down Enter", "'it'\\''s'"},
      {"End End Enter", "''"},                       // a blank position: an empty name
      {"Tab Tab Right Right Right Right Enter", "'1234'"},  // Tab: eight columns
      {"Tab Tab shift-Tab Enter", "'{IFS}PWNED'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    run.keys("A v i " + c.keys);
    EXPECT_EQ(command(), head + c.member + tail);
    run.keys("Esc Esc");
    EXPECT_TRUE(menuShown());
  }
}

TEST_F(ArchivesTest, EscAtThePickPromptReadsTheDirectoryEvenFromAFileNamedAtStartUp) {
  dir.write("f.txt", numberedLines(30));
  run.start("f.txt");
  run.keys("i Down Esc");
  EXPECT_TRUE(menuShown());
  EXPECT_NE(run.row(1).find("of 3"), std::string::npos) << run.row(1);  // "..", f.txt, tmp
  EXPECT_TRUE(run.fake.system.children.empty());
}

TEST_F(ArchivesTest, OutsideAnArchivesContentsThePickedNameIsOpened) {
  std::string list = numberedLines(6, "see ") + "other.txt and more\nmissing.txt\n";
  dir.write("list.txt", list);
  dir.write("other.txt", "the other file\n");
  run.start("list.txt");
  // A name that is no file: reported, and the file shown before comes back.
  run.keys("i Down Enter");
  EXPECT_NE(run.row(25).find("File not found"), std::string::npos) << run.row(25);
  run.keys("Enter");
  EXPECT_EQ(run.row(2), "see 1");
  EXPECT_FALSE(run.k().rs.menuReturn);
  run.keys("i Enter");
  EXPECT_EQ(run.row(2), "the other file");
  EXPECT_TRUE(run.k().rs.menuReturn);
  EXPECT_TRUE(run.fake.system.children.empty());
  run.keys("Esc");  // leaving it returns to the menu
  EXPECT_TRUE(menuShown());
}

TEST_F(ArchivesTest, NoOutputFileMeansProgramNotFound) {
  dir.write("a.zip", "");
  listing.reset();
  run.start("");
  run.keys("A v");
  EXPECT_EQ(run.row(25), "QX       program not found. Press ENTER to resume:");
  EXPECT_EQ(run.row(2), "");  // the screen cleared
  EXPECT_EQ(run.fake.system.beeps, 1);
  run.keys("x");
  EXPECT_TRUE(menuShown());
  // The archiver's: back to the menu, both files gone.
  listing = contentsText("README.TXT");
  member.reset();
  run.keys("A v i Enter");
  EXPECT_EQ(run.row(25), "PKUNZIP  program not found. Press ENTER to resume:");
  EXPECT_EQ(run.fake.system.beeps, 2);
  run.keys("Enter");
  EXPECT_TRUE(menuShown());
  EXPECT_FALSE(run.k().rs.contentsFile);
  EXPECT_FALSE(run.k().rs.extractFile);
  EXPECT_FALSE(fs::exists(contents()));
}

TEST_F(ArchivesTest, TheTemporaryFilesGoAtEveryDirectoryReadAndAtTheEnd) {
  dir.write("a.zip", "");
  run.start("");
  run.keys("A v i Enter alt-V");  // the menu from an extracted member
  EXPECT_TRUE(menuShown());
  EXPECT_FALSE(fs::exists(contents()));
  EXPECT_FALSE(fs::exists(extract()));
  run.keys("A v i Enter");
  ASSERT_TRUE(fs::exists(extract()));
  run.keys("F10");
  ASSERT_TRUE(run.ended());
  EXPECT_FALSE(fs::exists(contents()));
  EXPECT_FALSE(fs::exists(extract()));
  // The run's own directory goes; the user's stays.
  EXPECT_TRUE(namesIn(dir.path() + "/tmp").empty());
}

// Most runs look into no archive: the private directory is made when the
// first archive is, and goes at the end all the same.
TEST_F(ArchivesTest, ThePrivateDirectoryComesWithTheFirstArchiveLookedInto) {
  dir.write("a.zip", "PK");
  dir.write("notes.txt", "text\n");
  run.start("notes.txt");
  EXPECT_EQ(run.row(2), "text");
  run.keys("alt-V");
  ASSERT_TRUE(menuShown());
  EXPECT_TRUE(namesIn(dir.path() + "/tmp").empty());
  run.keys("A v");
  ASSERT_TRUE(run.k().rs.contentsFile) << run.screen();
  const std::set<std::string> made = namesIn(dir.path() + "/tmp");
  ASSERT_EQ(made.size(), 1u);
  const std::string own = *made.begin();
  EXPECT_EQ(own.rfind("kelp-", 0), 0u) << own;
  EXPECT_EQ(contents(), dir.path() + "/tmp/" + own + "/qxqxqxqx.qx$");
  run.keys("F10");
  ASSERT_TRUE(run.ended());
  EXPECT_TRUE(namesIn(dir.path() + "/tmp").empty());
}

TEST(ArchiveFiles, APrivateDirectoryInsideTheKelpDirectoryElseUnderTmpdir) {
  TempDir dir;
  Files files;
  const std::string base = dir.path() + "/k";
  fs::create_directory(base);
  std::string backslashed = "C:" + base;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  struct Case {
    std::string value, under;
  } cases[] = {
      {base, base},
      {base + "/", base},
      {base + ";/other", base},
      {backslashed, base},
      {"k", base},                          // relative: from the directory at start-up
      {base + "/missing", dir.path()},      // no such directory: TMPDIR's
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Only the first 32 characters of the value count.
  if (dir.path().size() + 1 < ArchiveFiles::VariableLength) {
    const std::string at32 = dir.path() + "/" + std::string(ArchiveFiles::VariableLength - dir.path().size() - 1, 'd');
    fs::create_directory(at32);
    all.push_back({at32 + "/more", at32});
  }
  for (const Case& c : all) {
    std::string made;
    {
      ArchiveFiles a(files);
      a.setUp(c.value, dir.path());
      made = a.privateDir();
      ASSERT_EQ(made.rfind(c.under + "/kelp-", 0), 0u) << c.value << ": " << made;
      EXPECT_EQ(made.find('/', c.under.size() + 1), std::string::npos) << made;
      struct stat st;
      ASSERT_EQ(::stat(made.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_EQ(a.contents(), made + "/qxqxqxqx.qx$");
      EXPECT_EQ(a.extract(), made + "/fefefefe.fe$");
      put(a.extract(), "left over");
    }
    EXPECT_FALSE(fs::exists(made)) << c.value;  // removed with what was in it
  }
  // No TMPDIR, or one that cannot be used: /tmp, never the root.
  ArchiveFiles a(files);
  a.setUp(std::string(), dir.path() + "/missing");
  EXPECT_EQ(a.privateDir().rfind("/tmp/kelp-", 0), 0u) << a.privateDir();
}

}  // namespace
}  // namespace kelp::test
