// Files of any size: offsets past 32 bits, line numbers past 24, a pipe of
// 100 MB. The files are made quickly (sparse, or written in large pieces)
// in a temporary directory that goes with the test.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "harness.h"

namespace kelp::test {
namespace {

// A file of count copies of piece, written a megabyte at a time.
void writeRepeated(const std::string& path, const std::string& piece, size_t count) {
  std::string chunk;
  const size_t perChunk = std::max<size_t>(1, (1u << 20) / piece.size());
  for (size_t i = 0; i < perChunk; ++i) chunk += piece;
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (size_t left = count; left > 0;) {
    const size_t n = std::min(left, perChunk);
    ASSERT_EQ(std::fwrite(chunk.data(), piece.size(), n, f), n);
    left -= n;
  }
  std::fclose(f);
}

// Lines "000000001" .. of ten bytes each, ended by LF.
std::string numbered(uint64_t from, uint64_t to) {
  std::string s;
  char buf[16];
  for (uint64_t i = from; i <= to; ++i) {
    std::snprintf(buf, sizeof buf, "%09llu\n", static_cast<unsigned long long>(i));
    s += buf;
  }
  return s;
}

void writeNumbered(const std::string& path, uint64_t lines) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (uint64_t from = 1; from <= lines; from += 100000) {
    const std::string s = numbered(from, std::min(lines, from + 99999));
    ASSERT_EQ(std::fwrite(s.data(), 1, s.size(), f), s.size());
  }
  std::fclose(f);
}

// A file of size bytes of holes, then text.
std::string sparseFile(const TempDir& dir, uint64_t size, const std::string& tail) {
  const std::string path = dir.path() + "/sparse.bin";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size)), static_cast<ssize_t>(tail.size()));
  ::close(fd);
  return path;
}

TEST(BigFile, ASparseFilePast4GiBHasItsLastLineReached) {
  // 4.5 GiB of holes, then two lines: every offset past the first 4 GiB
  // needs more than 32 bits.
  TempDir dir;
  const uint64_t hole = (uint64_t{9} << 29);  // 4.5 GiB
  sparseFile(dir, hole, "next to last\r\nthe last line\r\n");
  // Every filter off (the copying method): the holes are read, not built
  // into lines one character at a time.
  ProgramRun run;
  run.start("sparse.bin /J-");
  run.keys("alt-T");
  run.keys("End", 300);
  FileBuffer& b = run.k().buffer;
  EXPECT_EQ(run.row(24), "the last line");
  EXPECT_EQ(run.row(23), "next to last");
  EXPECT_EQ(b.eofMessage, message::EndOfFile);
  // A block of holes is one line; each block starts where the last ended.
  const uint64_t blocks = hole / BlockSize;
  EXPECT_EQ(b.lastLine, blocks + 2);
  EXPECT_GT(b.desc.start, uint64_t{1} << 32);
  // The index finds a line whose block starts past 4 GiB.
  EXPECT_EQ(b.entry(blocks - 30).start, (blocks - 31) * BlockSize);
  run.keys("# \"" + std::to_string(blocks - 30) + "\" Enter");
  EXPECT_EQ(run.k().lines.top, blocks - 30);
  EXPECT_EQ(b.currentBlock, blocks - 8);  // the block of the window's last line
  run.keys("End");
  EXPECT_EQ(run.row(24), "the last line");
}

// The bytes this process has read so far, from every file.
uint64_t bytesReadSoFar() {
  FILE* f = std::fopen("/proc/self/io", "r");
  EXPECT_NE(f, nullptr);
  unsigned long long rchar = 0;
  if (f != nullptr) {
    EXPECT_EQ(std::fscanf(f, "rchar: %llu", &rchar), 1);
    std::fclose(f);
  }
  return rchar;
}

TEST(BigFile, HexEndGoesStraightToTheEndOfA5GiBFile) {
  // The blocks of a dump lie where their offsets say: End reads only the
  // last ones, not 5 GiB of holes.
  TempDir dir;
  const uint64_t hole = uint64_t{5} << 30;
  sparseFile(dir, hole, "the end\n");
  ProgramRun run;
  run.start("sparse.bin");
  run.keys("alt-H", 300);
  const uint64_t before = bytesReadSoFar();
  run.keys("End", 300);
  EXPECT_LT(bytesReadSoFar() - before, uint64_t{1} << 20);
  // 5 GiB + 8 bytes: the last dump line holds the 8 bytes at 0x140000000.
  EXPECT_EQ(run.row(24).substr(0, 11), "140000000  ");
  EXPECT_EQ(run.row(24).substr(11, 24), "74 68 65 20 65 6E 64 0A ");
  EXPECT_EQ(run.k().buffer.lastLine, hole / 16 + 1);
  run.keys("# \"1000\" Enter", 300);  // and back near the start
  EXPECT_EQ(run.row(2).substr(0, 8), "003E70  ");
}

