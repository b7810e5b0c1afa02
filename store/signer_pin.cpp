// Revealing the signer pin, on the caller's stack: it is read once per host check and need not
// outlive it.
#include "store/signer_pin.h"

#include "cipher/library_key.h"
#include "cipher/wipe.h"

namespace tallyvane {

SignerPin revealSignerPin(std::uint8_t digest[signerPinSize]) {
  std::uint8_t any = 0;
  for (std::uint32_t offset = 0; offset < signerPinSize; offset += 16) {
    Block block;
    for (int i = 0; i < 16; ++i) block.bytes[i] = signerPinCiphertext[offset + i];
    if (decryptBlockWithLibraryKey(&block) == nullptr) {
      wipeBytes(&block, sizeof block);
      wipeBytes(digest, signerPinSize);
      return SignerPin::unreadable;
    }
    for (int i = 0; i < 16; ++i) {
      digest[offset + i] = block.bytes[i];
      any |= block.bytes[i];
    }
    wipeBytes(&block, sizeof block);
  }
  return any == 0 ? SignerPin::none : SignerPin::pinned;
}

}  // namespace tallyvane
