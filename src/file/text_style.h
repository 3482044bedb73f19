// Colours and attributes that text carries in itself: SGR escape sequences
// (ESC [ ... m) as git, grep, ls and diff send them, and overstrike (X BS X
// bold, _ BS X underlined) as man pages are formatted. A style is what the
// SGR sequences so far have set; it is kept beside a line's text, never in
// it, so that searching, copying and printing see the text alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelp {

// A style in 16 bits: a foreground and a background, each 0 for the
// window's text colour or 1 + a PC colour number (0-15), and the flags.
namespace text_style {
constexpr uint16_t Plain = 0;
constexpr uint16_t ColourBits = 0x1F;
constexpr int BackgroundShift = 5;
constexpr uint16_t Bold = 1u << 10;       // the bright foreground
constexpr uint16_t Reverse = 1u << 11;
constexpr uint16_t Underline = 1u << 12;
constexpr uint16_t Blink = 1u << 13;

constexpr int foreground(uint16_t s) { return (s & ColourBits) - 1; }  // -1: the text colour's
constexpr int background(uint16_t s) { return ((s >> BackgroundShift) & ColourBits) - 1; }
constexpr uint16_t withForeground(uint16_t s, int pc) {
  return static_cast<uint16_t>((s & ~ColourBits) | (pc + 1));
}
constexpr uint16_t withBackground(uint16_t s, int pc) {
  return static_cast<uint16_t>((s & ~(ColourBits << BackgroundShift)) | ((pc + 1) << BackgroundShift));
}
}  // namespace text_style

// From byte `at` of record `line` of a block (lines counted from 0) on,
// the text has this style, up to the next run or the record's end; a record
// without a run at its start begins in the plain style.
struct StyleRun {
  uint16_t line = 0;
  uint16_t at = 0;
  uint16_t style = text_style::Plain;
};

// What the window shows a style with: the console attribute made from the
// text colour (whose foreground and background "default" means), and
// whether it is underlined. With bright backgrounds off, bit 7 of an
// attribute blinks, so a bright background shows as its normal colour.
struct ShownStyle {
  uint8_t attr = 0x07;
  bool underline = false;
};
ShownStyle showStyle(uint16_t style, uint8_t textColour, bool brightBackgrounds);

// The style after the SGR parameters (the bytes between ESC [ and m, n of
// them): a parameter list of any length is taken in one pass, with no
// number growing past its bound. 256-colour and direct colours take the
// nearest of the sixteen (the xterm palette).
uint16_t applySgr(uint16_t style, const uint8_t* params, size_t n);
// The nearest of the sixteen colours (a PC colour number) to an RGB colour,
// and to a colour of the 256-colour palette.
int nearestColour(int r, int g, int b);
int paletteColour(int index);

// The runs of a record: those of line k in runs (sorted by line, then at).
std::span<const StyleRun> runsOfLine(std::span<const StyleRun> runs, uint32_t k);

}  // namespace kelp
