// The table generator: plaintext to the escaped ciphertext text that the table is built from.
// A build-time tool; nothing on the request path calls it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/secret_key.h"
#include "generator/string_table_texts.h"

namespace tallyvane {

// Pads text to whole 16-byte blocks with zero bytes (a length that is a multiple of 16 gets no
// extra block), enciphers each block under the 128-bit key (16 bytes) and writes every ciphertext byte as
// "\xHH" (formatEscapes, generator/source_writer.h): 64 characters per block and a closing zero
// byte, so out needs room for 64 * blocks + 1 bytes. A null or empty text leaves out untouched and returns true.
// Returns false when a key schedule could not be derived; out then holds only zero bytes over the
// whole length it would have used, never a partial or unenciphered result.
bool encipherToEscapes(const std::uint8_t* key, const char* text, char* out);

// Pads the 16 bytes of text from offset on with zero bytes past its end and enciphers them
// under the 128-bit key into out (16 bytes). The block is wiped before it goes: it holds
// plaintext again when the operation fails. False, with out untouched, when the key schedule
// could not be derived.
bool encipherTextBlock(const std::uint8_t* key, std::string_view text, std::size_t offset,
                       std::uint8_t* out);

// Where the table's blocks lie in its store (store/table_ciphertext.h): block b at place
// places[b] of storeBlocks, every other place a decoy block of the bytes in decoys (16 each, in
// place order). checkSalt is the build's salt of the check's result (store/secret_key.h). The
// default is the table alone, its blocks in order, and a salt of zero bytes.
struct TableLayout {
  std::vector<std::uint16_t> places;
  std::int32_t storeBlocks = 0;
  std::vector<std::uint8_t> decoys;
  std::uint8_t checkSalt[checkSaltSize] = {};
};
TableLayout tableInOrder();

// The C++ source that defines the table's store and the places of its blocks: every text padded
// with zero bytes to its entry's length and enciphered block by block under the 128-bit key,
// each block at its place of layout, entry 0 under the key with the fold of the first host name
// of entries 5 to 7 and of the signer pin (foldSignerPin), beside the salt and the wraps of
// every host name's fold into that one. Each text must fit its entry (the strings file reader
// checks that). Returns false, with source cleared, when a text does not fit, the layout does
// not hold the table or a key schedule could not be derived.
bool formatTableSource(const std::uint8_t* key, const StringTableTexts& texts,
                       std::string& source, const TableLayout& layout = tableInOrder(),
                       const std::uint8_t* signerPin = nullptr);

// The C++ source that defines checkTextsCiphertext (store/check_texts.h): each of the host
// check's names padded with zero bytes to its slot and enciphered under the 128-bit key. False,
// with source cleared, when a key schedule could not be derived.
bool formatCheckTextsSource(const std::uint8_t* key, std::string& source);

// The plaintext of check text index (0 to checkTextCount - 1), for the tests that look for it.
std::string_view plainCheckText(int index);

// The fold that entry 0 is enciphered under for texts and salt in a build without a pin: the
// adjustment of the first non-empty host name of entries 5 to 7 (all zero when there is none).
void secretKeyFoldOf(const StringTableTexts& texts, const std::uint8_t* salt, std::uint8_t* fold);

// Folds into fold the signer's part of entry 0's fold for the pinned certificate's SHA-256
// (signerPin, 32 bytes; null or all zeros: no pin, and fold is left alone), as the signer check
// records it when that certificate signed (store/secret_key.h: recordAcceptedSigner): its
// adjustment under salt deciphered as one block under the 128-bit key. False, with fold left
// alone, when the key schedule could not be derived.
bool foldSignerPin(const std::uint8_t* key, const std::uint8_t* salt, const std::uint8_t* signerPin,
                   std::uint8_t* fold);

// Entry 0's key for texts, salt and signerPin (null or all zeros: no pin): key with the first
// host name's fold and the signer's (foldSignerPin), into secretKey[16]. False, with secretKey
// wiped, when a key schedule could not be derived.
bool secretKeyOf(const std::uint8_t* key, const StringTableTexts& texts, const std::uint8_t* salt,
                 const std::uint8_t* signerPin, std::uint8_t* secretKey);

}  // namespace tallyvane
