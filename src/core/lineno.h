// A 24-bit line number: arithmetic wraps modulo 2^24, comparisons are
// unsigned. Lines count from 1; 0 is "no line". Sums and differences are
// plain numbers until stored back into a LineNo, which wraps them.
#pragma once
#include <cstdint>

namespace kelp {

class LineNo {
 public:
  static constexpr uint32_t Mask = 0xFFFFFF;

  constexpr LineNo() = default;
  constexpr LineNo(uint32_t v) : v_(v & Mask) {}  // NOLINT: numbers convert freely

  constexpr uint32_t value() const { return v_; }
  constexpr operator uint32_t() const { return v_; }  // NOLINT

  constexpr LineNo& operator+=(uint32_t n) { v_ = (v_ + n) & Mask; return *this; }
  constexpr LineNo& operator-=(uint32_t n) { v_ = (v_ - n) & Mask; return *this; }
  constexpr LineNo& operator++() { return *this += 1; }
  constexpr LineNo& operator--() { return *this -= 1; }

 private:
  uint32_t v_ = 0;
};

namespace line {
constexpr LineNo None{0};
constexpr LineNo EndUnknown{0xFFFFFF};   // last line while the end is not reached
constexpr LineNo NoCompleteLine{0xFEFFFF};  // a full block formed no line
constexpr LineNo PreloadTarget{0xFEFFFE};   // what preloading locates
}  // namespace line

}  // namespace kelp
