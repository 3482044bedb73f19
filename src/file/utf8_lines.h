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
