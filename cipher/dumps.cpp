/*
 * Formats cipher words and bytes with stdio straight to stdout, keeping no state between calls.
 */
#include "cipher/dumps.h"

#include <cstdio>

namespace tallyvane {

void dumpSubkeys(const std::uint32_t* subkeys) {
  std::fputs("round subkeys\n", stdout);
  // The array must hold 40 words: the last pass, i = 38, reads entries 38 and 39.
  for (int i = 0; i < 40; i += 2) {
    std::printf("%08X %08X\n", static_cast<unsigned>(subkeys[i]),
                static_cast<unsigned>(subkeys[i + 1]));
  }
}

void dumpRoundLine(std::int32_t round, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                   std::uint32_t w3) {
  // The casts give printf the exact types %d and %08X expect, however the fixed-width types are
  // defined.
  std::printf("round[%d] ['0x%08XL', '0x%08XL', '0x%08XL', '0x%08XL']\n", static_cast<int>(round),
              static_cast<unsigned>(w0), static_cast<unsigned>(w1), static_cast<unsigned>(w2),
              static_cast<unsigned>(w3));
}

void printEscapes(const std::uint8_t* bytes, std::int32_t count) {
  // The doubled backslash prints a literal one, so byte 0x0A comes out as the four characters
  // \x0A.
  for (std::int32_t j = 0; j < count; ++j) std::printf("\\x%02X", static_cast<unsigned>(bytes[j]));
}

}  // namespace tallyvane
