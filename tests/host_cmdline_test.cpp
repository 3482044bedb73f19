// The command-line text formed from host arguments.
#include "platform/host_cmdline.h"

#include <gtest/gtest.h>

#include "harness.h"
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kelp {
namespace {

namespace fs = std::filesystem;

class HostCmdlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/kelp-cmdline-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ + "/src/sub");
    fs::create_directories(dir_ + "/my dir");
    std::ofstream(dir_ + "/src/main.cpp") << "x";
    std::ofstream(dir_ + "/a.txt") << "x";
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(oldCwd_);
    fs::remove_all(dir_);
  }
  std::string dir_;
  fs::path oldCwd_;
};

TEST_F(HostCmdlineTest, PathsGetBackslashesSwitchesStay) {
  std::string abs = dir_;
  std::string absBack = abs;
  std::replace(absBack.begin(), absBack.end(), '/', '\\');
  const std::pair<std::string, std::string> cases[] = {
      {"/W", "/W"},
      {"/Tfoo/bar", "/Tfoo/bar"},
      {"a.txt/h", "a.txt/h"},            // a file is no directory
      {"a.txt", "a.txt"},
      {"src/*.cpp", "src\\*.cpp"},        // a pattern in an existing directory
      {"src/main.cpp", "src\\main.cpp"},
      {"src/sub/none", "src\\sub\\none"},  // missing name, existing directory
      {"src/", "src\\"},
      {"nodir/x", "nodir/x"},
      {"/", "\\"},
      {"my dir/f", "\"my dir\\f\""},   // blanks: quoted, one specification
      {"say \"hi\".txt", "\"say \"\"hi\"\".txt\""},  // a quote inside: doubled
      {"\"lead\".txt", "\"\"\"lead\"\".txt\""},    // a leading quote: quoted too
      {"a\"b.txt", "a\"b.txt"},                  // a quote later in a word alone
      {"/Tfoo bar", "/Tfoo bar"},         // a switch is not quoted
      {abs + "/src/main.cpp", absBack + "\\src\\main.cpp"},
      {abs + "/*.txt", absBack + "\\*.txt"},
      {"/*.txt", "/*.txt"},               // nothing before the "/"
      {"", ""},
  };
  for (const auto& [arg, want] : cases) EXPECT_EQ(formCommandLineText({arg}), want) << arg;
}

TEST_F(HostCmdlineTest, APathLongerThanTheKernelTakesIsAPathToo) {
  const test::DeepDirectory deep(dir_);
  ASSERT_TRUE(deep.made());
  ASSERT_TRUE(deep.write("here.txt", "x"));
  const auto back = [](std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
  };
  const std::string relative = deep.path().substr(dir_.size() + 1);
  const std::string cases[] = {deep.path() + "/here.txt", deep.path() + "/*.txt", deep.path() + "/",
                               relative + "/here.txt", relative + "/none.txt"};
  // Compared whole, told by their length: the paths are thousands long.
  for (const std::string& arg : cases) EXPECT_TRUE(formCommandLineText({arg}) == back(arg)) << arg.size();
  // A missing directory on the way is no path, however long.
  const std::string missing = deep.path() + "/none/x.txt";
  EXPECT_TRUE(formCommandLineText({missing}) == missing);
}

TEST_F(HostCmdlineTest, ArgumentsJoinedBySingleBlanks) {
  EXPECT_EQ(formCommandLineText({}), "");
  EXPECT_EQ(formCommandLineText({"/W", "src/main.cpp", "a.txt/h"}), "/W src\\main.cpp a.txt/h");
  EXPECT_EQ(formCommandLineText({"a", "", "b"}), "a  b");
}

}  // namespace
}  // namespace kelp
