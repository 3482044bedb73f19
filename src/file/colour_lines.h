// Line building for text that carries its own colours: escape sequences
// take no column and leave the records (they become style runs beside
// them), and overstrike becomes bold or underline. Everything else is the
// per-character method's (UTF-8 text or bytes, as the settings say). Blocks
// without an ESC (and without a BS under the junk filter) never come here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "file/line_builder.h"
#include "file/text_style.h"

namespace kelp {

// What a block's bytes ask of line building, found in one pass: the colour
// path (an ESC, or a BS under the junk filter, with colours on), and
// whether every byte is ASCII (the classic builder then does UTF-8 text).
struct BlockKind {
  bool colours = false;
  bool ascii = true;  // meaningful only without colours
};
BlockKind lookAtBlock(const uint8_t* raw, size_t count, const LineSettings& s);

// As LineBuilder::build for the per-character method; runs (when given) is
// filled with the block's style runs, by record. stopAfter as in
// LineBuilder::lineStart.
BuildResult buildColourLines(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area,
                             std::vector<StyleRun>* runs, uint32_t stopAfter = UINT32_MAX);

}  // namespace kelp
