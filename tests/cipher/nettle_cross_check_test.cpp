// Random keys and blocks against Debian's nettle Twofish. The seed is printed; set
// TALLYVANE_TEST_SEED to replay a run.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include "cipher/twofish.h"
#include "cipher_test_support.h"

namespace {

std::uint64_t testSeed() {
  if (const char* text = std::getenv("TALLYVANE_TEST_SEED"); text != nullptr && *text != '\0') {
    return std::strtoull(text, nullptr, 0);
  }
  return (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
}

// Key lengths in bytes. Besides the three standard lengths, nettle takes any length from 16 to
// 32 bytes and pads it with zero bytes, which is the standard's rule for short keys; our
// schedule gets the same key padded in the buffer and its true length in bits.
class NettleCrossCheck : public testing::TestWithParam<int> {};

TEST_P(NettleCrossCheck, RandomKeysAndBlocksAgreeBothWays) {
  const int keyBytes = GetParam();
  const std::uint64_t seed = testSeed();
  std::printf("TALLYVANE_TEST_SEED=%" PRIu64 " (%d-byte keys)\n", seed, keyBytes);
  SCOPED_TRACE("TALLYVANE_TEST_SEED=" + std::to_string(seed));
  // Each key length draws its own stream from the one seed.
  std::mt19937_64 random(seed + static_cast<std::uint64_t>(keyBytes));
  std::uniform_int_distribution<int> byte(0, 255);

  const int bits = 8 * keyBytes;
  const int k = (bits + 63) / 64;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<std::uint8_t> key(8 * k, 0);  // the padding stays zero
    for (int i = 0; i < keyBytes; ++i) key[i] = static_cast<std::uint8_t>(byte(random));
    const auto s = cipher_test::makeSchedule(key.data(), bits);
    twofish_ctx reference;
    twofish_set_key(&reference, keyBytes, key.data());

    for (int blockIndex = 0; blockIndex < 8; ++blockIndex) {
      tallyvane::Block plain;
      for (auto& b : plain.bytes) b = static_cast<std::uint8_t>(byte(random));
      tallyvane::Block ours = plain;
      tallyvane::encryptBlock(s.schedule.subkeys, s.schedule.tables, &ours);
      std::uint8_t theirs[16];
      twofish_encrypt(&reference, 16, theirs, plain.bytes);
      ASSERT_EQ(cipher_test::toHex(ours), cipher_test::toHex(theirs, 16))
          << "key " << cipher_test::toHex(key.data(), keyBytes) << " plaintext "
          << cipher_test::toHex(plain);

      // decryptBlock of a random block against nettle's decryption, not only the round trip.
      tallyvane::Block back = plain;
      tallyvane::decryptBlock(s.schedule.subkeys, s.schedule.tables, &back);
      twofish_decrypt(&reference, 16, theirs, plain.bytes);
      ASSERT_EQ(cipher_test::toHex(back), cipher_test::toHex(theirs, 16))
          << "key " << cipher_test::toHex(key.data(), keyBytes) << " ciphertext "
          << cipher_test::toHex(plain);
      tallyvane::encryptBlock(s.schedule.subkeys, s.schedule.tables, &back);
      ASSERT_EQ(cipher_test::toHex(back), cipher_test::toHex(plain));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, NettleCrossCheck, testing::Values(16, 24, 32, 17, 20, 28),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(8 * info.param) + "Bits";
                         });

}  // namespace
