// What both line builders (classic and UTF-8 text) share: the names of the
// bytes that end or shape a line, and how a record's length word is written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelp::line_record {

constexpr uint8_t BS = 0x08;
constexpr uint8_t TAB = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t FF = 0x0C;
constexpr uint8_t CR = 0x0D;

// A record starts with its length, 16 bits in host byte order.
inline void putLength(uint8_t* at, size_t length) {
  const auto v = static_cast<uint16_t>(length);
  std::memcpy(at, &v, sizeof v);
}

}  // namespace kelp::line_record
