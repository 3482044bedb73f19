// Host files, directories and drives, on real files in a temporary directory.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kelp {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty needs fs::exists as well.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces earlier contents. The stream closes on return, so the bytes are in the file before the
// next call looks at it.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string pattern(size_t n) {
  std::string s(n, '\0');
  // i * 7 alone repeats after 256 bytes. Adding i / 251 shifts the sequence, so data read from a
  // wrong offset does not match by chance: byte 0 is 0, while byte 256 is 1792 + 1, whose low
  // eight bits are 1.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// Backslashes, no drive: how the program names a host path.
std::string programPath(const std::string& host) {
  // "/tmp/x" becomes "C:\tmp\x", which hostPath() turns back into "/tmp/x". Tests pass this form
  // and plain host paths in turn, since the calls accept both.
  std::string p = "C:" + host;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    // mkdtemp puts the final name into this string in place. An empty TMPDIR counts as unset.
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/kelp-files-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // Symbolic links are resolved here because the current directory, as the system reports it,
    // has none. Without this the comparison in CurrentDirectoryAndDrives would fail under a linked
    // TMPDIR.
    dir_ = fs::canonical(tmpl).string();
    oldCwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(oldCwd_, 0);
  }
  void TearDown() override {
    // gtest runs TearDown even when SetUp failed, and oldCwd_ is then still -1. Going back comes
    // before remove_all because a test may have left the process inside dir_, and the next one
    // would start in a directory that no longer exists.
    if (oldCwd_ >= 0) {
      EXPECT_EQ(::fchdir(oldCwd_), 0);
      ::close(oldCwd_);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  void enterDir() { ASSERT_EQ(::chdir(dir_.c_str()), 0); }

  // Names found by a search, sorted.
  std::vector<std::string> found(const std::string& spec, uint8_t mask) {
    std::vector<std::string> names;
    DirSearch s;
    FoundEntry e;
    // The loop ends on whatever code is not 0, so an error and a search without matches both give
    // an empty list. Tests that care about the difference call findFirst themselves.
    for (uint16_t rc = files_.findFirst(spec, mask, s, e); rc == 0; rc = files_.findNext(s, e))
      names.push_back(e.name);
    // The host returns directory entries in no fixed order, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The default mask lets hidden, system and directory entries through besides plain files. The
  // exact comparison of the name matters because the search itself ignores case.
  std::optional<FoundEntry> entry(const std::string& name, uint8_t mask = 0x17) {
    DirSearch s;
    FoundEntry e;
    for (uint16_t rc = files_.findFirst(at("*"), mask, s, e); rc == 0; rc = files_.findNext(s, e))
      if (e.name == name) return e;
    return std::nullopt;
  }

  Files files_;
  std::string dir_;
  int oldCwd_ = -1;
};

TEST(FilesPathTest, ProgramPathsBecomeHostPaths) {
  Files f;
  // The drive is dropped and backslashes become slashes. "C:" alone is the current directory and
  // "C:name" is relative to it. Another drive letter has no host meaning, so "D:" stays as part of
  // the name.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\etc\\passwd", "/etc/passwd"}, {"c:/etc/passwd", "/etc/passwd"},
      {"\\usr\\lib", "/usr/lib"},         {"a\\b/c", "a/b/c"},
      {"C:\\", "/"},                      {"C:", "."},
      {"C:name", "name"},                 {"D:\\x", "D:/x"},
      {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(f.hostPath(in), want) << in;
}

TEST_F(FilesTest, ReadSeekAndSize) {
  const std::string data = pattern(100000);
  writeFile(at("big.bin"), data);
  int h = 0;
  ASSERT_EQ(files_.openRead(programPath(at("big.bin")), h), 0);
  // Valid handles are above 0, which leaves 0 free to mean "none", the value a failed open hands
  // back.
  EXPECT_GT(h, 0);

  uint64_t pos = 1;
  ASSERT_EQ(files_.seek(h, 0, 2, pos), 0);
  EXPECT_EQ(pos, data.size());
  // The third argument picks the origin: 0 the start, 1 the current position, 2 the end. From
  // 16384, 100 further on gives 16484, and the read below has to begin there.
  ASSERT_EQ(files_.seek(h, 16384, 0, pos), 0);
  ASSERT_EQ(files_.seek(h, 100, 1, pos), 0);
  EXPECT_EQ(pos, 16484u);

  std::vector<uint8_t> buf(20000);
  size_t got = 0;
  ASSERT_EQ(files_.read(h, buf.data(), buf.size(), got), 0);
  ASSERT_EQ(got, buf.size());
  EXPECT_EQ(std::string(buf.begin(), buf.end()), data.substr(16484, 20000));
  // A read at the end gives nothing, not an error.
  ASSERT_EQ(files_.seek(h, 0, 2, pos), 0);
  ASSERT_EQ(files_.read(h, buf.data(), buf.size(), got), 0);
  EXPECT_EQ(got, 0u);
  // A position before the start is refused rather than clamped to 0.
  EXPECT_NE(files_.seek(h, -1, 0, pos), 0);

  EXPECT_GE(files_.hostFd(h), 0);
  EXPECT_EQ(files_.close(h), 0);
  // Once closed, the handle is dead for every call tried here: a second close and a read give
  // InvalidHandle, and hostFd gives -1.
  EXPECT_EQ(files_.close(h), err::InvalidHandle);
  EXPECT_EQ(files_.read(h, buf.data(), 1, got), err::InvalidHandle);
  EXPECT_EQ(files_.hostFd(h), -1);
}

TEST_F(FilesTest, OpenErrors) {
  writeFile(at("plain"), "x");
  fs::create_directory(at("sub"));
  // The host reports ENOENT both for a missing file and for a missing directory on the way, and
  // the two need different codes. A directory is refused although the host would open one for
  // reading, and 300 characters exceed the usual limit of 255 for one name.
  struct Case {
    std::string path;
    uint16_t code;
  } cases[] = {
      {at("missing.txt"), err::FileNotFound},
      {at("nodir/missing.txt"), err::PathNotFound},
      {at("nodir/deeper/missing.txt"), err::PathNotFound},
      {at("plain/below"), err::PathNotFound},
      {at("sub"), err::AccessDenied},
      {at("sub") + "\\", err::AccessDenied},
      {at(std::string(300, 'n')), err::FilenameTooLong},
      {"", err::FileNotFound},
  };
  for (const Case& c : cases) {
    // Starts at a value that is no result, so the check for 0 proves that a failed open resets the
    // handle.
    int h = 99;
    EXPECT_EQ(files_.openRead(c.path, h), c.code) << c.path;
    EXPECT_EQ(h, 0) << c.path;
  }
  int h;
  // The two "existing" opens must not create the file, so a missing one is an error here, unlike
  // with openWriteCreate.
  EXPECT_EQ(files_.openWriteExisting(at("missing.txt"), h), err::FileNotFound);
  EXPECT_EQ(files_.openWriteExisting(at("sub"), h), err::AccessDenied);
  EXPECT_EQ(files_.openReadWriteExisting(at("nodir/x"), h), err::PathNotFound);
}

TEST_F(FilesTest, PermissionDeniedIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may read anything";
  writeFile(at("secret"), "x");
  ::chmod(at("secret").c_str(), 0);
  int h;
  EXPECT_EQ(files_.openRead(at("secret"), h), err::AccessDenied);
  auto e = entry("secret");
  ASSERT_TRUE(e);
  // Listing a file needs rights on its directory, not on the file, so it is still found with mode
  // 0 and merely marked read-only.
  EXPECT_EQ(e->attributes, attr::Archive | attr::ReadOnly);
}

TEST(FilesErrorTest, ErrnoCodesAndClasses) {
  // Several host errors share a code, such as EACCES, EPERM and EISDIR. EIO and ELOOP have no
  // counterpart and fall to 31, which the table below puts in the class Unknown.
  const std::pair<int, uint16_t> codes[] = {
      {ENOENT, 2},   {ENOTDIR, 3},  {EMFILE, 4},        {ENFILE, 4},   {EACCES, 5},
      {EPERM, 5},    {EISDIR, 5},   {EXDEV, 17},        {EROFS, 19},   {ETXTBSY, 32},
      {EBUSY, 32},   {EEXIST, 80},  {ENOSPC, 112},      {ENOTEMPTY, 145},
      {ENAMETOOLONG, 206},          {EIO, 31},          {ELOOP, 31},
  };
  for (auto [e, code] : codes) EXPECT_EQ(errorFromErrno(e), code) << e;
  // Given the path, ENOENT is refined by looking at the parent: "/no-such-dir-kelp" is missing, so
  // the path is at fault, while "/tmp" exists, so it is the file.
  EXPECT_EQ(errorFromErrno(ENOENT, "/no-such-dir-kelp/file"), err::PathNotFound);
  EXPECT_EQ(errorFromErrno(ENOENT, "/tmp/no-such-file-kelp"), err::FileNotFound);

  // Codes without a fitting class, such as 112 for a full disk and 17 for another device, come out
  // as Unknown.
  const std::pair<uint16_t, int> classes[] = {
      {2, errclass::NotFound},     {3, errclass::NotFound},      {18, errclass::NotFound},
      {4, errclass::OutOfResource}, {5, errclass::Authorization}, {19, errclass::Authorization},
      {32, errclass::Temporary},   {33, errclass::Locked},        {206, errclass::BadFormat},
      {123, errclass::BadFormat},  {80, errclass::AlreadyExists}, {31, errclass::Unknown},
      {112, errclass::Unknown},    {145, errclass::Unknown},      {17, errclass::Unknown},
  };
  for (auto [code, cls] : classes) EXPECT_EQ(errorClass(code), cls) << code;
}

TEST_F(FilesTest, AttributesAndStamps) {
  writeFile(at("file.txt"), "12345");
  writeFile(at(".hidden"), "");
  fs::create_directory(at("sub"));
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);

  struct tm tm {};
  tm.tm_year = 2021 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 4;
  tm.tm_hour = 5;
  tm.tm_min = 6;
  tm.tm_sec = 9;
  // -1 lets mktime decide about summer time, so the stamp has the same local hour in whatever zone
  // the test runs.
  tm.tm_isdst = -1;
  struct timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("file.txt").c_str(), times, 0), 0);
  // The date packs years since 1980, month and day: 2021 gives 41. The time packs hour, minute and
  // seconds halved, so 9 seconds are stored as 4 and the odd second is lost.
  const uint16_t date = (41 << 9) | (3 << 5) | 4, time = (5 << 11) | (6 << 5) | 4;

  auto f = entry("file.txt");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->attributes, attr::Archive);
  EXPECT_EQ(f->size, 5u);
  EXPECT_EQ(f->stamp.date, date);
  EXPECT_EQ(f->stamp.time, time);
  int h;
  // The stamp taken through an open handle must agree with the one the directory search gave.
  ASSERT_EQ(files_.openRead(at("file.txt"), h), 0);
  PackedStamp s;
  ASSERT_EQ(files_.stamp(h, s), 0);
  EXPECT_EQ(s.date, date);
  EXPECT_EQ(s.time, time);
  files_.close(h);

  // Before 1980: 1 January 1980, midnight.
  times[0].tv_sec = times[1].tv_sec = 86400 * 365 * 5;
  ASSERT_EQ(::utimensat(AT_FDCWD, at("file.txt").c_str(), times, 0), 0);
  f = entry("file.txt");
  ASSERT_TRUE(f);
  // 0x21 is year 0, month 1, day 1. The time set above, five times 365 days after 1970, falls in
  // 1974, which the packed year cannot express, so it is raised to the earliest date.
  EXPECT_EQ(f->stamp.date, 0x21);
  EXPECT_EQ(f->stamp.time, 0);

  auto hid = entry(".hidden");
  ASSERT_TRUE(hid);
  EXPECT_EQ(hid->attributes, attr::Archive | attr::Hidden);
  auto sub = entry("sub");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->attributes, attr::Directory);
  // The host gives directories a size of their own; the search reports 0 instead.
  EXPECT_EQ(sub->size, 0u);
  auto pipe = entry("pipe");
  ASSERT_TRUE(pipe);
  // A FIFO is neither file nor directory and is listed as a system entry without the archive mark,
  // so a search that does not ask for system entries passes it by.
  EXPECT_EQ(pipe->attributes, attr::System);

  // Root may write to a file of mode 0444, so the read-only mark can be expected only for other
  // users.
  if (::geteuid() != 0) {
    ::chmod(at("file.txt").c_str(), 0444);
    f = entry("file.txt");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->attributes, attr::Archive | attr::ReadOnly);
  }
}

