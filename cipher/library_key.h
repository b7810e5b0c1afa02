// The library's Twofish key and the two block operations that use it.
#pragma once

#include <cstdint>

#include "cipher/twofish.h"

namespace tallyvane {

// The key (TALLYVANE_LIBRARY_KEY) never stands in a binary as itself: a source generated at
// configure time holds three shares drawn at random for each build tree, apart from each other,
// so that tests and tools can link a key of their own. Key byte i is
// (first[i] + second[i]) XOR third[i]; byte i of a share is bytes[order[i]], where order is the
// shuffle of 0..15 that the share's own shuffle bytes pick. Any 16 bytes pick some order, so
// no pattern in the file tells a share apart from the bytes around it.
struct LibraryKeyShare {
  std::uint8_t bytes[16];
  std::uint8_t shuffle[16];
};
extern const LibraryKeyShare libraryKeyFirstShare;
extern const LibraryKeyShare libraryKeySecondShare;
extern const LibraryKeyShare libraryKeyThirdShare;

// The order of a share: a Fisher-Yates shuffle of 0..15 with the swap partner of place i drawn
// as (shuffle[15 - i] * (i + 1)) >> 8 (cmake/LibraryKey.cmake shuffles the same way).
[[gnu::always_inline]] inline void libraryKeyShareOrder(const LibraryKeyShare& share,
                                                        std::uint8_t* order) {
  for (int i = 0; i < 16; ++i) order[i] = static_cast<std::uint8_t>(i);
  for (int i = 15; i > 0; --i) {
    const int j = (share.shuffle[15 - i] * (i + 1)) >> 8;
    const std::uint8_t swapped = order[i];
    order[i] = order[j];
    order[j] = swapped;
  }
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
  std::uint8_t firstOrder[16], secondOrder[16], thirdOrder[16];
  libraryKeyShareOrder(*first, firstOrder);
  libraryKeyShareOrder(*second, secondOrder);
  libraryKeyShareOrder(*third, thirdOrder);
  for (int i = 0; i < 16; ++i) {
    key[i] = static_cast<std::uint8_t>(
        static_cast<std::uint8_t>(first->bytes[firstOrder[i]] + second->bytes[secondOrder[i]]) ^
        third->bytes[thirdOrder[i]]);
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
