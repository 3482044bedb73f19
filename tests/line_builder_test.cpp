/*
 * Checks how LineBuilder turns one block of raw file bytes into line records, each a two-byte
 * length word followed by its text. buildText copies a string into a byte vector and passes it to
 * buildBlock, which runs the builder and walks the records back into a Built for comparison.
 * Tables of Case go through checkCases, which compares the texts, the line count and the number of
 * raw bytes consumed. That last number matters as much as the text, because whatever a block
 * leaves unconsumed has to start the next one. The tests cover the copying, per-character and hex
 * methods, then the limits of the line area, and end with the mapping from a line number back to
 * its raw offset.
 */
#include "file/line_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelp {
namespace {

struct Built {
  std::vector<std::string> records;
  BuildResult result;
  bool terminated = false;  // a zero length word follows the last record
  size_t end = 0;           // line-area bytes taken by the records
};

// Builds one block into an exactly sized line area (so ASan sees any stray
// access) and reads the records back the way the viewer does.
Built buildBlock(std::vector<uint8_t>& raw, const LineSettings& s, uint64_t start = 0) {
  // Hex records grow with the offset's digits: 218 lines of 75 bytes fit in LineAreaSize, but with
  // 16 digits they take 85 bytes each, 18530 in all, hence the larger area. The 0xEE fill makes a
  // missing end word show up, since a zeroed area would look terminated by itself.
  std::vector<uint8_t> area(s.hexMode ? LineAreaCapacity : LineAreaSize, 0xEE);
  Built b;
  b.result = LineBuilder::build(raw.data(), raw.size(), start, s, area.data());
  const uint8_t* rec = area.data();
  // The walk is bounded by the line count and not by a zero length word, because an empty line is
  // also a record of length zero.
  for (uint32_t n = 0; n < b.result.lines; ++n) {
    EXPECT_LE(rec + 2 + LineBuilder::recordLength(rec), area.data() + area.size());
    const uint8_t* text = LineBuilder::recordText(rec);
    b.records.emplace_back(text, text + LineBuilder::recordLength(rec));
    rec = LineBuilder::nextRecord(rec);
  }
  b.end = static_cast<size_t>(rec - area.data());
  // The room check comes first, so the length word is not read past the area when the records fill
  // it completely.
  b.terminated = b.end + 2 <= area.size() && LineBuilder::recordLength(rec) == 0;
  return b;
}

Built buildText(const std::string& text, const LineSettings& s, uint64_t start = 0) {
  std::vector<uint8_t> raw(text.begin(), text.end());
  return buildBlock(raw, s, start);
}

using Lines = std::vector<std::string>;

// With both junk filter and tab expansion off, nothing has to be looked at character by character,
// so these settings select the copying method.
LineSettings copying() {
  LineSettings s;
  s.junkFilter = false;
  s.tabExpansion = false;
  return s;
}

LineSettings perCharacter() { return LineSettings{}; }  // junk filter and tabs on

struct Case {
  const char* name;
  std::string input;  // a short block: the file's last
  Lines lines;
  // Raw bytes consumed, line ends included; fewer than the input's size when text is left for the
  // next block.
  uint32_t used;
};

void checkCases(const std::vector<Case>& cases, const LineSettings& s) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built b = buildText(c.input, s);
    EXPECT_EQ(b.records, c.lines);
    EXPECT_EQ(b.result.lines, c.lines.size());
    EXPECT_EQ(b.result.usedBytes, c.used);
  }
}

