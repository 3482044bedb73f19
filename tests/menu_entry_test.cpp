/*
 * Pins byte for byte what the menu builds: the 22-byte record of a directory entry, the
 * fixed-width cell text drawn from it, the column layout, the sort orders, and the title and
 * bottom lines. Data runs one way: small helpers make a search result from a name and attributes,
 * makeMenuEntry turns it into an entry, and the text and sort functions take that entry. A mistake
 * in the record therefore also shows up in the cell and sort tests. Wanted texts are spelled out
 * in console characters with exact widths, so moving a field by one column breaks several tables
 * at once.
 */
#include "menu/entry.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kelp {
namespace {

// The cell separator and the markers in front of a subdirectory and of the parent. They are
// strings of their own because a hex escape swallows the hex digits after it: written in one
// literal, 0x19 followed by "a-directory" would be read as the escape 19a.
const std::string Sep = "\xB0";
const std::string Down = "\x19";
const std::string Up = "\x18";

// Packed the DOS way: years since 1980 from bit 9, the month from bit 5, the day below. 23 << 9 is
// 0x2E00 and 3 << 5 | 15 is 0x6F. The time has hours from bit 11 and minutes from bit 5; its low
// five bits, the seconds in steps of two, are zero here.
constexpr uint16_t March15th2003 = 23 << 9 | 3 << 5 | 15;  // 0x2E6F
constexpr uint16_t At1405 = 14 << 11 | 5 << 5;             // 0x70A0

// Makes the search result that makeMenuEntry takes. The fixed default stamp lets tests of names
// and sizes write out a whole cell without naming a date.
FoundEntry found(const std::string& name, uint8_t attributes, uint64_t size = 0,
                 uint16_t date = March15th2003, uint16_t time = At1405) {
  FoundEntry f;
  f.name = name;
  f.attributes = attributes;
  f.size = size;
  f.stamp.date = date;
  f.stamp.time = time;
  return f;
}

MenuEntry entry(const std::string& name, uint8_t attributes, uint64_t size = 0,
                uint16_t date = March15th2003, uint16_t time = At1405) {
  auto e = makeMenuEntry(found(name, attributes, size, date, time));
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not compile
  // in a function that returns one. After a failure the test goes on with a blank entry. A "."
  // must not be passed in, since it gives no record.
  EXPECT_TRUE(e.has_value()) << name;
  return e.value_or(MenuEntry{});
}

MenuEntry file(const std::string& name, uint64_t size = 0, uint16_t date = March15th2003,
               uint16_t time = At1405) {
  return entry(name, attr::Archive, size, date, time);
}
MenuEntry dir(const std::string& name) { return entry(name, attr::Directory); }

// The first twelve bytes of the record: eight of name, three of extension and a blank for a file,
// or a marker, eight and three for a directory. The length is given because the field has no
// terminator.
std::string nameField(const MenuEntry& e) {
  return std::string(reinterpret_cast<const char*>(e.rec.data()), 12);
}

// Takes the host names and not the record fields, so that long names whose cut forms are the same
// can still be told apart in a wanted order.
std::vector<std::string> names(const std::vector<MenuEntry>& t) {
  std::vector<std::string> out;
  for (const auto& e : t) out.push_back(e.hostName);
  return out;
}

// ---- Records ----

TEST(MenuEntryRecord, FileLaidOutByteByByte) {
  auto e = makeMenuEntry(found("readme.txt", attr::Archive | attr::ReadOnly, 0x01020304));
  ASSERT_TRUE(e);
  // The name takes bytes 0 to 11, the date 12, the time 14, the size 16, the attributes 20 and a
  // zero byte 21. Numbers lie high byte first, so a plain comparison of the bytes orders them by
  // value. 0x21 is the archive bit with the read-only bit.
  const std::array<uint8_t, 22> want = {'r', 'e', 'a', 'd', 'm', 'e', ' ', ' ', 't', 'x', 't', ' ',
                                        0x2E, 0x6F, 0x70, 0xA0, 0x01, 0x02, 0x03, 0x04, 0x21, 0x00};
  EXPECT_EQ(e->rec, want);
  EXPECT_EQ(e->hostName, "readme.txt");
  EXPECT_FALSE(e->isDirectory());
  EXPECT_EQ(e->size(), 0x01020304u);
  EXPECT_EQ(e->date(), March15th2003);
  EXPECT_EQ(e->time(), At1405);
}

TEST(MenuEntryRecord, NameFields) {
  struct Case {
    const char* name;
    uint8_t attributes;
    std::string field;
  };
  // The extension starts at the first dot after the first character: "archive.tar.gz" gives "tar",
  // while the leading dot of ".bashrc" starts none. The base is cut to eight characters and the
  // extension to three. A directory's marker moves both parts one byte to the right, which uses up
  // the blank that ends a file's field.
  const Case cases[] = {
      {"Makefile", attr::Archive, "Makefile    "},
      {"MiXed.Txt", attr::Archive, "MiXed   Txt "},  // no upper-casing
      {"src.old", attr::Directory, Down + "src     old"},
      {"..", attr::Directory, Up + "..         "},
      {".git", attr::Directory, Down + ".git       "},  // ordinary subdirectory
      {".config.d", attr::Directory, Down + ".config d  "},
      {".bashrc", attr::Hidden | attr::Archive, ".bashrc     "},
      {".a.b", attr::Archive, ".a      b   "},
      {"averylongfilename.text", attr::Archive, "averylontex "},
      {"verylongdirectory.d", attr::Directory, Down + "verylongd  "},
      {"archive.tar.gz", attr::Archive, "archive tar "},
      {"trailing.", attr::Archive, "trailing    "},
      {"a b$;'\".c", attr::Archive, "a b$;'\" c   "},
  };
  for (const auto& c : cases) {
    auto e = makeMenuEntry(found(c.name, c.attributes));
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(nameField(*e), c.field) << c.name;
    // The record may cut the name, the host name may not: it is kept exactly as the search gave
    // it.
    EXPECT_EQ(e->hostName, c.name);
  }
}

TEST(MenuEntryRecord, KindsOfEntry) {
  EXPECT_FALSE(makeMenuEntry(found(".", attr::Directory)));
  EXPECT_TRUE(dir("..").isParent());
  EXPECT_TRUE(dir(".git").isSubdir());
  EXPECT_FALSE(dir(".git").isParent());
  // Just the exact name ".." is the parent; three dots are an ordinary subdirectory.
  EXPECT_TRUE(dir("...").isSubdir());
  // A file whose name begins with a marker byte must not pass for a directory.
  for (const char* n : {"\x19x", "\x18x", "\x01", "\x19"}) {
    MenuEntry e = file(n);
    EXPECT_FALSE(e.isDirectory()) << static_cast<int>(n[0]);
    // The replacement is made in the record alone. The host name checked next still has the
    // original byte.
    EXPECT_EQ(e.rec[0], '?');
    EXPECT_EQ(e.hostName, n);
  }
}

TEST(MenuEntryRecord, ParentKeepsStampAndSize) {
  MenuEntry p = entry("..", attr::Directory, 4096);
  EXPECT_EQ(p.date(), March15th2003);
  EXPECT_EQ(p.time(), At1405);
  // A directory's size stays in its record even though its cell shows "<DIR>" in that place.
  EXPECT_EQ(p.size(), 4096u);
  EXPECT_EQ(p.attributes(), attr::Directory);
  EXPECT_EQ(p.rec[21], 0);
}

TEST(MenuEntryRecord, SizesAboveThirtyTwoBits) {
  EXPECT_EQ(file("a", 0xFFFFFFFFull).size(), 0xFFFFFFFFu);
  // A size over 32 bits is held at the largest value and does not wrap. Cut to its low half, this
  // one would become 0 and 5 GiB would become 1 GiB, and both would sort among small files.
  EXPECT_EQ(file("a", 0x100000000ull).size(), 0xFFFFFFFFu);
  EXPECT_EQ(file("a", 5ull << 30).size(), 0xFFFFFFFFu);
  EXPECT_EQ(file("a", 0).size(), 0u);
}

// ---- Cell texts ----

TEST(MenuCellText, EverySettingForFileSubdirectoryAndParent) {
  const MenuEntry f = file("readme.txt", 1234);
  const MenuEntry d = entry("src.old", attr::Directory);
  const MenuEntry p = entry("..", attr::Directory);
  const std::string fn = "readme  .txt";
  const std::string dn = Down + "src     .old";
  const std::string pn = Up + "..         ";
  const std::string stamp = "03/15/03 14:05";
  struct Case {
    const MenuEntry* e;
    int setting;
    std::string want;
  };
  // A file's name part is 12 wide with the dot put back in, a subdirectory's is 13 because of its
  // marker, and the parent's is 12 with its marker. The gap after a subdirectory is therefore one
  // shorter, which keeps the later fields in line: setting 5 is 12 + 3 + 1, 13 + 2 + 1 and 12 + 3
  // + 1, each 16.
  const Case cases[] = {
      {&f, 1, fn + " " + "     1234" + " " + stamp + "  " + "A---" + "  " + Sep},
      {&f, 2, fn + " " + "     1234" + " " + stamp + "  " + Sep},
      {&f, 3, fn + "   1234" + " " + "031503" + Sep},
      {&f, 4, fn + "   1234" + Sep},
      {&f, 5, fn + "   " + Sep},
      {&f, 6, fn + Sep},
      {&f, 7, fn + "     " + Sep},
      {&f, 8, fn + "   " + Sep},
      {&f, 9, fn + " " + Sep},
      {&d, 1, dn + " " + "<DIR>" + "    " + stamp + "  " + "----" + "  " + Sep},
      {&d, 2, dn + " " + "<DIR>" + "    " + stamp + "  " + Sep},
      {&d, 3, dn + " " + "<DIR>" + " " + "031503" + Sep},
      {&d, 4, dn + " " + "<DIR>" + Sep},
      {&d, 5, dn + "  " + Sep},
      {&d, 6, dn.substr(0, 12) + Sep},  // the separator takes the last extension character
      {&d, 7, dn + "    " + Sep},
      {&d, 8, dn + "  " + Sep},
      {&d, 9, dn + Sep},
      {&p, 1, pn + "  " + "<DIR>" + "    " + stamp + "  " + "----" + "  " + Sep},
      {&p, 2, pn + "  " + "<DIR>" + "    " + stamp + "  " + Sep},
      {&p, 3, pn + "  " + "<DIR>" + " " + "031503" + Sep},
      {&p, 4, pn + "  " + "<DIR>" + Sep},
      {&p, 5, pn + "   " + Sep},
      {&p, 6, pn + Sep},
      {&p, 7, pn + "     " + Sep},
      {&p, 8, pn + "   " + Sep},
      {&p, 9, pn + " " + Sep},
  };
  for (const auto& c : cases) {
    const int w = menuColumnWidth(c.setting);
    // Checks the wanted text itself before using it: a row typed one blank short stops here and
    // does not pass for a fault in the cell.
    ASSERT_EQ(c.want.size(), static_cast<size_t>(w)) << c.e->hostName << " setting " << c.setting;
    EXPECT_EQ(menuCellText(*c.e, c.setting, w, false), c.want)
        << c.e->hostName << " setting " << c.setting;
  }
}

TEST(MenuCellText, DayFirstDates) {
  const MenuEntry f = file("a.b", 7);
  // Offset 23 is the 12 of the name, a blank, the 9 of the size and a blank. Setting 3 has a
  // 7-wide size straight after the name, so its date starts at 19 with the blank before it.
  EXPECT_EQ(menuCellText(f, 1, 46, true).substr(23, 14), "15-03-03 14:05");
  EXPECT_EQ(menuCellText(f, 2, 40, true).substr(23, 14), "15-03-03 14:05");
  EXPECT_EQ(menuCellText(f, 3, 27, true).substr(19, 7), " 150303");
}

TEST(MenuCellText, AttributeLetters) {
  struct Case {
    uint8_t attributes;
    const char* letters;
  };
  // The letters stand in the fixed order A, S, H, R, with a dash for a clear bit. They begin at
  // 39: the stamp starts at 23, is 14 wide and is followed by two blanks.
  const Case cases[] = {{0, "----"},
                        {attr::Archive | attr::System | attr::Hidden | attr::ReadOnly, "ASHR"},
                        {attr::Hidden, "--H-"},
                        {attr::System | attr::ReadOnly, "-S-R"}};
  for (const auto& c : cases)
    EXPECT_EQ(menuCellText(entry("x", c.attributes), 1, 46, false).substr(39, 4), c.letters);
}

TEST(MenuCellText, SizesTooWideForTheirFieldShowInUnits) {
  EXPECT_EQ(menuCellText(file("a", 9999999), 4, 20, false).substr(12, 7), "9999999");
  // Eight digits do not fit the seven of this field, so the size is divided by 1024 and rounded
  // down: 12345678 gives 12056K. Settings 1 and 2 have nine digits, which is why the ten-digit
  // 4294967295 below turns into 4194303K.
  EXPECT_EQ(menuCellText(file("a", 12345678), 4, 20, false).substr(12, 7), " 12056K");
  EXPECT_EQ(menuCellText(file("a", 12345678), 3, 27, false).substr(12, 7), " 12056K");
  EXPECT_EQ(menuCellText(file("a", 4294967295u), 2, 40, false).substr(12, 10), "  4194303K");
  // Beyond 4 GiB the host's size is shown, not the record's 32-bit field.
  EXPECT_EQ(menuCellText(file("a", 6ull << 30), 2, 40, false).substr(12, 10), "  6291456K");
  EXPECT_EQ(menuCellText(file("a", 0), 2, 40, false).substr(12, 10), "         0");
  EXPECT_EQ(menuCellText(file("a", 0), 4, 20, false).substr(12, 7), "      0");
}

TEST(MenuCellText, LongAndForeignNames) {
  struct Case {
    MenuEntry e;
    int setting;
    std::string want;
  };
  const Case cases[] = {
      // Longer than 8.3: the host name, cut with "~".
      {file("averylongfilename.txt", 42), 5, "averylongfi~" + std::string(3, ' ') + Sep},
      {file("averylongfilename.txt", 42), 6, "averylongfi~" + Sep},
      {file("averylongfilename.txt", 42), 4, "averylongfi~" "     42" + Sep},
      {file("averylongfilename.txt", 42), 2,
       "averylongfi~" " " "       42" " " "03/15/03 14:05" "  " + Sep},
      {file("exactly12chr", 0), 9, "exactly12chr " + Sep},
      {file("archive.tar.gz"), 5, "archive.tar~   " + Sep},
      {file("a.tgz"), 5, "a       .tgz   " + Sep},
      {file("trailing."), 5, "trailing." + std::string(6, ' ') + Sep},
      {dir("node_modules_cache"), 5, Down + "node_module~  " + Sep},
      {dir("node_modules_cache"), 6, Down + "node_modul~" + Sep},
      {dir("node_modules_cache"), 4, Down + "node_module~ <DIR>" + Sep},
      {dir(".git"), 5, Down + ".git" + std::string(10, ' ') + Sep},
      // Fits 8.3 once shown: the usual layout in console characters.
      {file("caf\xC3\xA9.txt"), 6, "caf\x82    .txt" + Sep},
      {file("\xE6\x97\xA5\xE6\x9C\xAC"), 6, "??" + std::string(10, ' ') + Sep},
      {file("bad\x01name"), 6, "bad?name    " + Sep},
      {file("it's $x;.sh"), 5, "it's $x;.sh    " + Sep},
  };
  for (const auto& c : cases) {
    const int w = menuColumnWidth(c.setting);
    ASSERT_EQ(c.want.size(), static_cast<size_t>(w)) << c.e.hostName;
    EXPECT_EQ(menuCellText(c.e, c.setting, w, false), c.want) << c.e.hostName;
  }
}

TEST(MenuCellText, SettingOneKeepsTheClassicCellsWhileEveryNameIsEightDotThree) {
  const std::vector<MenuEntry> t = {entry("..", attr::Directory), dir("src.old"), file("readme.txt", 1234),
                                    file("exactly12chr"), file("caf\xC3\xA9.txt")};
  // The name column stays at 12 whatever the room. At 45 the cell is still 46 characters, its
  // separator one past the edge, and at 300 nothing is stretched.
  for (int width : {80, 45, 300}) {
    const int column = wholeNameColumn(t, width);
    EXPECT_EQ(column, 12) << width;
    for (const MenuEntry& e : t)
      EXPECT_EQ(wholeNameCellText(e, column, width, false), menuCellText(e, 1, 46, false)) << e.hostName;
  }
}

TEST(MenuCellText, SettingOneShowsWholeNamesCutOnlyAtTheWindowsWidth) {
  const std::string forty = "forty-character-name-" + std::string(15, 'x') + ".txt";
  const std::string long300 = std::string(296, 'L') + ".log";
  ASSERT_EQ(forty.size(), 40u);
  const MenuEntry f40 = file(forty, 1234), f300 = file(long300, 7), small = file("a.c", 5);
  const MenuEntry sub = dir("a-directory-with-a-long-name");
  // The name column is as wide as the longest name, but leaves the details their 34: with a name
  // of 300 here, 80 columns give 46 and 255 give 221.
  const std::vector<MenuEntry> t = {small, f40, f300, sub};
  const std::string stamp = "03/15/03 14:05";
  const std::string details = " " "     1234" " " + stamp + "  " "A---" "  " + Sep;  // the classic 34
  // 80 columns: the column leaves the details room (80 - 34), the 300 runs to the edge.
  int column = wholeNameColumn(t, 80);
  EXPECT_EQ(column, 46);
  EXPECT_EQ(wholeNameCellText(f40, column, 80, false), forty + std::string(6, ' ') + details);
  EXPECT_EQ(wholeNameCellText(small, column, 80, false),
            "a       .c  " + std::string(34, ' ') + " " "        5" " " + stamp + "  " "A---" "  " + Sep);
  // A name longer than the column gives up its details and its separator and runs to the edge: 79
  // characters and a "~" on 80 columns.
  EXPECT_EQ(wholeNameCellText(f300, column, 80, false), long300.substr(0, 79) + "~");
  // The marker and the 28 characters of the name take 29, and 19 blanks bring "<DIR>" to offset
  // 48. That is two past the column, as in the classic cell.
  EXPECT_EQ(wholeNameCellText(sub, column, 80, false),
            Down + "a-directory-with-a-long-name" + std::string(19, ' ') + "<DIR>" "    " + stamp + "  " "----" "  " + Sep);
  // The widest screen, 255: the column grows to leave the details their 34;
  // a name to the last column is shown whole, a longer one cut there.
  column = wholeNameColumn(t, 255);
  EXPECT_EQ(column, 221);
  EXPECT_EQ(wholeNameCellText(f40, column, 255, false), forty + std::string(221 - 40, ' ') + details);
  EXPECT_EQ(wholeNameCellText(f300, column, 255, false), long300.substr(0, 254) + "~");
  // 251 and 4 make exactly 255, so the name fills the row to its last column and needs no "~".
  const MenuEntry f255 = file(std::string(251, 'n') + ".txt");
  EXPECT_EQ(wholeNameCellText(f255, column, 255, false), f255.hostName);
  // A column wide enough for every name: all of them whole, with details.
  const std::vector<MenuEntry> fits = {small, f40};
  // The longest name decides here: 40, although 221 would be free.
  column = wholeNameColumn(fits, 255);
  EXPECT_EQ(column, 40);
  EXPECT_EQ(wholeNameCellText(f40, column, 255, false), forty + details);
  // The other settings keep the 8.3 cells.
  EXPECT_EQ(menuCellText(f40, 5, 16, false), "forty-chara~   " + Sep);
}

TEST(MenuCellText, RecordWithoutHostNameUsesTheNameField) {
  MenuEntry e = file("readme.txt", 5);
  // Without a host name the text is rebuilt from the twelve record bytes. The dot is put back
  // where the extension is not blank, so "Makefile" and "src" below get none.
  e.hostName.clear();
  EXPECT_EQ(menuCellText(e, 5, 16, false), "readme  .txt   " + Sep);
  e = file("Makefile");
  e.hostName.clear();
  EXPECT_EQ(menuCellText(e, 5, 16, false), "Makefile" + std::string(7, ' ') + Sep);
  MenuEntry d = dir("src");
  d.hostName.clear();
  EXPECT_EQ(menuCellText(d, 5, 16, false), Down + "src" + std::string(11, ' ') + Sep);
  d = dir("lib.old");
  d.hostName.clear();
  EXPECT_EQ(menuCellText(d, 5, 16, false), Down + "lib     .old  " + Sep);
}

TEST(MenuCellText, AnyBytesAnyWidth) {
  // The fixed seed gives the same names in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string name(rng() % 40, '\0');
    for (auto& ch : name) ch = static_cast<char>(rng());
    FoundEntry f = found(name, static_cast<uint8_t>(rng()), rng() * 977ull,
                         static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()));
    auto e = makeMenuEntry(f);
    if (name == ".") {
      EXPECT_FALSE(e);
      continue;
    }
    ASSERT_TRUE(e);
    // The name ".." makes a directory even when the attribute bit is clear; for other names the
    // bit decides.
    EXPECT_EQ(e->isDirectory(), (f.attributes & attr::Directory) != 0 || name == "..");
    // Settings 0 and 10 lie outside the menu's 1 to 9 and must still give a cell of the width
    // asked for, ending in the separator, down to a width of 1.
    for (int setting = 0; setting <= 10; ++setting)
      for (int w = 1; w <= 48; ++w) {
        std::string cell = menuCellText(*e, setting, w, (round & 1) != 0);
        ASSERT_EQ(cell.size(), static_cast<size_t>(w));
        EXPECT_EQ(cell.back(), Sep[0]);
      }
  }
  EXPECT_EQ(menuCellText(file("x"), 5, 0, false), "");
}

