// The viewed file in 16,384-byte blocks: the block index, the four line
// buffers, the loaded block and the file's end.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lineno.h"
#include "core/options.h"
#include "core/raw_bytes.h"
#include "core/run_state.h"
#include "core/view_lines.h"
#include "display/screen.h"
#include "display/status_line.h"
#include "file/block_index.h"
#include "file/line_builder.h"
#include "file/text_style.h"
#include "input/key_queue.h"
#include "platform/mapped_window.h"
#include "platform/platform.h"

namespace kelp {

// Told when the file state starts again, for what of it lives outside the
// buffer (the found line).
class ResetNotice {
 public:
  virtual void fileStateReset() = 0;

 protected:
  ~ResetNotice() = default;
};

class FileBuffer {
 public:
  static constexpr uint64_t NoBlock = UINT64_MAX;
  enum class Find { Found, Beyond };

  // The current line of lines is the one located; loading a block shows
  // its activity word on status.
  FileBuffer(Platform platform, const OptionBlock& options, RunState& rs, KeyQueue& keys,
             const Screen& screen, ViewLines& lines, StatusLine& status, ResetNotice& onReset)
      : p_(platform), opt_(options), rs_(rs), keys_(keys), screen_(screen), lines_(lines),
        status_(status), onReset_(onReset) {}
  // Obtain the memory plan; false when there is not enough memory.
  bool allocate();

  // Reset the file state: no block loaded, no current line, no found line.
  void reset();
  uint16_t loadBlock(uint64_t n);
  Find findBlock(LineNo n);
  // Locate the current line: its length, or nothing for "no line".
  std::optional<uint16_t> locate();
  // The lines hold UTF-8 text to show as characters (not a dump, not 7-bit).
  bool showsCharacters() const {
    const LineSettings s = lineSettings();
    return s.decodes() && !s.hexMode;
  }
  // Open a file by name as the viewed file and read its date and time; the
  // system's error code, 0 when it opened. The name is kept for reopening.
  uint16_t open(const std::string& path);
  // Open the file again by name when it is closed; an error code or 0.
  uint16_t ensureOpen();
  void closeIfShared();
  void preload();
  // Data that may wait (a pipe, a FIFO, a device) is preloaded in two
  // steps: up to line upTo, which a pause of the data also ends, so the
  // first screen can be shown; then the rest, until its end or a key.
  bool mayWait() const;
  void preloadTo(LineNo upTo);
  void preloadRest();
  // When a pause cut the first screen short: wait for more data or a key;
  // true when data came, and reading goes on.
  bool waitForMore();
  // A key that ended a wait for data made what was read the end for now.
  bool endForNow() const { return heldEnd_; }
  // Moving past such an end: reading goes on from there (the block the key
  // cut short is read again, whole). A regular file read to its end has its
  // size looked up again, and reading goes on when it has grown. False when
  // the end is the true one.
  bool readOn();
  // Long work: End, going to a line far on, a search. Blocks only passed
  // over are read and counted, not built; from 100 ms on the status line
  // shows how far the work has got, at least every 100 ms, and a key stops
  // it: what was read is the end for now (reading goes on past it, as after
  // a key that ended a wait for data) and keyWaiting is set. The key stays
  // in the queue.
  // Read to the end of the file; false when a key stopped it.
  bool readToEnd();
  // Read on until the index holds line n or the file ends; false when a
  // key stopped it.
  bool passTo(LineNo n);
  // Searching forward with line n next: while n is the first line of a
  // block whose raw bytes mayMatch says no line of can match, pass over
  // that block. The line to examine next.
  using RawTest = std::function<bool(const uint8_t* raw, size_t count)>;
  LineNo passBlocksWithout(LineNo n, const RawTest& mayMatch);
  // The raw bytes of the loaded block.
  const uint8_t* loadedBytes() const { return loaded_; }
  // A search is long work too: its blocks show the progress.
  void beginWork();
  void endWork();

  // The file read to its end is now smaller than what was read: the file
  // state must start again (until the next reset).
  bool shrunk() const { return shrunk_; }
  // Following the end: a wait for data that may wait stops at a pause, so
  // what came is shown at once.
  void setFollowing(bool on) { following_ = on; }
  // Following data that may wait: until more comes, a key is typed or ms
  // pass. True when more may be there to read.
  bool waitForData(int ms);
  // Close the viewed file (never the piped input).
  void close();
  // Forget the loaded blocks so the file is read again when next shown.
  void discard();

  // Where the status line's percentage stands: just after the located record.
  uint64_t percentPosition() const;
  // The file offset where the located line begins.
  uint64_t fileOffsetOfLocated();
  const uint8_t* lineArea() const { return lineArea_.data(); }
  IndexEntry entry(uint64_t n) const { return index_.entry(n); }
  const BlockIndex& index() const { return index_; }
  BlockIndex& index() { return index_; }
  // The number of the last block in the index (0 when none).
  uint64_t lastFilledBlock() const { return index_.filled(); }
  // Before reading forward: the last block in the index is the one the
  // next read follows (it is not read again).
  void skipToLastFilled();

  // For tests: told the number of each block counted while passing over.
  std::function<void(uint64_t)> onBlockPassed;

  // File state.
  int handle = 0;
  LineNo lastLine = line::EndUnknown;
  uint64_t lastDataBlock = 0;
  std::string_view eofMessage;
  uint64_t fileSize = 0;
  PackedStamp stamp;
  bool keyWaiting = false;
  uint32_t widthLimit = 2048;

