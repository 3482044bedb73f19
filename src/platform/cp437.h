// Code page 437: the glyph every byte shows as on the console.
#pragma once
#include <cstdint>
#include <string_view>

namespace kelp {

// The UTF-8 text of the glyph of byte b (0x00 shows as a blank).
std::string_view cp437Glyph(uint8_t b);

}  // namespace kelp
