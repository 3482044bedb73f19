// cmake --install of this build into a temporary prefix: the tree a package
// or a user gets, and the manual page as man shows it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "harness.h"
#include "shell_run.h"

namespace kelp::test {
namespace {

// Standard output and standard error of a shell command, and its exit code.
std::pair<std::string, int> shell(const std::string& cmd) { return runWithCode(cmd + " 2>&1"); }

bool executable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

TEST(Install, PutsTheProgramAndItsManualPageUnderThePrefix) {
  TempDir dir;
  const std::string prefix = dir.path() + "/pre fix";  // a blank in the prefix too
  const auto [log, rc] = shell(std::string("'") + KELP_CMAKE + "' --install '" + KELP_BUILD_DIR +
                               "' --prefix '" + prefix + "'");
  ASSERT_EQ(rc, 0) << log;
  const std::string bin = prefix + "/bin/kelp";
  const std::string page = prefix + "/share/man/man1/kelp.1";
  ASSERT_TRUE(executable(bin)) << log;
  EXPECT_EQ(shell("'" + bin + "' --version"), std::make_pair(std::string("KELP  version 1.0  20 Dec 2026\n"), 0));
  EXPECT_EQ(TempDir::read(page), TempDir::read(std::string(KELP_SOURCE_DIR) + "/doc/kelp.1"));

  if (shell("command -v man").second != 0) GTEST_SKIP() << "man is not installed";
  // Formatted without a warning, and the page's parts are there.
  const auto [warnings, manRc] = shell("MANWIDTH=80 man -l --warnings '" + page + "' >/dev/null");
  EXPECT_EQ(manRc, 0);
  EXPECT_EQ(warnings, "");
  const auto [text, textRc] = shell("MANWIDTH=80 man -l '" + page + "'");
  EXPECT_EQ(textRc, 0);
  for (const char* part : {"SYNOPSIS", "kelp [filespec...]  [/switches]", "--help", "VIEWER KEYS",
                           "FILE MENU KEYS", "ENVIRONMENT", "TMPDIR", "FILES", "git log | kelp",
                           "kelp '*.log'", "PAGER=kelp man ls"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

}  // namespace
}  // namespace kelp::test