  // The loaded block.
  IndexEntry desc;
  uint64_t currentBlock = 0;
  uint64_t lineAreaBlock = NoBlock;
  uint16_t byteCount = 0;

  // The located line.
  const uint8_t* locText = nullptr;
  uint16_t locLen = 0;
  const uint8_t* locNext = nullptr;
  LineNo locLine;
  // The style runs of the located line's text (none for text without colours).
  std::span<const StyleRun> locStyles() const { return locStyles_; }

 private:
  LineSettings lineSettings() const;
  // cut: a key (or, before the first screen, a pause) ended a wait for
  // data, so the block holds only what had come.
  size_t readBlock(uint8_t* buf, uint64_t start, size_t want, bool& cut);
  // The count bytes come so far, from file offset start, hold the first
  // screen's lines.
  bool firstScreenIn(uint8_t* buf, size_t count, uint64_t start);
  // Wait for data and for a key together: true when there is data.
  bool dataOrKey();
  void endOfFile(uint64_t n);
  void sizeLimit(uint64_t n);  // no memory to index block n
  // A regular file grown past the end that was read: its last block is
  // read again from its start, as a pipe's cut block is, so a line still
  // being written then is not split, and reading goes on. Smaller: shrunk_
  // is set.
  bool readOnGrown();
  // Bytes read to the end of the file.
  uint64_t bytesReadToEnd() const;
  bool locateInArea(LineNo n);
  // Block n, the next after the index's last, read and counted: its byte
  // count, 0 at the end of the file.
  uint16_t passBlock(uint64_t n);
  // The same for the count bytes of block n already in the pass buffer.
  uint16_t countPassed(uint64_t n, uint16_t count);
  // The block that starts at start, in the pass buffer (passData_): read
  // there many blocks at a time; what is there already is not read again.
  // Its byte count.
  uint16_t readPassed(uint64_t start);
  // A file's block that starts at start copied from the pass buffer, when it
  // is there whole: it need not be read again. Its byte count in count.
  bool fromPassed(uint64_t start, uint8_t* buf, uint16_t& count);
  // Bytes from start on into buf, up to want: a file's as they are read,
  // of data that waits only what has come already (never waiting).
  size_t fillPass(uint8_t* buf, uint64_t start, size_t want);
  // Data that waits: block n, the next after the index's last, counted from
  // what has come, taking in what is there; false when the block is still
  // coming (or the data has ended before it): it is read as it comes.
  bool passKept(uint64_t n);
  // The same for the blocks up to line n's: true when any was counted.
  bool passKeptTo(LineNo n);
  // A file's block wholly in the window, mapped there when it is not:
  // passData_ points at it in place. False when it is read instead.
  bool mapPassed(uint64_t start);
  // The file was cut short under the window: it is given up (blocks are
  // read from here on), and the blocks counted from what may have been
  // zeros past the new end are unfilled, to be read again. True then: what
  // was taken from the window since it was last asked is not the file's.
  bool passedSpoilt();
  // Hex mode, a file: the index filled up to the block before line n's, or
  // before the file's last block, without reading them.
  void skipDumpBlocks(LineNo n);
  // Between two blocks of long work: false when a key stops it.
  bool workGoesOn();
  void showProgress();

  Platform p_;
  const OptionBlock& opt_;
  RunState& rs_;
  KeyQueue& keys_;
  const Screen& screen_;
  ViewLines& lines_;
  StatusLine& status_;
  ResetNotice& onReset_;
  std::string path_;
  BlockIndex index_;
  std::array<uint64_t, 4> slots_{};
  std::array<uint16_t, 4> slotCounts_{};  // bytes read for the block in each slot
  std::vector<RawBytes> buffers_;
  std::vector<uint8_t> lineArea_;
  std::vector<StyleRun> styles_;  // the style runs of the records in the line area
  std::span<const StyleRun> locStyles_;
  std::vector<uint8_t> scratch_;  // where line starts are worked out
  uint8_t* loaded_ = nullptr;
  bool stopAtPause_ = false;  // preloading the first screen
  LineNo firstScreenTo_;      // the line it is preloaded up to
  bool stopAtKey_ = false;    // preloading the rest
  bool heldEnd_ = false;      // the end is the end for now
  uint64_t cutBlock_ = 0;     // the block a key cut short, 0 when none
  uint16_t cutCount_ = 0;     // what had come of it
  static constexpr size_t PassBlocks = 8;  // read at once when passing over
  RawBytes passBuf_;              // blocks passed over
  uint64_t passAt_ = 0;           // the file offset of its first byte
  size_t passCount_ = 0;          // the bytes in it
  bool passShort_ = false;        // the last read into it met the file's end
  const uint8_t* passData_ = nullptr;  // the block readPassed gave
  // A regular file's passed-over blocks are read in place, a window of
  // many blocks mapped at a time; blocks are read into the pass buffer
  // where that cannot be (data that may wait, a failed map, the file's
  // tail, a file cut short under its window).
  static constexpr size_t WindowBytes = size_t{4} << 20;
  static constexpr size_t TakeAtOnce = size_t{1} << 20;  // data that waits, taken in
  MappedWindow window_;
  bool mapOff_ = false;  // the window was spoilt: read until the next reset
  struct Work {
    bool active = false;
    std::chrono::steady_clock::time_point start, shown;
  } work_;
  uint64_t progressAt_ = 0;  // where long work has got, for the percentage
  bool shrunk_ = false;       // smaller now than what was read
  bool following_ = false;    // reading stops at a pause of the data
};

}  // namespace kelp
