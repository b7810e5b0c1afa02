// The whole table at once, for tests and benchmarks; the library itself reveals the check's
// entries and the secret apart (store/string_table.cpp).
#include "store/string_table.h"

#include "cipher/bytes.h"
#include "cipher/wipe.h"
#include "store/secret_key.h"
#include "store/signer_pin.h"

namespace tallyvane {

bool revealStringTable() {
  const bool checkEntriesWereRevealed = stringTable[firstCheckEntry].plaintext != nullptr;
  if (!revealCheckEntries()) return false;
  // The fold the check records for a host launched by the first accepted name.
  for (int entry = firstHostEntry; entry < firstHostEntry + hostEntryCount; ++entry) {
    const auto* name = reinterpret_cast<const char*>(stringTable[entry].plaintext);
    if (name[0] == '\0') continue;
    if (stringTable[0].plaintext == nullptr) recordAcceptedHost(entry, name, textLength(name));
    break;
  }
  // With a pin, the signer's part the check records for code signed with that certificate.
  std::uint8_t pin[signerPinSize];
  SignerPin state = stringTable[0].plaintext == nullptr ? revealSignerPin(pin) : SignerPin::none;
  if (state == SignerPin::pinned && !recordAcceptedSigner(pin)) state = SignerPin::unreadable;
  wipeBytes(pin, sizeof pin);
  if (state != SignerPin::unreadable && revealSecretEntry()) return true;
  // All or nothing: the entries this call revealed go again when the secret could not join them.
  if (!checkEntriesWereRevealed) discardCheckEntries(nullptr);
  return false;
}

}  // namespace tallyvane
