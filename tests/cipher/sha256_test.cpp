// The library's SHA-256 against the examples of FIPS 180 and, fed in pieces of every size,
// against itself in one go; where nettle is there, against nettle's on random messages.
#include "cipher/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#ifdef TALLYVANE_HAVE_NETTLE
#include <nettle/sha2.h>
#endif

#include "tests/cipher/cipher_test_support.h"

namespace tallyvane {
namespace {

// The expected digests in this suite are upper-case hex, so the comparisons rely on toHex writing
// upper-case digits too.
std::string hex(const std::uint8_t* digest) { return cipher_test::toHex(digest, sha256DigestSize); }

// Hashes the message in one call and returns the digest as hex. The length comes from size(), not
// from a terminator, so zero bytes inside a message are hashed like the others.
std::string digestOf(const std::string& message) {
  std::uint8_t digest[sha256DigestSize];
  sha256(reinterpret_cast<const std::uint8_t*>(message.data()), message.size(), digest);
  return hex(digest);
}

struct Vector {
  const char* name;
  std::string message;
  const char* digest;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Vector. Without it, a failing case would be shown as a dump of the struct's bytes instead of its
// name.
void PrintTo(const Vector& v, std::ostream* out) { *out << v.name; }

class Sha256Vectors : public testing::TestWithParam<Vector> {};

TEST_P(Sha256Vectors, GivesThePublishedDigest) {
  EXPECT_EQ(digestOf(GetParam().message), GetParam().digest);
}

// The single-block, two-block and long-message examples of FIPS 180-2, the empty message, and
// the lengths where the padding needs a block of its own (55, 56 and 64 bytes).
INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256Vectors,
    testing::Values(
        Vector{"abc", "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        Vector{"bits448", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        Vector{"millionA", std::string(1000000, 'a'),
               "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
        Vector{"empty", "", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        Vector{"bytes55", std::string(55, 'a'),
               "9F4390F8D30C2DD92EC9F095B65E2B9AE9B0A925A5258E241C9F1E910F734318"},
        Vector{"bytes56", std::string(56, 'a'),
               "B35439A4AC6F0948B6D6F9E3C6AF0F5F590CE20F1BDE7090EF7970686EC6738A"},
        Vector{"bytes64", std::string(64, 'a'),
               "FFE054FE7AE0CB6DC65C3AF9B61D5209F439851DB43D0BA5997337DF154668EB"}),
    [](const testing::TestParamInfo<Vector>& info) { return std::string(info.param.name); });

// Piece sizes run from 1 to 130 bytes, just past two 64-byte blocks, so updates end before, on and
// after a block boundary.
TEST(Sha256, PiecesOfAnySizeGiveTheSameDigest) {
  std::string message(1000, '\0');
  // The values repeat only after 256 bytes, so neighbouring 64-byte blocks differ (they begin with
  // 3, 195, 131 and 67) and a block skipped or hashed twice changes the digest.
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7 + 3);
  const std::string whole = digestOf(message);
  for (std::size_t piece = 1; piece <= 130; ++piece) {
    Sha256 hash;
    sha256Start(hash);
    for (std::size_t at = 0; at < message.size(); at += piece) {
      // The last piece may be short: with pieces of 130, seven make 910 bytes and the eighth has
      // 90.
      const std::size_t count = std::min(piece, message.size() - at);
      sha256Update(hash, reinterpret_cast<const std::uint8_t*>(message.data()) + at, count);
    }
    std::uint8_t digest[sha256DigestSize];
    sha256Finish(hash, digest);
    EXPECT_EQ(hex(digest), whole) << "pieces of " << piece;
  }
}

// Starting from two all-zero digests, one bit at a time is set in b, so a comparison that skipped
// a byte or masked a bit would fail here.
TEST(Sha256, DigestsEqualTellsEveryByte) {
  std::uint8_t a[sha256DigestSize] = {};
  std::uint8_t b[sha256DigestSize] = {};
  EXPECT_TRUE(digestsEqual(a, b));
  for (std::size_t i = 0; i < sha256DigestSize; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      b[i] = static_cast<std::uint8_t>(1 << bit);
      EXPECT_FALSE(digestsEqual(a, b)) << "byte " << i << " bit " << bit;
      // Back to zero, so that the next byte is again the only difference.
      b[i] = 0;
    }
  }
}

#ifdef TALLYVANE_HAVE_NETTLE
// The seed is fixed, so each run hashes the same messages, of 0 to 699 bytes.
TEST(Sha256, AgreesWithNettle) {
  std::mt19937 random(20261224);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> message(random() % 700);
    for (auto& byte : message) byte = static_cast<std::uint8_t>(random());
    std::uint8_t ours[sha256DigestSize];
    std::uint8_t theirs[SHA256_DIGEST_SIZE];
    sha256(message.data(), message.size(), ours);
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, message.size(), message.data());
    sha256_digest(&context, sizeof theirs, theirs);
    ASSERT_EQ(hex(ours), hex(theirs)) << message.size() << " bytes";
  }
}
#endif

}  // namespace
}  // namespace tallyvane