// ---- Layout ----

TEST(MenuLayout, EightyColumns) {
  struct Case {
    int setting, columns, width;
  };
  // The last separator may hang over the edge, so the count is (80 + 1) / width rounded down.
  // Setting 3 shows it: three cells of 27 take 81.
  const Case cases[] = {{1, 1, 46}, {2, 2, 40}, {3, 3, 27}, {4, 4, 20}, {5, 5, 16},
                        {6, 6, 13}, {7, 4, 18}, {8, 5, 16}, {9, 5, 14}};
  for (const auto& c : cases) {
    MenuLayout l = menuLayout(c.setting, 80);
    EXPECT_EQ(l.setting, c.setting);
    EXPECT_EQ(l.columns, c.columns) << "setting " << c.setting;
    EXPECT_EQ(l.width, c.width) << "setting " << c.setting;
    EXPECT_EQ(menuColumnWidth(c.setting), c.width);
  }
}

TEST(MenuLayout, NarrowScreensRaiseTheSetting) {
  struct Case {
    int setting, cols, wantSetting, columns, width;
  };
  // The same rule with 18-wide cells: two need 36, so 35 columns hold both and 34 hold one. When
  // not even one cell fits, a higher setting is taken, and the column count does not fall to 0.
  const Case cases[] = {
      {1, 40, 2, 1, 40},  // 46 does not fit, 40 does (one separator may overhang)
      {1, 45, 1, 1, 46},  {1, 44, 2, 1, 40},
      {2, 40, 2, 1, 40},  {3, 40, 3, 1, 27}, {5, 40, 5, 2, 16}, {9, 40, 9, 2, 14},
      {5, 10, 9, 1, 14},  // nothing fits: setting 9 keeps one column
      {1, 0, 9, 1, 14},   {7, 34, 7, 1, 18}, {7, 35, 7, 2, 18},
  };
  for (const auto& c : cases) {
    MenuLayout l = menuLayout(c.setting, c.cols);
    EXPECT_EQ(l.setting, c.wantSetting) << c.setting << " on " << c.cols;
    EXPECT_EQ(l.columns, c.columns) << c.setting << " on " << c.cols;
    EXPECT_EQ(l.width, c.width) << c.setting << " on " << c.cols;
  }
}