TEST(BigFile, EndReadsWhatItPassesOverOnce) {
  // Blocks passed over are read many at a time, and the last page is
  // built from what that read: End reads no block twice.
  TempDir dir;
  writeNumbered(dir.path() + "/n.txt", 200000);  // 2,000,000 bytes
  ProgramRun run;
  run.start("n.txt");
  const uint64_t before = bytesReadSoFar();
  run.keys("End", 300);
  EXPECT_EQ(run.row(24), "000200000");
  // The first block was read before End; of the second, End reads only
  // the tail its lines did not take (under 2 KB of 10-byte lines) again.
  EXPECT_LE(bytesReadSoFar() - before, 2000000u - BlockSize + 2048);
}

TEST(BigFile, AKeyStopsALongEndAndEndGoesOn) {
  // 3 GiB of holes: End takes seconds, long enough to be watched and stopped.
  TempDir dir;
  sparseFile(dir, uint64_t{3} << 30, "the last line\n");
  ProgramRun run;
  run.start("sparse.bin");
  const Keystroke esc = parseKeyScript("Esc")->front();
  // What the screen shows as End goes on: the activity word and a growing
  // percentage; Esc once the percentage has moved on.
  std::vector<std::string> seen;
  bool stopped = false;
  run.fake.terminal.onPresent = [&](const Console& c) {
    const std::string status = c.rowText(0);
    if (stopped || c.rowText(24).rfind("Reading", 0) != 0 || status[17] != '%') return;
    if (seen.empty() || seen.back() != status.substr(15, 3)) seen.push_back(status.substr(15, 3));
    if (seen.size() >= 2) {
      stopped = true;
      run.fake.keyboard.push(esc);
    }
  };
  run.keys("End", 300);
  run.fake.terminal.onPresent = nullptr;
  ASSERT_TRUE(stopped);
  EXPECT_LT(seen.front(), seen.back());  // "01%" < "02%": the percentage grows
  // Esc only stopped the reading; what was read is the end for now, and
  // its last page is shown.
  FileBuffer& b = run.k().buffer;
  EXPECT_FALSE(run.ended());
  EXPECT_TRUE(b.endForNow());
  const uint64_t read = b.lastLine;
  EXPECT_GT(read, 0u);
  EXPECT_EQ(run.k().lines.bottom, read);
  EXPECT_EQ(b.lastDataBlock, b.lastFilledBlock());
  // End again goes on from there to the true end.
  const uint64_t blocksRead = b.lastFilledBlock();
  run.keys("End", 300);
  EXPECT_EQ(run.row(24), "the last line");
  EXPECT_FALSE(b.endForNow());
  EXPECT_GT(b.lastLine, read);
  EXPECT_GT(b.lastFilledBlock(), blocksRead);
}

TEST(BigFile, TwentyMillionLinesNumberPast24Bits) {
  TempDir dir;
  writeRepeated(dir.path() + "/x.txt", "x\n", 20000000);
  ProgramRun run;
  run.start("x.txt");
  run.keys("End", 300);
  EXPECT_EQ(run.k().buffer.lastLine, 20000000u);
  EXPECT_EQ(run.k().lines.top, 19999978u);
  EXPECT_EQ(run.row(1).substr(0, 20), "KELP1999997820000000");
  EXPECT_EQ(run.row(24), "x");
  run.keys("# \"16777217\" Enter");  // 2^24 + 1 is its own line, not line 1
  EXPECT_EQ(run.k().lines.top, 16777217u);
  EXPECT_EQ(run.row(1).substr(0, 20), "KELP1677721720000000");
}

TEST(BigFile, GoToLineAndHexModeFarIntoA150MBFile) {
  TempDir dir;
  const uint64_t lines = 15000000;  // 150,000,000 bytes
  writeNumbered(dir.path() + "/n.txt", lines);
  ProgramRun run;
  run.start("n.txt");
  run.keys("# \"14000000\" Enter", 300);
  EXPECT_EQ(run.row(2), "014000000");
  EXPECT_EQ(run.row(24), "014000022");
  // The dump line of line 13,999,999's offset 139,999,980 = 0x8583AEC: seven
  // digits, past the six of the first 16 MiB.
  run.keys("alt-H", 300);
  EXPECT_EQ(run.row(2).substr(0, 9), "8583AE0  ");
  EXPECT_EQ(run.row(2).substr(9, 12), "37 0A 30 31 ");  // the end of "013999997\n"
  run.keys("End", 300);
  EXPECT_EQ(run.row(24).substr(0, 9), "8F0D170  ");  // 150,000,000 - 16
  EXPECT_EQ(run.k().buffer.lastLine, 150000000u / 16);
  run.keys("alt-H", 300);
  EXPECT_EQ(run.row(2), "014000000");
  run.keys("End", 300);
  EXPECT_EQ(run.row(24), "015000000");
}

