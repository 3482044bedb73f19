// The grid of the file menu: how many entries a page holds, which entries
// are shown, which one is highlighted, and the rules that move between
// pages. No drawing here; the rules say when the grid must be drawn again.
#pragma once
#include <algorithm>

namespace kelp {

class MenuGrid {
 public:
  // What a rule did: nothing, moved the highlight only, or changed the page
  // shown (the grid must be drawn again).
  enum class Moved { No, Highlight, Page };

  // Columns and width for a files-per-line setting on a window of width
  // columns and textRows rows; the setting may be raised (see setting()).
  void fit(int setting, int windowWidth, int textRows);
  void setCount(int count) { count_ = count; }
  // Setting 1's name column, wide enough for the whole names (12 for 8.3).
  void setNameColumn(int width) { nameColumn_ = width; }
  int nameColumn() const { return nameColumn_; }
  int windowWidth() const { return windowWidth_; }

  int setting() const { return setting_; }
  int columns() const { return columns_; }
  int width() const { return width_; }
  int rows() const { return rows_; }
  int count() const { return count_; }
  int pageSize() const { return rows_ * columns_; }
  int top() const { return top_; }
  int current() const { return current_; }
  int previous() const { return previous_; }
  int last() const { return std::min(top_ + pageSize(), count_) - 1; }
  bool shown(int i) const { return i >= top_ && i <= last(); }
  // Column and row of a shown entry within the grid, from 0.
  int columnOf(int i) const { return (i - top_) / rows_; }
  int rowOf(int i) const { return (i - top_) % rows_; }

  // The current index off the page brings in the page-down or page-up rule.
  Moved normalise();
  Moved pageDown();
  Moved pageUp();
  void markShown() { previous_ = current_; }

  // The keys of the command loop.
  void up() { --current_; }
  void down();
  void left();
  void right();
  void home() { current_ = top_; }
  void end() { current_ = last(); }
  void firstPage();  // ctrl-Home
  void lastPage();   // ctrl-End
  // The page that holds entry i becomes the one shown, i current.
  void jumpTo(int i);
  // A digit: the page start for the new setting, counted in rows x digit.
  void startForSetting(int digit);

  // One level of directory: entering a subdirectory saves the place and
  // starts at 0; entering the parent gives the saved place back.
  void enterSubdirectory();
  void enterParent();

 private:
  int setting_ = 5;
  int columns_ = 5;
  int width_ = 16;
  int rows_ = 23;
  int windowWidth_ = 80;
  int nameColumn_ = 12;
  int count_ = 0;
  int top_ = 0;
  int current_ = 0;
  int previous_ = 0;
  int savedCurrent_ = 0;
  int savedTop_ = 0;
};

}  // namespace kelp
