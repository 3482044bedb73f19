// Line building: turns one block's raw bytes into line records in the line
// area. A record is a 16-bit length (host byte order) followed by that many
// display bytes, no terminator; records lie back to back from the start of
// the line area.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelp {

struct StyleRun;

constexpr size_t BlockSize = 16384;
constexpr size_t LineAreaSize = 16386;   // a length word and a whole block
constexpr size_t LineAreaLimit = 16382;  // what the per-character method may fill
// A dump line of 16 bytes, with an offset of six hexadecimal digits up to
// 16 MiB and as many as it needs beyond; every block holds 218 of them.
constexpr size_t HexLinesPerBlock = 218;
constexpr size_t HexBytesPerBlock = HexLinesPerBlock * 16;
constexpr size_t HexTextLength = 73;  // with a six-digit offset
// What the line area holds at most: the dump lines of offsets of 16 digits.
constexpr size_t LineAreaCapacity = HexLinesPerBlock * (HexTextLength + 10 + 2) + 2;

struct LineSettings {
  bool hexMode = false;
  bool sevenBit = false;      // the 7 setting: strip bit 7 of the raw data
  bool starFilter = false;    // the * setting: control-character filter
  bool stripDisable = false;  // the 7 setting leaves the raw data unchanged
  bool junkFilter = true;
  bool tabExpansion = true;
  bool wrap = false;          // lines cut at the screen width (widthLimit is then the columns)
  unsigned tabInterval = 8;   // 1 to 128
  unsigned widthLimit = 2048; // 2048, or the screen's columns with wrap on
  bool utf8 = false;          // UTF-8 text: columns count characters as shown
  // UTF-8 text counts columns by characters with the 8 setting only; the 7
  // and * settings work on bytes.
  bool decodes() const { return utf8 && !sevenBit && !starFilter; }
  // Colour escapes and overstrike shown as colours and attributes; they
  // apply where the per-character method builds text (not in hex mode, not
  // under the * setting, which makes ESC a blank).
  bool colours = false;
  bool coloursApply() const { return colours && !hexMode && !starFilter && (tabExpansion || junkFilter || wrap); }
};

enum class BuildMethod { Copying, PerCharacter, Hex };

struct BuildResult {
  // Complete lines the block yielded (the descriptor's last line is its first
  // line + lines - 1; 0 lines leaves it below the first line).
  uint32_t lines = 0;
  // Bytes of the raw data taken into complete lines; the next block starts
  // that many bytes after this one.
  uint32_t usedBytes = 0;
  BuildMethod method = BuildMethod::Copying;
};

class LineBuilder {
 public:
  static BuildMethod chooseMethod(const LineSettings& s);

  // raw holds count bytes (1 to 16384; fewer than 16384 marks the file's last
  // block) and may be changed in place (7-bit stripping). startOffset is the
  // file offset of raw[0] (hex dump offsets). lineArea has LineAreaSize
  // bytes, LineAreaCapacity in hex mode past 16 MiB. styles, when given,
  // gets the style runs of the records (none for text without colours).
  static BuildResult build(uint8_t* raw, size_t count, uint64_t startOffset,
                           const LineSettings& s, uint8_t* lineArea,
                           std::vector<StyleRun>* styles = nullptr);

  // The lines and used bytes build() gives, without making the records: for
  // blocks that are only passed over. raw is changed in place as by build().
  // The bytes that need care are found with SIMD where the processor has it
  // (AVX2 when it is there, SSE2 on every x86-64); how picks one, for tests.
  enum class Scan { Best, Portable, Sse2, Avx2 };
  static BuildResult count(uint8_t* raw, size_t count, const LineSettings& s, Scan how = Scan::Best);
  static bool scanAvailable(Scan how);

  // Where line k (counted from 0) of a block starts in its raw bytes, as
  // build() would make it with these settings; scratchArea has
  // LineAreaSize bytes and is overwritten.
  static uint32_t lineStart(const uint8_t* raw, size_t count, const LineSettings& s, uint32_t k,
                            uint8_t* scratchArea);

  // Reading records back.
  static uint16_t recordLength(const uint8_t* record);
  static const uint8_t* recordText(const uint8_t* record) { return record + 2; }
  static const uint8_t* nextRecord(const uint8_t* record) { return record + 2 + recordLength(record); }
};

}  // namespace kelp
