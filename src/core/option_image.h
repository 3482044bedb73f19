// The option image: the option block as the executable carries it, in its
// data, behind a signature by which the clone command finds its place in
// the file. A copy made by clone holds other bytes there, and starts with
// them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/options.h"

namespace kelp {

constexpr size_t OptionSignatureSize = 16;
using OptionSignature = std::array<uint8_t, OptionSignatureSize>;

// The option block this executable was built (or cloned) with.
OptionBlock::Image storedOptionImage();
// The signature, as this executable holds it in front of the image.
OptionSignature optionImageSignature();
// Where the 121 bytes of the image lie in an executable's bytes: found only
// when the signature occurs exactly once and the image fits after it.
std::optional<size_t> findOptionImage(std::span<const uint8_t> file);

}  // namespace kelp
