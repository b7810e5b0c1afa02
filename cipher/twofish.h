// Twofish: 128-bit blocks, 16 rounds, keys of 128, 192 or 256 bits.
#pragma once

#include <cstdint>

namespace tallyvane {

// 16 bytes, read and written as the little-endian words W0..W3 (W0 from bytes 0 to 3).
struct Block {
  std::uint8_t bytes[16];
};

// The key-dependent state the rounds use.
struct KeySchedule {
  std::uint32_t subkeys[40];  // K0..K39
  std::int32_t k;             // 64-bit key halves, 2 to 4
  std::uint32_t tables[1024]; // T0..T3: Tc[x] is tables[256 * c + x]
};

enum class KeyStatus {
  ok,
  unsupportedLength,  // bits outside 65..256: nothing was read, written or allocated
  outOfMemory,        // the S-box key words could not be allocated: nothing was written
};

std::uint32_t gfMultiply(std::uint32_t a, std::uint32_t b);
std::uint32_t gfReduce(std::uint32_t value, std::uint32_t polynomial);
std::uint32_t rsMultiply(const std::uint8_t* m);
std::uint32_t twofishH(std::uint32_t x, const std::uint32_t* l, std::int32_t k);

// Reads 8k bytes of key, k = (bits + 63) / 64. On ok, *sboxKeys holds a heap array of k words
// (from std::malloc) that the caller frees with std::free after buildKeyTables.
KeyStatus deriveKeySchedule(const std::uint8_t* key, std::int32_t bits, std::uint32_t** sboxKeys,
                            std::uint32_t* subkeys, std::int32_t* k);
void buildKeyTables(const std::uint32_t* sboxKeys, std::int32_t k, std::uint32_t* tables);

Block* encryptBlock(const std::uint32_t* subkeys, const std::uint32_t* tables, Block* block);
Block* decryptBlock(const std::uint32_t* subkeys, const std::uint32_t* tables, Block* block);

}  // namespace tallyvane
