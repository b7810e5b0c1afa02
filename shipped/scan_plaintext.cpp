// tallyvane_scan_plaintext STRINGS_FILE FILE...: the plain-text check of `tallyvane-gen
// check-plain` as a program built without a key, for the build's own checks of every library.
#include <cstdio>

#include "shipped/check_plain.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tallyvane_scan_plaintext STRINGS_FILE FILE...\n");
    return 2;
  }
  return tallyvane::checkPlain(argv[1], argc - 2, argv + 2);
}