// ---- Sorting ----

// Each case sorts a table by a key of the entry records (its position and
// length) one way or the other, the whole sort or one pass of it, and names
// the order wanted after each step; a later step sorts what the one before
// left.
TEST(MenuSort, KeysDirectionsAndPasses) {
  using Names = std::vector<std::string>;
  // The key is a range of record bytes: 0, 12 is the name, 8, 3 a file's extension, 12, 4 the date
  // and time together, 16, 4 the size.
  struct Step {
    unsigned pos, len;
    bool descending;
    Names want;
  };
  struct Case {
    const char* what;
    std::vector<MenuEntry> table;
    bool onePass;
    std::vector<Step> steps;
  };
  // The first of January 2000 and the 30th of June 2001.
  const uint16_t d1 = 20 << 9 | 1 << 5 | 1, d2 = 21 << 9 | 6 << 5 | 30;
  // Out of name order on purpose. The passes by extension, date and size must leave directories at
  // the head of the table as they are, so a pass that touched them would show.
  const std::vector<MenuEntry> dirs = {dir("src"), dir(".."), dir("bin")};
  // Ascending names follow the record bytes: 0x18 puts the parent first, 0x19 the subdirectories
  // next, and files follow without case folding, so "Z" comes before "_x" and "a.txt". Descending
  // by name turns the files round and moves the groups, but subdirectories stay ascending among
  // themselves. With the date, extension or size as key, a full sort keeps directories in front by
  // ascending name in both directions, and equal files also fall back to ascending names.
  const Case cases[] = {
      {"the initial setting: parent, then subdirectories, then files",
       {file("b.txt"), dir("src"), dir(".."), file("a.txt"), dir("bin"), file("Z"), dir(".git"), file("_x")},
       false,
       {{0, 12, false, {"..", ".git", "bin", "src", "Z", "_x", "a.txt", "b.txt"}}}},
      {"name descending",
       {file("b.txt"), dir("src"), dir(".."), file("a.txt"), dir("docs"), file("z"), dir("bin"), file("c.txt")},
       false,
       {{0, 12, true, {"z", "c.txt", "b.txt", "a.txt", "bin", "docs", "src", ".."}}}},
      // Files descending, subdirectories ascending, ".." last, whatever the
      // exchanges meet on the way.
      {"name descending where files and subdirectories meet",
       {dir(".."), dir("d1"), dir("d2"), file("f1"), file("f2")},
       false,
       {{0, 12, true, {"f2", "f1", "d1", "d2", ".."}}}},
      {"date both ways, ties by ascending name",
       {file("m", 0, d1, 0), dir("src"), file("b", 0, d2, 100), dir(".."), file("c", 0, d2, 0),
        file("a", 0, d2, 100), file("z", 0, d2, 100), dir("bin")},
       false,
       {{12, 4, true, {"..", "bin", "src", "a", "b", "z", "c", "m"}},
        {12, 4, false, {"..", "bin", "src", "m", "c", "a", "b", "z"}}}},
      {"extension, blank first",
       {file("b.txt"), file("readme"), file("a.c"), dir("x.aaa"), file("a.txt"), file("Make"), dir("..")},
       false,
       {{8, 3, false, {"..", "x.aaa", "Make", "readme", "a.c", "a.txt", "b.txt"}}}},
      {"size both ways",
       {file("a", 300), dir("d"), file("b", 70000), file("c", 5), file("e", 300)},
       false,
       {{16, 4, false, {"d", "c", "a", "e", "b"}}, {16, 4, true, {"d", "b", "a", "e", "c"}}}},
      {"no key: read order stays", {file("b"), dir("a"), file("a")}, false, {{16, 0, false, {"b", "a", "a"}}}},
      {"an empty table", {}, false, {{0, 12, true, {}}}},
      // Attribute and reserved bytes only: all equal, names decide.
      {"keys past the record are safe",
       {file("c", 1), file("a", 2), file("b", 3)},
       false,
       {{20, 500, true, {"a", "b", "c"}}, {4000, 12, false, {"a", "b", "c"}}}},
      {"a pass over directories by extension", dirs, true, {{8, 4, true, names(dirs)}}},
      {"a pass over directories by date", dirs, true, {{12, 4, true, names(dirs)}}},
      {"a pass over directories by size", dirs, true, {{16, 4, true, names(dirs)}}},
      {"a pass over one entry", {file("z", 9)}, true, {{16, 4, true, {"z"}}}},
      // With files ahead of them, directories are in the range like any entry.
      {"a pass with a file ahead of a directory", {file("b"), dir("a")}, true, {{8, 3, false, {"a", "b"}}}},
      // First character only: b1 and b0 are equal.
      {"equal keys at position 0 stay as they are",
       {file("b1"), file("a2"), file("b0")},
       true,
       {{0, 1, false, {"a2", "b1", "b0"}}}},
      // Elsewhere the names decide between equals.
      {"equal keys elsewhere go by name",
       {file("c1"), file("a1"), file("b0")},
       true,
       {{1, 1, false, {"b0", "a1", "c1"}}}},
  };
  for (const Case& c : cases) {
    // A pass or sort works in place, so the steps of a case share this copy.
    std::vector<MenuEntry> t = c.table;
    for (const Step& s : c.steps) {
      if (c.onePass)
        sortPass(t, s.pos, s.len, s.descending);
      else
        sortTable(t, s.pos, s.len, s.descending);
      EXPECT_EQ(names(t), s.want) << c.what << ", key at " << s.pos;
    }
  }
}

