// Files, directories and drives on POSIX.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/ioctl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kelp {

namespace {

constexpr size_t CopyChunk = 64 * 1024;

int retryOpen(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t retryRead(int fd, void* buf, size_t n) {
  ssize_t r;
  do {
    r = ::read(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  return r;
}

// A pipe or FIFO whose reader has gone (a printer path, an output file)
// must fail the write with EPIPE, not end the program: SIGPIPE is held for
// this thread while it lives, and one that the writes raised is taken back.
class HoldSigpipe {
 public:
  HoldSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~HoldSigpipe() {
    const int saved = errno;
    if (!wasPending_) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }
  HoldSigpipe(const HoldSigpipe&) = delete;
  HoldSigpipe& operator=(const HoldSigpipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

// Writes everything or fails; false leaves errno set.
bool writeAll(int fd, const uint8_t* buf, size_t n, size_t& wrote) {
  HoldSigpipe hold;
  wrote = 0;
  while (wrote < n) {
    ssize_t w = ::write(fd, buf + wrote, n - wrote);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    wrote += static_cast<size_t>(w);
  }
  return true;
}

ReplaceTrace* replaceTrace = nullptr;

void traceStep(const char* what) {
  if (replaceTrace != nullptr) replaceTrace->step(what);
}

// A descriptor's writes come back rather than wait, so that a key can be
// waited for beside it.
bool setNonBlocking(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  return fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

// Whether the break's descriptor is readable now and the break says stop:
// a key typed between two pieces of work.
bool breakAsked(WaitBreak* brk) {
  if (brk == nullptr) return false;
  const int wake = brk->breakFd();
  if (wake < 0) return false;
  pollfd p{wake, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & POLLIN) && brk->breakNow();
}

// Waits until fd takes bytes again or the break says stop: false then.
bool waitWritable(int fd, WaitBreak& brk) {
  for (;;) {
    const int wake = brk.breakFd();
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
    brk.waiting(true);
    const int r = ::poll(fds, wake >= 0 ? 2 : 1, -1);
    brk.waiting(false);
    if (r < 0 && errno == EINTR) continue;  // a resize, a child: wait on
    if (r < 0) return true;                 // let the write tell
    if (wake >= 0 && (fds[1].revents & POLLIN)) {
      if (brk.breakNow()) return false;
      continue;
    }
    return true;  // room, or the reader gone: the write says which
  }
}

// Writes all of buf to a non-blocking descriptor, waiting for it with the
// break beside it: 0, Interrupted, or the error.
uint16_t writeBreakable(int fd, const uint8_t* buf, size_t n, size_t& wrote, WaitBreak& brk) {
  HoldSigpipe hold;
  wrote = 0;
  while (wrote < n) {
    const ssize_t w = ::write(fd, buf + wrote, n - wrote);
    if (w > 0) {
      wrote += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitWritable(fd, brk)) return err::Interrupted;
      continue;
    }
    return errorFromErrno(w == 0 ? ENOSPC : errno);
  }
  return err::None;
}

bool pwriteAll(int fd, const uint8_t* buf, size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, buf, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    buf += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

// The open itself must not wait for a FIFO's writer or a device; reads after
// it are ordinary blocking reads.
void clearNonBlock(int fd) {
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

// ENOENT means "path not found" when the directory that should hold the
// last component is itself missing.
bool parentMissing(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return false;
  std::string parent = slash == 0 ? std::string("/") : p.substr(0, slash);
  struct stat st;
  return ::stat(parent.c_str(), &st) != 0;
}

PackedStamp packStamp(time_t t) {
  struct tm tm {};
  PackedStamp s;
  if (::localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) return s;
  if (tm.tm_year > 80 + 127) {
    // Beyond what seven bits of years hold: the last representable moment.
    s.date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    s.time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return s;
  }
  s.date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  s.time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return s;
}

// Whether the user may write a file, from its mode bits: one system call
// less per directory entry. Root may write anything on a file system that
// is not mounted read-only; fsReadOnly tells that for the whole directory.
bool userMayWrite(const struct stat& st, bool fsReadOnly, int dirFd, const std::string& name) {
  const uid_t uid = ::geteuid();
  if (uid == 0) return !fsReadOnly;
  if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
  // Group and others: supplementary groups and ACLs need the kernel's word.
  return ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) == 0;
}

// The attributes of a directory entry: dirFd is its directory, so no path
// is walked again.
uint8_t attributesOf(const struct stat& st, const std::string& name, int dirFd, bool fsReadOnly) {
  uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= attr::Directory;
  if (S_ISREG(st.st_mode)) a |= attr::Archive;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
    a |= attr::System;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= attr::Hidden;
  if (!userMayWrite(st, fsReadOnly, dirFd, name)) a |= attr::ReadOnly;
  return a;
}

unsigned char foldCase(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The bytes "?" takes at name[n]: one, or in UTF-8 names a whole character.
size_t oneCharacter(std::string_view name, size_t n, bool utf8) {
  if (!utf8 || static_cast<unsigned char>(name[n]) < 0x80) return 1;
  const Utf8Sequence seq = utf8SequenceAt(reinterpret_cast<const uint8_t*>(name.data()) + n, name.size() - n);
  return seq.length ? seq.length : 1;
}

// "*" and "?" against a name, ASCII letters without regard to case.
bool wildMatch(std::string_view pat, std::string_view name, bool utf8) {
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pat.size() && pat[p] == '?') {
      ++p;
      n += oneCharacter(name, n, utf8);
    } else if (p < pat.size() &&
               foldCase(static_cast<unsigned char>(pat[p])) == foldCase(static_cast<unsigned char>(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      starN += oneCharacter(name, starN, utf8);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// A trailing ".*" also matches a name with no extension, so "*.*" is every
// name and "readme.*" finds "readme".
bool patternMatches(std::string_view pat, std::string_view name, bool utf8 = false) {
  if (pat.empty()) return false;
  if (wildMatch(pat, name, utf8)) return true;
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*")
    return wildMatch(pat.substr(0, pat.size() - 2), name, utf8);
  return false;
}

// A name typed on the console holds code-page letters ("\x81" for a typed
// "ü"): it matches a host name by the name as the console shows it, where
// "?" is also one letter however many bytes it has.
bool matchesAsShown(std::string_view pat, std::string_view name) {
  const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  if (std::none_of(name.begin(), name.end(), high)) return false;
  return patternMatches(pat, shownName(name));
}

bool hasWildcards(std::string_view pat) {
  return pat.find_first_of("*?") != std::string_view::npos;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

int retryOpenAt(int dir, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir, name, flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A directory of a path of any length, for the *at calls: a path the
// kernel refuses as too long is walked a component at a time.
int openDirectoryPath(const std::string& dir) {
  if (dir.size() < PATH_MAX) return retryOpen(dir.empty() ? "." : dir, O_PATH | O_DIRECTORY);
  int fd = retryOpen(dir[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY);
  for (size_t at = 0; fd >= 0 && at < dir.size();) {
    const size_t end = std::min(dir.find('/', at), dir.size());
    if (end > at) {
      const int next = retryOpenAt(fd, dir.substr(at, end - at).c_str(), O_PATH | O_DIRECTORY);
      const int saved = errno;
      ::close(fd);
      fd = next;
      errno = saved;
    }
    at = end + 1;
  }
  return fd;
}

// A host path as a directory descriptor and a name in it. A short path is
// the path itself beside the current directory; a path longer than the
// kernel takes, or any path when asked, is its opened directory and its
// last name, so a directory deeper than PATH_MAX can still be read and
// entered.
class PathAt {
 public:
  explicit PathAt(const std::string& host, bool openParent = false) : name_(host) {
    if (!openParent && host.size() < PATH_MAX) return;
    std::string p = host;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    name_ = slash == std::string::npos ? p : p.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    fd_ = openDirectoryPath(dir);
    if (fd_ < 0) error_ = errno;
  }
  ~PathAt() {
    if (fd_ >= 0) ::close(fd_);
  }
  PathAt(const PathAt&) = delete;
  PathAt& operator=(const PathAt&) = delete;
  int dir() const { return fd_ >= 0 ? fd_ : AT_FDCWD; }
  const char* name() const { return name_.c_str(); }
  // The errno of a directory that could not be opened, else 0.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string name_;
};

}  // namespace

HostKind hostKindOf(const std::string& hostPath) {
  const PathAt at(hostPath);
  struct stat st;
  if (at.error() != 0 || ::fstatat(at.dir(), at.name(), &st, 0) != 0) return HostKind::Nothing;
  return S_ISDIR(st.st_mode) ? HostKind::Directory : HostKind::Other;
}

namespace {

// The new file of a copy in progress, for a signal that ends the program
// then: a handler can reach only process-wide data.
struct PartialCopy {
  std::atomic<bool> armed{false};
  int dir = AT_FDCWD;
  char name[32] = {};
};
PartialCopy partial;

void armPartial(int dir, const std::string& name) {
  partial.dir = dir;
  std::snprintf(partial.name, sizeof partial.name, "%s", name.c_str());
  partial.armed.store(true);
}

void disarmPartial() { partial.armed.store(false); }

// A new, empty file beside the target under a name of its own, made
// exclusively so nothing that is there is touched.
int createPartial(int dir, std::string& name) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint32_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != sizeof r)
      r = static_cast<uint32_t>(::getpid()) * 2654435761u ^ static_cast<uint32_t>(::clock()) ^
          static_cast<uint32_t>(attempt);
    char buf[32];
    std::snprintf(buf, sizeof buf, ".kelp-copy-%08x", r);
    name = buf;
    // Armed before the file exists: a signal right after the create still
    // finds the name to remove.
    armPartial(dir, name);
    const int fd = retryOpenAt(dir, buf, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) return fd;
    disarmPartial();
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Copies size bytes, no more: a source that grows while it is copied gives
// what it held when measured, one that shrinks fails. With a break, a key
// between pieces ends the copy, and out (non-blocking then) is waited for
// beside it.
uint16_t copyBytes(int in, int out, uint64_t size, const std::string& src, const std::string& dst,
                   WaitBreak* brk) {
  std::vector<uint8_t> buf(CopyChunk);
  for (uint64_t left = size; left > 0;) {
    if (breakAsked(brk)) return err::Interrupted;
    const ssize_t r = retryRead(in, buf.data(), static_cast<size_t>(std::min<uint64_t>(left, buf.size())));
    if (r < 0) return errorFromErrno(errno, src);
    if (r == 0) return err::SharingViolation;  // cut short while copied
    size_t wrote;
    traceStep("write");
    if (brk != nullptr) {
      if (const uint16_t e = writeBreakable(out, buf.data(), static_cast<size_t>(r), wrote, *brk))
        return e;
    } else if (!writeAll(out, buf.data(), static_cast<size_t>(r), wrote)) {
      return errorFromErrno(errno, dst);
    }
    left -= static_cast<uint64_t>(r);
  }
  return err::None;
}

}  // namespace

void removePartialCopy() noexcept {
  if (partial.armed.exchange(false)) ::unlinkat(partial.dir, partial.name, 0);
}

namespace {
// What a signal handler may reach: fixed buffers, set before they are armed.
struct PrivateDir {
  std::atomic<bool> armed{false};
  char dir[PATH_MAX] = {};
  char files[2][PATH_MAX] = {};
  int count = 0;
};
PrivateDir privateDir;

bool copyPath(char* to, const std::string& from) {
  if (from.size() >= PATH_MAX) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}
}  // namespace

void notePrivateDir(const std::string& dir, const std::vector<std::string>& files) {
  privateDir.armed.store(false);
  if (!copyPath(privateDir.dir, dir)) return;
  privateDir.count = 0;
  for (const std::string& f : files) {
    if (privateDir.count == 2 || !copyPath(privateDir.files[privateDir.count], f)) return;
    ++privateDir.count;
  }
  privateDir.armed.store(true);
}

void forgetPrivateDir(const std::string& dir) {
  if (dir == privateDir.dir) privateDir.armed.store(false);
}

void removePrivateDirNow() noexcept {
  if (!privateDir.armed.exchange(false)) return;
  for (int i = 0; i < privateDir.count; ++i) ::unlink(privateDir.files[i]);
  ::rmdir(privateDir.dir);
}

namespace {

// Standard input that is a pipe is kept in an unlinked file as it is read.
int makeSpoolFile() {
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t != '\0') dirs.emplace_back(t);
  dirs.emplace_back("/tmp");
  for (const std::string& d : dirs) {
#ifdef O_TMPFILE
    int fd = ::open(d.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    std::string tmpl = joinPath(d, "kelp-stdin-XXXXXX");
    fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::unlink(tmpl.c_str());
      return fd;
    }
  }
  return -1;
}

// A pipe kept as it is read: a larger capacity lets a fast writer run
// ahead, so more comes at each read. Where it is refused (the limit of the
// pipes' pages, not a pipe) it stays as it was.
void widenPipe(int fd) {
#ifdef F_SETPIPE_SZ
  constexpr int Capacity = 1 << 20;
  const int now = ::fcntl(fd, F_GETPIPE_SZ);
  if (now > 0 && now < Capacity) ::fcntl(fd, F_SETPIPE_SZ, Capacity);
#else
  (void)fd;
#endif
}

}  // namespace

// Whether reading or writing a descriptor may wait for the other side.
bool descriptorMayWait(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  return !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode) && !S_ISDIR(st.st_mode);
}

// One open handle. A spooled handle reads its source (a pipe) once and keeps
// every byte, so it can be positioned like a file: in spoolFd as long as the
// file takes them, and in memory from the first write that fails (a full
// disk), so nothing read is ever lost.
struct Files::Open {
  int fd = -1;
  int spoolFd = -1;
  bool spooled = false;  // a pipe kept as it is read
  bool mayWait = false;
  bool nonBlocking = false;
  uint64_t pos = 0;
  uint64_t taken = 0;  // bytes read from the source
  uint64_t inFile = 0;  // of those, the first inFile are in spoolFd
  std::vector<uint8_t> held;  // and the rest here
  bool sourceEnded = false;
  std::vector<uint8_t> intake;  // what takeAvailable reads into
  // A replacement: the new file partialName in replaceDir, to take the
  // name targetName; it goes unless committed.
  bool replacing = false;
  int replaceDir = -1;
  std::string partialName, targetName;

  Open() = default;
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
  ~Open() {
    if (fd >= 0) ::close(fd);
    if (spoolFd >= 0) ::close(spoolFd);
    if (replacing) {
      traceStep("remove");
      ::unlinkat(replaceDir, partialName.c_str(), 0);
      disarmPartial();
    }
    if (replaceDir >= 0) ::close(replaceDir);
  }
  bool spooling() const { return spooled; }

  // Keep n bytes read from the source; false (ENOMEM) when they could not be.
  bool keep(const uint8_t* buf, size_t n) {
    if (held.empty() && spoolFd >= 0 && inFile == taken &&
        pwriteAll(spoolFd, buf, n, static_cast<off_t>(inFile))) {
      inFile += n;
    } else {
      // The spool file is full (or there is none): memory from here on.
      try {
        held.insert(held.end(), buf, buf + n);
      } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
      }
    }
    taken += n;
    return true;
  }

  // Read from the source and keep the bytes; 0 at its end.
  ssize_t pull(uint8_t* buf, size_t n) {
    ssize_t r = retryRead(fd, buf, n);
    if (r == 0) sourceEnded = true;
    if (r > 0 && !keep(buf, static_cast<size_t>(r))) return -1;
    return r;
  }

  // What the source has now, up to most bytes, without waiting: a pipe
  // holds up to its capacity, taken in one read.
  uint16_t takeAvailable(size_t most) {
    static constexpr size_t Piece = size_t{1} << 20;
    while (most > 0 && !sourceEnded) {
      pollfd p{fd, POLLIN, 0};
      int r;
      do {
        r = ::poll(&p, 1, 0);
      } while (r < 0 && errno == EINTR);
      if (r <= 0) return err::None;  // nothing now (a failed poll: the next read tells)
      if (intake.empty()) {
        try {
          intake.resize(Piece);
        } catch (const std::bad_alloc&) {
          return err::None;  // taken block by block instead
        }
        widenPipe(fd);  // read on at length: let the writer run ahead
      }
      const ssize_t got = pull(intake.data(), std::min(most, intake.size()));
      if (got < 0) return errorFromErrno(errno);
      most -= std::min(most, static_cast<size_t>(got));
    }
    return err::None;
  }

  // Kept bytes from pos on, up to n.
  ssize_t readKept(uint8_t* buf, size_t n) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(n, taken - pos));
    if (pos < inFile) {
      want = static_cast<size_t>(std::min<uint64_t>(want, inFile - pos));
      ssize_t r;
      do {
        r = ::pread(spoolFd, buf, want, static_cast<off_t>(pos));
      } while (r < 0 && errno == EINTR);
      return r;
    }
    std::memcpy(buf, held.data() + (pos - inFile), want);
    return static_cast<ssize_t>(want);
  }

  uint16_t readSpooled(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (n == 0) return err::None;
    // A seek past what was kept: take in the bytes up to the position.
    std::vector<uint8_t> skip;
    while (pos > taken && !sourceEnded) {
      skip.resize(static_cast<size_t>(std::min<uint64_t>(pos - taken, CopyChunk)));
      if (pull(skip.data(), skip.size()) < 0) return errorFromErrno(errno);
    }
    if (pos < taken) {
      ssize_t r = readKept(buf, n);
      if (r < 0) return errorFromErrno(errno);
      got = static_cast<size_t>(r);
      pos += got;
      return err::None;
    }
    if (sourceEnded || pos > taken) return err::None;
    ssize_t r = pull(buf, n);
    if (r < 0) return errorFromErrno(errno);
    got = static_cast<size_t>(r);
    pos += got;
    return err::None;
  }

  // The end of a pipe is not known until it is read: "end" is what has been
  // kept so far, so measuring the size never waits for the writer.
  uint16_t seekSpooled(int64_t offset, int whence, uint64_t& newPos) {
    if (whence < 0 || whence > 2) return errorFromErrno(EINVAL);
    int64_t base = whence == 0 ? 0 : whence == 1 ? static_cast<int64_t>(pos) : static_cast<int64_t>(taken);
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
      return errorFromErrno(EINVAL);
    pos = static_cast<uint64_t>(base + offset);
    newPos = pos;
    return err::None;
  }

  // Reading gives bytes without waiting for the source.
  bool readableNow() const { return !mayWait || (spooled && (pos < taken || sourceEnded)); }
};

uint16_t errorFromErrno(int e, const std::string& hostPath) {
  switch (e) {
    case 0: return err::None;
    case ENOENT: return parentMissing(hostPath) ? err::PathNotFound : err::FileNotFound;
    case ENOTDIR: return err::PathNotFound;
    case EMFILE:
    case ENFILE: return err::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return err::AccessDenied;
    case EXDEV: return err::NotSameDevice;
    case EROFS: return err::WriteProtect;
    case ETXTBSY:
    case EBUSY: return err::SharingViolation;
    case EEXIST: return err::FileExists;
    case ENOSPC:
    case EFBIG: return err::DiskFull;  // the file size limit: as full as the disk gets for us
    case ENOTEMPTY: return err::DirNotEmpty;
    case ENAMETOOLONG: return err::FilenameTooLong;
    default: return err::GenFailure;
  }
}

int errorClass(uint16_t code) {
  switch (code) {
    case err::FileNotFound:
    case err::PathNotFound:
    case err::NoMoreFiles: return errclass::NotFound;
    case err::TooManyOpenFiles: return errclass::OutOfResource;
    case err::AccessDenied:
    case err::WriteProtect: return errclass::Authorization;
    case err::SharingViolation:  // a file in use: try again later, not locked
      return errclass::Temporary;
    case 33:  // lock violation
      return errclass::Locked;
    case err::FilenameTooLong:
    case 123:  // invalid name
      return errclass::BadFormat;
    case err::FileExists: return errclass::AlreadyExists;
    default: return errclass::Unknown;
  }
}

Files::Files() = default;
Files::~Files() = default;

std::string Files::hostPath(std::string_view path) const {
  bool drive = path.size() >= 2 && path[1] == ':' && (path[0] == 'C' || path[0] == 'c');
  if (drive) path.remove_prefix(2);
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  // "C:" alone is the current directory of C:.
  if (drive && out.empty()) out.push_back('.');
  return out;
}

int Files::addHandle(std::unique_ptr<Open> o) {
  while (open_.count(nextHandle_) != 0 || nextHandle_ < 3) {
    nextHandle_ = nextHandle_ == INT_MAX ? 3 : nextHandle_ + 1;
  }
  int h = nextHandle_;
  nextHandle_ = nextHandle_ == INT_MAX ? 3 : nextHandle_ + 1;
  open_.emplace(h, std::move(o));
  return h;
}

Files::Open* Files::find(int handle) const {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : it->second.get();
}

uint16_t Files::openRead(const std::string& path, int& handle) {
  handle = 0;
  std::string host = hostPath(path);
  const PathAt at(host);
  int fd = retryOpenAt(at.dir(), at.name(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return errorFromErrno(errno, host);
  struct stat st;
  // A terminal belongs to the keyboard: read as a file it would swallow the
  // keys and never end.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || ::isatty(fd)) {
    ::close(fd);
    return err::AccessDenied;
  }
  clearNonBlock(fd);
  auto o = std::make_unique<Open>();
  o->fd = fd;
  o->mayWait = descriptorMayWait(fd);
  // A FIFO or a device gives its bytes once: keep them, as for a pipe.
  if (o->mayWait) {
    o->spooled = true;
    o->spoolFd = makeSpoolFile();
  }
  handle = addHandle(std::move(o));
  return err::None;
}

uint16_t Files::openExisting(const std::string& path, int flags, int& handle) {
  handle = 0;
  std::string host = hostPath(path);
  const PathAt at(host);
  int fd = retryOpenAt(at.dir(), at.name(), flags | O_NONBLOCK);
  if (fd < 0) return errorFromErrno(errno, host);
  clearNonBlock(fd);
  auto o = std::make_unique<Open>();
  o->fd = fd;
  o->mayWait = descriptorMayWait(fd);
  handle = addHandle(std::move(o));
  return err::None;
}

uint16_t Files::openWriteExisting(const std::string& path, int& handle) {
  return openExisting(path, O_WRONLY, handle);
}

uint16_t Files::openWriteCreate(const std::string& path, int& handle, bool& existed) {
  handle = 0;
  existed = false;
  std::string host = hostPath(path);
  int fd = -1;
  // Tell "was there" from "made now" without a race: exclusive create first.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    fd = retryOpen(host, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) return errorFromErrno(errno, host);
    fd = retryOpen(host, O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      existed = true;
      clearNonBlock(fd);
    } else if (errno != ENOENT) {
      return errorFromErrno(errno, host);
    }
  }
  if (fd < 0) return err::GenFailure;
  auto o = std::make_unique<Open>();
  o->fd = fd;
  o->mayWait = descriptorMayWait(fd);  // a FIFO or a device of that name
  handle = addHandle(std::move(o));
  return err::None;
}

uint16_t Files::openReadWriteExisting(const std::string& path, int& handle) {
  return openExisting(path, O_RDWR, handle);
}

int Files::dupStdin(bool keep) {
  // A terminal is the keyboard's: read as data it would swallow the keys and
  // never end, so it gives no data at all.
  int fd = ::isatty(0) ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return 0;
  auto o = std::make_unique<Open>();
  o->fd = fd;
  struct stat st;
  bool seekable = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
  // Without a spool file (or once it is full) the bytes are kept in memory.
  if (!seekable) {
    o->mayWait = true;
    if (!keep) return addHandle(std::move(o));
    o->spooled = true;
    o->mayWait = true;
    o->spoolFd = makeSpoolFile();
  }
  return addHandle(std::move(o));
}

uint16_t Files::read(int handle, uint8_t* buf, size_t n, size_t& got) {
  got = 0;
  Open* o = find(handle);
  if (o == nullptr) return err::InvalidHandle;
  if (o->spooling()) return o->readSpooled(buf, n, got);
  ssize_t r = retryRead(o->fd, buf, n);
  if (r < 0) return errno == EAGAIN ? err::None : errorFromErrno(errno);
  got = static_cast<size_t>(r);
  return err::None;
}

uint16_t Files::readAt(int handle, uint64_t offset, uint8_t* buf, size_t n, size_t& got) {
  got = 0;
  Open* o = find(handle);
  if (o == nullptr) return err::InvalidHandle;
  if (o->spooling()) {
    o->pos = offset;
    return o->readSpooled(buf, n, got);
  }
  if (offset > static_cast<uint64_t>(INT64_MAX)) return err::None;  // past any end
  ssize_t r;
  do {
    r = ::pread(o->fd, buf, n, static_cast<off_t>(offset));
  } while (r < 0 && errno == EINTR);
  if (r < 0 && errno == ESPIPE) return read(handle, buf, n, got);
  if (r < 0) return errno == EAGAIN ? err::None : errorFromErrno(errno);
  got = static_cast<size_t>(r);
  return err::None;
}

uint16_t Files::write(int handle, const uint8_t* buf, size_t n, size_t& wrote) {
  wrote = 0;
  Open* o = find(handle);
  if (o == nullptr) return err::InvalidHandle;
  if (o->replacing) traceStep("write");
  if (!writeAll(o->fd, buf, n, wrote)) return errorFromErrno(errno);
  return err::None;
}

uint16_t Files::write(int handle, const uint8_t* buf, size_t n, size_t& wrote, WaitBreak& brk) {
  wrote = 0;
  Open* o = find(handle);
  if (o == nullptr) return err::InvalidHandle;
  if (!o->mayWait) return write(handle, buf, n, wrote);
  if (!o->nonBlocking) {
    if (!setNonBlocking(o->fd)) return errorFromErrno(errno);
    o->nonBlocking = true;
  }
  return writeBreakable(o->fd, buf, n, wrote, brk);
}

uint64_t Files::keptBytes(int handle, bool& ended) const {
  Open* o = find(handle);
  ended = o != nullptr && o->spooled && o->sourceEnded;
  return o != nullptr && o->spooled ? o->taken : 0;
}

uint16_t Files::takeAvailable(int handle, size_t most) {
  Open* o = find(handle);
  if (o == nullptr) return err::InvalidHandle;
  return o->spooled ? o->takeAvailable(most) : err::None;
}

bool Files::mayWait(int handle) const {
  Open* o = find(handle);
  return o != nullptr && o->mayWait;
}

namespace {

// Poll fd for events and wake for input: Now, Woken (wake first) or TimedOut.
Files::Ready pollWith(int fd, short events, int wake, int timeoutMs) {
  pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  const nfds_t n = wake >= 0 ? 2 : 1;
  for (;;) {
    int r = ::poll(fds, n, timeoutMs);
    if (r < 0 && errno == EINTR) continue;  // a resize, a child: wait on
    if (r < 0) return Files::Ready::Now;    // let the read or write tell
    if (r == 0) return Files::Ready::TimedOut;
    // A key waiting ends the wait even when a trickle of data is there too.
    if (n == 2 && (fds[1].revents & POLLIN)) return Files::Ready::Woken;
    return Files::Ready::Now;  // ready, or at its end or broken: no wait
  }
}

}  // namespace

Files::Ready Files::waitFor(int handle, bool writing, int wake, int timeoutMs) {
  Open* o = find(handle);
  if (o == nullptr || !o->mayWait) return Ready::Now;
  if (!writing && o->readableNow()) return Ready::Now;
  return pollWith(o->fd, writing ? POLLOUT : POLLIN, wake, timeoutMs);
}

uint16_t Files::seek(int handle, int64_t offset, int whence, uint64_t& newPos) {
  Open* o = find(handle);
  if (o == nullptr) return err::InvalidHandle;
  if (o->spooling()) return o->seekSpooled(offset, whence, newPos);
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < 0 || whence > 2) return errorFromErrno(EINVAL);
  off_t r = ::lseek(o->fd, static_cast<off_t>(offset), kWhence[whence]);
  if (r < 0) return errorFromErrno(errno);
  newPos = static_cast<uint64_t>(r);
  return err::None;
}

uint16_t Files::close(int handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return err::InvalidHandle;
  open_.erase(it);
  return err::None;
}

uint16_t Files::stamp(int handle, PackedStamp& out) {
  Open* o = find(handle);
  if (o == nullptr) return err::InvalidHandle;
  struct stat st;
  if (::fstat(o->fd, &st) != 0) return errorFromErrno(errno);
  out = packStamp(st.st_mtime);
  return err::None;
}

int Files::hostFd(int handle) const {
  Open* o = find(handle);
  return o == nullptr ? -1 : o->fd;
}

namespace {

// Every entry of a directory that the pattern matches, in the order the
// directory gives them, leaving out what attrMask does not let through.
uint16_t readMatches(const std::string& dir, const std::string& pattern, uint8_t attrMask, bool utf8Names,
                     std::vector<FoundEntry>& entries) {
  const PathAt at(dir.empty() ? std::string(".") : dir);
  const int fd = retryOpenAt(at.dir(), at.name(), O_RDONLY | O_DIRECTORY);
  DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
  if (d == nullptr) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    errno = e;
    if (errno == ENOENT || errno == ENOTDIR) return err::PathNotFound;
    return errorFromErrno(errno, dir);
  }
  const uint8_t maskable = attr::Hidden | attr::System | attr::Directory;
  const int dfd = ::dirfd(d);
  struct statvfs vfs;
  const bool fsReadOnly = ::fstatvfs(dfd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
  while (struct dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    // Names typed in UTF-8 text are the host's own; in classic text they
    // hold code-page letters.
    if (utf8Names ? !patternMatches(pattern, name, true)
                  : !patternMatches(pattern, name) && !matchesAsShown(pattern, name))
      continue;
    // "\" separates the program's paths: a name holding one would stand
    // for another file ("a\b" is b in a), so the search does not return it.
    if (name.find('\\') != std::string::npos) continue;
    struct stat st;
    // A dangling link still shows, as the link itself.
    if (::fstatat(dfd, de->d_name, &st, 0) != 0 && ::fstatat(dfd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    FoundEntry e;
    e.name = name;
    e.attributes = attributesOf(st, name, dfd, fsReadOnly);
    if ((e.attributes & maskable & ~attrMask) != 0) continue;
    e.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    e.stamp = packStamp(st.st_mtime);
    entries.push_back(std::move(e));
  }
  ::closedir(d);
  return err::None;
}

// File systems whose names are found without regard to case: a name found
// there in one case may be listed in another.
bool foldsCase(int dirFd, const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44:      // FAT
    case 0x2011BAB0:  // exFAT
    case 0x5346544e:  // NTFS
    case 0x7366746e:  // NTFS (ntfs3)
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x517B:      // SMB
    case 0x482b:      // HFS+
    case 0x4244:      // HFS
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
    case 0x786f4256:  // VirtualBox shared folders
    case 0x65735546:  // FUSE: whatever the program behind it does
      return true;
    default:
      break;
  }
  // ext4, f2fs and tmpfs directories may fold case one by one.
  int flags = 0;
  return ::ioctl(dirFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
}

// A plain name that is in its directory in this very case and that the
// search lets through: it is the search's first entry, found without
// reading the whole directory. False when only the whole read can tell.
bool plainNameFirst(const std::string& dir, const std::string& name, uint8_t attrMask, FoundEntry& out) {
  if (name.empty() || name == "." || name == "..") return false;
  const PathAt at(dir.empty() ? std::string(".") : dir);
  const int dfd = retryOpenAt(at.dir(), at.name(), O_RDONLY | O_DIRECTORY);
  if (dfd < 0) return false;
  bool first = false;
  struct statfs fs;
  struct stat st;
  if (::fstatfs(dfd, &fs) == 0 && !foldsCase(dfd, fs) &&
      (::fstatat(dfd, name.c_str(), &st, 0) == 0 || ::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)) {
    const uint8_t maskable = attr::Hidden | attr::System | attr::Directory;
    out.name = name;
    out.attributes = attributesOf(st, name, dfd, (fs.f_flags & ST_RDONLY) != 0);
    out.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    out.stamp = packStamp(st.st_mtime);
    first = (out.attributes & maskable & ~attrMask) == 0;
  }
  ::close(dfd);
  return first;
}

}  // namespace

uint16_t Files::findFirst(const std::string& spec, uint8_t attrMask, DirSearch& search,
                          FoundEntry& out) {
  search.entries.clear();
  search.next = 0;
  search.rest.reset();
  std::string host = hostPath(spec);
  size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? host : host.substr(slash + 1);

  if (!hasWildcards(pattern)) {
    // A plain name comes first in its exact case, before its case variants:
    // when it is there, the rest of the directory waits until the next
    // entry is asked for (most plain names are opened and no more).
    FoundEntry first;
    const std::string here = dir.empty() || dir[0] != '/' ? currentHostDir() : std::string();
    if ((!here.empty() || (!dir.empty() && dir[0] == '/')) && plainNameFirst(dir, pattern, attrMask, first)) {
      // Read later from where it is now, whatever directory is current then.
      std::string absolute = here.empty() ? dir : dir.empty() ? here : here + "/" + dir;
      search.rest = DirSearch::Rest{std::move(absolute), pattern, attrMask, utf8Names_};
      search.entries.push_back(std::move(first));
      return findNext(search, out);
    }
  }
  const uint16_t rc = readMatches(dir, pattern, attrMask, utf8Names_, search.entries);
  if (rc != err::None) return rc;
  // A plain name found in its exact case comes before its case variants.
  if (!hasWildcards(pattern)) {
    std::stable_partition(search.entries.begin(), search.entries.end(),
                          [&](const FoundEntry& e) { return e.name == pattern; });
  }
  return findNext(search, out);
}

uint16_t Files::findNext(DirSearch& search, FoundEntry& out) {
  if (search.next >= search.entries.size() && search.rest) {
    // The case variants of a plain name given first: the directory now.
    const DirSearch::Rest rest = std::move(*search.rest);
    search.rest.reset();
    std::vector<FoundEntry> all;
    if (readMatches(rest.dir, rest.name, rest.attrMask, rest.utf8Names, all) == err::None) {
      for (FoundEntry& e : all)
        if (e.name != rest.name) search.entries.push_back(std::move(e));
    }
  }
  if (search.next >= search.entries.size()) return err::NoMoreFiles;
  out = search.entries[search.next++];
  return err::None;
}

namespace {

// The copy of an open source file to a host path.
// A link to a file is followed: its file is replaced and the link stays.
std::string followLink(std::string dst) {
  struct stat lst;
  if (::lstat(dst.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(dst.c_str(), nullptr)) {
      dst = real;
      std::free(real);
    }
  }
  return dst;
}

// The new file beside the target, written so far with result: on the disk,
// then under the target's name; on any failure it goes.
uint16_t finishPartial(int out, int dir, const std::string& partialName, const char* target, uint16_t result,
                       const std::string& dst) {
  if (result == err::None) {
    traceStep("fsync");
    if (::fsync(out) != 0) result = errorFromErrno(errno, dst);
  }
  traceStep("close");
  if (::close(out) != 0 && result == err::None) result = errorFromErrno(errno, dst);
  if (result == err::None) {
    traceStep("rename");
    if (::renameat(dir, partialName.c_str(), dir, target) != 0) result = errorFromErrno(errno, dst);
  }
  if (result != err::None) {
    traceStep("remove");
    ::unlinkat(dir, partialName.c_str(), 0);
  }
  disarmPartial();
  return result;
}

uint16_t copyInto(int in, const struct stat& st, const std::string& src, std::string dst, WaitBreak* brk) {
  dst = followLink(dst);
  const PathAt outAt(dst, true);
  if (outAt.error() != 0) return errorFromErrno(outAt.error(), dst);
  const int dir = outAt.dir();
  struct stat tst;
  const bool existed = ::fstatat(dir, outAt.name(), &tst, 0) == 0;
  // Replacing the target would destroy the source.
  if (existed && tst.st_dev == st.st_dev && tst.st_ino == st.st_ino) return err::SharingViolation;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (existed && !S_ISREG(tst.st_mode)) {
    // A device or FIFO takes the bytes as they come; there is nothing to keep.
    const int out = retryOpenAt(dir, outAt.name(), O_WRONLY | O_NONBLOCK);
    if (out < 0) return errorFromErrno(errno, dst);
    // With a break the writes stay non-blocking: a key ends a wait for it.
    if (brk == nullptr) clearNonBlock(out);
    const uint16_t result = copyBytes(in, out, size, src, dst, brk);
    ::close(out);
    return result;
  }
  // A file that may not be written stays as it is.
  if (existed && ::faccessat(dir, outAt.name(), W_OK, AT_EACCESS) != 0) return errorFromErrno(errno, dst);

  // The copy goes into a new file beside the target, which takes the
  // target's name only once every byte is in it and on the disk: a failure
  // or a signal at any point leaves the old target whole.
  std::string partialName;
  const int out = createPartial(dir, partialName);
  if (out < 0) return errorFromErrno(errno, dst);
  uint16_t result = copyBytes(in, out, size, src, dst, brk);
  if (result == err::None) {
    ::fchmod(out, st.st_mode & 0777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
  }
  result = finishPartial(out, dir, partialName, outAt.name(), result, dst);
  return result;
}

}  // namespace

uint16_t Files::copy(const std::string& from, const std::string& to, WaitBreak* brk) {
  const std::string src = hostPath(from);
  std::string dst = hostPath(to);
  const PathAt inAt(src);
  const int in = retryOpenAt(inAt.dir(), inAt.name(), O_RDONLY | O_NONBLOCK);
  if (in < 0) return errorFromErrno(errno, src);
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Directories, devices and FIFOs are not copied.
    ::close(in);
    return err::AccessDenied;
  }
  clearNonBlock(in);
  const uint16_t result = copyInto(in, st, src, dst, brk);
  ::close(in);
  return result;
}

void setReplaceTrace(ReplaceTrace* trace) { replaceTrace = trace; }

uint16_t Files::openReplacement(const std::string& path, int& handle) {
  handle = 0;
  const std::string dst = followLink(hostPath(path));
  const PathAt at(dst, true);
  if (at.error() != 0) return errorFromErrno(at.error(), dst);
  struct stat tst;
  const bool existed = ::fstatat(at.dir(), at.name(), &tst, 0) == 0;
  if (existed && S_ISDIR(tst.st_mode)) return err::AccessDenied;
  auto o = std::make_unique<Open>();
  if (existed) {
    // Opened as writing the name would open it: the running program, a
    // file that may not be written and a FIFO without a reader are refused.
    const int fd = retryOpenAt(at.dir(), at.name(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return errorFromErrno(errno, dst);
    if (!S_ISREG(tst.st_mode)) {
      // A device or FIFO takes the bytes as they come.
      o->fd = fd;
      o->mayWait = descriptorMayWait(fd);
      o->nonBlocking = true;
      handle = addHandle(std::move(o));
      return err::None;
    }
    ::close(fd);
  }
  o->replaceDir = ::fcntl(at.dir(), F_DUPFD_CLOEXEC, 3);
  if (o->replaceDir < 0) return errorFromErrno(errno, dst);
  o->fd = createPartial(o->replaceDir, o->partialName);
  if (o->fd < 0) return errorFromErrno(errno, dst);
  o->replacing = true;
  o->targetName = at.name();
  handle = addHandle(std::move(o));
  return err::None;
}

uint16_t Files::commitReplacement(int handle) {
  Open* o = find(handle);
  if (o == nullptr) return err::InvalidHandle;
  uint16_t result = err::None;
  if (o->replacing) {
    result = finishPartial(o->fd, o->replaceDir, o->partialName, o->targetName.c_str(), err::None, {});
    o->fd = -1;
    o->replacing = false;  // renamed, or removed already
  }
  const uint16_t closed = close(handle);
  return result != err::None ? result : closed;
}

uint16_t Files::move(const std::string& from, const std::string& to) {
  std::string src = hostPath(from), dst = hostPath(to);
  const PathAt srcAt(src), dstAt(dst);
  // An existing target is refused, never silently replaced.
  if (::renameat2(srcAt.dir(), srcAt.name(), dstAt.dir(), dstAt.name(), RENAME_NOREPLACE) == 0)
    return err::None;
  if (errno != EINVAL && errno != ENOSYS) {
    int e = errno;
    // The source's absence is the error to report, not the target's.
    return errorFromErrno(e, e == ENOENT && ::access(src.c_str(), F_OK) != 0 ? src : dst);
  }
  // A file system without the no-replace flag.
  struct stat st;
  if (::fstatat(dstAt.dir(), dstAt.name(), &st, AT_SYMLINK_NOFOLLOW) == 0) return err::FileExists;
  if (::renameat(srcAt.dir(), srcAt.name(), dstAt.dir(), dstAt.name()) == 0) return err::None;
  return errorFromErrno(errno, src);
}

uint16_t Files::remove(const std::string& path) {
  std::string host = hostPath(path);
  const PathAt at(host);
  if (::unlinkat(at.dir(), at.name(), 0) == 0) return err::None;
  return errorFromErrno(errno, host);
}

std::optional<std::string> Files::makePrivateDir(const std::string& under, const std::string& prefix) {
  std::string tmpl = under;
  if (tmpl.empty() || tmpl.back() != '/') tmpl += '/';
  tmpl += prefix + "XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return std::nullopt;  // mkdtemp makes it 0700
  return tmpl;
}

uint16_t Files::removeDir(const std::string& path) {
  std::string host = hostPath(path);
  const PathAt at(host);
  if (::unlinkat(at.dir(), at.name(), AT_REMOVEDIR) == 0) return err::None;
  // Some file systems say EEXIST for a directory that is not empty.
  if (errno == EEXIST || errno == ENOTEMPTY) return err::DirNotEmpty;
  if (errno == ENOENT) return err::PathNotFound;
  return errorFromErrno(errno, host);
}

uint16_t Files::changeDir(const std::string& path) {
  std::string host = hostPath(path);
  if (host.size() >= PATH_MAX) {
    const int fd = openDirectoryPath(host);
    const int rc = fd < 0 ? -1 : ::fchdir(fd);
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    errno = saved;
    if (rc == 0) return err::None;
  } else if (::chdir(host.c_str()) == 0) {
    return err::None;
  }
  if (errno == ENOENT) return err::PathNotFound;
  return errorFromErrno(errno, host);
}

std::string Files::currentDir() const {
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return {};
  std::string dir = cwd;
  std::free(cwd);
  size_t start = dir.find_first_not_of('/');
  dir = start == std::string::npos ? std::string() : dir.substr(start);
  std::replace(dir.begin(), dir.end(), '/', '\\');
  return dir;
}

bool Files::namesOtherDrive(std::string_view path) {
  if (!path.empty() && path[0] == ':') return true;
  return path.size() >= 2 && path[1] == ':' && path[0] != 'C' && path[0] != 'c';
}

std::string Files::currentHostDir() const {
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return {};
  std::string dir = cwd;
  std::free(cwd);
  return dir;
}

uint16_t Files::writeWholeFile(const std::string& hostFile, std::string_view bytes) {
  const int fd = retryOpen(hostFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errorFromErrno(errno, hostFile);
  size_t wrote = 0;
  const bool ok = writeAll(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wrote);
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok) return errorFromErrno(saved);
  return closed ? err::None : errorFromErrno(errno);
}

uint16_t Files::selectDrive(int drive) {
  return drive == currentDrive() ? err::None : err::InvalidDrive;
}

std::optional<uint64_t> Files::freeSpaceAt(const std::string& path) const {
  std::string dir = hostPath(path);
  struct statvfs vfs;
  for (;;) {
    if (dir.empty()) dir.assign(1, '.');
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) break;
    size_t slash = dir.find_last_of('/');
    // assign(1, c), not = "c": g++ 12 at -O3 warns (-Wrestrict) on the literal.
    if (slash == std::string::npos) dir.assign(1, '.');
    else if (slash == 0) dir.assign(1, '/');
    else dir.resize(slash);
  }
  if (::statvfs(dir.c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

std::optional<uint64_t> Files::freeSpace(int drive) const {
  if (drive != 0 && drive != currentDrive()) return std::nullopt;
  struct statvfs vfs;
  if (::statvfs(".", &vfs) != 0) return std::nullopt;
  return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

}  // namespace kelp
