/*
 * Keeps the highlighted index and the first index of the page for entries that run down one column
 * and on into the next. Single steps change only the index and may leave the page; normalise then
 * turns the page or pulls the index back, and reports which, so the caller knows what to redraw.
 */
#include "menu/menu_grid.h"

#include "menu/entry.h"

namespace kelp {

void MenuGrid::fit(int setting, int windowWidth, int textRows) {
  const MenuLayout l = menuLayout(setting, windowWidth);
  setting_ = l.setting;
  columns_ = l.columns;
  width_ = l.width;
  windowWidth_ = windowWidth;
  rows_ = std::max(1, textRows);
}

MenuGrid::Moved MenuGrid::normalise() {
  // Unsigned: moving up from 0 counts as beyond the last entry.
  if (current_ < 0 || current_ > last()) return pageDown();
  if (current_ < top_) return pageUp();
  return Moved::No;
}

MenuGrid::Moved MenuGrid::pageDown() {
  const int page = pageSize();
  // With 25 entries and a page of 10 the page starts at 0, 10, then 20; from 20 on only the
  // highlight moves.
  if (count_ - page < 0 || top_ >= count_ - page) {
    current_ = last();
    return Moved::Highlight;
  }
  top_ += page;
  current_ = previous_ = top_;
  return Moved::Page;
}

MenuGrid::Moved MenuGrid::pageUp() {
  const int page = pageSize();
  if (top_ <= page - 1) {
    if (top_ >= count_) {
      // A page start past a table that shrank under it: back to the start,
      // or the two rules would hand the index back and forth for ever.
      top_ = current_ = previous_ = 0;
      return Moved::Page;
    }
    current_ = top_;
    return Moved::Highlight;
  }
  top_ -= page;
  // Lands on the last entry of the page before: from a start of 20 to index 19.
  current_ = previous_ = top_ + page - 1;
  return Moved::Page;
}

void MenuGrid::down() {
  // At the end of the table the highlight wraps to the top of the page, not to the first entry.
  if (++current_ == count_) current_ = top_;
}

void MenuGrid::left() {
  if (columnOf(current_) * width_ >= width_)
    current_ -= rows_;
  else
    --current_;
}

void MenuGrid::right() {
  // In a window of 80 with cells of 20, columns 0 to 2 move across; column 3 steps to the next
  // entry.
  if (columnOf(current_) * width_ < windowWidth_ - width_)
    current_ += rows_;
  else
    ++current_;
}

void MenuGrid::firstPage() { top_ = current_ = previous_ = 0; }

void MenuGrid::lastPage() {
  const int page = pageSize();
  while (top_ + page <= count_) top_ += page;
  current_ = previous_ = count_ - 1;
}

void MenuGrid::jumpTo(int i) {
  current_ = i;
  // Integer division finds the page: index 27 with a page of 10 starts it at 20.
  top_ = (i / pageSize()) * pageSize();
}

void MenuGrid::startForSetting(int digit) {
  const int step = rows_ * digit;
  top_ = 0;
  int remaining = current_;
  while (remaining > step) {
    top_ += step;
    remaining -= step;
  }
}

void MenuGrid::enterSubdirectory() {
  savedCurrent_ = current_;
  savedTop_ = top_;
  current_ = top_ = previous_ = 0;
}

void MenuGrid::enterParent() {
  current_ = previous_ = savedCurrent_;
  top_ = savedTop_;
  // One level is remembered, so a second step up starts at the first entry.
  savedCurrent_ = savedTop_ = 0;
}

}  // namespace kelp
