#include "platform/mapped_window.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelp {

// What the bus error handler reaches: a handler sees only process-wide
// data. The main thread alone reads files, so one window at a time is
// guarded; a guard inside another puts the outer window back when it ends.
struct BusErrorCatch {
  std::atomic<MappedWindow*> active{nullptr};
  struct sigaction previous {};
  int depth = 0;  // guards alive

  static void handler(int sig, siginfo_t* info, void* context);
};

namespace {
BusErrorCatch busErrors;
size_t thePageSize = 0;
}  // namespace

void BusErrorCatch::handler(int sig, siginfo_t* info, void* /*context*/) {
  const int saved = errno;
  MappedWindow* w = busErrors.active.load();
  // A fault the kernel raised on a page of the guarded window: the file
  // was cut short under it.
  if (w != nullptr && info->si_code > 0 && w->spoil(reinterpret_cast<uintptr_t>(info->si_addr))) {
    errno = saved;
    return;
  }
  // Anyone else's: the handler there was before takes it, as it would have
  // without this one. A fault happens again once this returns; a signal
  // that was sent is sent again.
  sigaction(SIGBUS, &busErrors.previous, nullptr);
  if (info->si_code <= 0) raise(sig);
  errno = saved;
}

size_t MappedWindow::pageSize() {
  if (thePageSize == 0) {
    const long n = ::sysconf(_SC_PAGESIZE);
    thePageSize = n > 0 ? static_cast<size_t>(n) : 4096;
  }
  return thePageSize;
}

MappedWindow::Mapping MappedWindow::map(Files& files, int handle, uint64_t offset, size_t length, size_t atLeast) {
  unmap();
  const int fd = files.hostFd(handle);
  struct stat st;
  if (fd < 0 || files.mayWait(handle) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Mapping::Refused;
  const auto size = static_cast<uint64_t>(st.st_size);
  const uint64_t from = offset & ~static_cast<uint64_t>(pageSize() - 1);
  if (offset >= size || size - offset < std::max<size_t>(atLeast, 1)) return Mapping::NearTheEnd;
  const auto len = static_cast<size_t>(std::min<uint64_t>(offset - from + length, size - from));
  // Private and writable: a count that changed bytes in place (the 7-bit
  // strip) would change its own copy of the page, never the file.
  void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, static_cast<off_t>(from));
  if (p == MAP_FAILED) return Mapping::Refused;
  // Read once, front to back: the kernel may read ahead and drop behind.
  ::madvise(p, len, MADV_SEQUENTIAL);
  start_ = from;
  length_.store(len);
  spoiltAt_.store(NotSpoilt);
  base_.store(static_cast<const uint8_t*>(p));
  return Mapping::Mapped;
}

void MappedWindow::unmap() {
  const uint8_t* b = base_.exchange(nullptr);
  if (b != nullptr) ::munmap(const_cast<uint8_t*>(b), length_.load());
  length_.store(0);
  start_ = 0;
  spoiltAt_.store(NotSpoilt);
}

bool MappedWindow::cutShort(Files& files, int handle) {
  if (!mapped() || spoilt()) return spoilt();
  struct stat st;
  const int fd = files.hostFd(handle);
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size >= end()) return false;
  // The page that holds the new end reads as zeros past it; the pages
  // after it would fault.
  const uint64_t page = pageSize();
  spoiltAt_.store(std::max(start_, (size + page - 1) / page * page));
  return true;
}

bool MappedWindow::spoil(uintptr_t address) noexcept {
  const auto base = reinterpret_cast<uintptr_t>(base_.load());
  const size_t len = length_.load();
  if (base == 0 || address < base || address >= base + len) return false;
  const uintptr_t page = address & ~static_cast<uintptr_t>(thePageSize - 1);
  // Zeros from the faulting page to the window's end: one fault, not one a page.
  void* p = ::mmap(reinterpret_cast<void*>(page), base + len - page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (p == MAP_FAILED) return false;
  const uint64_t at = start_ + (page - base);
  if (at < spoiltAt_.load()) spoiltAt_.store(at);
  return true;
}

MappedWindow::Guard::Guard(MappedWindow& w) : previous_(busErrors.active.load()) {
  pageSize();  // known before any fault needs it
  if (busErrors.depth++ == 0) {
    struct sigaction sa {};
    sa.sa_sigaction = &BusErrorCatch::handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    installed_ = sigaction(SIGBUS, &sa, &busErrors.previous) == 0;
  }
  busErrors.active.store(&w);
}

MappedWindow::Guard::~Guard() {
  busErrors.active.store(previous_);
  if (--busErrors.depth == 0 && installed_) sigaction(SIGBUS, &busErrors.previous, nullptr);
}

}  // namespace kelp
