#include "search/search.h"

#include "file/utf8_text.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "file/line_builder.h"
#include "search/matcher.h"

namespace kelp {

namespace {

// The text buffer holds 31 characters; the 32nd place is the ending key.
constexpr size_t TextCharacters = Search::TextMaximum - 1;
constexpr int OffsetStep = 10;

// Locate walks from the start of the block to reach a line, which makes a
// backward walk through a block of short lines quadratic: index the loaded
// block's records once instead.
class BlockRecords {
 public:
  // The record of line n when it lies in the block indexed last, or nothing.
  const uint8_t* find(const FileBuffer& b, LineNo n) const {
    if (b.lineAreaBlock != block_ || b.desc.first != first_ || n < first_) return nullptr;
    const uint64_t i = n - first_;
    return i < records_.size() ? records_[i] : nullptr;
  }
  void index(const FileBuffer& b) {
    records_.clear();
    block_ = b.lineAreaBlock;
    first_ = b.desc.first;
    if (b.desc.last < b.desc.first) return;
    const uint32_t count = b.desc.last - b.desc.first + 1;
    const uint8_t* r = b.lineArea();
    for (uint32_t i = 0; i < count; ++i, r = LineBuilder::nextRecord(r)) records_.push_back(r);
  }

 private:
  std::vector<const uint8_t*> records_;
  uint64_t block_ = 0;
  LineNo first_;
};

}  // namespace

void Search::find(bool anyCaseMode, bool backwardMode) { ask(anyCaseMode, backwardMode); }

void Search::findAgain(bool backwardMode, bool allFiles) {
  if (allFiles) rs_.multiFileSearch = true;
  if (!defined) {
    // Nothing to repeat: ask as an exact forward search does.
    ask(false, false);
    return;
  }
  backward = backwardMode;
  repeatFrom();
  run();
}

void Search::runPending() {
  if (!defined) {
    rs_.multiFileSearch = false;
    return;
  }
  pendingNewText = true;
  run();
}

void Search::setFromCommandLine(const std::string& t, bool any) {
  if (t.empty()) return;  // an empty text is never defined
  text = t.substr(0, TextCharacters);
  anyCase = any;
  backward = false;
  defined = true;
  rs_.multiFileSearch = true;
  pendingNewText = true;
}

void Search::ask(bool anyCaseMode, bool backwardMode) {
  ViewLines& m = lines_;
  anyCase = anyCaseMode;
  backward = backwardMode;
  status_.drawPrompt(anyCase ? activity::Find : activity::Scan);
  const LineNo above = m.top > 0 ? LineNo(m.top - 1) : LineNo(0);
  if (backward) {
    // Start at the top line itself: the line just above the window is the
    // first one examined.
    found_.line = m.top;
    m.bottom = above;
  } else {
    found_.line = above;
  }
  std::optional<std::string> answer = prompts_.readAnswer(TextMaximum);
  if (!answer) {
    cancelled();
    return;
  }
  text = std::move(*answer);
  defined = true;
  pendingNewText = true;
  run();
}

void Search::repeatFrom() {
  const ViewLines& m = lines_;
  const LineNo top = m.top;
  LineNo bottom = m.bottom;
  if (bottom > buffer_.lastLine) bottom = buffer_.lastLine;
  if (found_.line != 0 && top <= found_.line && found_.line < bottom) return;
  found_.line = backward ? bottom : top;
}

void Search::upperCaseText() {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
}

void Search::run() {
  status_.showActivity(activity::Looking);
  status_.showMessage(text);
  rs_.searching = true;
  found_.column = 0;
  if (pendingNewText && anyCase) upperCaseText();
  pendingNewText = false;
  switch (scan()) {
    case Outcome::Found: found(); break;
    case Outcome::NotFound: notFound(); break;
    case Outcome::Cancelled: cancelled(); break;
  }
}

Search::Outcome Search::scan() {
  ViewLines& m = lines_;
  FileBuffer& b = buffer_;
  const auto* t = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  const bool plain = !anyCase && text.find('?') == std::string::npos;
  std::optional<TableMatcher> table;
  if (plain)
    found_.length = static_cast<uint16_t>(n);
  else {
    table.emplace(t, n, anyCase, opt_.escapeChar());
    found_.length = static_cast<uint16_t>(table->matchLength());
  }
  b.keyWaiting = false;  // only a key that arrives during this search counts
  BlockRecords records;
  m.current = found_.line;
  // Blocks without a byte the text needs are passed over, not built.
  const std::vector<uint8_t> needed =
      backward ? std::vector<uint8_t>{}
               : bytesNeeded(t, n, anyCase, !plain, opt_.escapeChar(),
                             opt_.view(OptionBlock::StarFilter) || opt_.view(OptionBlock::SevenBit),
                             b.loadedBytes(), b.loadedBytes() ? b.byteCount : 0);
  struct Work {
    FileBuffer& b;
    explicit Work(FileBuffer& fb) : b(fb) { b.beginWork(); }
    ~Work() { b.endWork(); }
  } work(b);
  for (;;) {
    if (backward) {
      if (m.current <= 1) return Outcome::NotFound;
      --m.current;
    } else {
      if (m.current == line::EndUnknown) return Outcome::NotFound;
      ++m.current;
    }
    if (!backward && m.current > b.desc.last) {
      m.current = b.passBlocksWithout(m.current, needed);
      if (b.keyWaiting) {  // a key stopped the reading
        keys_.takeWaitingKey();
        return Outcome::Cancelled;
      }
    }
    const uint8_t* rec = backward ? records.find(b, m.current) : nullptr;
    const uint8_t* line;
    uint16_t len;
    if (rec) {
      line = LineBuilder::recordText(rec);
      len = LineBuilder::recordLength(rec);
    } else {
      std::optional<uint16_t> located = b.locate();
      if (!located) {
        if (b.keyWaiting) {  // a key ended the wait for more data
          keys_.takeWaitingKey();
          return Outcome::Cancelled;
        }
        // Past what had come so far: reading goes on from the line before.
        if (!backward && b.readOn()) continue;
        return Outcome::NotFound;
      }
      if (b.keyWaiting) {
        keys_.takeWaitingKey();
        return Outcome::Cancelled;
      }
      line = b.locText;
      len = *located;
      if (backward) records.index(b);
    }
    const long at = plain ? findPlain(line, len, t, n) : table->find(line, len);
    if (at >= 0) {
      found_.column = static_cast<uint16_t>(at);
      found_.shownColumn = found_.column;
      found_.shownWidth = found_.length;
      if (b.showsCharacters()) {
        const size_t end = std::min<size_t>(size_t(at) + found_.length, len);
        found_.shownColumn = static_cast<uint16_t>(textColumns(line, static_cast<size_t>(at)));
        found_.shownWidth = static_cast<uint16_t>(textColumns(line, end) - found_.shownColumn);
      }
      found_.line = m.current;
      return Outcome::Found;
    }
  }
}

void Search::found() {
  OptionBlock& o = opt_;
  ViewLines& m = lines_;
  o.setHorizOffset(0);
  if (!o.view(OptionBlock::Wrap)) {
    // Scroll right until the found text ends before the window's right edge,
    // but never past its first character (a window narrower than the text).
    const WindowGeometry& w = screen_.window();
    const int limit = std::min(screen_.cols(), w.left + w.width) - 1 - static_cast<int>(found_.shownWidth);
    int column = found_.shownColumn;
    int offset = 0;
    while (w.left + column > limit && column >= OffsetStep) {
      offset += OffsetStep;
      column -= OffsetStep;
    }
    o.setHorizOffset(static_cast<uint16_t>(offset));
  }
  status_.drawPrompt();
  marks_.put(found_.line);
  const uint32_t context = o.contextLines();
  m.current = found_.line > context ? LineNo(found_.line - context) : LineNo(0);
  rs_.searching = false;
  rs_.multiFileSearch = false;
  move_.pagingLoop();
}

void Search::notFound() {
  ViewLines& m = lines_;
  const OptionBlock& o = opt_;
  m.current = m.bottom;
  status_.drawPrompt();
  found_.line = 0;
  uint8_t attr = o.statusColour();
  if (!o.display(OptionBlock::BrightBackground)) attr |= 0x80;  // blinks
  status_.showMessage(message::NotFound, attr);
  rs_.searching = false;
  // The viewer's pending check carries the search on in the next file; at
  // the last file the roster ends the multi-file search with a beep.
  if (rs_.multiFileSearch) roster_.nextFile();
}

void Search::cancelled() {
  ViewLines& m = lines_;
  m.current = m.bottom;
  status_.drawPrompt();
  found_.line = 0;
  defined = false;
  rs_.multiFileSearch = false;
  rs_.searching = false;
}

}  // namespace kelp
