// A line number: 64 bits, arithmetic wraps as unsigned numbers do, so one
// below line 0 is the "end not yet reached" value. Lines count from 1; 0 is
// "no line".
#pragma once
#include <cstdint>

namespace kelp {

class LineNo {
 public:
  static constexpr uint64_t Max = UINT64_MAX;

  constexpr LineNo() = default;
  constexpr LineNo(uint64_t v) : v_(v) {}  // NOLINT: numbers convert freely

  constexpr uint64_t value() const { return v_; }
  constexpr operator uint64_t() const { return v_; }  // NOLINT

  constexpr LineNo& operator+=(uint64_t n) { v_ += n; return *this; }
  constexpr LineNo& operator-=(uint64_t n) { v_ -= n; return *this; }
  constexpr LineNo& operator++() { return *this += 1; }
  constexpr LineNo& operator--() { return *this -= 1; }

 private:
  uint64_t v_ = 0;
};

namespace line {
constexpr LineNo None{0};
constexpr LineNo EndUnknown{LineNo::Max};              // last line while the end is not reached
constexpr LineNo NoCompleteLine{LineNo::Max - 0x10000};  // a full block formed no line
constexpr LineNo PreloadTarget{LineNo::Max - 0x10001};   // what preloading locates
// The largest line number typed or given that is taken as it is.
constexpr uint64_t Largest = 9999999999999999999u;
}  // namespace line

}  // namespace kelp
