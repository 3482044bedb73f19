// The real binary in tmux: a clone made in a terminal starts with the
// settings it was made with, and so does a clone of the clone; a copy that
// does not fit a file system goes; a dial reaches a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "core/option_image.h"
#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

// The option block a copy carries.
OptionBlock::Image imageOf(const std::string& path) {
  const std::vector<uint8_t> bytes = fileBytes(path);
  OptionBlock::Image image{};
  const std::optional<size_t> at = findOptionImage(bytes);
  if (at) std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(*at), image.size(), image.begin());
  return image;
}

class CloneDialEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    dir.write("f.txt", numberedLines(100));
  }
  // Start a program on f.txt and wait for its screen.
  void start(Tmux& t, const std::string& program) {
    t.command(program + " f.txt");
    ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  }
  TempDir dir;
};

TEST_F(CloneDialEndToEnd, AClonesStartsWithItsSettingsAndPassesThemOn) {
  Tmux t(dir.path());
  start(t, KELP_BINARY);
  t.keys("M-h");  // hex mode
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.row(2, false).rfind("000000  ", 0) == 0; })) << t.screen();
  // Text background and foreground, status foreground: each key is seen to
  // act before the next, so the colours read below are all three's.
  for (const char* key : {"F5", "F6", "F8"}) {
    const int row = std::string(key) == "F8" ? 1 : 2;
    const std::string before = t.row(row, true);
    t.keys(key);
    ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.row(row, true) != before; })) << key << t.screen();
  }
  const std::string shownRow = t.row(2, true), statusRow = t.row(1, true), statusRowText = t.row(1, false);

  t.keys("M-c");
  ASSERT_TRUE(t.waitText(std::string("CLONE: Choose name other than ") + KELP_BINARY)) << t.screen();
  ASSERT_TRUE(t.waitText("Enter new file name"));
  t.command("copy1");
  // The picture stays, the shell's prompt below the answer.
  ASSERT_TRUE(t.waitText("Enter new file name copy1\n$")) << t.screen();
  EXPECT_TRUE(t.shellWorks()) << t.screen();

  // Only the image differs from the built program.
  const std::vector<uint8_t> exe = fileBytes(KELP_BINARY), copy = fileBytes(dir.path() + "/copy1");
  ASSERT_EQ(copy.size(), exe.size());
  const size_t image = *findOptionImage(exe);
  for (size_t i = 0; i < exe.size(); ++i) {
    if (exe[i] != copy[i]) {
      ASSERT_TRUE(i >= image && i < image + OptionBlock::Size) << "offset " << i;
    }
  }
  const OptionBlock::Image saved = imageOf(dir.path() + "/copy1");
  EXPECT_TRUE(saved[OptionBlock::ViewFlags] & OptionBlock::HexMode);
  EXPECT_NE(saved, OptionBlock::defaults());

  // The copy starts in hex mode with those colours.
  t.command("clear");
  start(t, "./copy1");
  EXPECT_EQ(t.row(2, true), shownRow);
  // The status colours as far as its first word: the renderer may leave a
  // blank's foreground as it was, which no one sees.
  const size_t word = statusRow.find("KELP") + 4;
  EXPECT_EQ(t.row(1, true).substr(0, word), statusRow.substr(0, word));
  EXPECT_EQ(t.row(1, false), statusRowText);
  // A clone of the clone carries them on.
  t.keys("M-c");
  ASSERT_TRUE(t.waitText("CLONE: Choose name other than ./copy1")) << t.screen();
  t.command("copy2");
  ASSERT_TRUE(t.waitText("Enter new file name copy2\n$")) << t.screen();
  EXPECT_EQ(imageOf(dir.path() + "/copy2"), saved);
  t.command("clear");
  start(t, "./copy2");
  EXPECT_EQ(t.row(2, true), shownRow);
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  EXPECT_TRUE(t.shellWorks()) << t.screen();
}

