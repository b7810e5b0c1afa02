// Prints the store of shares and filler of the key library this program links and the key it
// assembles to, one line each ("store <hex>", "key <hex>"), for the check that two key
// libraries of one key hold it as different bytes.
#include <cstdio>

#include "cipher/library_key.h"

namespace {

void printHex(const char* name, const std::uint8_t* bytes, std::size_t count) {
  std::printf("%s ", name);
  for (std::size_t i = 0; i < count; ++i) std::printf("%02X", bytes[i]);
  std::printf("\n");
}

}  // namespace

int main() {
  printHex("store", tallyvane::libraryKeyStore, tallyvane::libraryKeyStoreSize);
  std::uint8_t key[16];
  tallyvane::assembleLibraryKey(key);
  printHex("key", key, 16);
  return 0;
}