TEST_F(FilesTest, OpeningAFifoDoesNotWait) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  int h = 0;
  // With no writer a blocking open would hang here.
  ASSERT_EQ(files_.openRead(at("fifo"), h), 0);
  uint8_t b;
  // Starts at 1 so that the 0 below must come from the call. A FIFO with no writer reads as at its
  // end, with no error.
  size_t got = 1;
  EXPECT_EQ(files_.read(h, &b, 1, got), 0);
  EXPECT_EQ(got, 0u);
  files_.close(h);
}

// A break whose descriptor is readable from the start (a key typed) and
// that says "go on" stopsAfter - 1 times (notices) before it says stop.
class CountedBreak : public WaitBreak {
 public:
  explicit CountedBreak(int stopsAfter) : stopsAfter_(stopsAfter) {
    // The byte is never taken out, so the descriptor stays readable and a wait on it returns at
    // once. The "(void)!" quiets the warning about an unused result.
    if (::pipe(fds_) == 0) (void)!::write(fds_[1], "k", 1);
  }
  ~CountedBreak() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int breakFd() override { return fds_[0]; }
  // Counts each question. With stopsAfter 3 the answers are go on, go on, stop, and asked ends at
  // 3.
  bool breakNow() override { return ++asked >= stopsAfter_; }
  int asked = 0;

