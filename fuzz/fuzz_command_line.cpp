// Any program arguments: the command-line text formed from them, the switch
// scan over it, and then the whole program started with that text on the
// fake platform, in a directory of a few files, with no key to read. The
// scan may only turn "/" into CR; the program must start and end.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program/kelp.h"
#include "program/switches.h"
#include "platform/fake_platform.h"
#include "platform/host_cmdline.h"

namespace {

int fuzzerDir = -1;   // where the fuzzer keeps its corpus and findings
int programDir = -1;  // where the program runs

void require(bool ok) {
  if (ok) return;
  if (fuzzerDir >= 0) [[maybe_unused]] int r = fchdir(fuzzerDir);  // the finding is saved there
  std::abort();
}

// The program reads files by name from the current directory and, with
// "/S", standard input: a directory of its own, entered for each run only,
// and no terminal on standard input.
void prepare() {
  if (programDir >= 0) return;
  fuzzerDir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelp-fuzz-XXXXXX";
  require(fuzzerDir >= 0 && mkdtemp(dir.data()) != nullptr);
  const std::string d = dir + "/";
  std::ofstream(d + "a.txt") << "alpha\nbeta\ngamma\n";
  std::ofstream(d + "b c.txt") << "one\r\ntwo\r\n";
  std::ofstream(d + "x") << std::string(5000, 'x');
  require(::mkdir((d + "sub").c_str(), 0755) == 0);
  std::ofstream(d + "sub/in.txt") << "inside\n";
  programDir = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  static std::string made = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  });
  const int null = ::open("/dev/null", O_RDONLY);
  require(programDir >= 0 && null >= 0 && dup2(null, 0) == 0);
}

bool plainWord(const std::string& w) {
  return !w.empty() && w.find_first_of("/ \t\"") == std::string::npos;
}

}  // namespace

// Arguments are separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare();
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= 8; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  const std::string text = kelp::formCommandLineText(args);
  bool plain = true;
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    plain = plain && plainWord(args[i]);
    joined += (i ? " " : "") + args[i];
  }
  if (plain) require(text == joined);  // nothing to quote or translate

  std::string scanned = text + '\r';
  kelp::OptionBlock opt;
  kelp::RunState rs;
  kelp::scanSwitches(scanned, opt, rs);
  require(scanned.size() == text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i)
    require(scanned[i] == text[i] || (text[i] == '/' && scanned[i] == '\r'));

  kelp::FakePlatform fake;
  fake.keyboard.closeWhenEmpty();
  require(fchdir(programDir) == 0);
  {
    kelp::Kelp program(fake.platform(), text);
    program.run();
  }
  require(fchdir(fuzzerDir) == 0);
  return 0;
}
