// SHA-256, the library's own: the digest of the signing certificate that the host check compares
// with the pin. The JVM's MessageDigest is Java code that an application could replace, and the
// shipped library links no cryptographic library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallyvane {

inline constexpr std::size_t sha256DigestSize = 32;

struct Sha256 {
  std::uint32_t state[8];
  std::uint64_t length;  // bytes taken so far
  std::uint8_t pending[64];
  std::uint32_t pendingCount;
};

void sha256Start(Sha256& hash);
void sha256Update(Sha256& hash, const std::uint8_t* bytes, std::size_t count);
// Writes the digest and wipes the state.
void sha256Finish(Sha256& hash, std::uint8_t digest[sha256DigestSize]);

// The digest of count bytes in one go.
void sha256(const std::uint8_t* bytes, std::size_t count, std::uint8_t digest[sha256DigestSize]);

// Whether two digests are equal, in a time that does not depend on where they differ.
bool digestsEqual(const std::uint8_t* a, const std::uint8_t* b);

}  // namespace tallyvane