 private:
  int fds_[2] = {-1, -1};
  int stopsAfter_;
};

// A write to a FIFO no one reads takes what fits, then waits for the FIFO
// and the break together: notices let it wait on, a key ends it. A
// regular file never waits and never asks.
TEST_F(FilesTest, AWriteThatWouldWaitForeverEndsOnTheBreak) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  // The reading end has to be open before the writer: a FIFO cannot be opened for writing without
  // waiting while no reader is there. O_NONBLOCK spares this open the same wait for a writer.
  const int reader = ::open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
  // Three times what the FIFO holds, so the write is sure to get stuck after the first third.
  const std::vector<uint8_t> bytes(static_cast<size_t>(capacity) * 3, 'b');
  int h = 0;
  bool existed = false;
  ASSERT_EQ(files_.openWriteCreate(at("fifo"), h, existed), 0);
  CountedBreak brk(3);
  size_t wrote = 0;
  EXPECT_EQ(files_.write(h, bytes.data(), bytes.size(), wrote, brk), err::Interrupted);
  // An interrupted write still reports what went through: the FIFO's whole capacity, and nothing
  // of the remaining two thirds.
  EXPECT_EQ(wrote, static_cast<size_t>(capacity));
  EXPECT_EQ(brk.asked, 3);
  files_.close(h);
  ::close(reader);

  ASSERT_EQ(files_.openWriteCreate(at("plain"), h, existed), 0);
  // This break would stop the write at its first question, so complete success together with asked
  // at 0 shows that it was not consulted.
  CountedBreak never(1);
  EXPECT_EQ(files_.write(h, bytes.data(), bytes.size(), wrote, never), err::None);
  EXPECT_EQ(wrote, bytes.size());
  EXPECT_EQ(never.asked, 0);
  files_.close(h);
  EXPECT_EQ(fs::file_size(at("plain")), bytes.size());
}

