// What a child program finds: the stand-ins at the end of its PATH, and
// after it the terminal showing what it left until the program draws again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/host_system.h"
#include "platform/host_terminal.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

class NoKeyboard : public Keyboard {
 public:
  void setBinaryMode(bool) override {}
  KeyRead readUntilWoken(int) override { return {KeyRead::End::Closed}; }
  void wakeReader() override {}
  void pause() override {}
  void resume() override {}
  void shutdown() override {}
};

// PATH (or its absence) for the test's length.
class PathFor {
 public:
  explicit PathFor(const std::optional<std::string>& path) {
    if (const char* p = std::getenv("PATH")) saved_ = p;
    if (path) ::setenv("PATH", path->c_str(), 1);
    else ::unsetenv("PATH");
  }
  ~PathFor() {
    if (saved_) ::setenv("PATH", saved_->c_str(), 1);
    else ::unsetenv("PATH");
  }

 private:
  std::optional<std::string> saved_;
};

class ChildPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/kelp-child-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string runAndRead(const std::string& command) {
    const std::string out = dir_ + "/out";
    system_.runChild("/bin/sh", command + " > '" + out + "'");
    std::ifstream in(out);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  Console console_{25, 80};
  NoKeyboard keyboard_;
  HostSystem system_{console_, keyboard_, nullptr, "kelp"};
  std::string dir_;
};

TEST_F(ChildPathTest, TheStandinsComeLastOnTheChildsPathOnly) {
  const std::string standins = fs::canonical(KELP_STANDINS).string();
  ASSERT_EQ(fs::canonical(system_.standinDirectory()).string(), standins);
  // A user's own QX wins; what the user lacks comes from the stand-ins.
  fs::create_directory(dir_ + "/bin");
  std::ofstream(dir_ + "/bin/QX") << "#!/bin/sh\n";
  fs::permissions(dir_ + "/bin/QX", fs::perms::owner_all);
  const std::string before = std::getenv("PATH") ? std::getenv("PATH") : "";
  PathFor path(dir_ + "/bin:" + before);
  EXPECT_EQ(runAndRead("echo \"$PATH\""), dir_ + "/bin:" + before + ":" + system_.standinDirectory());
  EXPECT_EQ(runAndRead("command -v QX"), dir_ + "/bin/QX");
  EXPECT_EQ(fs::canonical(runAndRead("command -v PKUNZIP")).string(), standins + "/PKUNZIP");
  // Ours stays as it was.
  EXPECT_EQ(std::getenv("PATH"), dir_ + "/bin:" + before);
}

TEST_F(ChildPathTest, WithoutAPathTheDefaultSearchThenTheStandins) {
  PathFor path(std::nullopt);
  const std::string got = runAndRead("echo \"$PATH\"");
  const std::string tail = ":" + system_.standinDirectory();
  ASSERT_GT(got.size(), tail.size());
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
  EXPECT_NE(got.find("/bin"), std::string::npos) << got;
}

TEST(ChildScreen, TextAfterAChildGoesStraightToTheTerminalUntilTheNextPresent) {
  std::string sent;
  HostTerminal term([&](std::string_view b) { sent.append(b); });
  Console con(25, 80);
  con.setSink(&term);
  con.writeCharsAttr(0, 0, "picture", 0x07);
  con.present();
  term.suspend(con);
  term.resume();
  sent.clear();
  con.holdPicture(true);
  con.teletype("\r\nPress ENTER to resume: ");
  con.present();  // held: the child's screen stays
  EXPECT_EQ(sent, "\r\nPress ENTER to resume: ");
  con.holdPicture(false);
  con.present();
  EXPECT_NE(sent.find("picture"), std::string::npos);  // everything drawn again
  sent.clear();
  con.teletype("x");  // the grid is shown again: no text goes straight through
  EXPECT_EQ(sent, "");
}

}  // namespace
}  // namespace kelp
