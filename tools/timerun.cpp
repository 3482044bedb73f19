// timerun: times whole commands, taking turns, and prints each one's median.
//
//   timerun [--runs N] [--warmup N] CMD [ARGS...] [::: CMD [ARGS...]]...
//
// Each round runs every command once, in order, so that whatever else the
// machine does falls on all of them alike. Standard output and error go to
// /dev/null; a command that fails (exit status not 0) stops the runner. The
// time is taken in this process around fork and wait, with no shell or other
// process started for the measure. Output, one line a command, in order:
// "MEDIAN_US MIN_US MAX_US".
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int usage() {
  std::fprintf(stderr, "usage: timerun [--runs N] [--warmup N] CMD [ARGS...] [::: CMD [ARGS...]]...\n");
  return 2;
}

// Runs the command; returns its wall time in microseconds, or -1 on failure.
long long runOnce(std::vector<char*>& argv) {
  const Clock::time_point t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  const Clock::time_point t1 = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21, warmup = 2;
  int i = 1;
  for (; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    else if (a == "--warmup") warmup = std::atoi(argv[i + 1]);
    else break;
  }
  std::vector<std::vector<char*>> commands(1);
  for (; i < argc; ++i) {
    if (std::string(argv[i]) == ":::") commands.emplace_back();
    else commands.back().push_back(argv[i]);
  }
  if (runs < 1 || warmup < 0) return usage();
  for (auto& c : commands) {
    if (c.empty()) return usage();
    c.push_back(nullptr);
  }
  std::vector<std::vector<long long>> times(commands.size());
  for (int round = 0; round < warmup + runs; ++round) {
    for (size_t k = 0; k < commands.size(); ++k) {
      const long long us = runOnce(commands[k]);
      if (us < 0) {
        std::fprintf(stderr, "timerun: %s failed\n", commands[k][0]);
        return 1;
      }
      if (round >= warmup) times[k].push_back(us);
    }
  }
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    std::printf("%lld %lld %lld\n", t[t.size() / 2], t.front(), t.back());
  }
  return 0;
}
