// The two block operations under the library's own key.
#include "cipher/library_key.h"

#include <cstddef>
#include <cstdlib>

#include "cipher/wipe.h"

namespace tallyvane {

KeySchedule libraryKeySchedule{};

namespace {

// Derives the whole schedule of the library key again, as every call does. The key itself and
// the S-box key words live only until the tables are built. False when the words could not be
// allocated.
bool prepareLibraryKeySchedule(const std::uint8_t* fold) {
  std::uint8_t key[16];
  assembleLibraryKey(key);
  if (fold != nullptr) {
    for (int i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(key[i] ^ fold[i]);
  }
  std::uint32_t* sboxKeys = nullptr;
  const KeyStatus status = deriveKeySchedule(key, 128, &sboxKeys, libraryKeySchedule.subkeys,
                                             &libraryKeySchedule.k);
  wipeBytes(key, sizeof key);
  if (status != KeyStatus::ok) return false;
  buildKeyTables(sboxKeys, libraryKeySchedule.k, libraryKeySchedule.tables);
  wipeBytes(sboxKeys, sizeof(std::uint32_t) * static_cast<std::size_t>(libraryKeySchedule.k));
  std::free(sboxKeys);
  return true;
}

}  // namespace

Block* encryptBlockWithLibraryKey(Block* block) {
  if (!prepareLibraryKeySchedule(nullptr)) return nullptr;
  return encryptBlock(libraryKeySchedule.subkeys, libraryKeySchedule.tables, block);
}

Block* decryptBlockWithFoldedKey(Block* block, const std::uint8_t* fold) {
  if (!prepareLibraryKeySchedule(fold)) return nullptr;
  return decryptBlock(libraryKeySchedule.subkeys, libraryKeySchedule.tables, block);
}

}  // namespace tallyvane
