// Key lengths, the field arithmetic and the shape of the key tables.
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/heap_probe.h"
#include "cipher/twofish.h"
#include "cipher/twofish_tables.h"
#include "cipher_test_support.h"

namespace {

using cipher_test::makeSchedule;

std::vector<std::uint8_t> randomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

bool sameSchedule(const cipher_test::Schedule& a, const cipher_test::Schedule& b) {
  return a.schedule.k == b.schedule.k && a.sboxKeys == b.sboxKeys &&
         std::memcmp(a.schedule.subkeys, b.schedule.subkeys, sizeof a.schedule.subkeys) == 0 &&
         std::memcmp(a.schedule.tables, b.schedule.tables, sizeof a.schedule.tables) == 0;
}

struct LengthCase {
  std::int32_t bits;
  std::int32_t k;
  std::int32_t standardBits;  // the standard length that reads the same 8k bytes
};

class KeyLength : public testing::TestWithParam<LengthCase> {};

// A length that is not a multiple of 64 takes the next k and reads all 8k bytes as they stand.
// The buffer holds exactly 8k bytes, so a read past it shows under AddressSanitizer.
TEST_P(KeyLength, TakesTheNextKeyHalfCountAndReadsAllItsBytes) {
  const auto [bits, k, standardBits] = GetParam();
  const auto key = randomBytes(8 * static_cast<std::size_t>(k), static_cast<std::uint32_t>(bits));
  const auto s = makeSchedule(key.data(), bits);
  EXPECT_EQ(s.schedule.k, k);
  EXPECT_TRUE(sameSchedule(s, makeSchedule(key.data(), standardBits)));
}

INSTANTIATE_TEST_SUITE_P(SupportedLengths, KeyLength,
                         testing::Values(LengthCase{65, 2, 128}, LengthCase{100, 2, 128},
                                         LengthCase{127, 2, 128}, LengthCase{129, 3, 192},
                                         LengthCase{191, 3, 192}, LengthCase{193, 4, 256},
                                         LengthCase{200, 4, 256}),
                         [](const testing::TestParamInfo<LengthCase>& info) {
                           return std::to_string(info.param.bits) + "Bits";
                         });

TEST(KeyLength, ShortKeyPaddedWithZerosDiffersFromTheFullKey) {
  // Guards against a schedule that ignores the bytes it is told to read: a 100-bit key is the
  // 16-byte buffer, so changing its last byte must change the schedule.
  auto key = randomBytes(16, 7);
  const auto before = makeSchedule(key.data(), 100);
  key[15] ^= 1;
  EXPECT_FALSE(sameSchedule(before, makeSchedule(key.data(), 100)));
}

class UnsupportedKeyLength : public testing::TestWithParam<std::int32_t> {};

TEST_P(UnsupportedKeyLength, IsRejectedWithNothingReadWrittenOrAllocated) {
  constexpr std::uint8_t guard = 0xC3;
  // Subkeys with guard words either side, and guarded places for k and the pointer.
  std::uint32_t subkeys[44];
  std::memset(subkeys, guard, sizeof subkeys);
  std::int32_t k[3];
  std::memset(k, guard, sizeof k);
  std::uint32_t* sboxKeys[3];
  std::memset(sboxKeys, guard, sizeof sboxKeys);
  const std::uint32_t* const untouched[3] = {sboxKeys[0], sboxKeys[1], sboxKeys[2]};

  heap_probe::arm();
  // No key buffer at all: reading it would crash.
  const auto status = tallyvane::deriveKeySchedule(nullptr, GetParam(), &sboxKeys[1], subkeys + 2, &k[1]);
  const auto allocations = heap_probe::disarm();

  EXPECT_EQ(status, tallyvane::KeyStatus::unsupportedLength);
  EXPECT_TRUE(allocations.empty());
  for (std::uint32_t w : subkeys) EXPECT_EQ(w, 0xC3C3C3C3u);
  for (std::int32_t v : k) EXPECT_EQ(static_cast<std::uint32_t>(v), 0xC3C3C3C3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sboxKeys[i], untouched[i]);
}

INSTANTIATE_TEST_SUITE_P(OutsideTheSchedule, UnsupportedKeyLength,
                         testing::Values(0, 1, 64, 257, 512, -1, -128, INT32_MIN, INT32_MAX),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                           const std::int64_t bits = info.param;
                           return bits < 0 ? "Minus" + std::to_string(-bits) : std::to_string(bits);
                         });

