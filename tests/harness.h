// Running the whole program in-process on the fake platform: a command-line
// text, files in a temporary directory, a key script; between keys the test
// reads the screen.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "program/kelp.h"
#include "platform/fake_platform.h"
#include "platform/key_script.h"

namespace kelp::test {

// A temporary directory (under TMPDIR when set) that is the current
// directory while it lives.
class TempDir {
 public:
  TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelp-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no temporary directory: " + tmpl);
    path_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
    return path_ + "/" + name;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
  std::filesystem::path old_;
};

class ProgramRun {
 public:
  explicit ProgramRun(int rows = 25, int cols = 80) : fake(rows, cols) {}
  ~ProgramRun() { finish(); }

  // Start the program; returns once it waits for its first key.
  void start(const std::string& commandLine, OptionBlock::Image image = OptionBlock::defaults()) {
    program = std::make_unique<Kelp>(fake.platform(), commandLine, image);
    thread = std::thread([this] { program->run(); done = true; });
    waitIdle();
  }
  // Type a key script and wait until the program waits again (or ends).
  // Long work on a big file may be given more seconds.
  void keys(const std::string& script, int seconds = 10) {
    std::string bad;
    auto ks = parseKeyScript(script, &bad);
    ASSERT_TRUE(ks) << "unknown key " << bad;
    fake.keyboard.push(*ks);
    waitIdle(seconds);
  }
  void waitIdle(int seconds = 10) {
    for (int i = 0; i < seconds * 100 && !done; ++i)
      if (fake.keyboard.waitIdle(10)) return;
    ASSERT_TRUE(done) << "the program did not wait for a key";
  }
  // The terminal takes a new size; returns once the program waits again.
  void resizeTerminal(int rows, int cols) {
    fake.keyboard.noteMainWaiting(false);
    fake.terminal.resize(rows, cols);
    waitIdle();
  }
  // End the program (the keyboard closes) and wait for it.
  void finish() {
    if (!thread.joinable()) return;
    fake.keyboard.closeWhenEmpty();
    thread.join();
  }
  bool ended() const { return done; }