TEST(BigFile, AFileCutShortWhileEndPassesOverItGoesOnWithWhatRemains) {
  // Passed-over blocks are read in place from a mapping of the file; cut
  // short under it, the pages past the new end fault. End then goes on with
  // the bytes that remain, as when a read meets the new end.
  struct Case {
    const char* what;
    uint64_t cutAfterBlock;
    uint64_t newSize;    // or, with beforeWindowEnd, this many bytes before the first window's end
    bool beforeWindowEnd;
    bool exact;  // the end is the new size's: it lies past what was read
  };
  const Case cases[] = {
      {"mid-page, ahead of the count", 20, 400005, false, true},
      // The first window is mapped from block 2's start and reaches 4 MiB
      // past it; the zeros of the page that holds the new end give no fault.
      {"in the window's last page, where no fault tells", 5, 50, true, true},
      {"behind what was read already", 20, 100000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.path() + "/n.txt";
    writeNumbered(path, 800000);  // 8,000,000 bytes: two windows
    ProgramRun run;
    run.start("n.txt");
    FileBuffer& b = run.k().buffer;
    bool cut = false;
    uint64_t newSize = c.newSize;
    b.onBlockPassed = [&](uint64_t n) {
      if (n != c.cutAfterBlock || cut) return;
      cut = true;
      if (c.beforeWindowEnd) newSize = b.entry(2).start + (uint64_t{4} << 20) - c.newSize;
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(newSize)), 0);
    };
    run.keys("End", 300);
    b.onBlockPassed = nullptr;
    ASSERT_TRUE(cut);
    ASSERT_FALSE(run.ended());
    // The last line is the file's text, no zeros past an end.
    const uint64_t last = b.lastLine;
    ASSERT_GT(last, 0u);
    const std::string text = numbered(last, last).substr(0, 9);
    EXPECT_EQ(b.entry(b.lastDataBlock).last, last);
    if (c.exact) {
      EXPECT_EQ(last, (newSize + 9) / 10);
      EXPECT_EQ(run.row(24), text.substr(0, newSize % 10 == 0 ? 9 : newSize % 10));
    } else {
      // What was read before the cut stays read (its page cannot be shown
      // now that its bytes are gone).
      EXPECT_LE(last, c.cutAfterBlock * BlockSize / 10);
    }
  }
}

TEST(BigFile, APipeIsIndexedAsAFileOfTheSameBytesIs) {
  // What has come of a pipe is taken in large pieces and its blocks only
  // counted, the block still coming read as it comes: the records are the
  // same as a file's, whose blocks are all counted. The writer pauses now
  // and then, so both ways meet blocks.
  std::string text;
  for (int i = 1; text.size() < 1500000; ++i) {
    text += "row " + std::to_string(i) + "\tcol\t" + std::string(static_cast<size_t>(i % 97), 'x');
    if (i % 250 == 0) text += std::string(3000, 'w');  // longer than a line may be
    if (i % 333 == 0) text += "ab\b\b_";
    text += i % 7 == 0 ? "\r\n" : "\n";
  }
  TempDir dir;
  dir.write("same.txt", text);
  ProgramRun file;
  file.start("same.txt");
  file.keys("End", 300);
  StdinPipe in(text, 7000, 40, 2);
  ProgramRun pipe;
  pipe.fake.system.stdinConsole = false;
  pipe.start("");
  pipe.keys("End", 300);
  const FileBuffer &f = file.k().buffer, &p = pipe.k().buffer;
  ASSERT_GT(f.lastDataBlock, 90u);
  ASSERT_EQ(p.lastLine, f.lastLine);
  ASSERT_EQ(p.lastDataBlock, f.lastDataBlock);
  for (uint64_t k = 1; k <= f.lastDataBlock; ++k) {
    ASSERT_EQ(p.entry(k).start, f.entry(k).start) << "block " << k;
    ASSERT_EQ(p.entry(k).first, f.entry(k).first) << "block " << k;
  }
  EXPECT_EQ(pipe.row(24), file.row(24));
  pipe.keys("# \"12345\" Enter");
  file.keys("# \"12345\" Enter");
  EXPECT_EQ(pipe.row(2), file.row(2));
}

TEST(BigFile, APipedStreamOf100MB) {
  const uint64_t lines = 10000000;  // 100,000,000 bytes
  StdinPipe in(numbered(1, lines), 1 << 16);
  ProgramRun run;
  run.fake.system.stdinConsole = false;
  run.start("");
  run.keys("End", 300);
  EXPECT_EQ(run.k().buffer.lastLine, lines);
  EXPECT_EQ(run.row(24), "010000000");
  // Lines read long ago are read again from what was kept of the pipe.
  run.keys("# \"5000000\" Enter");
  EXPECT_EQ(run.row(2), "005000000");
  run.keys("Home");
  EXPECT_EQ(run.row(2), "000000001");
}

}  // namespace
}  // namespace kelp::test
