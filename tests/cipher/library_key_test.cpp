// The block operations under the library key. This executable links the test key
// 9F589F5CF6122C32B6BFEC2F2AE8C35A, a key of the published table chain, so the result can be
// checked against a known answer as well as against itself.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/heap_probe.h"
#include "cipher/library_key.h"
#include "cipher_test_support.h"

namespace {

using cipher_test::blockFromHex;
using cipher_test::toHex;
using tallyvane::Block;

constexpr const char* knownPlaintext = "D491DB16E7B1C39E86CB086B789F5419";
constexpr const char* knownCiphertext = "019F9809DE1711858FAAC3A3BA20FBC3";

TEST(LibraryKey, EnciphersUnderTheConfiguredKeyAndDecipheringUndoesIt) {
  std::uint8_t key[16];
  tallyvane::assembleLibraryKey(key);
  ASSERT_EQ(toHex(key, 16), "9F589F5CF6122C32B6BFEC2F2AE8C35A");
  Block block = blockFromHex(knownPlaintext);
  EXPECT_EQ(tallyvane::encryptBlockWithLibraryKey(&block), &block);
  EXPECT_EQ(toHex(block), knownCiphertext);
  EXPECT_EQ(tallyvane::decryptBlockWithLibraryKey(&block), &block);
  EXPECT_EQ(toHex(block), knownPlaintext);
  EXPECT_EQ(tallyvane::libraryKeySchedule.k, 2);
}

TEST(LibraryKey, EqualBlocksGiveEqualResultsAcrossCalls) {
  Block first = blockFromHex("00112233445566778899AABBCCDDEEFF");
  Block second = first;
  tallyvane::encryptBlockWithLibraryKey(&first);
  // A decryption in between rewrites the schedule; the next encryption must not depend on it.
  Block other = blockFromHex("FFEEDDCCBBAA99887766554433221100");
  tallyvane::decryptBlockWithLibraryKey(&other);
  tallyvane::encryptBlockWithLibraryKey(&second);
  EXPECT_EQ(toHex(first), toHex(second));

  Block a = first, b = first;
  tallyvane::decryptBlockWithLibraryKey(&a);
  tallyvane::decryptBlockWithLibraryKey(&b);
  EXPECT_EQ(toHex(a), toHex(b));
  EXPECT_EQ(toHex(a), "00112233445566778899AABBCCDDEEFF");
}

using Operation = Block* (*)(Block*);

struct OperationCase {
  const char* name;
  Operation operation;
};

class LibraryKeyOperation : public testing::TestWithParam<OperationCase> {};

TEST_P(LibraryKeyOperation, AllocatesOneArrayOfTwoWordsAndFreesItBeforeReturning) {
  Block block = blockFromHex(knownPlaintext);
  heap_probe::arm();
  Block* result = GetParam().operation(&block);
  const auto allocations = heap_probe::disarm();
  EXPECT_EQ(result, &block);
  ASSERT_EQ(allocations.size(), 1u);
  EXPECT_EQ(allocations[0].size, 2 * sizeof(std::uint32_t));
  EXPECT_TRUE(allocations[0].freed);
}

TEST_P(LibraryKeyOperation, FailedAllocationReturnsNullAndLeavesBlockAndScheduleAlone) {
  Block warmup = blockFromHex(knownPlaintext);
  GetParam().operation(&warmup);  // a schedule is in place, as after any earlier call

  // Stamp the schedule so that any write to it shows, whatever value it would write.
  std::memset(&tallyvane::libraryKeySchedule, 0x5A, sizeof tallyvane::libraryKeySchedule);
  const tallyvane::KeySchedule before = tallyvane::libraryKeySchedule;
  Block block = blockFromHex(knownPlaintext);

  heap_probe::arm(/*failAt=*/1);
  Block* result = GetParam().operation(&block);
  const auto allocations = heap_probe::disarm();

  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(toHex(block), knownPlaintext);
  EXPECT_EQ(std::memcmp(&before, &tallyvane::libraryKeySchedule, sizeof before), 0);
  ASSERT_EQ(allocations.size(), 1u);
  EXPECT_EQ(allocations[0].pointer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothDirections, LibraryKeyOperation,
                         testing::Values(OperationCase{"Encrypt", tallyvane::encryptBlockWithLibraryKey},
                                         OperationCase{"Decrypt", tallyvane::decryptBlockWithLibraryKey}),
                         [](const testing::TestParamInfo<OperationCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
