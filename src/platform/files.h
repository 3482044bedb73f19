// Files, directories and drives on the host, in the program's terms: one
// drive C: whose root is the host's root, paths with "\" or "/", OS/2 error
// codes. Handles are small positive numbers; 0 means "not open".
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace kelp {

// OS/2 error codes the program meets.
namespace err {
constexpr uint16_t None = 0;
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t InvalidDrive = 15;
constexpr uint16_t NotSameDevice = 17;
constexpr uint16_t NoMoreFiles = 18;
constexpr uint16_t WriteProtect = 19;
constexpr uint16_t GenFailure = 31;
constexpr uint16_t SharingViolation = 32;
constexpr uint16_t FileExists = 80;
constexpr uint16_t Interrupted = 95;  // a wait the user ended
constexpr uint16_t OpenFailed = 110;
constexpr uint16_t DiskFull = 112;
constexpr uint16_t DirNotEmpty = 145;
constexpr uint16_t FilenameTooLong = 206;
}  // namespace err

// Error classes of the error-class query.
namespace errclass {
constexpr int OutOfResource = 1;
constexpr int Temporary = 2;
constexpr int Authorization = 3;
constexpr int Internal = 4;
constexpr int HardwareFailure = 5;
constexpr int System = 6;
constexpr int Application = 7;
constexpr int NotFound = 8;
constexpr int BadFormat = 9;
constexpr int Locked = 10;
constexpr int Media = 11;
constexpr int AlreadyExists = 12;
constexpr int Unknown = 13;
}  // namespace errclass

// The OS/2 code for a host errno (ENOENT is 3 when a directory on the way
// is missing: pass the path so that can be told).
uint16_t errorFromErrno(int e, const std::string& hostPath = {});
int errorClass(uint16_t code);

// Removes the new file of a copy in progress; safe in a signal handler, so
// a signal that ends the program mid-copy leaves no partial file behind.
void removePartialCopy() noexcept;

// The program's private directory of temporary files (host paths), for a
// signal that ends the program: its files and the directory are removed
// then too. Safe in a signal handler; paths too long to hold are left.
void notePrivateDir(const std::string& dir, const std::vector<std::string>& files);
void forgetPrivateDir(const std::string& dir);
void removePrivateDirNow() noexcept;

// What a wait for a handle listens to besides it: the user's wish to stop
// (a key). The program's key queue gives one.
class WaitBreak {
 public:
  // A descriptor readable when the wait may have to end (-1: none); asked
  // again before each wait.
  virtual int breakFd() = 0;
  // The descriptor was readable: true ends the wait, false waits on.
  virtual bool breakNow() = 0;
  // The main thread is (no longer) idle, waiting.
  virtual void waiting(bool /*idle*/) {}

 protected:
  ~WaitBreak() = default;
};

// The steps of replacing a file, for a test to see their order: "write",
// "fsync", "close", "rename", "remove". Nothing is recorded without one.
class ReplaceTrace {
 public:
  virtual void step(const char* what) = 0;

 protected:
  ~ReplaceTrace() = default;
};
void setReplaceTrace(ReplaceTrace* trace);

// What a host path names, however long the path is: a path the kernel
// refuses as too long is walked a directory at a time.
enum class HostKind { Nothing, Directory, Other };
HostKind hostKindOf(const std::string& hostPath);

// File attributes as the program knows them.
namespace attr {
constexpr uint8_t ReadOnly = 0x01;
constexpr uint8_t Hidden = 0x02;
constexpr uint8_t System = 0x04;
constexpr uint8_t Directory = 0x10;
constexpr uint8_t Archive = 0x20;
}  // namespace attr

struct FoundEntry {
  std::string name;  // the host's name, exactly
  uint8_t attributes = 0;
  uint64_t size = 0;
  PackedStamp stamp;
};

// One directory search: DosFindFirst/DosFindNext.
class DirSearch {
 public:
  std::vector<FoundEntry> entries;
  size_t next = 0;
  // A plain name found by itself: the rest of its directory (the name's
  // case variants) is read when the next entry is asked for.
  struct Rest {
    std::string dir;  // absolute
    std::string name;
    uint8_t attrMask = 0;
    bool utf8Names = false;
  };
  std::optional<Rest> rest;
};

class Files {
 public:
  Files();
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // A program path ("C:\a\b", "\a\b", "a/b", "b") as a host path.
  std::string hostPath(std::string_view path) const;

  // Open an existing file or device read-only, deny none; never blocks on a
  // FIFO or device. A directory fails with access denied.
  uint16_t openRead(const std::string& path, int& handle);
  // Open an existing file or device write-only (the printer).
  uint16_t openWriteExisting(const std::string& path, int& handle);
  // Open for writing, creating when missing, never truncating. existed tells
  // whether the file was there already.
  uint16_t openWriteCreate(const std::string& path, int& handle, bool& existed);
  // Open read-write (the serial port): existing device only.
  uint16_t openReadWriteExisting(const std::string& path, int& handle);
  // A handle that reads standard input. A pipe is spooled into an unlinked
  // temporary file as it is read, so earlier offsets can be read again;
  // unless keep is false, for a reader that reads it once from start to end.
  int dupStdin(bool keep = true);

  uint16_t read(int handle, uint8_t* buf, size_t n, size_t& got);
  // Read from a file offset, wherever the handle stands (pread): one call
  // where a seek and a read would be two. A handle that cannot be
  // positioned reads on from where it is.
  uint16_t readAt(int handle, uint64_t offset, uint8_t* buf, size_t n, size_t& got);
  uint16_t write(int handle, const uint8_t* buf, size_t n, size_t& wrote);
  // All of buf, waiting as long as a handle that may wait takes to accept
  // it, but a break that says stop ends the wait: Interrupted, with wrote
  // saying how far it came.
  uint16_t write(int handle, const uint8_t* buf, size_t n, size_t& wrote, WaitBreak& brk);

  // Data that waits, kept as it comes (standard input's pipe, a FIFO, a
  // device): the bytes kept so far, which read at once, and in ended
  // whether its source has ended. 0 for a handle that is not kept.
  uint64_t keptBytes(int handle, bool& ended) const;
  // Take in what the source of kept data has now, up to most bytes, many
  // at a read and never waiting for more.
  uint16_t takeAvailable(int handle, size_t most);

  // Reading or writing the handle may wait for the other side: a pipe, a
  // FIFO, a socket or a character device. A regular file never waits; its
  // short read is its end.
  bool mayWait(int handle) const;
  enum class Ready { Now, Woken, TimedOut };
  // Wait until the handle can be read (or written) without waiting, the
  // descriptor wake (-1: none) becomes readable, or timeoutMs pass (-1: no
  // limit). Data already kept from a pipe is there at once.
  Ready waitFor(int handle, bool writing, int wake, int timeoutMs);
  // whence: 0 from the start, 1 from the current position, 2 from the end.
  uint16_t seek(int handle, int64_t offset, int whence, uint64_t& newPos);
  uint16_t close(int handle);
  // Last-write stamp of an open file.
  uint16_t stamp(int handle, PackedStamp& out);
  // The host descriptor behind a handle (-1 when none): for the serial port.
  int hostFd(int handle) const;

  // Directory search on a specification "dir\pattern": "*" and "?" match
  // regardless of case, "*.*" matches every name. attrMask as DosFindFirst:
  // normal and archive files always, hidden/system/directory only when the
  // mask has that bit. "." and ".." are returned for directories (mask 0x10).
  // Returns 0 and the first entry, or an error (NoMoreFiles when nothing).
  uint16_t findFirst(const std::string& spec, uint8_t attrMask, DirSearch& search, FoundEntry& out);
  uint16_t findNext(DirSearch& search, FoundEntry& out);
  // UTF-8 text: names are matched as the host's UTF-8, "?" taking one
  // character; otherwise a typed name's code-page letters match too.
  void setUtf8Names(bool on) { utf8Names_ = on; }

  // Replaces the target only once the whole copy is on the disk; on any
  // failure the target is as it was. With a break, a key between pieces,
  // or one while a FIFO or device target makes the copy wait, ends it
  // (Interrupted), the target as it was.
  uint16_t copy(const std::string& from, const std::string& to, WaitBreak* brk = nullptr);
  // A file to be written in place of path: a new file beside it that takes
  // its name only at commitReplacement, once whole and on the disk; closing
  // the handle before that removes it. A FIFO or device of that name is
  // written as it is. The open fails as opening path for writing would.
  uint16_t openReplacement(const std::string& path, int& handle);
  uint16_t commitReplacement(int handle);
  uint16_t move(const std::string& from, const std::string& to);  // rename
  uint16_t remove(const std::string& path);
  uint16_t removeDir(const std::string& path);
  // A new directory only the user may enter (mode 0700) under a host
  // directory, named prefix and six random characters; its host path, or
  // nothing when it cannot be made.
  std::optional<std::string> makePrivateDir(const std::string& under, const std::string& prefix);
  uint16_t changeDir(const std::string& path);
  // The current directory without drive or leading "\", with "\" separators
  // ("" at the root).
  std::string currentDir() const;
  // The current directory as the host names it ("/" at the root).
  std::string currentHostDir() const;
  // The bytes as the whole of the host file, made when missing.
  uint16_t writeWholeFile(const std::string& hostFile, std::string_view bytes);
  int currentDrive() const { return 3; }  // C:
  uint16_t selectDrive(int drive);        // 1 = A; only 3 succeeds
  // A path that begins with a drive other than C: ("D:x", "1:x"), or with
  // a drive separator that has no letter (":x"): nothing may be made there.
  static bool namesOtherDrive(std::string_view path);
  // Free bytes of a drive (0 = current), from statvfs of the current directory.
  std::optional<uint64_t> freeSpace(int drive) const;
  // Free bytes of the file system a path would be written to (its nearest
  // existing directory): one drive letter spans many file systems here.
  std::optional<uint64_t> freeSpaceAt(const std::string& path) const;

 private:
  struct Open;
  // Open an existing file or device with these access flags, never
  // blocking in the open itself.
  uint16_t openExisting(const std::string& path, int flags, int& handle);
  std::map<int, std::unique_ptr<Open>> open_;
  int nextHandle_ = 3;
  bool utf8Names_ = false;
  int addHandle(std::unique_ptr<Open> o);
  Open* find(int handle) const;
};

}  // namespace kelp
