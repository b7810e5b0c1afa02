// tallyvane_scan_plaintext STRINGS_FILE FILE...: fails when any FILE holds a non-empty text of
// STRINGS_FILE, as its UTF-8 bytes or as UTF-16LE. A hit is reported by file, entry and offset;
// the text itself is never printed.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "plaintext_scan.h"
#include "store/strings_file.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tallyvane_scan_plaintext STRINGS_FILE FILE...\n");
    return 2;
  }
  tallyvane::StringTableTexts texts;
  std::string error;
  if (!tallyvane::readStringsFile(argv[1], texts, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  int nonEmpty = 0;
  for (const std::string& text : texts) nonEmpty += text.empty() ? 0 : 1;
  if (nonEmpty == 0) {
    std::fprintf(stderr, "%s has no text to look for\n", argv[1]);
    return 2;
  }

  int hits = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in || content.str().empty()) {
      std::fprintf(stderr, "cannot read %s (or it is empty)\n", argv[i]);
      return 2;
    }
    const std::string bytes = content.str();
    for (int entry = 0; entry < tallyvane::stringTableEntryCount; ++entry) {
      const plaintext_scan::Hit hit = plaintext_scan::find(bytes, texts[entry]);
      if (!hit.found) continue;
      std::fprintf(stderr, "%s holds the text of entry %d %s at offset %zu\n", argv[i], entry,
                   hit.wide ? "as UTF-16LE" : "as bytes", hit.offset);
      ++hits;
    }
  }
  if (hits > 0) return 1;
  std::printf("no text of %s in %d file(s)\n", argv[1], argc - 2);
  return 0;
}
