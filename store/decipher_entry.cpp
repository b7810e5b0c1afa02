// Deciphering one table entry into a heap copy, and judging what came out. Kept apart from the
// table itself so that both can be used (and tested) without linking a generated table.
#include <cstdlib>
#include <string_view>

#include "cipher/bytes.h"
#include "cipher/library_key.h"
#include "cipher/wipe.h"
#include "store/string_table.h"
#include "store/text_rules.h"

namespace tallyvane {

std::uint8_t* decipherEntryCopy(const std::uint8_t* ciphertext, std::int32_t length,
                                const std::uint8_t* fold) {
  if (length < 0 || length % 16 != 0) return nullptr;
  const std::size_t size = static_cast<std::size_t>(length);
  // One byte more than the ciphertext: it stays zero and terminates a text that fills the entry.
  auto* copy = static_cast<std::uint8_t*>(std::malloc(size + 1));
  if (copy == nullptr) return nullptr;
  copyBytes(copy, ciphertext, size);
  copy[size] = 0;
  for (std::size_t offset = 0; offset < size; offset += 16) {
    // Each block on its own (ECB); the copy's storage holds Blocks of plain bytes.
    if (decryptBlockWithFoldedKey(reinterpret_cast<Block*>(copy + offset), fold) == nullptr) {
      // Blocks before this one are already plaintext.
      wipeBytes(copy, size);
      std::free(copy);
      return nullptr;
    }
  }
  return copy;
}

bool isWellFormedEntry(const std::uint8_t* plaintext, std::int32_t length) {
  if (length < 0) return false;
  const auto size = static_cast<std::size_t>(length);
  const auto* bytes = reinterpret_cast<const char*>(plaintext);
  const std::size_t textLength = boundedLength(bytes, size);
  for (std::size_t i = textLength; i < size; ++i) {
    if (plaintext[i] != 0) return false;
  }
  return isTableText(std::string_view(bytes, textLength));
}

}  // namespace tallyvane
