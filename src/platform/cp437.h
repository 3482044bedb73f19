// Code page 437: the glyph every byte shows as on the console.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kelp {

// The UTF-8 text of the glyph of byte b (0x00 shows as a blank).
std::string_view cp437Glyph(uint8_t b);

// Appends the UTF-8 form of code point cp.
void appendUtf8(std::string& out, char32_t cp);

// The byte whose glyph is code point cp, among the printable ASCII characters
// and 0x80-0xFF (what a key typed on the terminal can stand for); -1 if none.
int cp437ByteOf(char32_t cp);

// A host name as the console shows it, wherever it is shown: its UTF-8
// letters that the code page has become that byte; other characters, control
// bytes and bytes that are not UTF-8 become "?".
std::string shownName(std::string_view hostName);

}  // namespace kelp