TEST(LineBuilder, ChoosesTheMethod) {
  EXPECT_EQ(LineBuilder::chooseMethod(copying()), BuildMethod::Copying);
  EXPECT_EQ(LineBuilder::chooseMethod(perCharacter()), BuildMethod::PerCharacter);
  LineSettings s = copying();
  s.sevenBit = true;  // 7 alone needs no per-character work
  EXPECT_EQ(LineBuilder::chooseMethod(s), BuildMethod::Copying);
  for (int which = 0; which < 4; ++which) {
    LineSettings t = copying();
    if (which == 0) t.tabExpansion = true;
    if (which == 1) t.starFilter = true;
    if (which == 2) t.junkFilter = true;
    if (which == 3) t.wrap = true;
    EXPECT_EQ(LineBuilder::chooseMethod(t), BuildMethod::PerCharacter) << which;
    // Hex mode outranks the four settings that would otherwise force the per-character method.
    t.hexMode = true;
    EXPECT_EQ(LineBuilder::chooseMethod(t), BuildMethod::Hex) << which;
  }
}

// A CR ends a line and takes the following byte with it, whatever that byte is: in "a\rXb\r\n" the
// X vanishes and all 6 bytes are used. Text after the last line end is not made into a record, so
// "a\r\nbc" uses 3 bytes and leaves "bc". When no line ends at all, the whole block becomes one
// record instead, so that some bytes are consumed.
TEST(LineBuilder, CopyingShortBlocks) {
  checkCases({
      {"two CR LF lines, no third", "a\r\nb\r\n", {"a", "b"}, 6},
      {"no line end at all", "hello world", {"hello world"}, 11},
      {"text left after the last end", "a\r\nbc", {"a"}, 3},
      {"CR as last byte ends nothing", "a\r\nb\r", {"a"}, 3},
      {"leftover with its lone CR", "b\r", {"b\r"}, 2},
      {"single byte", "x", {"x"}, 1},
      {"single CR byte", "\r", {"\r"}, 1},
      {"byte after a lone CR is lost", "a\rXb\r\n", {"a", "b"}, 6},
      {"LF alone stays in the text", "a\nb\r\n", {"a\nb"}, 5},
      {"empty lines", "\r\n\r\n", {"", ""}, 4},
      {"CR CR: the second CR is taken", "a\r\r\r\n", {"a", ""}, 5},
      {"other controls kept", "\t\b\x0c\x1a\r\n", {"\t\b\x0c\x1a"}, 6},
  }, copying());
}

TEST(LineBuilder, CopyingWholeBlockWithoutCrIsOneLine) {
  std::vector<uint8_t> raw(BlockSize, 'q');
  raw[100] = '\n';
  raw[BlockSize - 1] = '\r';  // a CR as the last byte ends no line
  const Built b = buildBlock(raw, copying());
  ASSERT_EQ(b.result.lines, 1u);
  EXPECT_EQ(b.result.usedBytes, BlockSize);
  EXPECT_EQ(b.records[0], std::string(raw.begin(), raw.end()));
  EXPECT_EQ(b.end, LineAreaSize);  // no room, and no need, for an end word
}

// Lines of 10 bytes fit 1638 times into 16384, so 4 bytes of z remain. They must stay unconsumed,
// with usedBytes at 16380, or the line they begin would be split at the block's edge.
TEST(LineBuilder, CopyingFullBlockLeavesTrailingText) {
  std::string text;
  while (text.size() + 10 <= BlockSize) text += "12345678\r\n";
  const size_t lines = text.size() / 10;
  text.resize(BlockSize, 'z');
  const Built b = buildText(text, copying());
  EXPECT_EQ(b.result.lines, lines);
  EXPECT_EQ(b.result.usedBytes, lines * 10);
  EXPECT_EQ(b.records.back(), "12345678");
  EXPECT_TRUE(b.terminated);
}

// Each line is 30 characters plus CR LF, 32 raw bytes, and its record is also 32 bytes: the length
// word replaces the line end. 512 of them make exactly one block, which puts the area limit right
// at the last line.
std::string file512() {
  std::string text;
  for (int i = 0; i < 512; ++i) {
    std::string line = "line " + std::to_string(i);
    line.resize(30, '.');
    text += line + "\r\n";
  }
  return text;
}

