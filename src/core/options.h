// The option block: the program's 121 bytes of persistent settings, the very
// bytes the clone command writes into a copy of the executable.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace kelp {

// All settings live in one byte array, and the accessors are views into it by offset, so image()
// is ready to store or copy as it stands. The accessors do not check the offset: a byte needs one
// below 121, a word one below 120 because it also touches the next byte.
class OptionBlock {
 public:
  static constexpr size_t Size = 121;
  using Image = std::array<uint8_t, Size>;

  // Offsets of the fields.
  enum Offset : size_t {
    // An offset says only where a field starts; whether it is a byte, a word or text is settled by
    // the code that reads it. ContextLines at 0x0A and ScrollStep at 0x0C are words, so each fills
    // two bytes. The last field, the word at 0x77, ends on byte 120, the end of the image. Moving
    // a field changes what the bytes of an existing image mean.
    StatusColour = 0x00,
    FillChar = 0x01,
    TextColour = 0x02,
    FindColour = 0x04,
    StartupAttr = 0x05,
    Window1Colour = 0x06,
    Window2Colour = 0x07,
    ViewFlags = 0x08,
    ModeFlags = 0x09,
    ContextLines = 0x0A,
    ScrollStep = 0x0C,
    HorizOffset = 0x0E,
    TabInterval = 0x10,
    ScrollDelay = 0x16,
    PageOverlap = 0x17,
    EscapeChar = 0x19,
    FilesPerLine = 0x1A,
    Marker = 0x1C,
    SortKeyPos = 0x22,
    DeviceFlags = 0x24,
    DialPrefix = 0x25,
    EditorField = 0x43,
    HangUp = 0x4C,
    EnvVarName = 0x55,
    DisplayFlags = 0x5A,
    MenuFlags = 0x5C,
    Label = 0x5D,
    PrinterName = 0x62,
    PrinterHandle = 0x6B,
    PrinterControl = 0x6D,
    ControlLength = 0x75,
    SortKeyLen = 0x77,
  };

  // View flags (0x08).
  static constexpr uint8_t MFlag = 0x01, Ruler = 0x02, HexMode = 0x04, JunkFilter = 0x08,
                           Wrap = 0x10, SevenBit = 0x20, TypeAheadDiscard = 0x40, StarFilter = 0x80;
  // Mode flags (0x09).
  static constexpr uint8_t TogglesShown = 0x01, Preloading = 0x02, TabExpansion = 0x08,
                           SharingMode = 0x10, ShellDisable = 0x20, ScreenSaveOff = 0x40,
                           ContinuousScroll = 0x80;
  // Device flags (0x24).
  static constexpr uint8_t MouseWanted = 0x01, MouseActive = 0x02, StripDisable = 0x04,
                           LineNumberIndent = 0x08, SoundsOff = 0x40;
  // Display flags (0x5A).
  static constexpr uint8_t DayFirst = 0x04, BrightBackground = 0x40;
  // Menu flags (0x5C).
  static constexpr uint8_t CommandBar = 0x01;

  // The initial values, byte for byte (at compile time too: the option
  // image in the executable starts as these).
  static constexpr Image defaults();

  OptionBlock() : b_(defaults()) {}
  explicit OptionBlock(const Image& image) : b_(image) {}

  const Image& image() const { return b_; }
  // Writes through this reference change the settings at once.
  Image& image() { return b_; }

  uint8_t byte(size_t off) const { return b_[off]; }
  void setByte(size_t off, uint8_t v) { b_[off] = v; }
  // Words are stored low byte first whatever the machine's own order: 0x2C followed by 0x01 reads
  // as 0x012C, which is 300.
  uint16_t word(size_t off) const { return static_cast<uint16_t>(b_[off] | (b_[off + 1] << 8)); }
  void setWord(size_t off, uint16_t v) {
    b_[off] = static_cast<uint8_t>(v);
    b_[off + 1] = static_cast<uint8_t>(v >> 8);
  }
  bool flag(size_t off, uint8_t bit) const { return (b_[off] & bit) != 0; }
  // Only the given bit changes; the other seven flags in the byte keep their values. The casts are
  // needed because | and ~ work on int.
  void setFlag(size_t off, uint8_t bit, bool on) {
    b_[off] = on ? static_cast<uint8_t>(b_[off] | bit) : static_cast<uint8_t>(b_[off] & ~bit);
  }
  void flipFlag(size_t off, uint8_t bit) { b_[off] ^= bit; }

  // Named views of the flags most Parts read.
  bool view(uint8_t bit) const { return flag(ViewFlags, bit); }
  void setView(uint8_t bit, bool on) { setFlag(ViewFlags, bit, on); }
  bool mode(uint8_t bit) const { return flag(ModeFlags, bit); }
  void setMode(uint8_t bit, bool on) { setFlag(ModeFlags, bit, on); }
  bool device(uint8_t bit) const { return flag(DeviceFlags, bit); }
  void setDevice(uint8_t bit, bool on) { setFlag(DeviceFlags, bit, on); }
  bool display(uint8_t bit) const { return flag(DisplayFlags, bit); }

  uint8_t statusColour() const { return b_[StatusColour]; }
  uint8_t textColour() const { return b_[TextColour]; }
  uint8_t findColour() const { return b_[FindColour]; }
  uint8_t fillChar() const { return b_[FillChar]; }
  uint8_t startupAttr() const { return b_[StartupAttr]; }
  uint16_t horizOffset() const { return word(HorizOffset); }
  void setHorizOffset(uint16_t v) { setWord(HorizOffset, v); }
  uint16_t scrollStep() const { return word(ScrollStep); }
  uint16_t tabInterval() const { return word(TabInterval); }
  uint16_t pageOverlap() const { return word(PageOverlap); }
  uint16_t contextLines() const { return word(ContextLines); }
  uint8_t escapeChar() const { return b_[EscapeChar]; }
  bool soundsOff() const { return device(SoundsOff); }

  // A text field up to its first zero byte (or its whole width).
  std::string text(size_t off, size_t width) const;

 private:
  Image b_;
};

namespace detail {
// Copies exactly len characters, zeros included, and adds no terminator, so a literal's trailing
// zeros count only when len covers them. The field must hold len bytes, or the next field is
// overwritten.
constexpr void put(OptionBlock::Image& b, size_t off, const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i) b[off + i] = static_cast<uint8_t>(text[i]);
}
constexpr void fill(OptionBlock::Image& b, size_t off, uint8_t v, size_t len) {
  for (size_t i = 0; i < len; ++i) b[off + i] = v;
}
}  // namespace detail

// Defined after the class because it uses put and fill, which themselves need OptionBlock::Image.
constexpr OptionBlock::Image OptionBlock::defaults() {
  using detail::put;
  // Clears the whole image first, so bytes not set below are zero, such as the seven between the
  // first byte of PrinterControl and ControlLength.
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
  // Same byte order as setWord, which cannot be used here because there is only a bare image and
  // no OptionBlock yet.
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
  // The blanks go in before the text, since the other order would wipe it. They also end the
  // prefix: the dialler sends up to the first blank, here the nine characters of the text out of a
  // field of 30.
  detail::fill(b, DialPrefix, ' ', 30);
  put(b, DialPrefix, "ATE0M1DT,", 9);
  detail::fill(b, EditorField, ' ', 9);
  put(b, EditorField, "Edit", 4);
  // Fills all nine bytes. Hanging up sends as far as the first carriage return and includes it, so
  // six bytes go out.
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

}  // namespace kelp
