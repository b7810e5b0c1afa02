// scan_check_texts [--except TEXT]... FILE...: fails when a file holds one of the host check's
// names (of six bytes or more; shorter ones such as "add" or "()V" say nothing) as bytes, other
// than those excepted: the library keeps them as ciphertext only.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/check_texts.h"
#include "generator/generator.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_check_texts FILE...\n");
    return 2;
  }
  int found = 0;
  std::vector<std::string> excepted;
  for (int arg = 1; arg < argc; ++arg) {
    if (std::string(argv[arg]) == "--except" && arg + 1 < argc) {
      excepted.push_back(argv[++arg]);
      continue;
    }
    std::ifstream in(argv[arg], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[arg]);
      return 2;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int index = 0; index < tallyvane::checkTextCount; ++index) {
      const std::string_view text = tallyvane::plainCheckText(index);
      if (text.size() < 6 || std::find(excepted.begin(), excepted.end(), text) != excepted.end()) {
        continue;
      }
      const std::size_t at = bytes.find(text);
      if (at != std::string::npos) {
        std::printf("%s holds check text %d as bytes at offset %zu\n", argv[arg], index, at);
        ++found;
      }
    }
  }
  return found == 0 ? 0 : 1;
}
