// Prints the three shares of the key library this program links, as stored, and the key they
// assemble to, one line each ("first <hex>", ..., "key <hex>"), for the check that two key
// libraries of one key hold it as different bytes.
#include <cstdio>

#include "cipher/library_key.h"

namespace {

void printHex(const char* name, const std::uint8_t* bytes, int count) {
  std::printf("%s ", name);
  for (int i = 0; i < count; ++i) std::printf("%02X", bytes[i]);
  std::printf("\n");
}

}  // namespace

int main() {
  using tallyvane::LibraryKeyShare;
  const struct {
    const char* name;
    const LibraryKeyShare& share;
  } shares[] = {{"first", tallyvane::libraryKeyFirstShare},
                {"second", tallyvane::libraryKeySecondShare},
                {"third", tallyvane::libraryKeyThirdShare}};
  for (const auto& s : shares) {
    printHex(s.name, reinterpret_cast<const std::uint8_t*>(&s.share), sizeof s.share);
  }
  std::uint8_t key[16];
  tallyvane::assembleLibraryKey(key);
  printHex("key", key, 16);
  return 0;
}
