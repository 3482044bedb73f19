#include "core/options.h"

#include <cstring>

namespace kelp {

namespace {
void put(OptionBlock::Image& b, size_t off, const char* text, size_t len) {
  std::memcpy(b.data() + off, text, len);
}
}  // namespace

OptionBlock::Image OptionBlock::defaults() {
  Image b{};
  b[StatusColour] = 0x4A;
  b[FillChar] = 0x00;
  b[TextColour] = 0x02;
  b[0x03] = 0x00;
  b[FindColour] = 0x3E;
  b[StartupAttr] = 0x07;
  b[Window1Colour] = 0x02;
  b[Window2Colour] = 0x0F;
  b[ViewFlags] = MFlag | JunkFilter;
  b[ModeFlags] = TabExpansion;
  auto word = [&b](size_t off, uint16_t v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
  };
  word(ContextLines, 8);
  word(ScrollStep, 10);
  word(HorizOffset, 0);
  word(TabInterval, 8);
  word(0x12, 0xFFF8);
  word(0x14, 0x00C8);
  b[ScrollDelay] = 0xFF;
  word(PageOverlap, 0);
  b[EscapeChar] = '&';
  word(FilesPerLine, 5);
  put(b, Marker, "MOVED\0", 6);
  word(SortKeyPos, 0);
  b[DeviceFlags] = 0x00;
  std::memset(b.data() + DialPrefix, ' ', 30);
  put(b, DialPrefix, "ATE0M1DT,", 9);
  std::memset(b.data() + EditorField, ' ', 9);
  put(b, EditorField, "Edit", 4);
  put(b, HangUp, "ATH0Z\r\r\r\r", 9);
  put(b, EnvVarName, "KELP\0", 5);
  b[DisplayFlags] = 0x00;
  b[0x5B] = 0x00;
  b[MenuFlags] = 0x00;
  put(b, Label, "NAME=", 5);
  put(b, PrinterName, "PRN\0\0\0\0\0\0", 9);
  word(PrinterHandle, 0);
  b[PrinterControl] = 0x0C;
  word(ControlLength, 1);
  word(SortKeyLen, 12);
  return b;
}

std::string OptionBlock::text(size_t off, size_t width) const {
  std::string s;
  for (size_t i = 0; i < width && b_[off + i] != 0; ++i) s.push_back(static_cast<char>(b_[off + i]));
  return s;
}

}  // namespace kelp
