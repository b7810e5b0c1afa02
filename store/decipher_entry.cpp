// Deciphering one table entry into a heap copy. Kept apart from the table itself so that it
// can be used (and tested) on any ciphertext without linking a generated table.
#include <cstdlib>
#include <cstring>

#include "cipher/library_key.h"
#include "store/string_table.h"
#include "store/wipe.h"

namespace tallyvane {

std::uint8_t* decipherEntryCopy(const std::uint8_t* ciphertext, std::int32_t length) {
  if (length < 0 || length % 16 != 0) return nullptr;
  const std::size_t size = static_cast<std::size_t>(length);
  // One byte more than the ciphertext: it stays zero and terminates a text that fills the entry.
  auto* copy = static_cast<std::uint8_t*>(std::malloc(size + 1));
  if (copy == nullptr) return nullptr;
  std::memset(copy, 0, size + 1);
  std::memcpy(copy, ciphertext, size);
  for (std::size_t offset = 0; offset < size; offset += 16) {
    // Each block on its own (ECB); the copy's storage holds Blocks of plain bytes.
    if (decryptBlockWithLibraryKey(reinterpret_cast<Block*>(copy + offset)) == nullptr) {
      // Blocks before this one are already plaintext.
      wipeBytes(copy, size);
      std::free(copy);
      return nullptr;
    }
  }
  return copy;
}

}  // namespace tallyvane
