// Revealing the host check's names for the length of one check, into memory of their own that is
// wiped and released after it (none of it lies in the library's data in between).
#include "store/check_texts.h"

#include <cstdlib>

#include "cipher/library_key.h"
#include "cipher/wipe.h"

namespace tallyvane {
namespace {

using Slot = char[checkTextSlotSize];
Slot* revealedTexts = nullptr;

}  // namespace

bool revealCheckTexts() {
  if (revealedTexts == nullptr) {
    revealedTexts = static_cast<Slot*>(std::malloc(sizeof(Slot) * checkTextCount));
    if (revealedTexts == nullptr) return false;
  }
  for (int index = 0; index < checkTextCount; ++index) {
    for (int offset = 0; offset < checkTextSlotSize; offset += 16) {
      Block block;
      const std::uint8_t* from = checkTextsCiphertext + index * checkTextSlotSize + offset;
      for (int i = 0; i < 16; ++i) block.bytes[i] = from[i];
      const bool ok = decryptBlockWithLibraryKey(&block) != nullptr;
      for (int i = 0; i < 16; ++i) revealedTexts[index][offset + i] = static_cast<char>(block.bytes[i]);
      wipeBytes(&block, sizeof block);
      if (!ok) {
        wipeCheckTexts();
        return false;
      }
    }
    // A slot that does not end in zero was altered; reading it as a text would run past it.
    if (revealedTexts[index][checkTextSlotSize - 1] != '\0') {
      wipeCheckTexts();
      return false;
    }
  }
  return true;
}

const char* checkText(CheckText name) {
  return revealedTexts == nullptr ? "" : revealedTexts[static_cast<int>(name)];
}

void wipeCheckTexts() {
  if (revealedTexts == nullptr) return;
  wipeBytes(revealedTexts, sizeof(Slot) * checkTextCount);
  std::free(revealedTexts);
  revealedTexts = nullptr;
}

}  // namespace tallyvane
