// kelp-headless takes kelp's arguments and forms the command-line text from
// them as kelp does.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "shell_run.h"

namespace kelp::test {
namespace {

std::string headless(const std::string& args) {
  return run(std::string(KELP_HEADLESS) + " --keys Home -- " + args + " 2>&1");
}

TEST(Headless, ArgumentsAreFormedAsKelpFormsThem) {
  TempDir dir;
  dir.write("a.txt", "not this one\n");
  std::filesystem::create_directory(dir.path() + "/src");
  dir.write("src/main.cpp", "int main() {}\n");
  dir.write("my file.txt", "with a blank\n");
  struct Case {
    std::string args;
    std::string shown;
  };
  const Case cases[] = {
      {"src/main.cpp", "\nint main() {}\n"},        // a path, not "src" and the switch "/main.cpp"
      {"'my file.txt'", "\nwith a blank\n"},         // one name
      {"src/main.cpp /H", "69 6E 74 20 6D 61 69 6E"},  // a switch is still a switch
  };
  for (const Case& c : cases) {
    const std::string out = headless(c.args);
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.args << "\n" << out;
  }
}

}  // namespace
}  // namespace kelp::test