TEST(LineBuilder, File512LinesCopyingFitsOneBlock) {
  const std::string text = file512();
  ASSERT_EQ(text.size(), BlockSize);
  const Built b = buildText(text, copying());
  EXPECT_EQ(b.result.lines, 512u);
  EXPECT_EQ(b.result.usedBytes, BlockSize);
  EXPECT_EQ(b.records.back(), text.substr(511 * 32, 30));
  EXPECT_TRUE(b.terminated);
  // The records take 16384 bytes and the end word the 2 bytes after them, which is the whole of
  // LineAreaSize.
  EXPECT_EQ(b.end, BlockSize);
}

// The same file gives one line fewer here than with copying, because the per-character method
// stops at LineAreaLimit. The line that does not fit is dropped whole from this block, and
// usedBytes points at its first byte, 511 * 32 = 16352.
TEST(LineBuilder, File512LinesPerCharacterFillsTheLineArea) {
  const std::string text = file512();
  const Built b = buildText(text, perCharacter());
  EXPECT_EQ(b.result.lines, 511u);
  EXPECT_EQ(b.result.usedBytes, 511u * 32);
  EXPECT_EQ(b.records.back(), text.substr(510 * 32, 30));
  EXPECT_TRUE(b.terminated);
  // The rest is the next (short) block: line 512 alone.
  const Built rest = buildText(text.substr(b.result.usedBytes), perCharacter());
  EXPECT_EQ(rest.records, Lines{text.substr(511 * 32, 30)});
  EXPECT_EQ(rest.result.usedBytes, 32u);
}

// In a short block an unended last line is normally given out as a record. The area limit takes
// precedence: the 30 bytes of y stay unconsumed although the block is shorter than BlockSize.
TEST(LineBuilder, AreaLimitLeavesLineIncompleteEvenInShortBlock) {
  std::string text = file512().substr(0, 511 * 32) + std::string(30, 'y');
  ASSERT_LT(text.size(), BlockSize);
  const Built b = buildText(text, perCharacter());
  EXPECT_EQ(b.result.lines, 511u);
  EXPECT_EQ(b.result.usedBytes, 511u * 32);
  EXPECT_TRUE(b.terminated);
}

// Empty lines are the case where records outgrow their input: one LF in the raw bytes becomes a 2
// byte record. The area therefore runs out long before the block does, and usedBytes equals the
// line count.
TEST(LineBuilder, EmptyLinesStopAtTheAreaLimit) {
  std::vector<uint8_t> raw(BlockSize, '\n');
  const Built b = buildBlock(raw, perCharacter());
  // Every empty record takes 2 bytes; the line in progress keeps its word.
  EXPECT_EQ(b.result.lines, (LineAreaLimit - 2) / 2);
  EXPECT_EQ(b.result.usedBytes, b.result.lines);
  EXPECT_TRUE(b.terminated);
  EXPECT_LE(b.end + 2, LineAreaLimit + 2);
}

// Unlike copying, this method gives out the text after the last line end of a short block, so
// "a\r\nlast" has two records. A TAB runs to the next multiple of 8: from column 5 it adds 3
// blanks, from column 8 a full 8. Some literals are split, as in "\x0c" "b", because the b would
// otherwise be read as another hex digit of the escape.
TEST(LineBuilder, PerCharacterShortBlocks) {
  checkCases({
      {"BS erases", "ab\bc\n", {"ac"}, 5},
      {"overstrike", "a\b_x\b_\n", {"__"}, 7},
      {"BS at column 0 is a character", "\bx\n", {"\bx"}, 3},
      {"BS as the block's last byte is a character", "ab\b", {"ab\b"}, 3},
      {"lone CR ends the line", "ab\rcd\r\n", {"ab", "cd"}, 7},
      {"lone LF", "a\nb\n", {"a", "b"}, 4},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}, 5},
      {"CR at the end is dropped", "ab\r", {"ab"}, 3},
      {"a dropped CR after a line end gives an empty line", "ab\n\r", {"ab", ""}, 4},
      {"one empty line", "\n", {""}, 1},
      {"a file of a lone CR", "\r", {""}, 1},
      {"last line without a line end", "a\r\nlast", {"a", "last"}, 7},
      {"CR FF: FF is a character without *", "a\r\x0c" "b\n", {"a\x0c" "b"}, 5},
      {"0x1A is no end of file", "a\x1a" "b", {"a\x1a" "b"}, 3},
      {"TAB at column 0", "\tx\n", {"        x"}, 3},
      {"TAB at column 5", "abcde\tX\n", {"abcde   X"}, 8},
      {"TAB at a stop gives a whole interval", "abcdefgh\tX\n", {"abcdefgh        X"}, 11},
  }, perCharacter());
}