TEST(MenuSort, LongNamesSortWhole) {
  // All three share the record's "a-very-ltxt": only the whole names order them.
  std::vector<MenuEntry> t = {file("a-very-long-filename-two.txt"), file("a-very-long-filename-three.txt"),
                              dir("a-very-long-directory-b"), file("a-very-long-filename-one.txt"),
                              dir("a-very-long-directory-a")};
  sortTable(t, 0, 12, false);
  EXPECT_EQ(names(t), (std::vector<std::string>{"a-very-long-directory-a", "a-very-long-directory-b",
                                                "a-very-long-filename-one.txt", "a-very-long-filename-three.txt",
                                                "a-very-long-filename-two.txt"}));
  sortTable(t, 0, 12, true);
  EXPECT_EQ(names(t), (std::vector<std::string>{"a-very-long-filename-two.txt", "a-very-long-filename-three.txt",
                                                "a-very-long-filename-one.txt", "a-very-long-directory-a",
                                                "a-very-long-directory-b"}));
  // Extensions whole too, ties by the whole names.
  t = {file("z.tar.gz"), file("b.tar.bz2"), file("a.tar.gz"), file("c")};
  // The three record bytes are "tar" for three of these files. The whole extensions decide, so
  // "tar.bz2" comes before "tar.gz", and b.tar.bz2 before a.tar.gz.
  sortTable(t, 8, 3, false);
  EXPECT_EQ(names(t), (std::vector<std::string>{"c", "b.tar.bz2", "a.tar.gz", "z.tar.gz"}));
}

