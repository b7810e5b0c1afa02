// The two block operations under the library's own key.
#include "cipher/library_key.h"

#include <cstdlib>

namespace tallyvane {

KeySchedule libraryKeySchedule{};

namespace {

// Derives the whole schedule of libraryKey again, as every call does; the S-box key words live
// only until the tables are built. False when they could not be allocated.
bool prepareLibraryKeySchedule() {
  std::uint32_t* sboxKeys = nullptr;
  if (deriveKeySchedule(libraryKey, 128, &sboxKeys, libraryKeySchedule.subkeys,
                        &libraryKeySchedule.k) != KeyStatus::ok) {
    return false;
  }
  buildKeyTables(sboxKeys, libraryKeySchedule.k, libraryKeySchedule.tables);
  std::free(sboxKeys);
  return true;
}

}  // namespace

Block* encryptBlockWithLibraryKey(Block* block) {
  if (!prepareLibraryKeySchedule()) return nullptr;
  return encryptBlock(libraryKeySchedule.subkeys, libraryKeySchedule.tables, block);
}

Block* decryptBlockWithLibraryKey(Block* block) {
  if (!prepareLibraryKeySchedule()) return nullptr;
  return decryptBlock(libraryKeySchedule.subkeys, libraryKeySchedule.tables, block);
}

}  // namespace tallyvane
