// The library's Twofish key and the two block operations that use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include "cipher/bytes.h"
#include "cipher/twofish.h"

namespace tallyvane {

// The key (TALLYVANE_LIBRARY_KEY) never stands in a binary as itself. A source generated for
// each key library (generator/key_shares.h) holds it as 3 to 8 shares among filler bytes of the same
// look, and defines assembleLibraryKey as a chain of its own: the number of shares, where each
// lies, the order they are loaded in and how they combine (XORs, sums, differences, rotations,
// constants) all come from the build's random bytes, so a script written against one build
// finds nothing to key on in the next. Tests and tools link a key of their own the same way.
//
// Writes the key into key[16]. In the library only the two operations below call it, and they
// wipe the key before they return; tests and the generator call it for a copy of their own.
void assembleLibraryKey(std::uint8_t* key);

// The shares and filler, libraryKeyStoreSize bytes, for the tests that compare two layouts.
extern const std::uint8_t libraryKeyStore[];
extern const std::size_t libraryKeyStoreSize;

// Rewritten from the key by every library-key operation; never cleared.
extern KeySchedule libraryKeySchedule;

// Encipher or decipher one block in place under the library key, deriving the whole key
// schedule again first. Returns the block, or nullptr when the schedule could not be derived
// (its S-box key words could not be allocated); the block is then left as it was.
// decryptBlockWithFoldedKey deciphers under the library key with fold (16 bytes, or null for
// none) XORed into it: entry 0's key (store/secret_key.h).
Block* encryptBlockWithLibraryKey(Block* block);
Block* decryptBlockWithFoldedKey(Block* block, const std::uint8_t* fold);
inline Block* decryptBlockWithLibraryKey(Block* block) { return decryptBlockWithFoldedKey(block, nullptr); }

}  // namespace tallyvane