// A key between the pieces of a copy ends it: the old target whole,
// nothing beside it.
TEST_F(FilesTest, ACopyEndsOnAKeyBetweenPieces) {
  // Large enough to be copied in more than one piece. The temporary stream closes at the end of
  // the statement, so the copy sees the full length.
  std::ofstream(at("src"), std::ios::binary) << std::string(1 << 20, 's');
  std::ofstream(at("dst"), std::ios::binary) << "the old copy";
  CountedBreak brk(1);
  EXPECT_EQ(files_.copy(at("src"), at("dst"), &brk), err::Interrupted);
  EXPECT_EQ(brk.asked, 1);
  std::ifstream in(at("dst"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old copy");
  // Two entries, src and dst: a partly written copy must not be left behind under another name.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(FilesTest, WildcardSearch) {
  for (const char* n : {"Alpha.TXT", "beta.txt", "gamma.c", "noext", "x.y.z", ".hid"}) writeFile(at(n), "");
  fs::create_directory(at("sub.d"));
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    uint8_t mask;
    V want;
  } cases[] = {
      {"*", 0, {"Alpha.TXT", "beta.txt", "gamma.c", "noext", "x.y.z"}},
      {"*.*", 0, {"Alpha.TXT", "beta.txt", "gamma.c", "noext", "x.y.z"}},
      {"*.txt", 0, {"Alpha.TXT", "beta.txt"}},
      {"*.TXT", 0, {"Alpha.TXT", "beta.txt"}},
      {"?ETA.*", 0, {"beta.txt"}},
      {"????", 0, {}},
      {"?????", 0, {"noext", "x.y.z"}},
      {"noext.*", 0, {"noext"}},
      {"*.z", 0, {"x.y.z"}},
      {"ALPHA.txt", 0, {"Alpha.TXT"}},
      {"a*t", 0, {"Alpha.TXT"}},
      {"*", attr::Directory, {".", "..", "Alpha.TXT", "beta.txt", "gamma.c", "noext", "sub.d", "x.y.z"}},
      {"*.d", attr::Directory, {"sub.d"}},
      {"*", attr::Hidden, {".hid", "Alpha.TXT", "beta.txt", "gamma.c", "noext", "x.y.z"}},
      {"", 0x17, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(at(c.pattern), c.mask), c.want) << c.pattern;

  DirSearch s;
  FoundEntry e;
  // An existing directory without a match and a directory that is missing are told apart by their
  // codes.
  EXPECT_EQ(files_.findFirst(at("zzz*"), 0x17, s, e), err::NoMoreFiles);
  EXPECT_EQ(files_.findFirst(at("nodir/*"), 0x17, s, e), err::PathNotFound);
  ASSERT_EQ(files_.findFirst(programPath(at("gamma.c")), 0, s, e), 0);
  EXPECT_EQ(e.name, "gamma.c");
  // A finished search stays finished: asking again repeats the code instead of starting over.
  EXPECT_EQ(files_.findNext(s, e), err::NoMoreFiles);
  EXPECT_EQ(files_.findNext(s, e), err::NoMoreFiles);

  // No directory part: the current directory.
  enterDir();
  // "*.c" has no directory part, so this works only after enterDir().
  EXPECT_EQ(found("*.c", 0), V{"gamma.c"});
}

TEST_F(FilesTest, ExactCaseComesFirst) {
  writeFile(at("readme"), "lower");
  writeFile(at("README"), "upper");
  // Both spellings match either pattern. Trying each in turn rules out that the right one came
  // first merely through the order in the directory. The other spelling must still follow from
  // findNext.
  for (const char* n : {"readme", "README"}) {
    DirSearch s;
    FoundEntry e;
    ASSERT_EQ(files_.findFirst(at(n), 0, s, e), 0);
    EXPECT_EQ(e.name, n);
    ASSERT_EQ(files_.findNext(s, e), 0);
  }
}

// A plain name's search gives the name first and then its case variants,
// from the directory it named even when another is current by then; a name
// whose exact entry the search leaves out gives what the whole directory
// holds instead.
TEST_F(FilesTest, APlainNameLeadsOnToItsCaseVariantsFromItsOwnDirectory) {
  // Each file holds its own name, so the size of 5 below confirms that "notes" was examined.
  for (const char* n : {"notes", "NOTES", "Notes", "other"}) writeFile(at(n), n);
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  writeFile(at("PIPE"), "upper");
  writeFile(at(".hid"), "hidden");
  ::symlink("nowhere", at("gone").c_str());
  enterDir();
  DirSearch s;
  FoundEntry e;
  ASSERT_EQ(files_.findFirst("notes", attr::ReadOnly, s, e), 0);
  EXPECT_EQ(e.name, "notes");
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.attributes & attr::Archive, attr::Archive);
  // The search began with a relative name. Moving elsewhere before findNext shows that it stays
  // with the directory it started in; looking the name up again from "/" would miss the variants.
  ASSERT_EQ(::chdir("/"), 0);
  std::vector<std::string> rest;
  while (files_.findNext(s, e) == 0) rest.push_back(e.name);
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"NOTES", "Notes"}));

  enterDir();
  // The mask decides whether the exact entry is reported. With ReadOnly the FIFO "pipe" is left
  // out and the variant "PIPE" comes instead; with System both come, the exact one first.
  struct Case {
    const char* name;
    uint8_t mask;
    std::vector<std::string> want;  // in the order found
  } cases[] = {
      {"pipe", attr::ReadOnly, {"PIPE"}},            // the FIFO is a system entry
      {"pipe", attr::System, {"pipe", "PIPE"}},
      {".hid", attr::ReadOnly, {}},
      {".hid", attr::Hidden, {".hid"}},
      {"gone", 0, {"gone"}},                         // a dangling link, as itself
      {"nothing", 0, {}},
  };
  // The names are compared unsorted here, because the order is part of what is checked.
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (uint16_t rc = files_.findFirst(c.name, c.mask, s, e); rc == 0; rc = files_.findNext(s, e))
      got.push_back(e.name);
    EXPECT_EQ(got, c.want) << c.name;
  }
  EXPECT_EQ(files_.findFirst("nodir/notes", 0, s, e), err::PathNotFound);
}

