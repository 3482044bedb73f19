// The real binary with its standard output a pipe or a file: the input is
// copied there byte for byte, as cat does, with the exit status a script
// can test.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "shell_run.h"

namespace kelp::test {
namespace {

// Bytes a text filter would change: CR LF, a lone CR, NUL, high bytes, tabs,
// overstrike and no line end at the end.
const std::string Binary = std::string("one\r\ntwo\rthree\0four\xff\xfe\tb\bb", 25);

class CopyThrough : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("a.txt", "first file\n");
    dir.write("b.log", Binary);
    dir.write("c.log", "third, no line end");
    dir.write("notes.md", "not a log\n");
  }
  struct Result {
    std::string out;
    std::string err;
    int status;
  };
  // kelp with these arguments and this standard input, its output into a
  // pipe (toFile: into a file) and its standard error kept apart.
  Result copy(const std::string& args, const std::string& in, bool toFile) {
    const std::string err = dir.path() + "/stderr", out = dir.path() + "/stdout";
    std::string cmd = "cd " + quote(dir.path()) + " && " + in + " " + std::string(KELP_BINARY) + " " + args +
                      " 2>" + quote(err);
    cmd = toFile ? cmd + " >" + quote(out) + "; echo $?"
                 : "bash -c " + quote("set -o pipefail; " + cmd + " | cat >" + quote(out) + "; echo $?");
    const std::string status = run(cmd);
    return {TempDir::read(out), TempDir::read(err), std::atoi(status.c_str())};
  }
  TempDir dir;
};

TEST_F(CopyThrough, NamesPatternsAndStandardInputIntoAPipeAndAFile) {
  struct Case {
    const char* what;
    std::string args, in, out;
  };
  const Case cases[] = {
      {"one file", "b.log", "</dev/null", Binary},
      {"several files, in their order", "c.log a.txt b.log", "</dev/null", "third, no line end" "first file\n" + Binary},
      {"a pattern, as the roster finds its matches", "'*.log'", "</dev/null", Binary + "third, no line end"},
      {"the shell's own expansion", "*.log", "</dev/null", Binary + "third, no line end"},
      {"a host path", "./sub/../a.txt", "mkdir -p sub &&", "first file\n"},
      {"standard input from a pipe", "", "printf 'piped\\r\\n\\0x' |", std::string("piped\r\n\0x", 9)},
      {"standard input from a file", "", "<b.log", Binary},
      {"/S: standard input, the names unused", "a.txt /S", "<c.log", "third, no line end"},
      {"switches change nothing of the bytes", "b.log /H /W /7", "</dev/null", Binary},
  };
  for (const Case& c : cases) {
    for (bool toFile : {false, true}) {
      const Result r = copy(c.args, c.in, toFile);
      EXPECT_EQ(r.out, c.out) << c.what << (toFile ? " into a file" : " into a pipe");
      EXPECT_EQ(r.status, 0) << c.what;
      EXPECT_EQ(r.err, "") << c.what;
    }
  }
}

TEST_F(CopyThrough, AMissingNameIsNamedAndTheRestStillCopied) {
  for (bool toFile : {false, true}) {
    const Result r = copy("a.txt missing.txt 'none*.x' . c.log", "</dev/null", toFile);
    EXPECT_EQ(r.out, "first file\nthird, no line end");
    EXPECT_EQ(r.err,
              "kelp: missing.txt: No such file or directory\n"
              "kelp: none*.x: No such file or directory\n"
              "kelp: .: Is a directory\n");
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(CopyThrough, UsageTextsKeepTheirWords) {
  const Result help = copy("--help", "</dev/null", false);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("KELP  version 1.0", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("\n\tSyntax:\tKELP   [filespec...filespec] [/switches]\n"), std::string::npos);
  EXPECT_EQ(help.out.find('\r'), std::string::npos);
  // "/?" writes the same text, after a name or not.
  EXPECT_EQ(copy("'/?'", "</dev/null", true).out, help.out);
  EXPECT_EQ(copy("a.txt '/?'", "</dev/null", false).out, help.out);
  // Anywhere but as the only argument, the words are names.
  dir.write("--help", "a file called --help\n");
  EXPECT_EQ(copy("./--help", "</dev/null", false).out, "a file called --help\n");
  const Result two = copy("--help a.txt", "</dev/null", false);
  EXPECT_EQ(two.out, "a file called --help\nfirst file\n");
}

TEST_F(CopyThrough, AReaderThatGoesEndsTheCopy) {
  // head takes 6 bytes and leaves: the copy stops at once with status 1,
  // and says nothing about the broken pipe.
  dir.write("big.txt", std::string(8 << 20, 'x'));
  const std::string cmd = "cd " + quote(dir.path()) + " && bash -c " +
                          quote(std::string(KELP_BINARY) + " big.txt a.txt 2>err | head -c 6; echo \" ${PIPESTATUS[0]}\"");
  EXPECT_EQ(run(cmd), "xxxxxx 1\n");
  EXPECT_EQ(TempDir::read(dir.path() + "/err"), "");
}

}  // namespace
}  // namespace kelp::test
