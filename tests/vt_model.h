// A small model of an xterm-like screen that understands exactly the
// sequences the renderer may send, and refuses everything else: what a real
// terminal would do with them is not certain, so sending them is a fault.
// It is also strict where terminals differ: no relative move or line feed
// with the cursor past the last column, erased cells take the background in
// force. With a scroll region set it does what xterm does: a line feed on
// the bottom margin scrolls the region, CUU and CUD stop at a margin they
// would cross, CUP, VPA and CHA stay absolute (no origin mode).
// Characters take the columns the C library's wcwidth gives them under
// C.UTF-8: a wide one fills its cell and the tail after it (glyph ""), a
// zero-width one joins the cell before; overwriting half of a wide
// character blanks the other half, as xterm does.
#pragma once
#include <locale.h>
#include <wchar.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelp::test {

struct VtCell {
  std::string glyph = " ";  // "" for the tail of a wide character
  bool wide = false;
  int fg = -1, bg = -1;  // 0-15, or -1 for the terminal's default
  bool blink = false;
  bool underline = false;
};

class VtModel {
 public:
  VtModel(int rows, int cols)
      : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows) * cols), bottom_(rows - 1) {}

  // Feeds the terminal; the first fault is kept in error().
  void feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size() && error_.empty();) i = step(bytes, i);
  }
  const std::string& error() const { return error_; }

  const VtCell& at(int r, int c) const { return cells_[static_cast<size_t>(r) * cols_ + c]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool pastEnd() const { return pastEnd_; }
  bool cursorVisible() const { return visible_; }
  bool wholeScreenRegion() const { return top_ == 0 && bottom_ == rows_ - 1; }

  // The colours an SGR sequence sets, from the default ones.
  static VtCell penOf(std::string_view sgr) {
    VtModel m(1, 1);
    m.feed(sgr);
    return m.pen_;
  }

 private:
  VtCell& cell(int r, int c) { return cells_[static_cast<size_t>(r) * cols_ + c]; }
  void fail(const std::string& what) {
    if (error_.empty()) error_ = what;
  }
  void needFree(const char* what) {
    if (pastEnd_) fail(std::string(what) + " past the last column");
  }
  VtCell blank() const {
    VtCell b;
    b.bg = pen_.bg;
    return b;
  }
  void scrollRegion(int n, bool up) {
    const int height = bottom_ - top_ + 1;
    n = std::min(n, height);
    for (int k = 0; k < n; ++k) {
      if (up) {
        for (int r = top_; r < bottom_; ++r)
          for (int c = 0; c < cols_; ++c) cell(r, c) = cell(r + 1, c);
        for (int c = 0; c < cols_; ++c) cell(bottom_, c) = blank();
      } else {
        for (int r = bottom_; r > top_; --r)
          for (int c = 0; c < cols_; ++c) cell(r, c) = cell(r - 1, c);
        for (int c = 0; c < cols_; ++c) cell(top_, c) = blank();
      }
    }
  }
  static int widthOf(std::string_view g) {
    const auto b0 = static_cast<unsigned char>(g[0]);
    if (b0 < 0x80) return 1;
    char32_t cp = g.size() == 2 ? b0 & 0x1F : g.size() == 3 ? b0 & 0x0F : b0 & 0x07;
    for (size_t k = 1; k < g.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(g[k]) & 0x3F);
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8) return 1;
    const locale_t was = uselocale(utf8);
    const int w = wcwidth(static_cast<wchar_t>(cp));
    uselocale(was);
    return w;
  }
  // The cell at c is about to be overwritten.
  void breakWide(int c) {
    if (cell(row_, c).glyph.empty() && c > 0) cell(row_, c - 1) = blankKeeping(cell(row_, c - 1));
    if (cell(row_, c).wide && c + 1 < cols_) cell(row_, c + 1) = blankKeeping(cell(row_, c + 1));
  }
  static VtCell blankKeeping(const VtCell& was) {
    VtCell b = was;
    b.glyph = " ";
    b.wide = false;
    return b;
  }
  void print(std::string glyph) {
    const int width = widthOf(glyph);
    if (width == 0) {
      int at = pastEnd_ ? col_ : col_ - 1;
      if (at > 0 && cell(row_, at).glyph.empty()) --at;
      if (at < 0 || cell(row_, at).glyph.empty()) fail("a zero-width character with nothing before it");
      else cell(row_, at).glyph += glyph;
      return;
    }
    if (width < 0) {
      fail("a character the terminal does not print: " + glyph);
      return;
    }
    if (pastEnd_) {
      fail("relying on the wrap after the last column");
      return;
    }
    if (width == 2 && col_ == cols_ - 1) {
      fail("a wide character at the last column");
      return;
    }
    breakWide(col_);
    if (width == 2) breakWide(col_ + 1);
    VtCell& c = cell(row_, col_);
    c = pen_;
    c.glyph = std::move(glyph);
    c.wide = width == 2;
    if (width == 2) {
      VtCell& tail = cell(row_, col_ + 1);
      tail = pen_;
      tail.glyph.clear();
      ++col_;
    }
    if (col_ == cols_ - 1) pastEnd_ = true;
    else ++col_;
  }

  size_t step(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1b) return escape(s, i);
    if (b == '\r') {
      col_ = 0;
      pastEnd_ = false;
      return i + 1;
    }
    if (b == '\n') {
      needFree("line feed");
      if (row_ == bottom_) scrollRegion(1, true);
      else if (row_ < rows_ - 1) ++row_;
      return i + 1;
    }
    if (b == '\b') {
      needFree("backspace");
      if (col_ > 0) --col_;
      return i + 1;
    }
    if (b < 0x20 || b == 0x7f) {
      fail("control byte " + std::to_string(b));
      return i + 1;
    }
    const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (i + len > s.size()) {
      fail("cut UTF-8 sequence");
      return s.size();
    }
    print(std::string(s.substr(i, len)));
    return i + len;
  }

  size_t escape(std::string_view s, size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') {
      fail("escape other than CSI");
      return s.size();
    }
    size_t j = i + 2;
    const bool priv = j < s.size() && s[j] == '?';
    if (priv) ++j;
    std::vector<int> params{-1};
    for (; j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); ++j) {
      if (s[j] == ';') params.push_back(-1);
      else params.back() = std::max(params.back(), 0) * 10 + (s[j] - '0');
    }
    std::string inter;
    for (; j < s.size() && s[j] >= 0x20 && s[j] <= 0x2f; ++j) inter += s[j];
    if (j >= s.size()) {
      fail("cut CSI sequence");
      return s.size();
    }
    const std::string seq(s.substr(i, j + 1 - i));
    csi(priv, params, inter, s[j], seq);
    return j + 1;
  }

  static int param(const std::vector<int>& p, size_t k, int def) {
    return k < p.size() && p[k] > 0 ? p[k] : def;
  }

  void csi(bool priv, const std::vector<int>& p, const std::string& inter, char final,
           const std::string& seq) {
    if (priv) {
      if (final != 'h' && final != 'l' && final != 's' && final != 'r') fail("unknown " + seq);
      if (p[0] == 25 && final != 's' && final != 'r') visible_ = final == 'h';
      if (p[0] == 1049 && final == 'h')
        for (VtCell& c : cells_) c = VtCell{};
      return;
    }
    if (!inter.empty()) {
      if (inter != " " || final != 'q') fail("unknown " + seq);
      return;
    }
    switch (final) {
      case 'H':
        row_ = std::min(param(p, 0, 1), rows_) - 1;
        col_ = std::min(param(p, 1, 1), cols_) - 1;
        pastEnd_ = false;
        return;
      case 'G':
        col_ = std::min(param(p, 0, 1), cols_) - 1;
        pastEnd_ = false;
        return;
      case 'd':
        needFree("VPA");
        row_ = std::min(param(p, 0, 1), rows_) - 1;
        return;
      case 'A':
        needFree("CUU");
        row_ = std::max(row_ - param(p, 0, 1), row_ >= top_ ? top_ : 0);
        return;
      case 'B':
        needFree("CUD");
        row_ = std::min(row_ + param(p, 0, 1), row_ <= bottom_ ? bottom_ : rows_ - 1);
        return;
      case 'C': needFree("CUF"); col_ = std::min(col_ + param(p, 0, 1), cols_ - 1); return;
      case 'D': needFree("CUB"); col_ = std::max(col_ - param(p, 0, 1), 0); return;
      case 'K':
        needFree("EL");
        if (p.size() != 1 || p[0] > 0) fail("EL other than to the end: " + seq);
        if (cell(row_, col_).glyph.empty()) fail("EL from the middle of a wide character");
        for (int c = col_; c < cols_; ++c) cell(row_, c) = blank();
        return;
      case 'J':
        if (p.size() != 1 || p[0] != 2) fail("ED other than the whole screen: " + seq);
        for (VtCell& c : cells_) c = blank();
        return;
      case 'r': {
        const int top = param(p, 0, 1), bottom = param(p, 1, rows_);
        if (top >= bottom || bottom > rows_) fail("bad region " + seq);
        top_ = top - 1;
        bottom_ = bottom - 1;
        row_ = col_ = 0;  // DECSTBM homes the cursor
        pastEnd_ = false;
        return;
      }
      case 'S': scrollRegion(param(p, 0, 1), true); return;
      case 'T': scrollRegion(param(p, 0, 1), false); return;
      case 'm': sgr(p, seq); return;
      default: fail("unknown " + seq);
    }
  }

  void sgr(const std::vector<int>& p, const std::string& seq) {
    for (int v : p) {
      if (v <= 0) pen_ = VtCell{};
      else if (v == 5) pen_.blink = true;
      else if (v == 25) pen_.blink = false;
      else if (v == 4) pen_.underline = true;
      else if (v == 24) pen_.underline = false;
      else if (v >= 30 && v <= 37) pen_.fg = v - 30;
      else if (v == 39) pen_.fg = -1;
      else if (v >= 40 && v <= 47) pen_.bg = v - 40;
      else if (v == 49) pen_.bg = -1;
      else if (v >= 90 && v <= 97) pen_.fg = v - 90 + 8;
      else if (v >= 100 && v <= 107) pen_.bg = v - 100 + 8;
      else fail("unknown SGR " + seq);
    }
  }

  int rows_, cols_;
  std::vector<VtCell> cells_;
  int top_ = 0, bottom_;
  int row_ = 0, col_ = 0;
  bool pastEnd_ = false;
  bool visible_ = true;
  VtCell pen_;
  std::string error_;
};

}  // namespace kelp::test