TEST_F(FilesTest, CopyReplacesAndKeepsMode) {
  const std::string data = pattern(200000);
  writeFile(at("src"), data);
  ::chmod(at("src").c_str(), 0640);
  // The old target is longer than the source, 300000 bytes against 200000, so a copy that merely
  // wrote over its beginning would leave a tail and fail the comparison.
  writeFile(at("dst"), std::string(300000, 'z'));

  ASSERT_EQ(files_.copy(programPath(at("src")), programPath(at("dst"))), 0);
  EXPECT_EQ(readAll(at("dst")), data);
  struct stat st;
  ASSERT_EQ(::stat(at("dst").c_str(), &st), 0);
  // The target existed with its own permissions, yet it ends up with the source's 0640.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_EQ(files_.copy(at("src"), at("fresh")), 0);
  EXPECT_EQ(readAll(at("fresh")), data);

  // Onto itself: refused, the data survives.
  EXPECT_NE(files_.copy(at("src"), at("src")), 0);
  EXPECT_EQ(readAll(at("src")), data);

  fs::create_directory(at("sub"));
  EXPECT_EQ(files_.copy(at("missing"), at("x")), err::FileNotFound);
  EXPECT_EQ(files_.copy(at("sub"), at("x")), err::AccessDenied);
  EXPECT_EQ(files_.copy(at("src"), at("nodir/x")), err::PathNotFound);
  // The copies from a missing file and from a directory both named x as target, and neither may
  // leave an empty file there.
  EXPECT_FALSE(fs::exists(at("x")));
}

