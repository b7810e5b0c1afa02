// tallyvane_key_search --key-file KEY_FILE FILE...: fails when any search of key_search.h finds
// the key of KEY_FILE (owner-only, as every key file) in a FILE. Each search's windows and time
// are reported; the key itself is never printed.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "key_search.h"
#include "generator/file_bytes.h"
#include "generator/key_file.h"

// Runs every search over each named file with the one key and turns the outcome into an exit
// status. The key is read first, since nothing can be searched without it; then each file is
// loaded whole and handed to the searches in turn. The status is 0 when no search found the key, 1
// when one did, and 2 for wrong arguments or a key or file that could not be used. Such a file
// ends the run at once, even after earlier finds.
int main(int argc, char** argv) {
  if (argc < 4 || std::string_view(argv[1]) != "--key-file") {
    std::fprintf(stderr, "usage: tallyvane_key_search --key-file KEY_FILE FILE...\n");
    return 2;
  }
  key_search::Key key;
  std::string error;
  if (!tallyvane::readLibraryKeyFile(argv[2], key.data(), error)) {
    std::fprintf(stderr, "tallyvane_key_search: %s\n", error.c_str());
    return 2;
  }
  int hits = 0;
  for (int f = 3; f < argc; ++f) {
    std::string content;
    int readErrno = 0;
    const bool read = tallyvane::readFileBytes(argv[f], content, readErrno);
    const std::vector<std::uint8_t> file(content.begin(), content.end());
    // Checked before size() - 15 is printed: 16 bytes make one window, while a size under 15 would
    // wrap the unsigned subtraction.
    if (!read || file.size() < 16) {
      std::fprintf(stderr, "cannot read %s (or it is shorter than a key)\n", argv[f]);
      return 2;
    }
    std::printf("%s: %zu bytes, %zu windows of 16 bytes\n", argv[f], file.size(), file.size() - 15);
    for (const key_search::Search& search : key_search::searches()) {
      const auto start = std::chrono::steady_clock::now();
      const std::vector<key_search::Finding> found = search.run(file, key);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      std::printf("  %-16s %-86s %8.1f ms  %s\n", search.name, search.description, took.count(),
                  found.empty() ? "not found" : "FOUND");
      for (const key_search::Finding& finding : found) {
        if (finding.second == static_cast<std::size_t>(-1)) {
          std::printf("    the key at offset %zu\n", finding.first);
        } else {
          std::printf("    the key from the windows at offsets %zu and %zu\n", finding.first,
                      finding.second);
        }
      }
      // Counts searches per file, not findings: one search that succeeds in two files adds 2,
      // however many offsets it lists.
      hits += found.empty() ? 0 : 1;
    }
  }
  if (hits > 0) {
    std::fprintf(stderr, "tallyvane_key_search: %d search(es) found the key\n", hits);
    return 1;
  }
  return 0;
}