TEST(MenuSort, AgreesWithAReferenceOrderOnLargeTables) {
  std::mt19937 rng(1146);
  std::vector<MenuEntry> t;
  for (int i = 0; i < 1146; ++i) {
    // At most eight digits, a dot and three digits, so the record holds the whole name and the
    // reference can compare its twelve bytes alone.
    std::string name = std::to_string(rng() % 100000000) + "." + std::to_string(i % 1000);
    t.push_back(i % 9 == 0 ? dir(name) : file(name, rng() % 5000));
  }
  auto byName = [](const MenuEntry& a, const MenuEntry& b) {
    // memcmp compares unsigned bytes, so the 0x19 of a directory sorts below the digits that begin
    // the file names.
    return std::memcmp(a.rec.data(), b.rec.data(), 12) < 0;
  };
  auto bySizeThenName = [&](const MenuEntry& a, const MenuEntry& b) {
    // Directories go first and are ordered by name, their size left out; files of equal size go by
    // name.
    if (a.isDirectory() != b.isDirectory()) return a.isDirectory();
    if (a.isDirectory()) return byName(a, b);
    if (a.size() != b.size()) return a.size() < b.size();
    return byName(a, b);
  };
  std::shuffle(t.begin(), t.end(), rng);
  std::vector<MenuEntry> want = t;
  std::sort(want.begin(), want.end(), byName);
  sortTable(t, 0, 12, false);
  ASSERT_EQ(names(t), names(want));

  // Shuffled again so that the sort by size does not start from the name order just made, which
  // could hide a wrong order among equal sizes.
  std::shuffle(t.begin(), t.end(), rng);
  std::sort(want.begin(), want.end(), bySizeThenName);
  sortTable(t, 16, 4, false);
  EXPECT_EQ(names(t), names(want));
}