// The special bytes are placed inside and across groups of eight, where a fast path could miss
// them. In the first case the second line reaches column 17, so its two tabs add 7 and 8 blanks,
// 15 together.
TEST(LineBuilder, PerCharacterLongLines) {
  // Lines long enough to be taken eight bytes at a time.
  checkCases({
      {"indents and a comment",
       "\t\tint x = 0;\r\n\tfoo(bar);\t\t/* c */\n",
       {"                int x = 0;", "        foo(bar);" + std::string(15, ' ') + "/* c */"}, 34},
      {"TAB at column 7 gives one blank", "abcdefg\tXYZabcdefgh\n", {"abcdefg XYZabcdefgh"}, 20},
      {"CR LF across eight bytes", "1234567\r\nabcdefgh\n", {"1234567", "abcdefgh"}, 18},
      {"CR and LF each at the eighth byte", "1234567\rabcdefg\nxyz", {"1234567", "abcdefg", "xyz"}, 19},
      {"BS in a long line", "abcdefghij\bK0123456789\n", {"abcdefghiK0123456789"}, 23},
      {"lone CR in a long line", "abcdefghij\rklmnopqrstu\n", {"abcdefghij", "klmnopqrstu"}, 23},
      {"VT and FF are characters", "abc\x0b" "defghijklmn\x0copq\n",
       {"abc\x0b" "defghijklmn\x0copq"}, 20},
      {"empty lines among long ones", "abcdefghijkl\n\n\r\n\nmnopqrstuvwx\n",
       {"abcdefghijkl", "", "", "", "mnopqrstuvwx"}, 30},
  }, perCharacter());
}

TEST(LineBuilder, PerCharacterTabSettings) {
  LineSettings s;
  s.tabExpansion = false;  // junk filter still on: per-character
  checkCases({{"TAB kept", "abcde\tX\n", {"abcde\tX"}, 8}}, s);
  s.tabExpansion = true;
  s.tabInterval = 1;
  checkCases({{"interval 1", "ab\tc\n", {"ab c"}, 5}}, s);
  s.tabInterval = 128;
  checkCases({{"interval 128", "ab\tc\n", {"ab" + std::string(126, ' ') + "c"}, 5}}, s);
  s.tabInterval = 8;
  s.widthLimit = 10;
  // The tab would run from column 8 to 16, but the record is full at 10. Two blanks are kept, the
  // rest of the tab is dropped, and X opens the next record.
  checkCases({{"width cuts the tab", "abcdefgh\tX\n", {"abcdefgh  ", "X"}, 11}}, s);
  s.tabInterval = 0;  // out of range: taken as 1 rather than dividing by zero
  checkCases({{"interval 0", "a\tb\n", {"a b"}, 4}}, s);
}

// Without the junk filter a CR keeps the text before it if an LF or another CR follows. Before any
// other byte the text is discarded but the line still counts, so "abc\rxy\n" gives an empty record
// and then "xy".
TEST(LineBuilder, JunkFilterOff) {
  LineSettings s;
  s.junkFilter = false;  // tab expansion keeps it per-character
  checkCases({
      {"lone CR discards the text before it", "abc\rxy\n", {"", "xy"}, 7},
      {"CR LF still ends", "ab\r\ncd\r\n", {"ab", "cd"}, 8},
      {"CR CR ends with the text", "ab\r\rcd", {"ab", "", "cd"}, 6},
      {"BS is a character", "ab\bc\n", {"ab\bc"}, 5},
  }, s);
}

