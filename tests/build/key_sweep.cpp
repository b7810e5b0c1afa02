// tallyvane_key_sweep --key-file KEY_FILE PATH...: fails when any file under the PATHs (files or
// folders, searched whole, links not followed) holds the key of KEY_FILE as hexadecimal text in
// either case, or in a form the one-window searches of the key search find. The owner-only key
// files of that key are the only files passed over; each finding names the file and offset,
// never the key.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "shipped/key_search.h"
#include "generator/key_file.h"

namespace {

namespace fs = std::filesystem;

std::string hexOf(const key_search::Key& key, const char* digits) {
  std::string text;
  for (std::uint8_t b : key) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

bool ownerOnly(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && (status.st_mode & 077) == 0;
}

// A key file of this key: owner-only, and nothing in it but the key's digits and a line break.
bool isKeyFile(const fs::path& path, const std::string& bytes, const std::string& lower) {
  std::string text = bytes;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text == lower && ownerOnly(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string_view(argv[1]) != "--key-file") {
    std::fprintf(stderr, "usage: tallyvane_key_sweep --key-file KEY_FILE PATH...\n");
    return 2;
  }
  key_search::Key key;
  std::string error;
  if (!tallyvane::readLibraryKeyFile(argv[2], key.data(), error)) {
    std::fprintf(stderr, "tallyvane_key_sweep: %s\n", error.c_str());
    return 2;
  }
  const std::string lower = hexOf(key, "0123456789abcdef");
  const std::string upper = hexOf(key, "0123456789ABCDEF");

  std::vector<fs::path> files;
  for (int i = 3; i < argc; ++i) {
    const fs::path root = argv[i];
    if (fs::is_regular_file(fs::symlink_status(root))) {
      files.push_back(root);
      continue;
    }
    std::error_code failed;
    for (auto it = fs::recursive_directory_iterator(root, failed);
         !failed && it != fs::recursive_directory_iterator(); it.increment(failed)) {
      if (it->is_regular_file() && !it->is_symlink()) files.push_back(it->path());
    }
    if (failed) {
      std::fprintf(stderr, "cannot walk %s: %s\n", argv[i], failed.message().c_str());
      return 2;
    }
  }

  std::size_t bytesSearched = 0;
  std::size_t keyFiles = 0;
  int hits = 0;
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (isKeyFile(path, bytes, lower)) {
      ++keyFiles;
      continue;
    }
    bytesSearched += bytes.size();
    for (const std::string* hex : {&lower, &upper}) {
      const std::size_t at = bytes.find(*hex);
      if (at != std::string::npos) {
        std::printf("FOUND: %s holds the key as hexadecimal text at offset %zu\n", path.c_str(), at);
        ++hits;
      }
    }
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    for (const key_search::Search& search : key_search::searches()) {
      const std::string_view name = search.name;
      if (name != "window" && name != "byte order") continue;
      for (const key_search::Finding& finding : search.run(data, key)) {
        std::printf("FOUND: %s holds the key (%s search) at offset %zu\n", path.c_str(),
                    search.name, finding.first);
        ++hits;
      }
    }
  }
  std::printf("%zu files, %zu bytes searched; %zu owner-only key files passed over\n",
              files.size() - keyFiles, bytesSearched, keyFiles);
  return hits == 0 ? 0 : 1;
}
