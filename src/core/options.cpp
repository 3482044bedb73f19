/*
 * Reads a text field byte by byte, testing the width before each byte.
 */
#include "core/options.h"

namespace kelp {

std::string OptionBlock::text(size_t off, size_t width) const {
  std::string s;
  for (size_t i = 0; i < width && b_[off + i] != 0; ++i) s.push_back(static_cast<char>(b_[off + i]));
  return s;
}

}  // namespace kelp
