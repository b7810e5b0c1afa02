// tallyvane_key_search KEY FILE...: fails when any search of key_search.h finds the key in a
// FILE. KEY is 32 hexadecimal digits, byte 0 first, or @PATH of a file holding them (a build
// tree's library_key.hex), so that the key need not stand on a command line. Each search's
// windows and time are reported; the key itself is never printed.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "key_search.h"

namespace {

// Turns a key and a list of files into an exit status: 0 when no search finds the key, 1 when at
// least one does, 2 when the arguments, the key or a file cannot be used. main parses the key
// before it opens any file to be searched, then holds one file at a time whole in memory and hands
// it to each entry of key_search::searches(). An unreadable file ends the run at once with 2, even
// when earlier files had finds.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The text is taken by value because the @ form replaces it with the content of the file, from
// which only trailing spaces and line ends are cut. On false the key may be partly written.
bool parseKey(std::string text, key_search::Key& key) {
  if (!text.empty() && text[0] == '@') {
    std::vector<std::uint8_t> bytes;
    if (!readFile(text.substr(1), bytes)) return false;
    text.assign(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  if (text.size() != 32) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = hexValue(text[2 * i]);
    const int low = hexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // The high digit comes first: "3B" gives 3 * 16 + 11 = 59.
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tallyvane_key_search (KEY | @KEY_FILE) FILE...\n");
    return 2;
  }
  key_search::Key key;
  if (!parseKey(argv[1], key)) {
    std::fprintf(stderr, "tallyvane_key_search: the key must be 32 hexadecimal digits (or @FILE of them)\n");
    return 2;
  }
  int hits = 0;
  for (int f = 2; f < argc; ++f) {
    std::vector<std::uint8_t> file;
    // The size test also keeps the window count below from wrapping, since size() - 15 is
    // unsigned: 16 bytes give 1 window, 4096 give 4081.
    if (!readFile(argv[f], file) || file.size() < 16) {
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
        // A second offset with all bits set marks a find that has only one window to report.
        if (finding.second == static_cast<std::size_t>(-1)) {
          std::printf("    the key at offset %zu\n", finding.first);
        } else {
          std::printf("    the key from the windows at offsets %zu and %zu\n", finding.first,
                      finding.second);
        }
      }
      // Counts searches per file, not finds: three offsets from one search add 1, and the same
      // search succeeding in two files adds 2.
      hits += found.empty() ? 0 : 1;
    }
  }
  if (hits > 0) {
    std::fprintf(stderr, "tallyvane_key_search: %d search(es) found the key\n", hits);
    return 1;
  }
  return 0;
}
