// The library's Twofish key and the two block operations that use it.
#pragma once

#include <bit>
#include <cstdint>
#include "cipher/bytes.h"
#include "cipher/twofish.h"

namespace tallyvane {

// The key (TALLYVANE_LIBRARY_KEY) never stands in a binary as itself: a source generated at
// configure time holds three shares drawn at random for each build tree, apart from each other,
// so that tests and tools can link a key of their own. Key byte i is
// (first[i] + second[i]) XOR third[i]; each share's bytes are stored in an order that its turn
// byte picks (see libraryKeySharePlace). Any byte picks some order, so no pattern in the file
// tells a share apart from the bytes around it.
struct LibraryKeyShare {
  std::uint8_t bytes[16];
  std::uint8_t turn;
};
extern const LibraryKeyShare libraryKeyFirstShare;
extern const LibraryKeyShare libraryKeySecondShare;
extern const LibraryKeyShare libraryKeyThirdShare;

// Where byte i of a share is stored: its half (bytes 0-7 or 8-15), swapped with the other when
// bit 6 of turn is set, turned by (turn >> 3h) & 7 places for half h. One of 128 orders;
// cmake/LibraryKey.cmake stores the bytes the same way.
inline unsigned libraryKeySharePlace(const LibraryKeyShare& share, unsigned i) {
  const unsigned half = i >> 3;
  const unsigned turn = (share.turn >> (3 * half)) & 7u;
  return 8 * (half ^ ((share.turn >> 6) & 1u)) + (((i & 7u) + turn) & 7u);
}

// The 16 bytes of a share in their own order, as two little-endian halves.
[[gnu::always_inline]] inline void loadLibraryKeyShare(const LibraryKeyShare& share,
                                                       std::uint64_t& low, std::uint64_t& high) {
  const std::uint64_t a = loadLittleEndian64(share.bytes);
  const std::uint64_t b = loadLittleEndian64(share.bytes + 8);
  const std::uint64_t swap = (a ^ b) & (0 - static_cast<std::uint64_t>((share.turn >> 6) & 1u));
  low = std::rotr(a ^ swap, 8 * (share.turn & 7));
  high = std::rotr(b ^ swap, 8 * ((share.turn >> 3) & 7));
}

// Writes the key into key[16]. In the library only the two operations below call it, and they
// wipe the key before they return; tests and the generator call it for a copy of their own.
[[gnu::always_inline]] inline void assembleLibraryKey(std::uint8_t* key) {
  const LibraryKeyShare* first = &libraryKeyFirstShare;
  const LibraryKeyShare* second = &libraryKeySecondShare;
  const LibraryKeyShare* third = &libraryKeyThirdShare;
#if defined(__GNUC__)
  // Hides from the optimiser (even across translation units, with link-time optimisation) what
  // the shares hold, so that it cannot fold them into the key as immediates in the code.
  asm("" : "+r"(first), "+r"(second), "+r"(third));
#endif
  std::uint64_t a[2], b[2], c[2];
  loadLibraryKeyShare(*first, a[0], a[1]);
  loadLibraryKeyShare(*second, b[0], b[1]);
  loadLibraryKeyShare(*third, c[0], c[1]);
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  for (int h = 0; h < 2; ++h) {
    // Eight byte sums at once: the low seven bits of each byte added, its top bit XORed in.
    const std::uint64_t sum = ((a[h] & low7) + (b[h] & low7)) ^ ((a[h] ^ b[h]) & ~low7);
    const std::uint64_t half = sum ^ c[h];
    storeLittleEndian64(key + 8 * h, half);
  }
}

// Rewritten from the key by every library-key operation; never cleared.
extern KeySchedule libraryKeySchedule;

// Encipher or decipher one block in place under the library key, deriving the whole key
// schedule again first. Returns the block, or nullptr when the schedule could not be derived
// (its S-box key words could not be allocated); the block is then left as it was.
Block* encryptBlockWithLibraryKey(Block* block);
Block* decryptBlockWithLibraryKey(Block* block);

}  // namespace tallyvane
