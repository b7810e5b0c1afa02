// The library's Twofish key and the two block operations that use it.
#pragma once

#include <cstdint>

#include "cipher/twofish.h"

namespace tallyvane {

// 16 bytes of build configuration (TALLYVANE_LIBRARY_KEY); defined in a source generated at
// configure time, so that tests and tools can link a key of their own.
extern const std::uint8_t libraryKey[16];

// Rewritten from libraryKey by every library-key operation; never cleared.
extern KeySchedule libraryKeySchedule;

// Encipher or decipher one block in place under libraryKey, deriving the whole key schedule
// again first. Returns the block, or nullptr when the schedule could not be derived (its
// S-box key words could not be allocated); the block is then left as it was.
Block* encryptBlockWithLibraryKey(Block* block);
Block* decryptBlockWithLibraryKey(Block* block);

}  // namespace tallyvane