TEST_F(FilesTest, MoveRemoveAndRemoveDir) {
  writeFile(at("a"), "A");
  writeFile(at("b"), "B");
  fs::create_directory(at("sub"));

  ASSERT_EQ(files_.move(at("a"), programPath(at("sub/a2"))), 0);
  EXPECT_FALSE(fs::exists(at("a")));
  EXPECT_EQ(readAll(at("sub/a2")), "A");
  // An existing target is not overwritten.
  EXPECT_EQ(files_.move(at("b"), at("sub/a2")), err::FileExists);
  EXPECT_EQ(readAll(at("sub/a2")), "A");
  EXPECT_EQ(files_.move(at("missing"), at("c")), err::FileNotFound);
  EXPECT_EQ(files_.move(at("b"), at("nodir/c")), err::PathNotFound);

  // The order matters: sub still holds a2 here, so removeDir refuses. It succeeds further down,
  // once remove() has deleted the file. remove() itself does not take directories.
  EXPECT_EQ(files_.removeDir(at("sub")), err::DirNotEmpty);
  EXPECT_EQ(files_.remove(at("sub")), err::AccessDenied);
  EXPECT_EQ(files_.remove(at("sub/a2")), 0);
  EXPECT_EQ(files_.remove(at("sub/a2")), err::FileNotFound);
  EXPECT_EQ(files_.removeDir(programPath(at("sub"))), 0);
  EXPECT_FALSE(fs::exists(at("sub")));
  // A missing directory gives PathNotFound, while remove() gives FileNotFound for a missing file.
  EXPECT_EQ(files_.removeDir(at("sub")), err::PathNotFound);
}

TEST_F(FilesTest, MoveAcrossFileSystemsIsNotSameDevice) {
  struct stat shm, here;
  if (::stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode)) GTEST_SKIP() << "no /dev/shm";
  ASSERT_EQ(::stat(dir_.c_str(), &here), 0);
  if (shm.st_dev == here.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
  std::string tmpl = "/dev/shm/kelp-xdev-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) GTEST_SKIP() << "cannot write /dev/shm";
  ::close(fd);
  // move() does not fall back to copying: it reports the other device and leaves the source alone,
  // so the caller has to decide on copy and delete.
  EXPECT_EQ(files_.move(tmpl, at("moved")), err::NotSameDevice);
  EXPECT_TRUE(fs::exists(tmpl));
  ::unlink(tmpl.c_str());
}