TEST_F(CloneDialEndToEnd, ANarrowMomentIsNeitherTheMenuLayoutAfterItNorSaved) {
  for (int i = 0; i < 30; ++i) dir.write("file" + std::to_string(100 + i) + ".txt", "x");
  Tmux t(dir.path());
  t.command(KELP_BINARY);
  ASSERT_TRUE(t.waitText("File Selection")) << t.screen();
  // Setting 5 on 80 columns: cells of 16, the light shade ending each.
  const std::string grid80 = t.line(3);
  ASSERT_EQ(grid80.find("\u2591"), 15u) << t.screen();
  t.resize(14, 25);  // no cell of 16 fits: cells of 13 meanwhile
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(3).find("\u2591") == 12; })) << t.screen();
  t.resize(80, 25);
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(3) == grid80; })) << t.screen();
  t.keys("M-c");
  ASSERT_TRUE(t.waitText("Enter new file name")) << t.screen();
  t.command("copy1");
  ASSERT_TRUE(t.waitText("Enter new file name copy1\n$")) << t.screen();
  EXPECT_EQ(OptionBlock(imageOf(dir.path() + "/copy1")).word(OptionBlock::FilesPerLine), 5);
}

TEST_F(CloneDialEndToEnd, ACopyThatDoesNotFitIsDeleted) {
  // A small file system of the test's own: a tmpfs in a private mount
  // namespace (where that cannot be had, the in-memory tests cover the
  // text on /dev/full).
  fs::create_directories(dir.path() + "/small");
  if (run("unshare -r -m sh -c 'mount -t tmpfs -o size=512k kelp-small " + quote(dir.path() + "/small") +
          " && echo mounted' 2>/dev/null") != "mounted\n")
    GTEST_SKIP() << "no private tmpfs to be had here";
  Tmux t(dir.path());
  t.command("unshare -r -m sh -c 'mount -t tmpfs -o size=512k kelp-small small && cd small && " +
            std::string(KELP_BINARY) + " ../f.txt; ls -A > ../left.txt; df -k . | tail -1 > ../df.txt'");
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  t.keys("M-c");
  ASSERT_TRUE(t.waitText("Enter new file name")) << t.screen();
  t.command("big-copy");
  ASSERT_TRUE(t.waitText("Disk full")) << t.screen();
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return fs::exists(dir.path() + "/df.txt"); })) << t.screen();
  EXPECT_EQ(TempDir::read(dir.path() + "/left.txt"), "");  // nothing left on the full disk
  EXPECT_TRUE(t.shellWorks()) << t.screen();
}

TEST_F(CloneDialEndToEnd, DialsAPseudoTerminalAndHangsUp) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slavePath = ptsname(master);
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  auto take = [master](size_t n) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t r = read(master, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  };
  dir.write("f.txt", "(555) 123-4567 Office\n");
  Tmux t(dir.path(), Tmux::shell("KELP_COM1=" + slavePath));
  start(t, KELP_BINARY);
  t.keys("C-t");
  ASSERT_TRUE(t.waitText("Move cursor to start of telephone number. Press ENTER to select.")) << t.screen();
  t.keys("Enter");
  EXPECT_EQ(take(25), "ATE0M1DT,(555) 123-4567 \r");
  ASSERT_TRUE(t.waitText("Dialing:   ESC=Cancel  ENTER=Return  Spacebar=reDial")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.waitGone("Dialing:")) << t.screen();
  t.keys("BSpace");
  ASSERT_TRUE(t.waitText("Disconnect modem?     (y/n)")) << t.screen();
  t.type("y");
  EXPECT_EQ(take(6), "ATH0Z\r");
  ASSERT_TRUE(t.waitGone("Disconnect modem?")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  EXPECT_TRUE(t.shellWorks()) << t.screen();
  close(slave);
  close(master);
}

}  // namespace
}  // namespace kelp::test
