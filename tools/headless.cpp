// kelp-headless: runs KELP on the in-memory console with a key script and
// prints the screens as text.
//
//   kelp-headless [--rows N] [--cols N] [--each] [--attrs] [--stats] [--stdin] --keys 'TOKENS' -- ARGUMENTS...
//
// The arguments after "--" become the command-line text as kelp forms it
// from its own ("src/main.cpp" a path, "/W" a switch).
// --stats prints the peak resident memory on standard error. --stdin views
// standard input as piped input, as kelp does when it is not a terminal.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "program/kelp.h"
#include "platform/fake_platform.h"
#include "platform/host_cmdline.h"
#include "platform/key_script.h"

namespace {

// Plain stdio: the iostreams' start-up (locales, facets) was a tenth of a
// short run.
void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void err(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void printScreen(const kelp::Console& con, bool attrs) {
  for (int r = 0; r < con.rows(); ++r) {
    std::string text = con.rowText(r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += '\n';
    out(text);
    if (attrs) out(con.rowAttrs(r) + "\n");
  }
}

int usage() {
  err("usage: kelp-headless [--rows N] [--cols N] [--each] [--attrs] --keys 'TOKENS' -- "
      "ARGUMENTS...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 25, cols = 80;
  bool each = false, attrs = false, stats = false, piped = false;
  std::string script;
  std::vector<std::string> args;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rows" && i + 1 < argc) rows = std::atoi(argv[++i]);
    else if (a == "--cols" && i + 1 < argc) cols = std::atoi(argv[++i]);
    else if (a == "--each") each = true;
    else if (a == "--attrs") attrs = true;
    else if (a == "--stats") stats = true;
    else if (a == "--stdin") piped = true;
    else if (a == "--keys" && i + 1 < argc) script = argv[++i];
    else if (a == "--") { ++i; break; }
    else return usage();
  }
  args.assign(argv + i, argv + argc);
  if (rows < 1 || rows > 255 || cols < 1 || cols > 255) return usage();

  std::string bad;
  auto keys = kelp::parseKeyScript(script, &bad);
  if (!keys) {
    err("kelp-headless: unknown key: " + bad + "\n");
    return 2;
  }

  kelp::FakePlatform fake(rows, cols);
  fake.system.stdinConsole = !piped;
  for (const char* v : {"COMSPEC", "SHELL", "KELP", "HOME", "PATH"})
    if (const char* val = std::getenv(v)) fake.system.env[v] = val;
  size_t next = 0;
  int screen = 0;
  fake.keyboard.onIdle = [&] {
    if (each) {
      out("--- screen " + std::to_string(++screen) + " ---\n");
      printScreen(fake.console, attrs);
    }
    if (next < keys->size())
      fake.keyboard.push((*keys)[next++]);
    else
      fake.keyboard.closeWhenEmpty();
  };
  {
    kelp::Kelp program(fake.platform(), kelp::formCommandLineText(args));
    program.run();
  }
  if (each) out("--- final ---\n");
  printScreen(fake.console, attrs);
  if (!fake.system.stdoutText.empty() && !fake.system.stdoutConsole) out(fake.system.stdoutText);
  if (stats) {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    err("peak-rss-kb " + std::to_string(ru.ru_maxrss) + "\n");
  }
  return 0;
}