TEST_F(FilesTest, NamesWithAnyBytes) {
  // Names are bytes, not text: one of these is not valid UTF-8 and one holds a control character.
  // None contains a slash or a backslash, since both are separators in program paths.
  const std::string names[] = {"with blank", "quo\"te's", "$HOME;ls", "caf\xc3\xa9.txt", "\xff\xfe\x01",
                               "semi;colon & amp", "back`tick`"};
  for (const std::string& n : names) {
    int h = 0;
    // Starts as true, so the false expected below must have been set by the call for a new file.
    bool existed = true;
    ASSERT_EQ(files_.openWriteCreate(at(n), h, existed), 0) << n;
    EXPECT_FALSE(existed);
    size_t wrote;
    ASSERT_EQ(files_.write(h, reinterpret_cast<const uint8_t*>(n.data()), n.size(), wrote), 0);
    files_.close(h);
    EXPECT_EQ(readAll(at(n)), n);
    EXPECT_TRUE(entry(n)) << n;

    ASSERT_EQ(files_.copy(at(n), at(n + ".bak")), 0) << n;
    ASSERT_EQ(files_.move(at(n + ".bak"), at(n + " moved")), 0) << n;
    ASSERT_EQ(files_.openRead(at(n + " moved"), h), 0) << n;
    std::string back(n.size(), '\0');
    size_t got;
    files_.read(h, reinterpret_cast<uint8_t*>(back.data()), back.size(), got);
    files_.close(h);
    EXPECT_EQ(back, n);
    EXPECT_EQ(files_.remove(at(n + " moved")), 0);
    EXPECT_EQ(files_.remove(at(n)), 0);
  }
  // Each name was copied, moved and removed again, so something left over here would be a file
  // that one of the steps forgot.
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(FilesTest, WriteCreateNeverTruncates) {
  writeFile(at("keep"), "0123456789");
  int h = 0;
  bool existed = false;
  ASSERT_EQ(files_.openWriteCreate(at("keep"), h, existed), 0);
  EXPECT_TRUE(existed);
  size_t wrote;
  ASSERT_EQ(files_.write(h, reinterpret_cast<const uint8_t*>("ab"), 2, wrote), 0);
  EXPECT_EQ(wrote, 2u);
  files_.close(h);
  // Writing starts at position 0 and the old length stays: "ab" replaces "01" and the other eight
  // characters remain.
  EXPECT_EQ(readAll(at("keep")), "ab23456789");
  EXPECT_EQ(files_.openWriteCreate(at("nodir/new"), h, existed), err::PathNotFound);
}

TEST_F(FilesTest, CurrentDirectoryAndDrives) {
  fs::create_directory(at("sub dir"));
  ASSERT_EQ(files_.changeDir(programPath(at("sub dir"))), 0);
  // currentDir() gives neither the drive nor the leading separator, so "/tmp/k/sub dir" is
  // expected as "tmp\k\sub dir". Dropping the last part from the expected text gives the parent.
  std::string want = at("sub dir").substr(1);
  std::replace(want.begin(), want.end(), '/', '\\');
  EXPECT_EQ(files_.currentDir(), want);
  ASSERT_EQ(files_.changeDir(".."), 0);
  EXPECT_EQ(files_.currentDir(), want.substr(0, want.rfind('\\')));

  EXPECT_EQ(files_.changeDir("no-such-dir"), err::PathNotFound);
  // A failed change must leave the current directory as it was.
  EXPECT_EQ(files_.currentDir(), want.substr(0, want.rfind('\\')));
  ASSERT_EQ(files_.changeDir("C:\\"), 0);
  // With the leading separator left out, the root comes back as an empty string.
  EXPECT_EQ(files_.currentDir(), "");

  EXPECT_EQ(files_.currentDrive(), 3);
  EXPECT_EQ(files_.selectDrive(3), 0);
  // Drives count from 1 for A:, so 3 is C:, the one drive there is. Its neighbours and A: are
  // refused, and freeSpace() gives no value for them.
  EXPECT_EQ(files_.selectDrive(1), err::InvalidDrive);
  EXPECT_EQ(files_.selectDrive(4), err::InvalidDrive);
  EXPECT_TRUE(files_.freeSpace(0).has_value());
  EXPECT_TRUE(files_.freeSpace(3).has_value());
  EXPECT_FALSE(files_.freeSpace(1).has_value());
  EXPECT_FALSE(files_.freeSpace(4).has_value());
}

// Puts fd onto standard input for the life of the object.
class StdinSwap {
 public:
  // The real standard input is kept in a duplicate before fd takes its place. dupStdin() has to be
  // called while this object lives; the handle it returns goes on working afterwards.
  explicit StdinSwap(int fd) : saved_(::dup(0)) { ::dup2(fd, 0); }
  ~StdinSwap() {
    ::dup2(saved_, 0);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Writes data to a pipe in small pieces, then closes it.
void feed(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    // Pieces of 3000 bytes make the reader meet short reads that do not line up with its own
    // buffer. Closing the descriptor at the end is what lets the reader see the end of the data.
    ssize_t w = ::write(fd, data.data() + off, std::min<size_t>(3000, data.size() - off));
    if (w <= 0) break;
    off += static_cast<size_t>(w);
  }
  ::close(fd);
}

std::string readFrom(Files& f, int h, uint64_t at, size_t n) {
  uint64_t pos;
  if (f.seek(h, static_cast<int64_t>(at), 0, pos) != 0) return "<seek failed>";
  std::string out;
  std::vector<uint8_t> buf(4096);
  // A pipe may hand over less than was asked, so reading goes on until n bytes are there or a read
  // gives nothing. At the end of the data the result is simply shorter than n.
  while (out.size() < n) {
    size_t got = 0;
    if (f.read(h, buf.data(), std::min(buf.size(), n - out.size()), got) != 0 || got == 0) break;
    out.append(buf.begin(), buf.begin() + static_cast<long>(got));
  }
  return out;
}

TEST_F(FilesTest, PipedStdinCanBeReadAgain) {
  const std::string data = pattern(40 * 1024);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  // The writer needs a thread of its own: a pipe holds a limited amount, and a write that filled
  // it would wait for a reader that had not started yet.
  std::thread writer([&] { feed(p[1], data); });
  int h;
  {
    StdinSwap swap(p[0]);
    h = files_.dupStdin();
  }
  ::close(p[0]);
  ASSERT_GT(h, 0);

  // Asks for 100 bytes more than there are, so this read runs into the end of the data. The
  // following ones go back, which a pipe cannot do by itself, so the bytes already taken must have
  // been kept.
  EXPECT_EQ(readFrom(files_, h, 0, data.size() + 100), data);
  EXPECT_EQ(readFrom(files_, h, 0, data.size()), data);
  EXPECT_EQ(readFrom(files_, h, 16384, 100), data.substr(16384, 100));
  writer.join();
  files_.close(h);
}

TEST_F(FilesTest, PipedStdinSeekAheadReadsUpToThePosition) {
  const std::string data = pattern(30000);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::thread writer([&] { feed(p[1], data); });
  int h;
  {
    StdinSwap swap(p[0]);
    h = files_.dupStdin();
  }
  ::close(p[0]);
  // The first access is far ahead: the 20000 bytes before it have to be read and kept too, because
  // the next line goes back to position 100.
  EXPECT_EQ(readFrom(files_, h, 20000, 500), data.substr(20000, 500));
  EXPECT_EQ(readFrom(files_, h, 100, 500), data.substr(100, 500));
  EXPECT_EQ(readFrom(files_, h, 29990, 100), data.substr(29990));
  // Seeking past the end is allowed and the read there finds nothing; a refused seek would have
  // given the marker text instead of an empty string.
  EXPECT_EQ(readFrom(files_, h, 40000, 10), "");
  writer.join();
  files_.close(h);
}

TEST_F(FilesTest, RegularFileStdinIsSeekable) {
  const std::string data = pattern(50000);
  writeFile(at("in"), data);
  int fd = ::open(at("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int h;
  {
    StdinSwap swap(fd);
    h = files_.dupStdin();
  }
  ::close(fd);
  ASSERT_GT(h, 0);
  uint64_t size;
  // For a regular file the seek to the end tells the size directly, without reading the contents
  // first.
  ASSERT_EQ(files_.seek(h, 0, 2, size), 0);
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(readFrom(files_, h, 40000, 10000), data.substr(40000));
  EXPECT_EQ(readFrom(files_, h, 0, 100), data.substr(0, 100));
  files_.close(h);
}

}  // namespace
}  // namespace kelp

namespace kelp {
namespace {

TEST(FreeSpaceAt, MeasuresTheFileSystemThePathIsOn) {
  Files files;
  struct statvfs shm;
  if (::statvfs("/dev/shm", &shm) != 0) GTEST_SKIP() << "no /dev/shm";
  // Neither the directory nor the file exists, so the room has to be measured at the part of the
  // path that does, /dev/shm, and not in the current directory.
  std::optional<uint64_t> at = files.freeSpaceAt("/dev/shm/not-there-yet/file.txt");
  ASSERT_TRUE(at);
  // f_bavail is the number of blocks open to ordinary users, counted in units of f_frsize. The
  // cast comes first so that the product is computed in 64 bits.
  uint64_t expected = static_cast<uint64_t>(shm.f_bavail) * shm.f_frsize;
  // Other processes may write meanwhile: the same file system within 1%.
  EXPECT_NEAR(static_cast<double>(*at), static_cast<double>(expected), expected / 100.0 + 4096);
}

}  // namespace
}  // namespace kelp

namespace kelp {
namespace {

TEST(OpenRead, ATerminalIsNotReadAsAFile) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals";
  Files files;
  int h = 0;
  // ptsname gives the terminal's other end, a device that could be opened but whose reads would
  // wait for typing. It is refused like a directory, and the handle is left at 0.
  EXPECT_EQ(files.openRead(ptsname(master), h), err::AccessDenied);
  EXPECT_EQ(h, 0);
  ::close(master);
}

}  // namespace
}  // namespace kelp
