// Whole-process wall time of JVM launches, interleaved, for the first request from the jar.
//
//   tallyvane_first_request RESULTS ROUNDS -- NAME PROGRAM ARG... [-- NAME PROGRAM ARG...]...
//
// Every round starts each variant once, in an order that rotates from round to round, so that a
// busy spell of the machine falls on all of them; a launch's time runs from spawning the process
// to reaping it. A variant that exits with a failure fails the run. RESULTS gets one line per
// variant: "<NAME> TAB <median ns> TAB <rounds>", as report.cpp reads them.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Variant {
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> ns;
};

// Standard output goes nowhere; standard error stays, so that a failure shows why.
bool runOnce(Variant& variant) {
  std::vector<char*> argv;
  for (std::string& arg : variant.argv) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "first_request: cannot start %s\n", argv[0]);
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "first_request: %s failed (status %d)\n", variant.name.c_str(), status);
    return false;
  }
  variant.ns.push_back(std::chrono::duration<double, std::nano>(end - start).count());
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::string(argv[3]) != "--") {
    std::fprintf(stderr, "usage: tallyvane_first_request RESULTS ROUNDS -- NAME PROGRAM ARG... [-- ...]\n");
    return 2;
  }
  const int rounds = std::atoi(argv[2]);
  std::vector<Variant> variants;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      if (i + 2 >= argc) {
        std::fprintf(stderr, "first_request: a variant needs a NAME and a PROGRAM\n");
        return 2;
      }
      variants.push_back({argv[i + 1], {}, {}});
      i += 1;
      continue;
    }
    variants.back().argv.push_back(argv[i]);
  }
  if (rounds < 1) {
    std::fprintf(stderr, "first_request: ROUNDS must be at least 1\n");
    return 2;
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < variants.size(); ++k) {
      if (!runOnce(variants[(round + k) % variants.size()])) return 1;
    }
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "first_request: cannot write %s\n", argv[1]);
    return 1;
  }
  for (const Variant& variant : variants) {
    std::fprintf(out, "%s\t%.0f\t%d\n", variant.name.c_str(), median(variant.ns), rounds);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
