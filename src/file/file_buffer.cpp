#include "file/file_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kelp {

bool FileBuffer::allocate() {
  try {
    // Read into before they are read from: not cleared.
    buffers_.assign(4, RawBytes());
    for (RawBytes& b : buffers_) b.resize(BlockSize);
    passBuf_.clear();
    passBuf_.resize(PassBlocks * BlockSize);
    lineArea_.assign(LineAreaCapacity, 0);
    scratch_.assign(LineAreaCapacity, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

LineSettings FileBuffer::lineSettings() const {
  const OptionBlock& o = opt_;
  LineSettings s;
  s.hexMode = o.view(OptionBlock::HexMode);
  s.sevenBit = o.view(OptionBlock::SevenBit);
  s.starFilter = o.view(OptionBlock::StarFilter);
  s.stripDisable = o.device(OptionBlock::StripDisable);
  s.junkFilter = o.view(OptionBlock::JunkFilter);
  s.tabExpansion = o.mode(OptionBlock::TabExpansion);
  // An interval outside 1..128 (from a patched image) would divide by zero.
  s.tabInterval = std::clamp<unsigned>(o.tabInterval(), 1, 128);
  s.wrap = o.view(OptionBlock::Wrap);
  s.widthLimit = widthLimit;
  s.utf8 = rs_.utf8Text;
  s.colours = rs_.coloursShown();
  return s;
}

void FileBuffer::reset() {
  discard();
  eofMessage = message::EndOfFile;
  // Wrapped lines fill the window they are shown in.
  widthLimit = opt_.view(OptionBlock::Wrap) ? static_cast<uint32_t>(std::max(1, screen_.window().width)) : 2048;
  lines_.current = 0;
  onReset_.fileStateReset();
}

void FileBuffer::discard() {
  heldEnd_ = false;
  shrunk_ = false;
  cutBlock_ = 0;
  // Dump lines take the same bytes from every block: counted, not recorded.
  if (opt_.view(OptionBlock::HexMode))
    index_.clear(HexBytesPerBlock, HexLinesPerBlock);
  else
    index_.clear();
  slots_ = {};
  desc = IndexEntry{};
  desc.end = UINT64_MAX;  // so that block 1 starts at offset 0
  currentBlock = 0;
  lineAreaBlock = NoBlock;
  byteCount = 0;
  loaded_ = nullptr;
  lastLine = line::EndUnknown;
  lastDataBlock = 0;
  locText = locNext = nullptr;
  locLen = 0;
  locLine = 0;
  passCount_ = 0;
  window_.unmap();
  mapOff_ = false;
}

namespace {
// How long a wait for more data lasts before the activity word flashes.
constexpr int PauseMs = 30;
}  // namespace

bool FileBuffer::mayWait() const { return handle != 0 && p_.files.mayWait(handle); }

bool FileBuffer::dataOrKey() {
  using Ready = Files::Ready;
  Files& files = p_.files;
  if (files.waitFor(handle, false, -1, 0) == Ready::Now) return true;
  if (keys_.keyAvailable()) return false;  // this also lets the keyboard read ahead
  const int key = keys_.keyReadyFd();
  Ready r = files.waitFor(handle, false, key, PauseMs);
  if (r != Ready::TimedOut) return r == Ready::Now;
  if (stopAtPause_ || following_) return false;
  // A slow source: the word flashes, then the wait lasts as long as it must.
  status_.showActivity(activity::Blank);
  p_.console.present();
  r = files.waitFor(handle, false, key, PauseMs);
  status_.showActivity(rs_.searching ? activity::Looking : activity::Reading);
  if (r != Ready::TimedOut) return r == Ready::Now;
  p_.console.present();
  keys_.noteWaiting(true);
  r = files.waitFor(handle, false, key, -1);
  keys_.noteWaiting(false);
  return r == Ready::Now;
}

size_t FileBuffer::readBlock(uint8_t* buf, uint64_t start, size_t want, bool& cut) {
  cut = false;
  ensureOpen();
  Files& files = p_.files;
  const bool waits = files.mayWait(handle);
  // Data that waits is kept as it comes: its position tells the wait
  // whether the bytes are there already. A file is read at its offset.
  uint64_t pos = 0;
  if (waits) files.seek(handle, static_cast<int64_t>(start), 0, pos);
  if (waits && stopAtKey_ && keys_.keyAvailable()) {
    cut = true;
    return 0;
  }
  size_t total = 0;
  while (total < want) {
    if (waits && stopAtPause_ && total != 0 && files.waitFor(handle, false, -1, 0) != Files::Ready::Now &&
        firstScreenIn(buf, total, start)) {
      cut = true;  // a trickle need not fill the block, nor pause, before the first screen
      break;
    }
    if (waits && !dataOrKey()) {
      cut = true;
      break;
    }
    size_t asked = want - total, got = 0;
    const uint16_t e = waits ? files.read(handle, buf + total, asked, got)
                             : files.readAt(handle, start + total, buf + total, asked, got);
    if (e != 0) {
      total = 0;  // a failed read counts as the end of the file
      break;
    }
    if (got == 0) break;
    total += got;
    if (!waits && got < asked) break;  // a file's short read is its end
  }
  closeIfShared();
  return total;
}

bool FileBuffer::firstScreenIn(uint8_t* buf, size_t count, uint64_t start) {
  const BuildResult r = LineBuilder::build(buf, count, start, lineSettings(), scratch_.data());
  return r.lines != 0 && desc.first + (r.lines - 1) >= firstScreenTo_;
}

uint16_t FileBuffer::loadBlock(uint64_t n) {
  keyWaiting = keys_.keyAvailable();
  if (n == 0 || n > index_.filled() + 1) return 0;  // blocks are reached in file order
  if (n != lineAreaBlock) {
    status_.showActivity(rs_.searching ? activity::Looking : activity::Reading);
    lineAreaBlock = n;
    // An unfilled block starts where the index's last one ends.
    const IndexEntry e = index_.entry(n);
    const bool filled = e.last != 0;
    desc.first = e.first;
    desc.start = e.start;
    desc.last = e.first;
    // A block not yet filled has taken no bytes: the descriptor ends where
    // the block before it did, so that the block is placed there again when
    // a read that met no byte is made once more.
    desc.end = filled ? e.end : e.start - 1;

    size_t slot = 3;
    bool hit = false;
    for (size_t i = 0; i < 3; ++i) {
      if (slots_[i] == n) {
        slot = i;
        hit = true;
        break;
      }
      if (slots_[i] == 0) {
        slot = i;
        break;
      }
    }
    slots_[slot] = n;
    loaded_ = buffers_[slot].data();
    bool cut = false;
    // The block a key cut short is, until reading goes on, what had come.
    const size_t want = n == cutBlock_ ? cutCount_ : BlockSize;
    if (hit) {
      byteCount = slotCounts_[slot];
    } else if (want != BlockSize || mayWait() || !fromPassed(desc.start, loaded_, byteCount)) {
      byteCount = static_cast<uint16_t>(readBlock(loaded_, desc.start, want, cut));
    }
    slotCounts_[slot] = byteCount;
    if (cut) {
      // Even a block cut before its first byte came is read again when
      // reading goes on: the index must not step past it.
      keyWaiting = true;
      heldEnd_ = true;
      cutBlock_ = n;
      cutCount_ = byteCount;
    }
    if (byteCount == 0) {
      endOfFile(n);
      status_.showActivity(activity::Command);  // nothing is being read any more
      return 0;
    }
  } else {
    desc.last = desc.first;
  }

  BuildResult r = LineBuilder::build(loaded_, byteCount, desc.start, lineSettings(), lineArea_.data(), &styles_);
  if (r.lines == 0) {
    styles_.clear();
    // A full block that formed no complete line (backspaces kept one line
    // short of the width limit throughout): show the block as one line.
    uint16_t len = byteCount;
    std::copy(loaded_, loaded_ + len, lineArea_.begin() + 2);
    std::copy(reinterpret_cast<uint8_t*>(&len), reinterpret_cast<uint8_t*>(&len) + 2, lineArea_.begin());
    r.lines = 1;
    r.usedBytes = byteCount;
  }
  locLine = 0;  // records of another block: no step-forward shortcut
  desc.last = desc.first + (r.lines - 1);
  if (lines_.current == 0) lines_.current = desc.first;
  desc.end = desc.start + r.usedBytes - 1;
  if (!index_.fill(n, desc)) {
    // No memory for the block's record: the file ends before it.
    sizeLimit(n);
    return 0;
  }
  if (cutBlock_ == n) {
    // What came before the key is the end for now.
    lastDataBlock = n;
    lastLine = desc.last;
  }
  status_.showActivity(activity::Command);
  rs_.scrollWait = 1;
  return byteCount;
}

void FileBuffer::endOfFile(uint64_t n) {
  lastDataBlock = n - 1;
  desc.last = desc.first - 1;
  lastLine = desc.last;
}

void FileBuffer::sizeLimit(uint64_t n) {
  // Shown as ending with the block before: its records go back in the area.
  eofMessage = message::TooLarge;
  lastDataBlock = n - 1;
  lastLine = desc.first - 1;
  for (uint64_t& s : slots_)
    if (s == n) s = 0;
  lineAreaBlock = NoBlock;
  byteCount = 0;
  locLine = 0;
  locText = locNext = nullptr;
  if (n > 1) {
    currentBlock = n - 1;
    loadBlock(currentBlock);
  } else {
    desc = IndexEntry{};
    desc.end = UINT64_MAX;
    currentBlock = 0;
  }
}

FileBuffer::Find FileBuffer::findBlock(LineNo n) {
  if (index_.filled() == 0) return Find::Beyond;
  if (n < 1) return Find::Found;  // below every block: nothing to load
  const uint64_t i = index_.blockOf(n);
  if (i == 0) return Find::Beyond;
  currentBlock = i;
  loadBlock(i);
  return Find::Found;
}

std::optional<uint16_t> FileBuffer::locate() {
  locStyles_ = {};
  LineNo& cur = lines_.current;
  auto clamp = [&]() -> std::optional<uint16_t> {
    cur = lastLine;
    return std::nullopt;
  };
  for (;;) {
    LineNo n = cur;
    if (n < desc.first) {
      if (findBlock(n) == Find::Found || currentBlock <= 1) break;
      --currentBlock;
      loadBlock(currentBlock);
      continue;
    }
    if (n > desc.last) {
      if (n > lastLine) return clamp();
      if (findBlock(n) == Find::Found) break;
      if (!mayWait()) {
        // The next block is built; the blocks after it, up to line n's, are
        // only passed over.
        currentBlock = index_.filled() + 1;
        if (loadBlock(currentBlock) == 0) return clamp();
        if (n <= desc.last) break;
        passTo(n);
        if (findBlock(n) == Find::Found) break;
        return clamp();
      }
      skipToLastFilled();
      if (passKeptTo(n)) continue;
      ++currentBlock;
      if (loadBlock(currentBlock) == 0) return clamp();
      continue;
    }
    break;
  }
  LineNo n = cur;
  if (byteCount == 0 || n == 0) return std::nullopt;
  if (n < desc.first || n > desc.last) return std::nullopt;  // never walk outside the block
  const uint8_t* rec;
  if (locLine != 0 && n == locLine + 1 && locNext) {
    rec = locNext;
  } else {
    rec = lineArea_.data();
    for (uint64_t skip = n - desc.first; skip > 0; --skip) rec = LineBuilder::nextRecord(rec);
  }
  locLen = LineBuilder::recordLength(rec);
  locText = LineBuilder::recordText(rec);
  locNext = LineBuilder::nextRecord(rec);
  locLine = n;
  locStyles_ = styles_.empty() ? std::span<const StyleRun>{}
                               : runsOfLine(styles_, static_cast<uint32_t>(n - desc.first));
  return locLen;
}

void FileBuffer::skipToLastFilled() {
  // Blocks already in the index need not be read again on the way forward:
  // the index tells where the next block starts. (Reading the last of them
  // again could meet a key that cuts it, when only counted.)
  currentBlock = std::max(currentBlock, lastFilledBlock());
}

uint16_t FileBuffer::open(const std::string& path) {
  path_ = path;
  window_.unmap();
  uint16_t e = p_.files.openRead(path_, handle);
  if (e != 0) {
    handle = 0;
    return e;
  }
  p_.files.stamp(handle, stamp);
  return 0;
}

uint16_t FileBuffer::ensureOpen() {
  if (handle != 0) return 0;
  if (rs_.pipedInput) return 0;
  return open(path_);
}

void FileBuffer::closeIfShared() {
  if (opt_.mode(OptionBlock::SharingMode) && !rs_.pipedInput) close();
}

void FileBuffer::close() {
  if (rs_.pipedInput) return;
  if (handle > 1) p_.files.close(handle);
  handle = 0;
}

void FileBuffer::preload() {
  lines_.current = line::PreloadTarget;
  locate();
  lines_.current = 0;
}

void FileBuffer::preloadTo(LineNo upTo) {
  stopAtPause_ = true;
  firstScreenTo_ = upTo;
  lines_.current = upTo;
  locate();
  lines_.current = 0;
  stopAtPause_ = false;
}

bool FileBuffer::waitForMore() {
  if (!heldEnd_ || keys_.keyAvailable()) return false;
  status_.showActivity(activity::Reading);
  p_.console.present();
  keys_.noteWaiting(true);
  const Files::Ready r = p_.files.waitFor(handle, false, keys_.keyReadyFd(), -1);
  keys_.noteWaiting(false);
  return r == Files::Ready::Now && readOn();
}

void FileBuffer::preloadRest() {
  // A key typed already: what the first screen read stays the end for now
  // (reading it again would stop before its first byte).
  if (keys_.keyAvailable()) return;
  readOn();  // a pause may have cut the first screen's block short
  stopAtKey_ = true;
  preload();
  stopAtKey_ = false;
}

bool FileBuffer::readOn() {
  passCount_ = 0;  // what was read may have grown
  if (!heldEnd_) return readOnGrown();
  heldEnd_ = false;
  lastLine = line::EndUnknown;
  // A key before any byte of a block came leaves that block, the one after
  // the last data block, to be read from its start like one cut short.
  const uint64_t m = cutBlock_ != 0 ? cutBlock_ : lastDataBlock + 1;
  lastDataBlock = 0;
  cutBlock_ = 0;
  // The block cut short is read again from its start, so that a line that
  // was still coming is not split in two.
  index_.unfillFrom(m);
  for (uint64_t& s : slots_)
    if (s == m) s = 0;
  locLine = 0;
  locText = locNext = nullptr;
  if (m == 1) {
    desc = IndexEntry{};
    desc.end = UINT64_MAX;
    currentBlock = 0;
    lineAreaBlock = NoBlock;
    byteCount = 0;
    loaded_ = nullptr;
    return true;
  }
  currentBlock = m - 1;
  lineAreaBlock = NoBlock;
  loadBlock(currentBlock);
  return true;
}

bool FileBuffer::waitForData(int ms) {
  if (handle == 0 || !mayWait()) return false;
  return p_.files.waitFor(handle, false, keys_.keyReadyFd(), ms) == Files::Ready::Now;
}

// The end was found by a read at the byte after the last data block's end.
uint64_t FileBuffer::bytesReadToEnd() const {
  return lastDataBlock == 0 ? 0 : index_.entry(lastDataBlock).end + 1;
}

bool FileBuffer::readOnGrown() {
  if (lastLine == line::EndUnknown || eofMessage == message::TooLarge || shrunk_) return false;
  if (ensureOpen() != 0 || handle == 0) return false;  // gone: it stays as it was read
  uint64_t size = 0;
  const bool measured = !p_.files.mayWait(handle) && p_.files.seek(handle, 0, 2, size) == 0;
  const uint64_t read = bytesReadToEnd();
  if (measured && size > read) p_.files.stamp(handle, stamp);
  closeIfShared();
  if (!measured || size == read) return false;
  if (size < read) {
    shrunk_ = true;
    return false;
  }
  fileSize = size;
  cutBlock_ = std::max<uint64_t>(lastDataBlock, 1);
  heldEnd_ = true;
  return readOn();
}

uint64_t FileBuffer::percentPosition() const {
  if (work_.active && progressAt_ != 0) return progressAt_;
  if (!locNext) return desc.start;
  return desc.start + static_cast<uint64_t>(locNext - lineArea_.data());
}

uint64_t FileBuffer::fileOffsetOfLocated() {
  if (!loaded_ || locLine == 0 || locLine < desc.first) return desc.start;
  // A record is not where its line stands in the file (line ends, tabs):
  // ask the builder where the line begins in the raw bytes.
  return desc.start + LineBuilder::lineStart(loaded_, byteCount, lineSettings(), locLine - desc.first,
                                             scratch_.data());
}

// ---------------------------------------------------------------------------
// Long work

namespace {
constexpr auto ProgressEvery = std::chrono::milliseconds(100);
}  // namespace

void FileBuffer::beginWork() {
  if (work_.active) return;
  work_.active = true;
  work_.start = work_.shown = std::chrono::steady_clock::now();
  progressAt_ = 0;
}

void FileBuffer::endWork() {
  work_.active = false;
  progressAt_ = 0;
}

void FileBuffer::showProgress() {
  progressAt_ = index_.entry(index_.filled() + 1).start;
  status_.drawStatus();
  status_.showActivity(rs_.searching ? activity::Looking : activity::Reading);
  p_.console.present();
}

bool FileBuffer::workGoesOn() {
  const auto now = std::chrono::steady_clock::now();
  if (now - work_.start < ProgressEvery) return true;
  if (keys_.keyAvailable()) {
    // What was read is the end for now.
    heldEnd_ = true;
    cutBlock_ = 0;
    lastDataBlock = index_.filled();
    lastLine = index_.filled() == 0 ? LineNo(0) : index_.entry(index_.filled()).last;
    keyWaiting = true;
    return false;
  }
  if (now - work_.shown >= ProgressEvery) {
    work_.shown = now;
    showProgress();
  }
  return true;
}

uint16_t FileBuffer::readPassed(uint64_t start) {
  if (mapPassed(start)) return static_cast<uint16_t>(BlockSize);
  // The buffer holds many blocks, read at once; a block that runs past what
  // it holds has that tail moved to the front, and only the rest is read.
  const uint64_t heldEnd = passAt_ + passCount_;
  const bool within = passCount_ != 0 && start >= passAt_ && start <= heldEnd;
  if (within && start + BlockSize > heldEnd && passShort_) {
    // The buffer ends where the file did when it was read.
  } else if (within && start + BlockSize > heldEnd) {
    const auto held = static_cast<size_t>(heldEnd - start);
    std::memmove(passBuf_.data(), passBuf_.data() + (start - passAt_), held);
    const size_t got = fillPass(passBuf_.data() + held, start + held, passBuf_.size() - held);
    passAt_ = start;
    passCount_ = held + got;
    passShort_ = passCount_ < passBuf_.size() && !mayWait();
  } else if (!within) {
    passAt_ = start;
    passCount_ = fillPass(passBuf_.data(), start, passBuf_.size());
    passShort_ = passCount_ < passBuf_.size() && !mayWait();
  }
  passData_ = passBuf_.data() + (start - passAt_);
  return static_cast<uint16_t>(std::min<uint64_t>(BlockSize, passAt_ + passCount_ - start));
}

size_t FileBuffer::fillPass(uint8_t* buf, uint64_t start, size_t want) {
  if (!mayWait()) {
    bool cut = false;
    return readBlock(buf, start, want, cut);
  }
  // Only what has come: the block still coming is read as it comes.
  bool ended = false;
  const uint64_t kept = p_.files.keptBytes(handle, ended);
  if (start >= kept) return 0;
  want = static_cast<size_t>(std::min<uint64_t>(want, kept - start));
  size_t total = 0;
  while (total < want) {
    size_t got = 0;
    if (p_.files.readAt(handle, start + total, buf + total, want - total, got) != 0 || got == 0) break;
    total += got;
  }
  return total;
}

bool FileBuffer::passKept(uint64_t n) {
  const uint64_t start = index_.entry(n).start;
  bool ended = false;
  uint64_t kept = p_.files.keptBytes(handle, ended);
  if (kept < start + BlockSize && !ended) {
    p_.files.takeAvailable(handle, TakeAtOnce);
    kept = p_.files.keptBytes(handle, ended);
  }
  // A block still coming, or the end: read as it comes, as ever.
  if (kept <= start || (kept < start + BlockSize && !ended)) return false;
  passBlock(n);
  return true;
}

bool FileBuffer::passKeptTo(LineNo n) {
  // The first screen is built as its lines come; preloading the rest stops
  // at a key, which then cuts the next block before its first byte.
  if (stopAtPause_) return false;
  bool counted = false;
  while (lastLine == line::EndUnknown && index_.blockOf(n) == 0) {
    if (stopAtKey_ && keys_.keyAvailable()) break;
    if (!passKept(index_.filled() + 1)) break;
    counted = true;
  }
  return counted;
}

bool FileBuffer::mapPassed(uint64_t start) {
  // The 7-bit strip changes the bytes it counts: each page would be copied.
  const LineSettings s = lineSettings();
  if (s.sevenBit && !s.stripDisable) return false;
  if (!window_.holds(start, start + BlockSize)) {
    if (mapOff_ || mayWait() || ensureOpen() != 0 || handle == 0) return false;
    // Leaving a window: one cut short under it need not have faulted.
    using Mapping = MappedWindow::Mapping;
    const Mapping m = window_.cutShort(p_.files, handle)
                          ? Mapping::NearTheEnd
                          : window_.map(p_.files, handle, start, WindowBytes, BlockSize);
    closeIfShared();
    if (m == Mapping::Refused) mapOff_ = true;  // read as any file is
    if (m != Mapping::Mapped) return false;
  }
  passData_ = window_.at(start);
  return true;
}

bool FileBuffer::passedSpoilt() {
  if (!window_.spoilt()) return false;
  // Bytes up to a page before the fault may have been zeros past the new
  // end: the blocks counted from the window that reached them are read
  // again. The block shown stays as it was built.
  const uint64_t page = MappedWindow::pageSize();
  const uint64_t bad = std::max(window_.start(), window_.spoiltAt() - std::min(window_.spoiltAt(), page));
  const uint64_t windowStart = window_.start();
  window_.unmap();
  mapOff_ = true;
  passCount_ = 0;
  const uint64_t kept = lineAreaBlock == NoBlock ? 0 : lineAreaBlock;
  uint64_t k = index_.filled();
  while (k > kept) {
    const uint64_t at = index_.entry(k).start;
    if (at < windowStart || at + BlockSize <= bad) break;
    --k;
  }
  if (k < index_.filled()) {
    index_.unfillFrom(k + 1);
    for (uint64_t& slot : slots_)
      if (slot > k) slot = 0;
  }
  return true;
}

bool FileBuffer::fromPassed(uint64_t start, uint8_t* buf, uint16_t& count) {
  if (window_.holds(start, start + BlockSize)) {
    MappedWindow::Guard guard(window_);
    std::memcpy(buf, window_.at(start), BlockSize);
    if (passedSpoilt()) return false;
    count = static_cast<uint16_t>(BlockSize);
    return true;
  }
  // Only a file's bytes stay as they were read; a short block is taken only
  // when the read that ended there was short too (the file's end).
  if (passCount_ == 0 || start < passAt_ || start >= passAt_ + passCount_) return false;
  const uint64_t held = passAt_ + passCount_ - start;
  if (held < BlockSize && !passShort_) return false;
  count = static_cast<uint16_t>(std::min<uint64_t>(held, BlockSize));
  std::memcpy(buf, passBuf_.data() + (start - passAt_), count);
  return true;
}

uint16_t FileBuffer::passBlock(uint64_t n) { return countPassed(n, readPassed(index_.entry(n).start)); }

uint16_t FileBuffer::countPassed(uint64_t n, uint16_t count) {
  // A window found cut short: the blocks are read again, from the file.
  if (passedSpoilt()) return count;
  IndexEntry e = index_.entry(n);
  if (count == 0) {
    lastDataBlock = n - 1;
    lastLine = e.first - 1;
    return 0;
  }
  // The count changes no byte but with the 7-bit strip, which is never
  // given the window.
  BuildResult r = LineBuilder::count(const_cast<uint8_t*>(passData_), count, lineSettings());
  if (passedSpoilt()) return count;
  if (r.lines == 0) {  // shown as one line, as when it is built
    r.lines = 1;
    r.usedBytes = count;
  }
  e.last = e.first + (r.lines - 1);
  e.end = e.start + r.usedBytes - 1;
  if (!index_.fill(n, e)) {
    eofMessage = message::TooLarge;
    lastDataBlock = n - 1;
    lastLine = e.first - 1;
    return 0;
  }
  if (onBlockPassed) onBlockPassed(n);
  return count;
}

bool FileBuffer::passTo(LineNo n) {
  if (mayWait()) {
    // Data that waits: what has come is taken in large pieces and its
    // blocks counted; the block still coming is read as it comes, a key
    // ending each wait.
    skipToLastFilled();
    while (lastLine == line::EndUnknown && index_.blockOf(n) == 0) {
      if (passKeptTo(n)) continue;
      currentBlock = index_.filled() + 1;
      if (loadBlock(currentBlock) == 0 && lastLine == line::EndUnknown) break;
    }
    return true;
  }
  if (lastLine == line::EndUnknown && index_.blockOf(n) == 0) skipDumpBlocks(n);
  const bool mine = !work_.active;
  beginWork();
  bool goesOn = true;
  MappedWindow::Guard guard(window_);
  while (lastLine == line::EndUnknown && index_.blockOf(n) == 0) {
    if (!workGoesOn()) {
      goesOn = false;
      break;
    }
    passBlock(index_.filled() + 1);
  }
  if (mine) endWork();
  return goesOn;
}

void FileBuffer::skipDumpBlocks(LineNo n) {
  // Dump lines take the same bytes from every block: the blocks before line
  // n's (or the file's last) need not be read to know where they lie.
  if (!opt_.view(OptionBlock::HexMode) || n < 1 || ensureOpen() != 0 || handle == 0) return;
  uint64_t size = 0;
  const bool measured = p_.files.seek(handle, 0, 2, size) == 0;
  closeIfShared();
  if (!measured) return;
  uint64_t last = size / HexBytesPerBlock;  // the last block that is whole
  if (n != line::EndUnknown) last = std::min<uint64_t>(last, (n.value() - 1) / HexLinesPerBlock + 1);
  if (last > 1) index_.fillStrides(last - 1);
}

bool FileBuffer::readToEnd() { return passTo(line::EndUnknown); }

LineNo FileBuffer::passBlocksWithout(LineNo n, const RawTest& mayMatch) {
  // Dump lines are not the file's bytes; data that waits is read as it comes.
  if (!mayMatch || opt_.view(OptionBlock::HexMode) || mayWait()) return n;
  const bool mine = !work_.active;
  beginWork();
  MappedWindow::Guard guard(window_);
  while (lastLine == line::EndUnknown || n <= lastLine) {
    uint64_t k = index_.blockOf(n);
    if (k == 0) k = index_.filled() + 1;
    IndexEntry e = index_.entry(k);
    if (e.first != n || k == lineAreaBlock) break;  // the block is searched line by line
    if (!workGoesOn()) break;
    const bool unfilled = e.last == 0;
    const uint16_t count = readPassed(e.start);
    const bool may = count != 0 && mayMatch(passData_, count);
    if (passedSpoilt()) continue;  // read again, from the file
    if (count == 0) break;  // the end: locating the line tells
    if (may) break;
    if (unfilled && countPassed(k, count) == 0) break;
    if (index_.filled() < k) continue;  // unfilled again: cut short under the window
    n = index_.entry(k).last + 1;
  }
  if (mine) endWork();
  return n;
}

}  // namespace kelp
