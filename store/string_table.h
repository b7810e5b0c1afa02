// The enciphered string table: the held secret and the host check's reference data, kept as
// Twofish ciphertext under the library key and deciphered into heap copies on the first request.
#pragma once

#include <cstdint>

namespace tallyvane {

inline constexpr int stringTableEntryCount = 8;

// The capacity of entry 0, the held secret: the build setting TALLYVANE_SECRET_BYTES, which
// every part of the build compiles with (cmake/StringTable.cmake), so that the generator, the
// reader of the strings file and the library agree on the table.
// The setting goes up to secretMaximumBytes; the build's check of it takes the same maximum,
// TALLYVANE_SECRET_MAXIMUM_BYTES, from cmake/StringTable.cmake, which must agree.
#ifndef TALLYVANE_SECRET_BYTES
#error "TALLYVANE_SECRET_BYTES is not defined: the build defines it (cmake/StringTable.cmake)"
#endif
#ifndef TALLYVANE_SECRET_MAXIMUM_BYTES
#error "TALLYVANE_SECRET_MAXIMUM_BYTES is not defined: the build defines it (cmake/StringTable.cmake)"
#endif
inline constexpr std::int32_t secretMaximumBytes = 512;
static_assert(TALLYVANE_SECRET_MAXIMUM_BYTES == secretMaximumBytes,
              "cmake/StringTable.cmake checks TALLYVANE_SECRET_BYTES against another maximum");
inline constexpr std::int32_t stringTableSecretBytes = TALLYVANE_SECRET_BYTES;
static_assert(stringTableSecretBytes >= 16 && stringTableSecretBytes <= secretMaximumBytes &&
                  stringTableSecretBytes % 16 == 0,
              "TALLYVANE_SECRET_BYTES is a multiple of 16 from 16 to secretMaximumBytes");

// Ciphertext bytes of each entry, always whole 16-byte blocks. A text may be shorter; it is
// padded with zero bytes to the whole entry before it is enciphered. With the default capacity
// of entry 0, 16 bytes, the table is 224 bytes.
inline constexpr std::int32_t stringTableLengths[stringTableEntryCount] = {
    stringTableSecretBytes, 48, 32, 16, 32, 32, 32, 16};
inline constexpr std::int32_t stringTableCiphertextSize = [] {
  std::int32_t size = 0;
  for (const std::int32_t length : stringTableLengths) size += length;
  return size;
}();
inline constexpr std::int32_t stringTableBlockCount = stringTableCiphertextSize / 16;

struct StringTableEntry {
  std::int32_t length;      // ciphertext bytes, a multiple of 16
  std::uint8_t* plaintext;  // heap copy of length + 1 bytes, last one zero; null until revealed
  std::int32_t firstBlock;  // its first of the table's blocks (store/table_ciphertext.h)
};

// Entry 0 is the held secret; entries 1 to 7 are the host check's reference data.
extern StringTableEntry stringTable[stringTableEntryCount];

// Entry 0 is revealed apart from the others, and only for a host the check has accepted, so
// that a refused host's process never holds the secret in clear.
inline constexpr int firstCheckEntry = 1;

// Deciphers entries 1 to 7, the host check's, into fresh heap copies, which are kept for the
// life of the process. All or nothing: if a copy cannot be allocated, a block cannot be
// deciphered or an entry is not well formed (see isWellFormedEntry), everything allocated so far
// is wiped and freed, every plaintext pointer stays null and the result is false. After a failed
// allocation a later call tries again; a table with an entry that is not well formed has been
// altered, and since it stays the same it is refused for good: later calls return false at once
// and decipher nothing. Once revealed, further calls change nothing and return true, so the
// pointers callers hold stay valid.
bool revealCheckEntries();

// Deciphers entry 0, the secret, into its heap copy, under the library key with the fold the
// check recorded (store/secret_key.h: recordAcceptedHost), which it wipes: called once the host
// check has accepted the host, after revealCheckEntries. False when those are not revealed, the copy cannot be
// made (a later call tries again), or the entry is not well formed: then the table is refused
// for good, as for an altered entry of the check's, and the check's copies are wiped and freed
// too. Once revealed, further calls change nothing and return true.
bool revealSecretEntry();

// Both, for whoever needs the whole table at once (tests, benchmarks; not in the shipped
// library, store/string_table_whole.cpp): all or nothing, as revealCheckEntries, over all eight
// entries; the fold of entry 0 is recorded as the check would record the first host name (and
// with a pin, the pinned signer).
bool revealStringTable();

// Takes the check's entries out of the table, then wipes and frees them and secretCopy (null for
// none).
void discardCheckEntries(std::uint8_t* secretCopy);

// 1 once the reveal has refused the table (an entry not well formed); it is never reset.
extern std::uint8_t stringTableRefused;

// True when the length bytes at plaintext are what the generator makes of a text the strings
// file can hold: a text of the table's text rule (store/text_rules.h), then zero bytes up to
// length. A text that fills the whole length has no zero byte. Any other plaintext comes from an
// altered ciphertext (one changed bit garbles its whole 16-byte block), and must reach neither
// the JVM nor a response.
bool isWellFormedEntry(const std::uint8_t* plaintext, std::int32_t length);

// One entry's reveal: a zeroed heap copy of length + 1 bytes (std::malloc) holding the
// ciphertext deciphered in place block by block with decryptBlockWithFoldedKey, under the
// library key with fold folded in (null: the library key itself). Null when the copy cannot be
// allocated or a block operation fails; nothing is left allocated then.
// length must be a non-negative multiple of 16.
std::uint8_t* decipherEntryCopy(const std::uint8_t* ciphertext, std::int32_t length,
                                const std::uint8_t* fold = nullptr);

}  // namespace tallyvane
