#include "search/search.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "file/line_builder.h"
#include "file/utf8_text.h"
#include "platform/cp437.h"
#include "platform/utf8.h"
#include "search/block_filter.h"
#include "search/case_fold.h"
#include "search/matcher.h"
#include "search/utf8_matcher.h"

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
  // The limit counts characters in UTF-8 text, as the prompt does.
  size_t end = 0;
  const auto* b = reinterpret_cast<const uint8_t*>(t.data());
  for (size_t chars = 0; end < t.size() && chars < TextCharacters; ++chars) {
    const size_t n = rs_.utf8Text && b[end] >= 0x80 ? utf8SequenceAt(b + end, t.size() - end).length : 1;
    end += n ? n : 1;
  }
  text = t.substr(0, end);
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
  if (!buffer_.showsCharacters()) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return;
  }
  // UTF-8 text: every character with an upper case takes it; a byte that
  // is not part of a sequence stays as it is.
  std::string upper;
  const auto* t = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const Utf8Sequence s = text[i] & 0x80 ? utf8SequenceAt(t + i, text.size() - i) : Utf8Sequence{t[i], 1};
    if (s.length == 0) {
      upper += text[i++];
      continue;
    }
    appendUtf8(upper, case_fold::upper(s.cp));
    i += s.length;
  }
  text = std::move(upper);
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

// A block can hold a match only when it holds a byte of every form of the
// text's rarest character in the loaded block (a sample of the file), and,
// where a line's record is its raw bytes with TABs as blanks, every run of
// the text between its blanks and wildcards.
FileBuffer::RawTest Search::blockTest(bool plain, const TableMatcher* table, const Utf8Matcher* utf8) const {
  const FileBuffer& b = buffer_;
  const auto* t = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* sample = b.loadedBytes();
  const size_t sampleLen = sample ? b.byteCount : 0;
  const bool highBit = opt_.view(OptionBlock::StarFilter) || opt_.view(OptionBlock::SevenBit);
  auto filter = std::make_shared<BlockFilter>(
      utf8 ? utf8->bytesNeeded(sample, sampleLen)
           : bytesNeeded(t, text.size(), anyCase, !plain, opt_.escapeChar(), highBit, sample, sampleLen),
      !highBit);
  if (utf8) filter->addRuns(*utf8, sample, sampleLen);
  else if (table) filter->addRuns(*table, sample, sampleLen);
  else filter->addRuns(text);
  if (filter->empty()) return {};
  return [filter](const uint8_t* raw, size_t count) { return filter->mayMatch(raw, count); };
}

Search::Outcome Search::scan() {
  ViewLines& m = lines_;
  FileBuffer& b = buffer_;
  const auto* t = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  // UTF-8 text is matched by characters; the bytes of classic text (and of
  // a dump, or text the 7 and * settings make bytes of) as they are.
  const bool characters = b.showsCharacters();
  const bool plain = !anyCase && text.find('?') == std::string::npos;
  std::optional<TableMatcher> table;
  std::optional<Utf8Matcher> utf8;
  // Candidates are looked for by the character rarest in the loaded block.
  const uint8_t* sample = b.loadedBytes();
  const size_t sampleLen = sample ? b.byteCount : 0;
  if (characters) {
    utf8.emplace(t, n, anyCase, !plain, opt_.escapeChar());
    utf8->anchorOnRarest(sample, sampleLen);
  } else if (!plain) {
    table.emplace(t, n, anyCase, opt_.escapeChar());
    table->anchorOnRarest(sample, sampleLen);
  }
  b.keyWaiting = false;  // only a key that arrives during this search counts
  BlockRecords records;
  m.current = found_.line;
  // Blocks that cannot hold a match are passed over, not built.
  const FileBuffer::RawTest mayMatch =
      backward ? FileBuffer::RawTest{} : blockTest(plain, table ? &*table : nullptr, utf8 ? &*utf8 : nullptr);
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
      m.current = b.passBlocksWithout(m.current, mayMatch);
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
    Utf8Matcher::Match match;
    if (characters)
      match = utf8->find(line, len);
    else if (plain)
      match = {findPlain(line, len, t, n), n};
    else
      match = {table->find(line, len), table->matchLength()};
    if (match.at >= 0) {
      const long at = match.at;
      // The record bytes the match covers: in UTF-8 text a character of
      // another case may have another length.
      found_.length = static_cast<uint16_t>(match.length);
      found_.column = static_cast<uint16_t>(at);
      found_.shownColumn = found_.column;
      found_.shownWidth = found_.length;
      if (characters) {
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
