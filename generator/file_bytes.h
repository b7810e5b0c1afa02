// Reading a whole build input into memory: the strings file and the signing certificate.
// A build-time helper; nothing on the request path calls it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

namespace tallyvane {

// The bytes of the file at path into content. On failure false, with errno's value of the
// failed open or read in readErrno.
inline bool readFileBytes(const std::string& path, std::string& content, int& readErrno) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    readErrno = errno;
    return false;
  }
  content.clear();
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  readErrno = errno;
  std::fclose(file);
  return !failed;
}

}  // namespace tallyvane