// ---- Title and bottom lines ----

TEST(MenuLines, TitleLine) {
  const std::string spec = "C:\\OS2\\*.*";
  std::string t = menuTitleLine(3, 42, spec);
  // 49 characters of fixed text and numbers, then 78 for the path. The current number is
  // right-aligned in eight places from 22 on, the count left-aligned in eight from 34 on.
  ASSERT_EQ(t.size(), 127u);
  EXPECT_EQ(t.substr(0, 49), "KELP - File Selection        3 of 42       Path: ");
  EXPECT_EQ(t.substr(49, spec.size()), spec);
  // The rest of the path field is zero bytes, not blanks.
  EXPECT_EQ(t.substr(49 + spec.size()), std::string(78 - spec.size(), '\0'));

  // With no entries the position shows 0, even though 1 is passed in.
  EXPECT_EQ(menuTitleLine(1, 0, "").substr(0, 49),
            "KELP - File Selection        0 of 0        Path: ");
  EXPECT_EQ(menuTitleLine(1146, 1146, "").substr(22, 20), "    1146 of 1146    ");

  const std::string longSpec = "C:\\" + std::string(100, 'x') + "\\*.*";
  t = menuTitleLine(1, 1, longSpec);
  ASSERT_EQ(t.size(), 127u);
  // 107 characters are cut to the 78 of the field, with no "~" to mark it.
  EXPECT_EQ(t.substr(49), longSpec.substr(0, 78));
  EXPECT_EQ(menuTitleLine(1, 1, "C:\\caf\xC3\xA9\\*.*").substr(49, 11), "C:\\caf\x82\\*.*");
}

