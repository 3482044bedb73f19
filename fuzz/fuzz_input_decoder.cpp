// Arbitrary bytes in arbitrary pieces: the decoder must not crash, must give
// the same events however the bytes are split, and every event must be one a
// PC keyboard or an xterm mouse could produce.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/input_decoder.h"

namespace {

using kelp::InputDecoder;
using kelp::InputEvent;
using kelp::MouseReport;

bool grayScan(unsigned scan) {
  switch (scan) {
    case 0x47: case 0x48: case 0x49: case 0x4B: case 0x4D: case 0x4F: case 0x50:
    case 0x51: case 0x52: case 0x53: case 0x73: case 0x74: case 0x75: case 0x76:
    case 0x77: case 0x84: case 0x8D: case 0x91: case 0x92: case 0x93:
      return true;
    default:
      return false;
  }
}

void check(bool ok) {
  if (!ok) std::abort();
}

void checkEvent(const InputEvent& e) {
  if (e.kind == InputEvent::Kind::Mouse) {
    const MouseReport& m = e.mouse;
    check(m.col >= 0 && m.row >= 0);
    check(m.wheel >= -1 && m.wheel <= 1);
    check(static_cast<unsigned>(m.button) <= static_cast<unsigned>(MouseReport::Button::None));
    check(m.wheel == 0 || m.button == MouseReport::Button::None);
    return;
  }
  check(e.kind == InputEvent::Kind::Key);
  const unsigned ch = e.key & 0xFF;
  const unsigned scan = e.key >> 8;
  if (ch == 0xE0) check(grayScan(scan));
  else if (ch == 0) check(scan != 0 && scan <= 0xA3);
  else if (ch < 0x80) check(scan != 0 && scan <= 0x39);
  else check(scan == 0);
}

// A tiny generator so the splits depend only on the input.
struct Splitter {
  uint32_t state;
  size_t next(size_t left) {
    state = state * 1103515245u + 12345u;
    return left == 0 ? 0 : (state >> 16) % (left + 1);
  }
};

void append(std::vector<InputEvent>& to, const std::vector<InputEvent>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Splitter split{static_cast<uint32_t>(data[0] | (data[1] << 8))};
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  InputDecoder whole;
  std::vector<InputEvent> want = whole.feed(bytes);
  append(want, whole.timeout());
  check(!whole.pending());

  // Random pieces, no timeouts: the same events.
  InputDecoder pieces;
  std::vector<InputEvent> got;
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = split.next(bytes.size() - at) % 9 + 1;
    append(got, pieces.feed(bytes.substr(at, n)));
    at += n;
  }
  append(got, pieces.timeout());
  check(got == want);

  // Random pieces with a timeout now and then: anything goes, but well formed.
  InputDecoder timed;
  std::vector<InputEvent> mixed;
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = split.next(bytes.size() - at) % 5 + 1;
    append(mixed, timed.feed(bytes.substr(at, n)));
    if (split.next(3) == 0) {
      append(mixed, timed.timeout());
      check(!timed.pending());
    }
    at += n;
  }
  append(mixed, timed.timeout());

  for (const auto& e : want) checkEvent(e);
  for (const auto& e : mixed) checkEvent(e);
  return 0;
}
