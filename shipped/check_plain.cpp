#include "shipped/check_plain.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "generator/strings_file.h"
#include "shipped/plaintext_scan.h"

namespace tallyvane {

int checkPlain(const char* stringsPath, int fileCount, const char* const* files) {
  StringTableTexts texts;
  std::string error;
  // The same reader as the build's: comments, blank lines and a CR before each line break
  // are no part of any text.
  if (!readStringsFile(stringsPath, texts, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  int nonEmpty = 0;
  for (const std::string& text : texts) nonEmpty += text.empty() ? 0 : 1;
  if (nonEmpty == 0) {
    std::fprintf(stderr, "%s has no text to look for\n", stringsPath);
    return 2;
  }

  int hits = 0;
  for (int i = 0; i < fileCount; ++i) {
    std::ifstream in(files[i], std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in || content.str().empty()) {
      std::fprintf(stderr, "cannot read %s (or it is empty)\n", files[i]);
      return 2;
    }
    const std::string bytes = content.str();
    for (int entry = 0; entry < stringTableEntryCount; ++entry) {
      const plaintext_scan::Hit hit = plaintext_scan::find(bytes, texts[entry]);
      if (!hit.found) continue;
      std::fprintf(stderr, "%s holds the text of entry %d %s at offset %zu\n", files[i], entry,
                   hit.wide ? "as UTF-16LE" : "as bytes", hit.offset);
      ++hits;
    }
  }
  if (hits > 0) return 1;
  std::printf("no text of %s in %d file(s)\n", stringsPath, fileCount);
  return 0;
}

}  // namespace tallyvane
