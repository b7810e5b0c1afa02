// The key that entry 0, the held secret, is deciphered under once the host is accepted: the
// library key with the host check's accepted result folded in.
//
// The check's result is not a flag that one jump tests. On acceptance it is a value the check
// derives from what it read (the host's name as the launcher's command held it, where it matched
// one of entries 5 to 7), encoded for the build with a salt of the build's own; the generator
// derives the same value from the strings file and enciphers entry 0 under the key the first
// accepted name folds to, and keeps for each accepted name the wrap that turns its adjustment
// into that one. A jump patched past the check, or a comparison patched to match another name,
// yields another value (or none), so another key, and entry 0 deciphers to bytes the text rule
// refuses (store/string_table.h: isWellFormedEntry).
//
// In a build that pins a signer, the digest the signer check computed of the certificate the
// JVM's verifier attached to the code it judged, where that matched the pin, is folded in beside
// the name: a signer check patched to say yes computes no digest, and entry 0 deciphers to
// bytes the reveal refuses. The certificate is public (every signed jar carries it) and so are
// the salt and the wraps, so the signer's part is also deciphered under the library key: without
// the key no one can work it out and patch it into a wrap. A patch that leaves the digest
// computed (the vendor's own signed jar judged while other code is let through), or anyone who
// runs the library under a debugger or an emulator, still gets the secret.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/library_key.h"
#include "cipher/sha256.h"
#include "cipher/wipe.h"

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

// The adjustment of the result of name under salt (encodeCheckResult, then secretKeyAdjustment).
void nameKeyAdjustment(const std::uint8_t* salt, const char* name, std::size_t size,
                       std::uint8_t* adjustment);

// The adjustment of a signer before the library key goes into it: the same over the
// certificate's SHA-256 (digest[32]) in place of a name.
inline void signerKeyAdjustment(const std::uint8_t* salt, const std::uint8_t* digest,
                                std::uint8_t* adjustment) {
  nameKeyAdjustment(salt, reinterpret_cast<const char*>(digest), sha256DigestSize, adjustment);
}

inline constexpr int firstHostEntry = 5;
inline constexpr int hostEntryCount = 3;

// The build's salt and, for each of entries 5 to 7, the wrap that turns its name's adjustment
// into the one entry 0 was enciphered under: defined beside the table by the generator
// (formatTableSource), all zero for an empty entry.
extern const std::uint8_t checkSalt[checkSaltSize];
extern const std::uint8_t secretKeyWraps[hostEntryCount][16];

// What the reveal of entry 0 folds into the library key: zero until the check records the name
// it accepted (and with a pin, then the signer), wiped once entry 0 is deciphered.
extern std::uint8_t secretKeyFold[16];

// Records the fold for the host name of entry (5 to 7) as the command held it: size bytes at
// launched (store/string_table.cpp, with the table).
void recordAcceptedHost(int entry, const char* launched, std::size_t size);

// Folds the signer's part into secretKeyFold for digest[32], the SHA-256 the check computed of
// the certificate that matched the pin: its signerKeyAdjustment under the build's salt,
// deciphered as one block under the library key. The check records the name first (the host
// name is judged before the signers, and recordAcceptedHost writes the fold afresh), so each
// acceptance holds each part once. False, with the fold left as it was, when the block
// operation failed. Inline, so that it is built into the signer check, which comes after the
// request path in the library, and leaves that path where it lay.
inline bool recordAcceptedSigner(const std::uint8_t* digest) {
  Block block;
  signerKeyAdjustment(checkSalt, digest, block.bytes);
  const bool made = decryptBlockWithLibraryKey(&block) != nullptr;
  if (made) foldSecretKeyAdjustment(secretKeyFold, block.bytes);
  wipeBytes(&block, sizeof block);
  return made;
}

}  // namespace tallyvane
