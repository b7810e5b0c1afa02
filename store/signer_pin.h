// The signer pin: the SHA-256 of the vendor's code-signing certificate, kept beside the string
// table as ciphertext under the library key, in the same source the table command writes. All
// zeros (enciphered like any pin) means the build has none, so the file does not tell which.
#pragma once

#include <cstdint>

#include "cipher/sha256.h"

namespace tallyvane {

inline constexpr std::uint32_t signerPinSize = sha256DigestSize;

// signerPinSize bytes, and a zero byte after them that keeps the library's data as earlier builds
// laid it out.
extern const std::uint8_t signerPinCiphertext[signerPinSize + 1];

enum class SignerPin : std::uint8_t { none, pinned, unreadable };

// Deciphers the pin into digest, on the caller's stack, with decryptBlockWithLibraryKey.
// unreadable when a block operation failed (digest then holds zeros).
SignerPin revealSignerPin(std::uint8_t digest[signerPinSize]);

}  // namespace tallyvane
