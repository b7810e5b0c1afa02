// The key that entry 0, the held secret, is deciphered under once the host is accepted: the
// library key with the host check's accepted result folded in.
//
// The check's result is not a flag that one jump tests. On acceptance it is a value the check
// derives from what it read (the accepted host's name as the JVM reported it), encoded for the
// build with a salt of the build's own; the generator derives the same value from the strings
// file and enciphers entry 0 under the key it folds to. A jump patched past the check, or a host
// that only claims the name, yields another value, so another key, and entry 0 deciphers to
// bytes the text rule refuses (store/string_table.h: isWellFormedEntry).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/sha256.h"

namespace tallyvane {

inline constexpr std::size_t checkResultSize = sha256DigestSize;
inline constexpr std::size_t checkSaltSize = 16;

// The build's encoding of what the check accepted: SHA-256 over the build's salt and the bytes
// (size of them) it judged, into result[checkResultSize].
void encodeCheckResult(const std::uint8_t* salt, const std::uint8_t* accepted, std::size_t size,
                       std::uint8_t* result);

// What is XORed into the library key for entry 0: the first 16 bytes of SHA-256 over a purpose
// name and the check's result, into adjustment[16].
void secretKeyAdjustment(const std::uint8_t* result, std::uint8_t* adjustment);

// key[16] ^= adjustment[16].
void foldSecretKeyAdjustment(std::uint8_t* key, const std::uint8_t* adjustment);

}  // namespace tallyvane
