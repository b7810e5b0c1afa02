// Copies and lengths of bytes that may be secret. They are the library's own loops, never the
// C library's functions: an interposed memcpy or strnlen would see every byte it is handed.
// The shipped library is compiled so that these loops stay loops (see service/CMakeLists.txt).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallyvane {


inline bool equalBytes(const void* a, const void* b, std::size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// The bytes before text's first zero byte, at most limit. Eight bytes a round, each looked at
// before the next is read, so that nothing past the terminator is touched.
inline std::size_t boundedLength(const char* text, std::size_t limit) {
  std::size_t length = 0;
  for (; length + 8 <= limit; length += 8) {
    const char* p = text + length;
    if (p[0] == '\0') return length;
    if (p[1] == '\0') return length + 1;
    if (p[2] == '\0') return length + 2;
    if (p[3] == '\0') return length + 3;
    if (p[4] == '\0') return length + 4;
    if (p[5] == '\0') return length + 5;
    if (p[6] == '\0') return length + 6;
    if (p[7] == '\0') return length + 7;
  }
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

inline std::size_t textLength(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// The 8 bytes at bytes as a little-endian word.
// Written out byte by byte, which the compiler merges into one load or store.
inline std::uint64_t loadLittleEndian64(const std::uint8_t* bytes) {
  return std::uint64_t{bytes[0]} | std::uint64_t{bytes[1]} << 8 | std::uint64_t{bytes[2]} << 16 |
         std::uint64_t{bytes[3]} << 24 | std::uint64_t{bytes[4]} << 32 |
         std::uint64_t{bytes[5]} << 40 | std::uint64_t{bytes[6]} << 48 |
         std::uint64_t{bytes[7]} << 56;
}

inline void storeLittleEndian64(std::uint8_t* bytes, std::uint64_t word) {
  bytes[0] = static_cast<std::uint8_t>(word);
  bytes[1] = static_cast<std::uint8_t>(word >> 8);
  bytes[2] = static_cast<std::uint8_t>(word >> 16);
  bytes[3] = static_cast<std::uint8_t>(word >> 24);
  bytes[4] = static_cast<std::uint8_t>(word >> 32);
  bytes[5] = static_cast<std::uint8_t>(word >> 40);
  bytes[6] = static_cast<std::uint8_t>(word >> 48);
  bytes[7] = static_cast<std::uint8_t>(word >> 56);
}

// Eight bytes a round as one word: a copy as quick as the C library's for the short texts here.
inline void copyBytes(void* to, const void* from, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(to);
  const auto* in = static_cast<const std::uint8_t*>(from);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) storeLittleEndian64(out + i, loadLittleEndian64(in + i));
  for (; i < count; ++i) out[i] = in[i];
}

}  // namespace tallyvane