TEST(MenuLines, CommandBar) {
  const std::string bar = menuCommandBar();
  // The 80 include the blank at the end, so the bar fills the row.
  EXPECT_EQ(bar.size(), 80u);
  EXPECT_EQ(bar, "Kelp  Copy  Del  Edit  Move  Path  Ren  Sort   ViewArc   1-9  F1=Help  F10=Exit ");
}

TEST(MenuLines, StatisticsLine) {
  const std::string want = std::string("Files:  12      \x04 Used: 123456    \x04 Free: 987654321 ") +
                           "\x04 F3=Menu  F1=Help  F10=Exit";
  ASSERT_EQ(want.size(), 80u);
  EXPECT_EQ(menuStatsLine(12, 123456, menuFreeField(987654321)), want);

  const std::string full = menuStatsLine(0, 4294967295u, menuFreeField(123456789012345ull));
  ASSERT_EQ(full.size(), 80u);
  EXPECT_EQ(full.substr(8, 8), "0       ");
  // The largest 32-bit number has ten digits and just fills its field.
  EXPECT_EQ(full.substr(24, 10), "4294967295");
  // In units of 1024 the number still has twelve digits, so it is divided once more and rounded
  // down. Nine digits and the "M" fill the ten places.
  EXPECT_EQ(full.substr(42, 10), "117737568M");
  // A Free text from before (a failed query keeps it) is placed as it is.
  EXPECT_EQ(menuStatsLine(1, 0, "").substr(42, 10), std::string(10, ' '));
}

TEST(MenuLines, FreeField) {
  EXPECT_EQ(menuFreeField(0), "0         ");
  // Ten digits are the most that fit. One more byte brings in the "K" form, rounded down and
  // left-aligned: 12345678901 / 1024 gives 12056327K and a blank.
  EXPECT_EQ(menuFreeField(9999999999ull), "9999999999");
  EXPECT_EQ(menuFreeField(10000000000ull), "9765625K  ");
  EXPECT_EQ(menuFreeField(12345678901ull), "12056327K ");
}

}  // namespace
}  // namespace kelp
