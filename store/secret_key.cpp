// The fold of the check's accepted result into the secret's key.
#include "store/secret_key.h"

#include "cipher/wipe.h"

namespace tallyvane {

// Turns an accepted host name into 16 bytes of key adjustment and XORs such bytes into a key.
// nameKeyAdjustment chains the two hashes: the salted digest of the name is the input of the
// second, purpose-tagged one. The generator and the host check must feed in the same salt and name
// bytes to reach the same key.
void encodeCheckResult(const std::uint8_t* salt, const std::uint8_t* accepted, std::size_t size,
                       std::uint8_t* result) {
  Sha256 hash;
  sha256Start(hash);
  sha256Update(hash, salt, checkSaltSize);
  sha256Update(hash, accepted, size);
  sha256Finish(hash, result);
}

void secretKeyAdjustment(const std::uint8_t* result, std::uint8_t* adjustment) {
  static const std::uint8_t purpose[] = {'e', 'n', 't', 'r', 'y', ' ', '0', ' ', 'k', 'e', 'y'};
  Sha256 hash;
  sha256Start(hash);
  sha256Update(hash, purpose, sizeof purpose);
  sha256Update(hash, result, checkResultSize);
  std::uint8_t digest[sha256DigestSize];
  sha256Finish(hash, digest);
  for (int i = 0; i < 16; ++i) adjustment[i] = digest[i];
  wipeBytes(digest, sizeof digest);
}

void nameKeyAdjustment(const std::uint8_t* salt, const char* name, std::size_t size,
                       std::uint8_t* adjustment) {
  std::uint8_t result[checkResultSize];
  encodeCheckResult(salt, reinterpret_cast<const std::uint8_t*>(name), size, result);
  secretKeyAdjustment(result, adjustment);
  wipeBytes(result, sizeof result);
}

void foldSecretKeyAdjustment(std::uint8_t* key, const std::uint8_t* adjustment) {
  // Applying the same adjustment twice restores the key, which is what lets a wrap turn one name's
  // adjustment into another's.
  for (int i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(key[i] ^ adjustment[i]);
}

}  // namespace tallyvane
