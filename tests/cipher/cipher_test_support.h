// Small helpers shared by the cipher tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/twofish.h"

namespace cipher_test {

inline std::vector<std::uint8_t> fromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  // Stops when fewer than two digits remain, so an odd last digit is dropped: "ABC" gives the
  // single byte AB.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string toHex(const std::uint8_t* bytes, std::size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

inline std::string toHex(const tallyvane::Block& block) { return toHex(block.bytes, 16); }

inline tallyvane::Block blockFromHex(const std::string& hex) {
  tallyvane::Block block{};
  const auto bytes = fromHex(hex);
  // Shorter input leaves the remaining bytes zero; bytes past the sixteenth are ignored.
  for (std::size_t i = 0; i < 16 && i < bytes.size(); ++i) block.bytes[i] = bytes[i];
  return block;
}

// A complete schedule for one key, with the S-box key words kept for inspection.
struct Schedule {
  tallyvane::KeySchedule schedule{};
  std::vector<std::uint32_t> sboxKeys;
};

// Runs the documented order: derive, build the tables, free the S-box key words.
inline Schedule makeSchedule(const std::uint8_t* key, std::int32_t bits) {
  Schedule s;
  std::uint32_t* sboxKeys = nullptr;
  const auto status =
      tallyvane::deriveKeySchedule(key, bits, &sboxKeys, s.schedule.subkeys, &s.schedule.k);
  EXPECT_EQ(status, tallyvane::KeyStatus::ok) << bits << " bits";
  // EXPECT_EQ records a failure but does not leave the function, so this return keeps the code
  // below from using a null sboxKeys. The caller then sees an empty sboxKeys vector.
  if (status != tallyvane::KeyStatus::ok) return s;
  tallyvane::buildKeyTables(sboxKeys, s.schedule.k, s.schedule.tables);
  // The words must be copied before the free, since the array belongs to this function once the
  // derivation succeeds.
  s.sboxKeys.assign(sboxKeys, sboxKeys + s.schedule.k);
  std::free(sboxKeys);
  return s;
}

// Each byte of x, lowest first, indexes its own 256-word quarter of the tables, and the four words
// are XORed. For x = 0x04030201 the entries are 1, 258, 515 and 772. The top byte needs no mask
// because x is unsigned.
inline std::uint32_t g(const tallyvane::KeySchedule& s, std::uint32_t x) {
  return s.tables[x & 0xFF] ^ s.tables[256 + ((x >> 8) & 0xFF)] ^
         s.tables[512 + ((x >> 16) & 0xFF)] ^ s.tables[768 + (x >> 24)];
}

}  // namespace cipher_test
