// The source that holds the library key as shares, and the random bytes each build lays out its
// key and table with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cipher/sha256.h"
#include "generator/generator.h"

namespace tallyvane {

// The size of a tree's random file (library_key_shares/NAME.random): drawn once from the
// operating system, or given by the vendor for a reproducible release.
inline constexpr std::size_t shareRandomBytes = 1060;

// Reads the random file at path into bytes (shareRandomBytes). When create is set and the file is
// missing, draws fresh bytes from the operating system and keeps them there, owner-only. A kept
// file of another size, or one open to others, is refused, never drawn again. False with error
// otherwise.
bool readShareRandom(const char* path, std::uint8_t* bytes, bool create, std::string& error);

// As many bytes as a layout needs from the file's bytes: SHA-256 in counter mode over a purpose
// name, the file's bytes and the block's number, so that the key's layout and the table's never
// share a byte and the same file always gives the same layout. Wipes itself when it goes.
class ShareStream {
 public:
  ShareStream(const std::uint8_t* random, const char* purpose);
  ~ShareStream();
  ShareStream(const ShareStream&) = delete;
  ShareStream& operator=(const ShareStream&) = delete;

  std::uint8_t byte();
  std::uint64_t word();
  // A number from 0 to bound - 1 (bound from 1 to 2^32), without bias.
  std::uint32_t below(std::uint32_t bound);

 private:
  std::uint8_t random_[shareRandomBytes];
  std::uint8_t purpose_[16];
  std::uint32_t counter_ = 0;
  std::uint8_t block_[sha256DigestSize];
  std::size_t used_ = sha256DigestSize;
};

// Writes to outPath (readable by its owner only) the definition of assembleLibraryKey
// (cipher/library_key.h) for the 16-byte key, laid out by the random bytes kept in randomPath
// (made when missing, as readShareRandom does): from 3 to 8 shares at places of their own among
// filler bytes, loaded in an order of their own and put together by a chain of XORs, sums,
// differences, rotations and constants of its own. All shares but one come from the random
// bytes, never from the key; the last is what makes the chain give the key. Returns false with
// error on failure.
bool writeKeySharesSource(const std::uint8_t* key, const char* randomPath, const char* outPath,
                          std::string& error);

// What a script written against the build of randomPath would know of its key: the store of
// shares and filler as the library holds it for key, and the chain's constants, which its code
// holds as immediates. For the model of such a script (tests/build/cross_build).
struct KeyLayoutFacts {
  std::vector<std::uint8_t> store;
  std::vector<std::uint64_t> constants;
};
bool describeKeyLayout(const char* randomPath, const std::uint8_t* key, KeyLayoutFacts& facts,
                       std::string& error);

// The key that the chain of randomPath's layout makes of the bytes at bytes, read as its store.
bool keyOfLayout(const char* randomPath, const std::uint8_t* bytes, std::uint8_t* key,
                 std::string& error);

// The table's layout for the random file at path (which must exist: the key's shares, written
// first, make it): its blocks at places of their own among from 4 to 4 + half as many decoy
// blocks, which are random bytes like ciphertext, and the salt of the check's result. False with error when the file is unreadable.
bool drawTableLayout(const char* randomPath, TableLayout& layout, std::string& error);

}  // namespace tallyvane
