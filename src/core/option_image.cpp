#include "core/option_image.h"

#include <algorithm>
#include <functional>

namespace kelp {

// The signature and the block as they lie in the data section.
struct StoredOptionImage {
  uint8_t signature[OptionSignatureSize];
  uint8_t block[OptionBlock::Size];
};

namespace {

// Mixed from a seed at compile time, so that the signature's bytes exist in
// the file once, inside the stored image, and never as a literal or a search
// pattern beside it.
constexpr OptionSignature makeSignature() {
  OptionSignature s{};
  uint32_t x = 0x4B454C50u;  // "KELP"
  for (uint8_t& b : s) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return s;
}

constexpr StoredOptionImage makeStoredImage() {
  StoredOptionImage s{};
  const OptionSignature sig = makeSignature();
  const OptionBlock::Image block = OptionBlock::defaults();
  for (size_t i = 0; i < sig.size(); ++i) s.signature[i] = sig[i];
  for (size_t i = 0; i < block.size(); ++i) s.block[i] = block[i];
  return s;
}

// Copied out through a volatile view: the bytes in memory are the file's,
// which a clone has changed, so the compiler must not fold in the values
// it was built with.
template <size_t N>
std::array<uint8_t, N> readOut(const uint8_t (&bytes)[N]) {
  std::array<uint8_t, N> out{};
  const volatile uint8_t* p = bytes;
  for (size_t i = 0; i < N; ++i) out[i] = p[i];
  return out;
}

}  // namespace

// Writable data with external linkage: it stays in the data section, byte for
// byte as in the file.
extern StoredOptionImage kelpOptionImage;
[[gnu::used]] constinit StoredOptionImage kelpOptionImage = makeStoredImage();

OptionBlock::Image storedOptionImage() { return readOut(kelpOptionImage.block); }

OptionSignature optionImageSignature() { return readOut(kelpOptionImage.signature); }

std::optional<size_t> findOptionImage(std::span<const uint8_t> file) {
  const OptionSignature sig = optionImageSignature();
  const std::boyer_moore_horspool_searcher search(sig.begin(), sig.end());
  std::optional<size_t> found;
  for (auto from = file.begin();;) {
    auto at = std::search(from, file.end(), search);
    if (at == file.end()) break;
    if (found) return std::nullopt;  // twice: not knowable which is the image
    found = static_cast<size_t>(at - file.begin()) + OptionSignatureSize;
    from = at + 1;
  }
  if (found && file.size() - *found < OptionBlock::Size) return std::nullopt;
  return found;
}

}  // namespace kelp
