// A file's bytes mapped in place, and the file cut short under the mapping.
#include "platform/mapped_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kelp {
namespace {

struct MappedFile {
  std::string path;
  Files files;
  int handle = 0;

  explicit MappedFile(const std::string& bytes) {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelp-window-XXXXXX";
    const int fd = ::mkstemp(path.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    EXPECT_EQ(files.openRead(path, handle), 0);
  }
  ~MappedFile() { std::filesystem::remove(path); }
};

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(MappedWindow, HoldsTheFileFromAPageBoundaryAsFarAsItReaches) {
  const size_t page = MappedWindow::pageSize();
  const std::string bytes = pattern(10 * page + 123);
  MappedFile f(bytes);
  MappedWindow w;
  using Mapping = MappedWindow::Mapping;
  // From inside the third page: the window starts at that page and ends
  // with the file, short of the length asked for.
  ASSERT_EQ(w.map(f.files, f.handle, 2 * page + 5, 64 * page, 100), Mapping::Mapped);
  EXPECT_EQ(w.start(), 2 * page);
  EXPECT_EQ(w.end(), bytes.size());
  EXPECT_TRUE(w.holds(2 * page + 5, bytes.size()));
  EXPECT_FALSE(w.holds(2 * page - 1, 3 * page));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.at(2 * page + 5)), 300), bytes.substr(2 * page + 5, 300));
  EXPECT_FALSE(w.spoilt());
  // Too few bytes left, past the end, data that waits: nothing mapped.
  EXPECT_EQ(w.map(f.files, f.handle, bytes.size() - 50, page, 100), Mapping::NearTheEnd);
  EXPECT_FALSE(w.mapped());
  EXPECT_EQ(w.map(f.files, f.handle, bytes.size(), page, 1), Mapping::NearTheEnd);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string fifo = "/proc/self/fd/" + std::to_string(fds[0]);
  int pipeHandle = 0;
  ASSERT_EQ(f.files.openRead(fifo, pipeHandle), 0);
  EXPECT_EQ(w.map(f.files, pipeHandle, 0, page, 1), Mapping::Refused);
  f.files.close(pipeHandle);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(MappedWindow, AFileCutShortUnderTheWindowReadsAsZerosAndSpoilsIt) {
  const size_t page = MappedWindow::pageSize();
  const std::string bytes = pattern(16 * page);
  MappedFile f(bytes);
  MappedWindow w;
  ASSERT_EQ(w.map(f.files, f.handle, 0, bytes.size(), 1), MappedWindow::Mapping::Mapped);
  struct sigaction before {};
  sigaction(SIGBUS, nullptr, &before);
  {
    MappedWindow::Guard guard(w);
    // Cut to the middle of the fifth page: the rest of it reads as zeros
    // without a fault, the pages after it fault.
    ASSERT_EQ(::truncate(f.path.c_str(), static_cast<off_t>(4 * page + 10)), 0);
    const volatile uint8_t* p = w.at(0);
    unsigned sum = 0;
    for (size_t i = 6 * page; i < 16 * page; ++i) sum += p[i];
    EXPECT_EQ(sum, 0u);
    EXPECT_TRUE(w.spoilt());
    EXPECT_EQ(w.spoiltAt(), 6 * page);
    EXPECT_EQ(p[3], static_cast<uint8_t>('d'));  // the bytes before stay
  }
  // The handler there was before is back.
  struct sigaction after {};
  sigaction(SIGBUS, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);
}

TEST(MappedWindow, ACutNoFaultToldIsFoundWhenTheSizeIsAsked) {
  const size_t page = MappedWindow::pageSize();
  MappedFile f(pattern(8 * page));
  MappedWindow w;
  ASSERT_EQ(w.map(f.files, f.handle, 0, 8 * page, 1), MappedWindow::Mapping::Mapped);
  EXPECT_FALSE(w.cutShort(f.files, f.handle));
  ASSERT_EQ(::truncate(f.path.c_str(), static_cast<off_t>(5 * page - 7)), 0);
  EXPECT_TRUE(w.cutShort(f.files, f.handle));
  EXPECT_EQ(w.spoiltAt(), 5 * page);  // the page after the one the new end is in
}

TEST(MappedWindowDeathTest, ABusErrorOutsideTheWindowIsNotSwallowed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const size_t page = MappedWindow::pageSize();
  MappedFile guarded(pattern(4 * page)), other(pattern(4 * page));
  EXPECT_DEATH(
      {
        MappedWindow w;
        if (w.map(guarded.files, guarded.handle, 0, 4 * page, 1) != MappedWindow::Mapping::Mapped) std::abort();
        MappedWindow::Guard guard(w);
        const int fd = ::open(other.path.c_str(), O_RDONLY);
        auto* p = static_cast<volatile uint8_t*>(::mmap(nullptr, 4 * page, PROT_READ, MAP_PRIVATE, fd, 0));
        if (::ftruncate(::open(other.path.c_str(), O_WRONLY), 0) != 0) std::abort();
        (void)p[2 * page];  // a fault on a mapping of someone else's
        std::fprintf(stderr, "swallowed\n");
        std::exit(0);
      },
      "");
}

}  // namespace
}  // namespace kelp
