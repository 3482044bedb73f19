// Line building in UTF-8 text: the per-character method's rules with the
// columns counted as the screen shows them (a character of two or more
// bytes, wide or zero-width), so that tab stops and the width limit fall
// where they are seen. A character is never cut: one that would cross the
// width limit starts the next line, and one whose bytes run past the
// block's end waits for the next block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "file/line_builder.h"

namespace kelp {

// Text of bytes that UTF-8 text shows as classic text does (no byte from
// 0x80 up), so that the classic builder can do it.
bool plainAscii(const uint8_t* raw, size_t count);

// As LineBuilder::build for the per-character method; stopAfter as in
// LineBuilder::lineStart.
BuildResult buildUtf8Lines(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area,
                           uint32_t stopAfter = UINT32_MAX);

// Where a block's building stands at raw[i], a character's start: the line
// area's fill and the length word of the line in progress (the records and
// text before them in the area), the used bytes, the columns of the line in
// progress, the lines, whether a line has just ended.
struct Utf8Resume {
  size_t i = 0, w = 2, rec = 0, used = 0;
  unsigned col = 0;
  uint32_t lines = 0;
  bool ended = true;
};

// The same from there on: the classic builder hands a block of UTF-8 text
// over at its first byte from 0x80 up.
BuildResult buildUtf8Lines(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area,
                           const Utf8Resume& from);

// The lines and used bytes of buildUtf8Lines, without the records; how
// names the scan of the windows (Portable: none, the builder counts all).
BuildResult countUtf8Lines(const uint8_t* raw, size_t count, const LineSettings& s,
                           LineBuilder::Scan how = LineBuilder::Scan::Best);

// LineBuilder::count of a block in UTF-8 text, the look at the block (colour
// escapes where they apply, plain ASCII) made in the same pass as the count:
// Counted, with the lines in counted, or the builder the block is for.
enum class Utf8Block { Counted, Colours, Ascii };
Utf8Block countUtf8Block(const uint8_t* raw, size_t count, const LineSettings& s, LineBuilder::Scan how,
                         BuildResult& counted);

}  // namespace kelp
