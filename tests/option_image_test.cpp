// The option image inside the executable: found once, by its signature.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/option_image.h"

namespace kelp::test {
namespace {

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check the
// size.
std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(OptionImage, TheBuiltProgramHoldsItOnceWithTheInitialValues) {
  const std::vector<uint8_t> exe = fileBytes(KELP_BINARY);
  ASSERT_GT(exe.size(), 100000u);
  const OptionSignature sig = optionImageSignature();
  size_t count = 0;
  // Each search resumes one byte past the last match, so overlapping copies would count too; the
  // loop ends before the increment could step past end().
  for (auto at = exe.begin(); (at = std::search(at, exe.end(), sig.begin(), sig.end())) != exe.end(); ++at) ++count;
  EXPECT_EQ(count, 1u);
  const std::optional<size_t> image = findOptionImage(exe);
  ASSERT_TRUE(image);
  const OptionBlock::Image defaults = OptionBlock::defaults();
  // This reads 121 bytes from the offset without a bound of its own, relying on findOptionImage to
  // refuse an image that is cut short.
  EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), exe.begin() + static_cast<ptrdiff_t>(*image)));
  // This program was built, not cloned: it starts with the initial values.
  EXPECT_EQ(storedOptionImage(), defaults);
}

TEST(OptionImage, FoundOnlyOnceAndWhole) {
  const OptionSignature sig = optionImageSignature();
  auto with = [&](std::initializer_list<size_t> places, size_t size) {
    std::vector<uint8_t> bytes(size, 0x55);
    for (size_t at : places) std::copy(sig.begin(), sig.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<size_t> expected;
  };
  // The expected offset is the image's, 16 bytes after the signature starts: 300 gives 316. In
  // 1000 bytes, a signature at 863 puts the image at 879 to 999, an exact fit; at 864 only 120
  // bytes remain.
  const Case cases[] = {
      {"none", with({}, 1000), std::nullopt},
      {"once", with({300}, 1000), 316},
      {"at the start", with({0}, 200), 16},
      {"image just fits", with({1000 - 16 - 121}, 1000), 1000 - 121},
      {"image cut short", with({1000 - 16 - 120}, 1000), std::nullopt},
      {"twice", with({100, 600}, 1000), std::nullopt},
      {"empty file", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(findOptionImage(c.bytes), c.expected) << c.what;
}

}  // namespace
}  // namespace kelp::test
