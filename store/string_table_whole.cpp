// The whole table at once, for tests and benchmarks; the library itself reveals the check's
// entries and the secret apart (store/string_table.cpp).
#include "store/string_table.h"

namespace tallyvane {

bool revealStringTable() {
  const bool checkEntriesWereRevealed = stringTable[firstCheckEntry].plaintext != nullptr;
  if (!revealCheckEntries()) return false;
  if (revealSecretEntry()) return true;
  // All or nothing: the entries this call revealed go again when the secret could not join them.
  if (!checkEntriesWereRevealed) discardCheckEntries(nullptr);
  return false;
}

}  // namespace tallyvane
