// Looking for a text in a file's bytes, as UTF-8 and as UTF-16LE (how Java and Windows keep
// strings), for the no-plaintext scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plaintext_scan {

// The UTF-16LE form of a valid UTF-8 text of the Basic Multilingual Plane (what the strings
// file reader accepts as a text).
inline std::string utf16le(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::uint32_t value;
    std::size_t count;
    if (lead < 0x80) {
      value = lead, count = 1;
    } else if (lead < 0xE0) {
      value = lead & 0x1F, count = 2;
    } else {
      value = lead & 0x0F, count = 3;
    }
    for (std::size_t k = 1; k < count && i + k < utf8.size(); ++k) {
      value = (value << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
    i += count;
  }
  return out;
}

struct Hit {
  bool found = false;
  bool wide = false;  // found as UTF-16LE
  std::size_t offset = 0;
};

inline Hit find(std::string_view haystack, std::string_view text) {
  Hit hit;
  if (text.empty()) return hit;
  if (std::size_t at = haystack.find(text); at != std::string_view::npos) {
    hit.found = true;
    hit.offset = at;
    return hit;
  }
  const std::string wide = utf16le(text);
  if (std::size_t at = haystack.find(wide); at != std::string_view::npos) {
    hit.found = true;
    hit.wide = true;
    hit.offset = at;
  }
  return hit;
}

}  // namespace plaintext_scan
