// Small text helpers shared by the screens.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kelp {

// An unsigned number in decimal, right-aligned in a field of width
// characters, leading zeros shown as blanks, the last digit always shown; of
// a larger number only the lowest digits that fit appear.
std::string decimalField(uint64_t value, int width);
// The same into width chars at `at`, for lines built without the heap.
void putDecimalField(char* at, uint64_t value, int width);
// How many decimal digits a value has (1 for 0).
size_t decimalDigits(uint64_t value);

// The same number moved to the left of its field, blanks behind it.
std::string decimalLeft(uint64_t value, int width);

// A number right-aligned in width characters; one too wide for the field is
// shown in whole units of 1,024 with a K, M, G or T after it ("84123K").
std::string scaledField(uint64_t value, int width);
// The same, moved to the left of its field.
std::string scaledLeft(uint64_t value, int width);

// Cut to n characters or pad with blanks to n.
std::string fitWidth(std::string_view text, size_t n);

// Two decimal digits with a leading zero.
std::string twoDigits(unsigned v);
// The same into two chars at `at`.
void putTwoDigits(char* at, unsigned v);

// A quoted name on the command line: the position of its closing quote
// (a doubled quote inside stands for one quote), npos when it has none.
size_t quotedNameEnd(std::string_view text, size_t open);
// The name a quoted word holds, its doubled quotes made single again.
std::string quotedName(std::string_view text, size_t open, size_t close);

}  // namespace kelp
