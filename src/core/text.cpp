/*
 * Formats numbers and text into fields of a given width, and takes quoted names apart. The
 * left-aligned forms build the right-aligned field first and then move its blanks behind, so both
 * forms cut and scale alike. For a quoted name, quotedNameEnd has to run first, because quotedName
 * takes the closing position from its caller and relies on the quotes before it being doubled.
 */
#include "core/text.h"

#include <algorithm>

namespace kelp {

void putDecimalField(char* at, uint64_t value, int width) {
  if (width <= 0) return;
  std::fill(at, at + width, ' ');
  int pos = width - 1;
  // Fills from the right. The test comes last so that 0 still shows a digit; 12345 in width 3
  // stops at the left edge as "345".
  do {
    if (pos < 0) break;
    at[pos--] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
}

std::string decimalField(uint64_t value, int width) {
  std::string out(static_cast<size_t>(std::max(width, 0)), ' ');
  putDecimalField(out.data(), value, width);
  return out;
}

size_t decimalDigits(uint64_t value) {
  size_t n = 1;
  for (; value >= 10; value /= 10) ++n;
  return n;
}

std::string decimalLeft(uint64_t value, int width) {
  std::string right = decimalField(value, width);
  size_t first = right.find_first_not_of(' ');
  std::string out = right.substr(first);
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

std::string scaledField(uint64_t value, int width) {
  if (width <= 0) return {};
  std::string digits = std::to_string(value);
  if (digits.size() > static_cast<size_t>(width)) {
    static const char units[] = "KMGTPE";
    // Divides by 1,024, rounding down, until number and unit fit: 1048576 in width 5 becomes
    // "1024K".
    for (const char* u = units; *u; ++u) {
      value /= 1024;
      digits = std::to_string(value) + *u;
      if (digits.size() <= static_cast<size_t>(width)) break;
    }
  }
  // When even the last unit is too wide, the rightmost characters are kept.
  if (digits.size() > static_cast<size_t>(width)) digits = digits.substr(digits.size() - static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

std::string scaledLeft(uint64_t value, int width) {
  std::string right = scaledField(value, width);
  size_t first = right.find_first_not_of(' ');
  std::string out = first == std::string::npos ? std::string() : right.substr(first);
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

std::string fitWidth(std::string_view text, size_t n) {
  std::string out(text.substr(0, n));
  out.resize(n, ' ');
  return out;
}

void putTwoDigits(char* at, unsigned v) {
  // The second remainder drops the hundreds: 123 gives "23".
  at[0] = static_cast<char>('0' + (v / 10) % 10);
  at[1] = static_cast<char>('0' + v % 10);
}

std::string twoDigits(unsigned v) {
  std::string s(2, '0');
  putTwoDigits(s.data(), v);
  return s;
}

size_t quotedNameEnd(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    if (i + 1 < text.size() && text[i + 1] == '"') {
      ++i;  // a doubled quote: one quote of the name
      continue;
    }
    return i;
  }
  return std::string_view::npos;
}

// For "a""b" with open 0 and close 5, the result is a"b.
std::string quotedName(std::string_view text, size_t open, size_t close) {
  std::string name;
  for (size_t i = open + 1; i < close; ++i) {
    name += text[i];
    if (text[i] == '"') ++i;  // the second of a doubled quote
  }
  return name;
}

}  // namespace kelp