  // Screen rows count from 1, as the program's own positions do.
  std::string row(int r) const {
    std::string t = fake.console.rowText(r - 1);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  // The raw character bytes of a row (code page 437, not UTF-8).
  std::string bytes(int r) const {
    std::string s;
    for (int c = 0; c < fake.console.cols(); ++c) s += static_cast<char>(fake.console.at(r - 1, c).ch);
    return s;
  }
  uint8_t attr(int r, int c) const { return fake.console.at(r - 1, c - 1).attr; }
  std::string screen() const {
    std::string s;
    for (int r = 1; r <= fake.console.rows(); ++r) s += row(r) + "\n";
    return s;
  }
  Kelp& k() { return *program; }

  FakePlatform fake;
  std::unique_ptr<Kelp> program;
  std::thread thread;
  std::atomic<bool> done{false};
};

// A FIFO that the test keeps open at both ends: a reader of it never meets
// the end of the data, and a writer fills it and then waits, for as long as
// the test does not read.
class HeldFifo {
 public:
  explicit HeldFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) == 0) fd_ = open(path.c_str(), O_RDWR);
  }
  ~HeldFifo() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // At least n bytes of lines that never hold "zzz".
  void feed(size_t n) {
    std::string s;
    while (s.size() < n) s += Line;
    for (size_t off = 0; off < s.size();) {
      ssize_t w = write(fd_, s.data() + off, s.size() - off);
      if (w <= 0) return;
      off += static_cast<size_t>(w);
    }
  }
  // The bytes written and not yet read.
  int unread() const {
    int n = 0;
    return ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
  }
  // Until the reader has taken every byte fed (false on time-out): its read
  // then waits for more.
  bool waitDrained() const {
    for (int i = 0; i < 10000; ++i) {
      const int n = unread();
      if (n < 0) return false;
      if (n == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // What writers have put in and no one has read yet, taken out.
  std::string drain() {
    std::string s;
    char buf[65536];
    for (int n; (n = unread()) > 0;) {
      const ssize_t r = read(fd_, buf, std::min(sizeof buf, static_cast<size_t>(n)));
      if (r <= 0) break;
      s.append(buf, static_cast<size_t>(r));
    }
    return s;
  }
  static constexpr std::string_view Line = "a line of text that never holds the word\n";

 private:
  int fd_ = -1;
};

// Standard input replaced by a pipe that a writer thread fills, a chunk at a
// time with a pause every so many chunks; put back when it goes. A pause
// lasts pauseMs, or, when pause is given, until it returns (a state the
// test waits for, however loaded the machine).
class StdinPipe {
 public:
  explicit StdinPipe(std::string data, size_t chunk = 4000, int pauseEvery = 0, int pauseMs = 5,
                     std::function<void()> pause = {})
      : data_(std::move(data)) {
    int fds[2];
    if (pipe(fds) != 0) return;
    writer_ = std::thread([this, fd = fds[1], chunk, pauseEvery, pauseMs, pause = std::move(pause)] {
      size_t off = 0;
      for (int n = 1; off < data_.size(); ++n) {
        ssize_t w = ::write(fd, data_.data() + off, std::min(chunk, data_.size() - off));
        if (w <= 0) break;
        off += static_cast<size_t>(w);
        if (pauseEvery <= 0 || n % pauseEvery != 0) continue;
        if (pause)
          pause();
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      }
      ::close(fd);
    });
    saved_ = dup(0);
    dup2(fds[0], 0);
    ::close(fds[0]);
  }
  ~StdinPipe() {
    finish();
    dup2(saved_, 0);
    ::close(saved_);
  }
  // Wait until everything has been written.
  void finish() {
    if (writer_.joinable()) writer_.join();
  }

 private:
  std::string data_;
  std::thread writer_;
  int saved_ = -1;
};

// A file's bytes.
inline std::vector<uint8_t> fileBytes(const std::string& path) {
  const std::string s = TempDir::read(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The names in a directory, without "." and "..".
inline std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Removes a directory tree through descriptors, however deep it goes.
inline void removeTree(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::unlinkat(parent, name, 0);
    return;
  }
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  for (const std::string& n : names) removeTree(fd, n.c_str());
  ::closedir(d);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// A chain of directories named part under base, one deeper than its path
// would be longer than PATH_MAX: the kernel takes no such path whole, so it
// is made, filled and removed through descriptors.
class DeepDirectory {
 public:
  explicit DeepDirectory(const std::string& base, const std::string& part = std::string(200, 'd'))
      : base_(base), part_(part), path_(base) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0 && path_.size() <= PATH_MAX) {
      ::mkdirat(fd, part.c_str(), 0755);
      const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      path_ += "/" + part;
    }
    fd_ = fd;
  }
  ~DeepDirectory() {
    if (fd_ >= 0) ::close(fd_);
    const int base = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return;
    removeTree(base, part_.c_str());
    ::close(base);
  }
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

  bool made() const { return fd_ >= 0; }
  // The deepest directory's host path, longer than PATH_MAX.
  const std::string& path() const { return path_; }
  // Its parents' count below base.
  size_t depth() const { return (path_.size() - base_.size()) / (part_.size() + 1); }
  // The deepest directory becomes the current one.
  bool enter() const { return ::fchdir(fd_) == 0; }
  bool write(const std::string& name, const std::string& bytes) const {
    const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return whole;
  }

 private:
  std::string base_, part_, path_;
  int fd_ = -1;
};

// Lines "line 1" .. "line n", each ended by LF.
inline std::string numberedLines(int n, const std::string& prefix = "line ") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += prefix + std::to_string(i) + "\n";
  return s;
}

}  // namespace kelp::test
