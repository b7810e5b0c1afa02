// The check's result folded into the secret's key: only the result of the accepted name, in
// this build's encoding, gives the key entry 0 was enciphered under; a jump patched past the
// check (no result, or the library key as it is), another name or another build's salt give
// bytes the reveal refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "cipher/twofish.h"
#include "store/secret_key.h"
#include "store/string_table.h"

namespace tallyvane {
namespace {

const std::uint8_t libraryKey[16] = {0x3B, 0x7A, 0x1C, 0x0D, 0x9E, 0x2F, 0x48, 0x65,
                                     0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
const std::uint8_t salt[checkSaltSize] = {0xC4, 0x11, 0x5E, 0x90, 0x2A, 0x77, 0x03, 0xDB,
                                          0x68, 0xF2, 0x1D, 0xA5, 0x3C, 0x84, 0xE9, 0x06};
const std::uint8_t otherSalt[checkSaltSize] = {0xC4, 0x11, 0x5E, 0x90, 0x2A, 0x77, 0x03, 0xDB,
                                               0x68, 0xF2, 0x1D, 0xA5, 0x3C, 0x84, 0xE9, 0x07};
constexpr char acceptedName[] = "tallyvane.demo.DemoHost";
constexpr char secret[] = "folded secret";

// The library key with the result of name under saltBytes folded in; name null: no result
// at all (the fold skipped, as a jump patched past the check would skip it).
void keyFor(const std::uint8_t* saltBytes, const char* name, std::uint8_t* key) {
  std::memcpy(key, libraryKey, 16);
  if (name == nullptr) return;
  std::uint8_t result[checkResultSize];
  encodeCheckResult(saltBytes, reinterpret_cast<const std::uint8_t*>(name), std::strlen(name), result);
  std::uint8_t adjustment[16];
  secretKeyAdjustment(result, adjustment);
  foldSecretKeyAdjustment(key, adjustment);
}

void crypt(const std::uint8_t* key, Block& block, bool decrypt) {
  KeySchedule schedule;
  std::uint32_t* sboxKeys = nullptr;
  ASSERT_EQ(deriveKeySchedule(key, 128, &sboxKeys, schedule.subkeys, &schedule.k), KeyStatus::ok);
  buildKeyTables(sboxKeys, schedule.k, schedule.tables);
  std::free(sboxKeys);
  if (decrypt) {
    decryptBlock(schedule.subkeys, schedule.tables, &block);
  } else {
    encryptBlock(schedule.subkeys, schedule.tables, &block);
  }
}

struct FoldCase {
  const char* name;
  const std::uint8_t* salt;
  const char* accepted;  // what the check read, or null: no result
  bool revealed;
};

void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }

class SecretKeyFold : public testing::TestWithParam<FoldCase> {};

TEST_P(SecretKeyFold, OnlyTheAcceptedResultOfThisBuildRevealsEntryZero) {
  std::uint8_t key[16];
  keyFor(salt, acceptedName, key);
  Block block{};
  std::memcpy(block.bytes, secret, sizeof secret - 1);
  crypt(key, block, false);

  keyFor(GetParam().salt, GetParam().accepted, key);
  crypt(key, block, true);
  EXPECT_EQ(isWellFormedEntry(block.bytes, 16), GetParam().revealed);
  if (GetParam().revealed) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.bytes)), secret);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Results, SecretKeyFold,
    testing::Values(FoldCase{"Accepted", salt, acceptedName, true},
                    FoldCase{"JumpPatchedPastTheCheck", salt, nullptr, false},
                    FoldCase{"ANameThatOnlyStartsLikeIt", salt, "tallyvane.demo.DemoHos", false},
                    FoldCase{"AnotherName", salt, "some.other.Main", false},
                    FoldCase{"AnotherBuildsEncoding", otherSalt, acceptedName, false}),
    [](const testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyvane
