// Copying and moving files so that a failure loses nothing: the old target
// stays whole, no partial file is left beside it, and a full disk says so.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "harness.h"

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

std::string bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// A small file system of its own (a tmpfs with these mount options);
// mounting needs privileges, so ok() says whether there is one.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& options) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelp-disk-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  bool ok() const { return mounted_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Writes past this many bytes fail (EFBIG) while it lives, as on a disk
// that fills up; needs no privileges.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = old_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  struct rlimit old_ {};
  sighandler_t oldHandler_ = SIG_DFL;
};

TEST(CopyThatFails, TheOldTargetStaysWholeAndNothingIsLeftBesideIt) {
  TempDir dir;
  const std::string source = dir.write("big", bytes(300000));
  for (const bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk ? "full disk" : "file size limit");
    SmallDisk disk("size=128k");
    if (fullDisk && !disk.ok()) {
      std::cout << "no tmpfs to fill: the full-disk case is not run\n";
      continue;
    }
    const std::string target = fullDisk ? disk.path() : dir.path() + "/dest";
    fs::create_directories(target);
    std::ofstream(target + "/big", std::ios::binary) << "the old copy";
    uint16_t rc = 0;
    {
      std::optional<FileSizeLimit> limit;
      if (!fullDisk) limit.emplace(100000);
      Files files;
      rc = files.copy(source, target + "/big");
    }
    EXPECT_EQ(rc, err::DiskFull);  // a file that may grow no more is as full as a disk
    const std::string kept = TempDir::read(target + "/big");
    EXPECT_TRUE(kept == "the old copy") << kept.size() << " bytes";
    EXPECT_EQ(namesIn(target), std::set<std::string>{"big"});
  }
}

TEST(CopyThatFails, AFullDiskSaysDiskFullAndAMoveKeepsItsSource) {
  SmallDisk disk("size=64k,nr_inodes=1");  // the root takes the only inode
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs to fill";
  TempDir dir;
  dir.write("a.txt", "alpha");
  ProgramRun run;
  run.start("");
  for (const char* verb : {"c", "m"}) {
    run.keys(std::string("A ") + verb + " \"" + disk.path() + "\" Enter");
    EXPECT_NE(run.row(25).find("Disk full"), std::string::npos) << verb << ": " << run.row(25);
    EXPECT_EQ(run.row(25).find("Open failed"), std::string::npos) << verb;
    run.keys("Enter");
    EXPECT_TRUE(namesIn(disk.path()).empty()) << verb;
    EXPECT_EQ(TempDir::read(dir.path() + "/a.txt"), "alpha") << verb;
  }
  EXPECT_EQ(run.fake.system.beeps, 2);
}

// The steps of each replacement in their order (one "write" for a run of
// them): the bytes are on the disk before the new file takes the name, and
// a copy that fails never takes it.
TEST(CopyReplaces, TheBytesAreOnTheDiskBeforeTheNewFileTakesTheName) {
  struct Log : ReplaceTrace {
    std::vector<std::string> steps;
    void step(const char* what) override {
      if (steps.empty() || steps.back() != what) steps.emplace_back(what);
    }
  };
  using Steps = std::vector<std::string>;
  const Steps whole{"write", "fsync", "close", "rename"}, failed{"write", "close", "remove"};
  TempDir dir;
  const std::string source = dir.write("src", bytes(200000));
  struct Case {
    std::string what;
    std::function<uint16_t(Files&)> replace;
    Steps expected;
  };
  const Case cases[] = {
      {"copy", [&](Files& f) { return f.copy(source, dir.path() + "/dst"); }, whole},
      {"a failing copy",
       [&](Files& f) {
         FileSizeLimit limit(100000);
         return f.copy(source, dir.path() + "/dst");
       },
       failed},
      {"replacement",
       [&](Files& f) {
         int h = 0;
         if (f.openReplacement(dir.path() + "/dst", h) != 0) return uint16_t{1};
         size_t wrote = 0;
         const std::string text = "the new bytes";
         f.write(h, reinterpret_cast<const uint8_t*>(text.data()), text.size(), wrote);
         return f.commitReplacement(h);
       },
       whole},
  };
  for (const Case& c : cases) {
    dir.write("dst", "the old copy");
    Log log;
    setReplaceTrace(&log);
    Files files;
    const uint16_t rc = c.replace(files);
    setReplaceTrace(nullptr);
    EXPECT_EQ(rc == 0, c.expected == whole) << c.what;
    EXPECT_EQ(log.steps, c.expected) << c.what;
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"dst", "src"})) << c.what;
  }
  EXPECT_EQ(TempDir::read(dir.path() + "/dst"), "the new bytes");
}

TEST(CopyReplaces, ALinkedTargetIsReplacedThroughItsLinkAndTheModeIsTheSources) {
  TempDir dir;
  dir.write("src", "new bytes");
  fs::permissions(dir.path() + "/src", fs::perms(0640));
  dir.write("real", "old bytes");
  fs::permissions(dir.path() + "/real", fs::perms(0600));
  fs::create_symlink("real", dir.path() + "/link");
  Files files;
  ASSERT_EQ(files.copy(dir.path() + "/src", dir.path() + "/link"), err::None);
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/link"));
  EXPECT_EQ(TempDir::read(dir.path() + "/real"), "new bytes");
  EXPECT_EQ(fs::status(dir.path() + "/real").permissions(), fs::perms(0640));
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"link", "real", "src"}));
}

}  // namespace
}  // namespace kelp::test