// A record is closed as soon as it reaches the width, without looking whether a line end follows.
// Exactly 80 characters and an LF therefore give a full record and an empty one.
TEST(LineBuilder, WrapAt80) {
  LineSettings s;
  s.wrap = true;
  s.widthLimit = 80;
  checkCases({
      {"200 characters", std::string(200, 'w') + "\r\n",
       {std::string(80, 'w'), std::string(80, 'w'), std::string(40, 'w')}, 202},
      {"exactly 80 then a line end", std::string(80, 'e') + "\nx\n",
       {std::string(80, 'e'), "", "x"}, 83},
  }, s);
  // Without wrap the width limit 2048 still cuts long lines.
  const Built b = buildText(std::string(2100, 'l'), perCharacter());
  EXPECT_EQ(b.records, (Lines{std::string(2048, 'l'), std::string(52, 'l')}));
}

// Bytes lose bit 7 before they are interpreted, so 0x8A acts as LF and 0x88 as BS. FF becomes a
// line end under this setting, and a CR directly before it belongs to the same end. Other controls
// such as 0x07 and 0x1A turn into blanks.
TEST(LineBuilder, StarSetting) {
  LineSettings s;
  s.starFilter = true;
  checkCases({
      {"0x8A ends the line", "a\x8a" "b\n", {"a", "b"}, 4},
      {"0x07 becomes a blank", "a\x07" "b\n", {"a b"}, 4},
      {"FF ends the line", "a\x0c" "b\n", {"a", "b"}, 4},
      {"CR FF is one line end", "a\r\x0c" "b\n", {"a", "b"}, 5},
      {"bit 7 cleared", "\xc1\xe2\x1a\n", {"Ab "}, 4},
      {"high CR LF pair acts as CR LF", "a\x8d\x8a" "b", {"a", "b"}, 4},
      {"mapped BS erases", "ab\x88" "c\n", {"ac"}, 5},
  }, s);
}

// A full block may have more file behind it, so its unended last line is held back where a short
// block would give it out. Cutting 2 bytes removes the last CR LF, which leaves 8 bytes without an
// end: 2047 lines and 16376 bytes used. The records are smaller than their raw lines, so the area
// limit plays no part.
TEST(LineBuilder, FullBlockLeavesTheLastLineForTheNextBlock) {
  std::string text;
  while (text.size() < BlockSize) text += "abX\bcd\r\n";  // 8 bytes, record of 6
  text.resize(BlockSize - 2);
  text += "xy";  // no end before the block's end
  const Built b = buildText(text, perCharacter());
  EXPECT_EQ(b.result.lines, BlockSize / 8 - 1);
  EXPECT_EQ(b.result.usedBytes, BlockSize - 8);
  EXPECT_EQ(b.records.back(), "abcd");
  EXPECT_TRUE(b.terminated);
  // A full block ending in a CR: the CR is dropped and nothing is ended.
  text.back() = '\r';
  EXPECT_EQ(buildText(text, perCharacter()).result.usedBytes, BlockSize - 8);
}

// Every BS erases the a before it, so the line never grows to the width limit that would cut it.
// With no line end either, a full block can yield zero lines and zero used bytes, and a caller has
// to be ready for that.
TEST(LineBuilder, FullBlockWithNoCompleteLine) {
  std::vector<uint8_t> raw;
  while (raw.size() < BlockSize) raw.insert(raw.end(), {'a', '\b'});
  const Built b = buildBlock(raw, perCharacter());
  EXPECT_EQ(b.result.lines, 0u);
  EXPECT_EQ(b.result.usedBytes, 0u);
  EXPECT_TRUE(b.terminated);
}

LineSettings hex() {
  LineSettings s;
  s.hexMode = true;
  return s;
}

TEST(LineBuilder, HexOf20Bytes) {
  // Six offset digits, and more once the offset needs them (past 16 MiB).
  std::string text = "Hello, hex world!\r\n\x90";
  ASSERT_EQ(text.size(), 20u);
  const struct {
    uint64_t start;
    const char* first;
    const char* second;
  } cases[] = {
      {0x345670, "345670", "345680"},
      {0xFFFFF0, "FFFFF0", "1000000"},
      {0x12345670, "12345670", "12345680"},
      {0x123456789ABCDEF0, "123456789ABCDEF0", "123456789ABCDF00"},
  };
  for (const auto& c : cases) {
    const Built b = buildText(text, hex(), c.start);
    // The second line holds 4 of 16 bytes: the 12 missing ones leave 12 * 3 = 36 blanks in the hex
    // column and 12 in the character column, so both lines have equal width when their offsets do.
    // CR, LF and 0x90 appear unchanged because neither star nor seven is set.
    EXPECT_EQ(b.records, (Lines{
        std::string(c.first) + "  48 65 6C 6C 6F 2C 20 68 65 78 20 77 6F 72 6C 64  Hello, hex world",
        std::string(c.second) + "  21 0D 0A 90 " + std::string(36, ' ') + " !\r\n\x90" + std::string(12, ' '),
    })) << c.first;
    EXPECT_EQ(b.result.usedBytes, 20u);
    EXPECT_TRUE(b.terminated);
  }
}

TEST(LineBuilder, HexBlockTakesTheSameBytesAtAnyOffset) {
  // The index counts dump lines: 218 of them from every full block, however
  // many digits their offsets have.
  for (uint64_t start : {uint64_t{0}, uint64_t{0xFFF000}, uint64_t{0xF000000000000000}}) {
    std::vector<uint8_t> raw(BlockSize, 'x');
    const Built b = buildBlock(raw, hex(), start);
    EXPECT_EQ(b.result.lines, HexLinesPerBlock) << start;
    EXPECT_EQ(b.result.usedBytes, HexBytesPerBlock) << start;
    EXPECT_TRUE(b.terminated) << start;
  }
}

// Under either setting bytes below 0x20 and from 0x80 up show as dots, while 0x7F stays as it is.
// Only the character column changes; the hex pairs still show the raw values.
TEST(LineBuilder, HexDotsUnderStarAndSeven) {
  // A full line and a short one: both ways of building the character column.
  const std::string text = std::string("A\x01\x1f \x7e\x7f\x80\xff\x00\x09z\x8a\xc1~!.", 16) + "\x1f\x7f\x80";
  const std::string plain = text.substr(0, 16);
  const std::string dots = "A.. ~\x7f....z..~!.";
  for (int which = 0; which < 3; ++which) {
    LineSettings s = hex();
    if (which == 1) s.starFilter = true;
    if (which == 2) s.sevenBit = s.stripDisable = true;  // keeps the raw bytes
    const Built b = buildText(text, s);
    ASSERT_EQ(b.records.size(), 2u);
    EXPECT_EQ(b.records[0].substr(8, 18), "41 01 1F 20 7E 7F ");
    // With six offset digits the hex pairs start at column 8 and take 48 columns, so the
    // separating blank is at 56 and the characters begin at 57.
    EXPECT_EQ(b.records[0].substr(56), " " + (which == 0 ? plain : dots)) << which;
    EXPECT_EQ(b.records[1].substr(57, 4), which == 0 ? "\x1f\x7f\x80 " : ".\x7f. ") << which;
  }
}

TEST(LineBuilder, HexBlockCovers3488Bytes) {
  std::vector<uint8_t> raw(BlockSize);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7);
  const Built b = buildBlock(raw, hex(), 3488);
  EXPECT_EQ(b.result.lines, 218u);
  EXPECT_EQ(b.result.usedBytes, 3488u);
  // 3488 is 0xDA0: the start offset passed in is added to the position within the block.
  EXPECT_EQ(b.records.front().substr(0, 6), "000DA0");
  EXPECT_EQ(b.records.back().substr(0, 6), "001B30");  // 3488 + 217 * 16
  EXPECT_TRUE(b.terminated);
  EXPECT_LE(b.end + 2, LineAreaLimit);
}

