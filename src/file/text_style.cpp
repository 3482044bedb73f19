/*
 * Turns the parameters of an SGR sequence into a 16-bit style, and a style into the console
 * attribute a window shows. applySgr cuts the parameter bytes at each ';' into groups and feeds
 * them in order to a reader, which changes the style group by group and remembers an unfinished 38
 * or 48 between groups. Palette and RGB colours are reduced to one of sixteen PC colours before
 * they are stored. showStyle later combines the stored style with the window's text colour.
 */
#include "file/text_style.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kelp {

namespace {

using namespace text_style;

// ANSI colour numbers and PC colour numbers differ in bits 0 and 2.
constexpr int pcOfAnsi(int a) { return (a & 0x0A) | ((a & 1) << 2) | ((a & 4) >> 2); }

struct Rgb {
  int r, g, b;
};

// The sixteen colours as xterm shows them, in ANSI order.
constexpr std::array<Rgb, 16> Palette16 = {{{0, 0, 0},       {205, 0, 0},     {0, 205, 0},
                                            {205, 205, 0},   {0, 0, 238},     {205, 0, 205},
                                            {0, 205, 205},   {229, 229, 229}, {127, 127, 127},
                                            {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                            {92, 92, 255},   {255, 0, 255},   {0, 255, 255},
                                            {255, 255, 255}}};

constexpr int NumberBound = 99999;  // a parameter's digits stop growing here

// One parameter and its sub-parameters (after ':'), -1 where left empty.
struct Group {
  std::array<int, 8> v{};
  int n = 0;
  // Reading past the stored values gives -1, the same as an empty one, so callers can test a
  // sub-parameter without checking n first.
  int operator[](int k) const { return k < n ? v[static_cast<size_t>(k)] : -1; }
};

class SgrReader {
 public:
  explicit SgrReader(uint16_t style) : s_(style) {}

  void take(const Group& g) {
    // After 38 or 48 the next groups are colour data, so in 38;5;1 the 1 picks palette colour 1
    // and does not set bold.
    if (ext_ != None) {
      extended(g[0]);
      return;
    }
    const int v = g[0];
    if (g.n > 1 && (v == 38 || v == 48)) {  // the colon forms, 38:5:n and 38:2:[id]:r:g:b
      const int mode = g[1];
      int colour = -1;
      if (mode == 5) colour = g[2] >= 0 && g[2] <= 255 ? paletteColour(g[2]) : -1;
      if (mode == 2 && g.n >= 5) {
        // Six values include the colour-space id, which is skipped: 38:2::255:0:0 has its red at
        // index 3, 38:2:255:0:0 at index 2.
        const int first = g.n >= 6 ? 3 : 2;
        colour = nearestColour(g[first], g[first + 1], g[first + 2]);
      }
      if (colour >= 0) setColour(v == 38, colour);
      return;
    }
    if (g.n > 1 && v == 4) {  // 4:0 off, 4:1 to 4:5 kinds of underline
      flag(Underline, g[1] != 0);
      return;
    }
    switch (v) {
      // An empty parameter counts as 0, so 1;;4 ends underlined but not bold.
      case -1: case 0: s_ = Plain; return;
      case 1: flag(Bold, true); return;
      case 22: flag(Bold, false); return;
      case 4: flag(Underline, true); return;
      case 24: flag(Underline, false); return;
      case 5: case 6: flag(Blink, true); return;
      case 25: flag(Blink, false); return;
      case 7: flag(Reverse, true); return;
      case 27: flag(Reverse, false); return;
      case 39: s_ = static_cast<uint16_t>(s_ & ~ColourBits); return;
      case 49: s_ = static_cast<uint16_t>(s_ & ~(ColourBits << BackgroundShift)); return;
      case 38: ext_ = Fore; stage_ = 0; return;
      case 48: ext_ = Back; stage_ = 0; return;
      default: break;
    }
    // 31 is ANSI red, 1, stored as PC colour 4; 91 is ANSI 9 and becomes 12, as the brightness bit
    // stays in place.
    if (v >= 30 && v <= 37) setColour(true, pcOfAnsi(v - 30));
    else if (v >= 40 && v <= 47) setColour(false, pcOfAnsi(v - 40));
    else if (v >= 90 && v <= 97) setColour(true, pcOfAnsi(v - 90 + 8));
    else if (v >= 100 && v <= 107) setColour(false, pcOfAnsi(v - 100 + 8));
    // Everything else (italic, faint, strike-through, ...) is not shown.
  }

  uint16_t style() const { return s_; }

 private:
  enum Ext { None, Fore, Back };

  // 38 and 48 with their parameters after ';': 5;n or 2;r;g;b.
  void extended(int v) {
    if (stage_ == 0) {
      // Any other mode ends the colour form, and the parameter that named it is used up without
      // effect.
      stage_ = v == 5 ? 1 : v == 2 ? 2 : 0;
      if (stage_ == 0) ext_ = None;
      return;
    }
    if (stage_ == 1) {
      if (v >= 0 && v <= 255) setColour(ext_ == Fore, paletteColour(v));
      ext_ = None;
      return;
    }
    rgb_[static_cast<size_t>(got_++)] = v;
    if (got_ == 3) {
      // Empty components arrive as -1 and are clamped to 0.
      setColour(ext_ == Fore, nearestColour(rgb_[0], rgb_[1], rgb_[2]));
      ext_ = None;
      got_ = 0;
    }
  }

  void flag(uint16_t bit, bool on) { s_ = static_cast<uint16_t>(on ? s_ | bit : s_ & ~bit); }
  void setColour(bool fore, int pc) { s_ = fore ? withForeground(s_, pc) : withBackground(s_, pc); }

  uint16_t s_;
  Ext ext_ = None;
  int stage_ = 0;
  std::array<int, 3> rgb_{};
  int got_ = 0;
};

}  // namespace

int nearestColour(int r, int g, int b) {
  r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
  int best = 0;
  long bestDistance = -1;
  for (int k = 0; k < 16; ++k) {
    const Rgb& c = Palette16[static_cast<size_t>(k)];
    const long d = long{r - c.r} * (r - c.r) + long{g - c.g} * (g - c.g) + long{b - c.b} * (b - c.b);
    // Strictly less, so the lower palette index wins a tie.
    if (bestDistance < 0 || d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return pcOfAnsi(best);
}

int paletteColour(int index) {
  if (index < 16) return pcOfAnsi(index);
  if (index < 232) {  // the 6 x 6 x 6 cube
    static constexpr int Level[] = {0, 95, 135, 175, 215, 255};
    // Index 196 gives k = 180, levels 5, 0, 0, thus RGB 255, 0, 0 and PC colour 12.
    const int k = index - 16;
    return nearestColour(Level[k / 36], Level[(k / 6) % 6], Level[k % 6]);
  }
  const int grey = 8 + 10 * (index - 232);
  return nearestColour(grey, grey, grey);
}

uint16_t applySgr(uint16_t style, const uint8_t* params, size_t n) {
  // The common forms first: ESC [ m, and one parameter of one or two digits.
  if (n == 0) return Plain;
  if (n <= 2 && params[0] >= '0' && params[0] <= '9' && (n == 1 || (params[1] >= '0' && params[1] <= '9'))) {
    const int v = n == 1 ? params[0] - '0' : (params[0] - '0') * 10 + (params[1] - '0');
    if (v != 38 && v != 48) {
      SgrReader one(style);
      Group g;
      g.v[0] = v;
      g.n = 1;
      one.take(g);
      return one.style();
    }
  }
  SgrReader reader(style);
  size_t i = 0;
  // The end is tested after a group is taken, so a trailing ';' yields one last empty group: "1;"
  // sets bold, then resets to plain.
  for (;;) {
    Group g;
    int current = -1;
    for (; i < n && params[i] != ';'; ++i) {
      const uint8_t b = params[i];
      if (b == ':') {
        if (g.n < static_cast<int>(g.v.size())) g.v[static_cast<size_t>(g.n++)] = current;
        current = -1;
      } else if (b >= '0' && b <= '9') {
        // The max turns the "empty" -1 into 0 at the first digit; the bound keeps the
        // multiplication from overflowing.
        current = std::min(std::max(current, 0) * 10 + (b - '0'), NumberBound);
      }
    }
    if (g.n < static_cast<int>(g.v.size())) g.v[static_cast<size_t>(g.n++)] = current;
    reader.take(g);
    if (i >= n) break;
    ++i;  // the ';'
  }
  return reader.style();
}

ShownStyle showStyle(uint16_t style, uint8_t textColour, bool brightBackgrounds) {
  int fg = foreground(style);
  if (fg < 0) fg = textColour & 0x0F;
  int bg = background(style);
  if (bg < 0) bg = textColour >> 4;
  else if (!brightBackgrounds) bg &= 7;
  // Bold must come before the swap: with text colour 0x07, bold and reverse give background 15,
  // cut to 7 without bright backgrounds, so the attribute is 0x70.
  if (style & Bold) fg |= 8;
  if (style & Reverse) {
    std::swap(fg, bg);
    if (!brightBackgrounds) bg &= 7;
  }
  // Set last, since the masks above would clear this bit.
  if ((style & Blink) && !brightBackgrounds) bg |= 8;
  return ShownStyle{static_cast<uint8_t>(fg | bg << 4), (style & Underline) != 0};
}

std::span<const StyleRun> runsOfLine(std::span<const StyleRun> runs, uint32_t k) {
  // The binary search relies on the runs being sorted by line; a line without runs gives an empty
  // span.
  auto first = std::lower_bound(runs.begin(), runs.end(), k,
                                [](const StyleRun& r, uint32_t line) { return r.line < line; });
  auto last = first;
  while (last != runs.end() && last->line == k) ++last;
  return runs.subspan(static_cast<size_t>(first - runs.begin()), static_cast<size_t>(last - first));
}

}  // namespace kelp
