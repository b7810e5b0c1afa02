// The key file reader.
#include "generator/key_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "cipher/wipe.h"

namespace tallyvane {
namespace {

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lengthsText(const std::size_t* bytesAllowed) {
  std::string text;
  for (const std::size_t* n = bytesAllowed; *n != 0; ++n) {
    if (!text.empty()) text += n[1] == 0 ? " or " : ", ";
    text += std::to_string(2 * *n);
  }
  return text;
}

// The whole file, at most capacity bytes (one more tells that it is too long).
bool readAtMost(const char* path, unsigned char* buffer, std::size_t capacity, std::size_t& size,
                std::string& error) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    error = "cannot read the key file " + std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  size = std::fread(buffer, 1, capacity, in);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) error = "cannot read the key file " + std::string(path);
  return !failed;
}

}  // namespace

bool readKeyFile(const char* path, const std::size_t* bytesAllowed, std::uint8_t* key,
                 std::size_t& keyBytes, std::string& error) {
  struct stat status {};
  if (::stat(path, &status) != 0) {
    error = errno == ENOENT
                ? "the key file " + std::string(path) +
                      " does not exist (any more): restore it, or configure again with "
                      "TALLYVANE_LIBRARY_KEY_FILE naming the key file to build with (left empty, "
                      "the tree draws a key of its own)"
                : "cannot read the key file " + std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    error = "the key file " + std::string(path) +
            " is a folder, not a file: name the key file itself (32 hexadecimal digits, readable "
            "by its owner only)";
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "the key file " + std::string(path) + " is not a regular file";
    return false;
  }
#ifndef _WIN32
  if ((status.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    error = "the key file " + std::string(path) + " is open to others (mode " + mode +
            "): make it readable by its owner only (chmod 600 " + path + ")";
    return false;
  }
#endif

  const std::string rule = "the key file " + std::string(path) + " must hold exactly " +
                           lengthsText(bytesAllowed) +
                           " hexadecimal digits (0-9, A-F or a-f), byte 0 first, and at most a "
                           "line break after them";
  unsigned char text[68];
  std::size_t size = 0;
  if (!readAtMost(path, text, sizeof text, size, error)) return false;
  // Editors that save "UTF-8 with BOM" or UTF-16 put a mark first that is no digit of the key.
  const bool utf8Mark = size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF;
  const bool utf16Mark = size >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF));
  if (utf8Mark || utf16Mark) {
    wipeBytes(text, sizeof text);
    error = "the key file " + std::string(path) + " begins with a byte order mark (" +
            (utf8Mark ? "EF BB BF, UTF-8" : "FF FE or FE FF, UTF-16") +
            "): save it as plain ASCII, without one, so that it holds the hexadecimal digits "
            "alone (or write it with: openssl rand -hex 16 > key.hex && chmod 600 key.hex)";
    return false;
  }
  std::size_t digits = size;
  if (digits > 0 && text[digits - 1] == '\n') --digits;
  if (digits > 0 && text[digits - 1] == '\r') --digits;

  bool known = false;
  for (const std::size_t* n = bytesAllowed; *n != 0; ++n) known = known || digits == 2 * *n;
  if (!known) {
    wipeBytes(text, sizeof text);
    error = rule + "; it holds " + (size == sizeof text ? "more than 66" : std::to_string(digits)) +
            " characters";
    return false;
  }
  for (std::size_t i = 0; i < digits; ++i) {
    if (hexValue(text[i]) < 0) {
      wipeBytes(text, sizeof text);
      error = rule + "; character " + std::to_string(i + 1) + " is not a hexadecimal digit";
      return false;
    }
  }
  for (std::size_t i = 0; i < digits / 2; ++i) {
    key[i] = static_cast<std::uint8_t>(hexValue(text[2 * i]) * 16 + hexValue(text[2 * i + 1]));
  }
  wipeBytes(text, sizeof text);
  keyBytes = digits / 2;
  return true;
}

bool readLibraryKeyFile(const char* path, std::uint8_t* key, std::string& error) {
  static const std::size_t sixteen[] = {16, 0};
  std::size_t bytes = 0;
  return readKeyFile(path, sixteen, key, bytes, error);
}

}  // namespace tallyvane
