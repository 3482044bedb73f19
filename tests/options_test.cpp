#include <gtest/gtest.h>

#include <cstring>

#include "core/options.h"

namespace kelp {
namespace {

// The initial option image, written out field by field from the table of
// settings rather than from the code that builds it.
TEST(OptionBlock, InitialImageByteForByte) {
  const uint8_t expected[121] = {
      0x4A, 0x00, 0x02, 0x00, 0x3E, 0x07, 0x02, 0x0F,  // colours
      0x09, 0x08,                                      // view and mode flags
      0x08, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x08, 0x00,  // context, scroll step, offset, tab
      0xF8, 0xFF, 0xC8, 0x00,                          // reserved words
      0xFF, 0x00, 0x00, '&', 0x05, 0x00,               // delay, overlap, escape, files per line
      'M', 'O', 'V', 'E', 'D', 0x00,                   // marker
      0x00, 0x00, 0x00,                                // sort position, device flags
      'A', 'T', 'E', '0', 'M', '1', 'D', 'T', ',', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',  // dial prefix
      'E', 'd', 'i', 't', ' ', ' ', ' ', ' ', ' ',                                // editor
      'A', 'T', 'H', '0', 'Z', '\r', '\r', '\r', '\r',                            // hang-up
      'K', 'E', 'L', 'P', 0x00,                                                   // variable
      0x00, 0x00, 0x00,                                    // display, reserved, menu flags
      'N', 'A', 'M', 'E', '=',                             // label
      'P', 'R', 'N', 0, 0, 0, 0, 0, 0,                     // printer
      0x00, 0x00,                                          // printer handle
      0x0C, 0, 0, 0, 0, 0, 0, 0,                           // control string
      0x01, 0x00,                                          // its length
      0x0C, 0x00,                                          // sort key length
  };
  OptionBlock::Image image = OptionBlock::defaults();
  ASSERT_EQ(image.size(), sizeof expected);
  for (size_t i = 0; i < image.size(); ++i) EXPECT_EQ(image[i], expected[i]) << "offset 0x" << std::hex << i;
}

TEST(OptionBlock, FieldsAndFlagsReadTheImage) {
  OptionBlock o;
  EXPECT_EQ(o.scrollStep(), 10);
  EXPECT_EQ(o.tabInterval(), 8);
  EXPECT_EQ(o.word(OptionBlock::SortKeyLen), 12);
  EXPECT_TRUE(o.view(OptionBlock::JunkFilter));
  EXPECT_TRUE(o.mode(OptionBlock::TabExpansion));
  EXPECT_FALSE(o.view(OptionBlock::HexMode));
  EXPECT_EQ(o.text(OptionBlock::EnvVarName, 5), "KELP");
  EXPECT_EQ(o.text(OptionBlock::PrinterName, 9), "PRN");
  o.setHorizOffset(0x1234);
  EXPECT_EQ(o.image()[OptionBlock::HorizOffset], 0x34);
  EXPECT_EQ(o.image()[OptionBlock::HorizOffset + 1], 0x12);
  // A name of four letters fills the field with no zero byte of its own.
  std::memcpy(o.image().data() + OptionBlock::EnvVarName, "ABCDE", 5);
  EXPECT_EQ(o.text(OptionBlock::EnvVarName, 5), "ABCDE");
}

}  // namespace
}  // namespace kelp