TEST(KeyDerivation, FailedAllocationReportsOutOfMemoryAndWritesNothing) {
  const auto key = randomBytes(16, 11);
  std::uint32_t subkeys[40];
  std::memset(subkeys, 0xC3, sizeof subkeys);
  std::int32_t k = -7;
  std::uint32_t marker = 0;
  std::uint32_t* sboxKeys = &marker;

  heap_probe::arm(/*failAt=*/1);
  const auto status = tallyvane::deriveKeySchedule(key.data(), 128, &sboxKeys, subkeys, &k);
  heap_probe::disarm();

  EXPECT_EQ(status, tallyvane::KeyStatus::outOfMemory);
  EXPECT_EQ(sboxKeys, &marker);
  EXPECT_EQ(k, -7);
  for (std::uint32_t w : subkeys) EXPECT_EQ(w, 0xC3C3C3C3u);
}

TEST(KeyDerivation, SboxKeysOfA128BitKeyComeLastDerivedFirst) {
  const auto key = randomBytes(16, 3);
  const auto s = makeSchedule(key.data(), 128);
  ASSERT_EQ(s.sboxKeys.size(), 2u);
  EXPECT_EQ(s.sboxKeys[0], tallyvane::rsMultiply(key.data() + 8));
  EXPECT_EQ(s.sboxKeys[1], tallyvane::rsMultiply(key.data()));
  EXPECT_NE(s.sboxKeys[0], s.sboxKeys[1]);
}

// A unit byte at position j picks column j of the RS matrix: row i goes to byte i of the word.
TEST(RsMultiply, UnitBytesGiveTheMatrixColumnsAndZerosGiveZero) {
  const std::uint8_t first[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(tallyvane::rsMultiply(first), 0xA402A401u);  // bytes 01 A4 02 A4
  for (int j = 0; j < 8; ++j) {
    std::uint8_t unit[8] = {};
    unit[j] = 1;
    const std::uint32_t column = static_cast<std::uint32_t>(tallyvane::rsMatrix[0][j]) |
                                 static_cast<std::uint32_t>(tallyvane::rsMatrix[1][j]) << 8 |
                                 static_cast<std::uint32_t>(tallyvane::rsMatrix[2][j]) << 16 |
                                 static_cast<std::uint32_t>(tallyvane::rsMatrix[3][j]) << 24;
    EXPECT_EQ(tallyvane::rsMultiply(unit), column) << "byte " << j;
  }
  const std::uint8_t zeros[8] = {};
  EXPECT_EQ(tallyvane::rsMultiply(zeros), 0u);
}

// The key schedule's four-lanes-at-once form against the row sums of reduced bitwise products.
TEST(RsMultiply, AgreesWithTheBitwiseFieldOperationsOnRandomBytes) {
  for (std::uint32_t seed = 0; seed < 200; ++seed) {
    const auto m = randomBytes(8, seed);
    std::uint32_t expected = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint32_t row = 0;
      for (int j = 0; j < 8; ++j) {
        row ^= tallyvane::gfReduce(tallyvane::gfMultiply(tallyvane::rsMatrix[i][j], m[j]), 0x14D);
      }
      expected |= row << (8 * i);
    }
    ASSERT_EQ(tallyvane::rsMultiply(m.data()), expected) << "seed " << seed;
  }
}