// The builder clears bit 7 in the caller's raw buffer itself, not in a copy, which is why
// buildBlock takes a non-const vector. stripDisable leaves the buffer untouched even with sevenBit
// set.
TEST(LineBuilder, SevenSettingStripsTheRawData) {
  const std::string text = "\xc1\xe2\x8d\x8a";
  LineSettings s = hex();
  s.sevenBit = true;
  std::vector<uint8_t> raw(text.begin(), text.end());
  Built b = buildBlock(raw, s);
  EXPECT_EQ(raw, (std::vector<uint8_t>{0x41, 0x62, 0x0D, 0x0A}));
  EXPECT_EQ(b.records[0].substr(8, 12), "41 62 0D 0A ");

  s.stripDisable = true;
  // The first build has altered raw, so the original bytes must be put back before the next one.
  raw.assign(text.begin(), text.end());
  b = buildBlock(raw, s);
  EXPECT_EQ(raw, std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(b.records[0].substr(8, 12), "C1 E2 8D 8A ");

  // In text mode the stripped CR LF ends the line.
  LineSettings t = copying();
  t.sevenBit = true;
  EXPECT_EQ(buildText(text, t).records, Lines{"Ab"});
  t.stripDisable = true;
  // With bit 7 kept, 0x8D is no CR, so no line ends and the whole text comes back as one record.
  EXPECT_EQ(buildText(text, t).records, Lines{text});
}

// Narrow widths multiply the records, and with them the length words, while wide tabs expand
// single bytes into many blanks. Both push the output towards the area limit, where the end word
// must still fit. The patterned bytes bring controls and line ends in at varied positions.
TEST(LineBuilder, AnyWidthLimitStaysInTheArea) {
  std::vector<uint8_t> raw(BlockSize);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>((i * 131) ^ (i >> 3));
  for (unsigned width : {1u, 2u, 3u, 79u, 2048u}) {
    for (unsigned tab : {1u, 3u, 128u}) {
      LineSettings s;
      s.widthLimit = width;
      s.tabInterval = tab;
      std::vector<uint8_t> copy = raw;
      const Built b = buildBlock(copy, s);
      SCOPED_TRACE(width);
      EXPECT_GT(b.result.lines, 0u);
      EXPECT_LE(b.result.usedBytes, BlockSize);
      EXPECT_TRUE(b.terminated);
      EXPECT_LE(b.end + 2, LineAreaLimit + 2);
      for (const auto& r : b.records) EXPECT_LE(r.size(), width);
    }
  }
}

TEST(LineBuilder, LineStartIsWhereTheLineBeginsInTheRawBytes) {
  struct Case {
    const char* text;
    LineSettings settings;
    uint32_t line;
    uint32_t start;
  };
  LineSettings hex;
  hex.hexMode = true;
  LineSettings narrow;
  narrow.widthLimit = 4;
  const Case cases[] = {
      {"ab\ncd\nef\n", perCharacter(), 0, 0},
      {"ab\ncd\nef\n", perCharacter(), 2, 6},     // LF ends: one byte a line end
      {"ab\r\ncd\r\nef\r\n", perCharacter(), 2, 8},
      {"\tx\n\ty\n", perCharacter(), 1, 3},       // a tab is one raw byte, 8 blanks
      {"abcdefghij\n", narrow, 2, 8},                // width-cut pieces
      {"ab\r\ncd\r\nef", copying(), 2, 8},
      {"0123456789abcdefXYZ", hex, 1, 16},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    std::vector<uint8_t> scratch(LineAreaSize);
    // The scratch area is handed over by the caller, and the raw bytes are passed as const, unlike
    // in build.
    uint32_t got = LineBuilder::lineStart(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                          c.settings, c.line, scratch.data());
    EXPECT_EQ(got, c.start) << c.text << " line " << c.line;
  }
}

}  // namespace
}  // namespace kelp
