// The table's ciphertext, defined by the source that `tallyvane-gen table` writes at build
// time from the strings file, the library key and the build's random bytes. Only the reveal
// refers to it, so anything that links the core library without the reveal (the generator
// itself) needs no table.
#pragma once

#include <cstdint>

#include "cipher/bytes.h"
#include "store/secret_key.h"
#include "store/string_table.h"

namespace tallyvane {

// The table's blocks (entries 0 to 7 back to back, 16 bytes each) lie in a store among decoy
// blocks of the same look, each at a place of the build's own: block b at
// stringTableStore + 16 * stringTableBlockPlaces[b]. stringTableStoreSize bytes, and a zero byte
// after them that keeps the library's data as earlier builds laid it out.
extern const std::uint8_t stringTableStore[];
extern const std::int32_t stringTableStoreSize;
extern const std::uint16_t stringTableBlockPlaces[stringTableBlockCount];

inline const std::uint8_t* stringTableBlock(std::int32_t block) {
  return stringTableStore + 16 * static_cast<std::int32_t>(stringTableBlockPlaces[block]);
}

// Beside the store, the generator defines checkSalt and secretKeyWraps (store/secret_key.h);
// entry 0's blocks are enciphered under the library key with its fold (recordAcceptedHost).

// Copies the ciphertext of the length bytes from block firstBlock on to out, in table order.
inline void copyTableCiphertext(std::int32_t firstBlock, std::int32_t length, std::uint8_t* out) {
  for (std::int32_t offset = 0; offset < length; offset += 16) {
    copyBytes(out + offset, stringTableBlock(firstBlock + offset / 16), 16);
  }
}

}  // namespace tallyvane