TEST(FieldArithmetic, ProductsAndReductionModulo14D) {
  EXPECT_EQ(tallyvane::gfMultiply(0x80, 2), 0x100u);
  EXPECT_EQ(tallyvane::gfReduce(tallyvane::gfMultiply(0x80, 2), 0x14D), 0x4Du);
  EXPECT_EQ(tallyvane::gfMultiply(0x03, 0x03), 0x05u);  // carry-less: (x+1)^2 = x^2+1
  EXPECT_EQ(tallyvane::gfMultiply(0, 0xFF), 0u);
  EXPECT_EQ(tallyvane::gfReduce(0x14D, 0x14D), 0u);
  EXPECT_EQ(tallyvane::gfReduce(0xFF, 0x14D), 0xFFu);  // already reduced
  // x^14: the top bit of a product of two bytes takes several steps (x^8 = 4D, x^9 = 9A,
  // x^10 = 79, x^11 = F2, x^12 = A9, x^13 = 1F, x^14 = 3E).
  EXPECT_EQ(tallyvane::gfReduce(0x4000, 0x14D), 0x3Eu);
}

TEST(FixedTables, MdsMultiplesOfOneAreTheCoefficients) {
  EXPECT_EQ(tallyvane::mul5B[0], 0);
  EXPECT_EQ(tallyvane::mul5B[1], 0x5B);
  EXPECT_EQ(tallyvane::mulEF[0], 0);
  EXPECT_EQ(tallyvane::mulEF[1], 0xEF);
  // x * 0xEF = 0x1DE reduced by 0x169: 0xB7.
  EXPECT_EQ(tallyvane::mulEF[2], 0xB7);
}

class KeyTables : public testing::TestWithParam<std::int32_t> {};

TEST_P(KeyTables, ColumnsHoldTheSboxOutputTimesTheMdsColumnAndGEqualsH) {
  const std::int32_t bits = GetParam();
  const auto key = randomBytes(static_cast<std::size_t>(bits / 8), static_cast<std::uint32_t>(bits) + 1);
  const auto s = makeSchedule(key.data(), bits);
  using tallyvane::mul5B;
  using tallyvane::mulEF;
  const auto word = [](unsigned b0, unsigned b1, unsigned b2, unsigned b3) {
    return static_cast<std::uint32_t>(b0 | b1 << 8 | b2 << 16 | b3 << 24);
  };
  bool seen[4][256] = {};
  for (int x = 0; x < 256; ++x) {
    const std::uint32_t* t = s.schedule.tables;
    const std::uint8_t s0 = t[x] & 0xFF, s1 = t[256 + x] >> 24, s2 = (t[512 + x] >> 16) & 0xFF,
                       s3 = (t[768 + x] >> 8) & 0xFF;
    EXPECT_EQ(t[x], word(s0, mul5B[s0], mulEF[s0], mulEF[s0])) << "T0 " << x;
    EXPECT_EQ(t[256 + x], word(mulEF[s1], mulEF[s1], mul5B[s1], s1)) << "T1 " << x;
    EXPECT_EQ(t[512 + x], word(mul5B[s2], mulEF[s2], s2, mulEF[s2])) << "T2 " << x;
    EXPECT_EQ(t[768 + x], word(mul5B[s3], s3, mulEF[s3], mul5B[s3])) << "T3 " << x;
    seen[0][s0] = seen[1][s1] = seen[2][s2] = seen[3][s3] = true;
  }
  // Each key-dependent S-box is a permutation of the bytes.
  for (int c = 0; c < 4; ++c) {
    for (int v = 0; v < 256; ++v) EXPECT_TRUE(seen[c][v]) << "S-box " << c << " misses " << v;
  }

  std::mt19937 random(static_cast<std::uint32_t>(bits));
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t x = random();
    EXPECT_EQ(cipher_test::g(s.schedule, x), tallyvane::twofishH(x, s.sboxKeys.data(), s.schedule.k))
        << std::hex << x;
  }
}

INSTANTIATE_TEST_SUITE_P(StandardLengths, KeyTables, testing::Values(128, 192, 256),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                           return std::to_string(info.param) + "Bits";
                         });

}  // namespace
