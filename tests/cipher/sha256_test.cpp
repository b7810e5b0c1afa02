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

namespace tallyvane {
namespace {

std::string hex(const std::uint8_t* digest) {
  std::string text;
  char pair[3];
  for (std::size_t i = 0; i < sha256DigestSize; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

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
        Vector{"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Vector{"bits448", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Vector{"millionA", std::string(1000000, 'a'),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        Vector{"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        Vector{"bytes55", std::string(55, 'a'),
               "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        Vector{"bytes56", std::string(56, 'a'),
               "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        Vector{"bytes64", std::string(64, 'a'),
               "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"}),
    [](const testing::TestParamInfo<Vector>& info) { return std::string(info.param.name); });

TEST(Sha256, PiecesOfAnySizeGiveTheSameDigest) {
  std::string message(1000, '\0');
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7 + 3);
  const std::string whole = digestOf(message);
  for (std::size_t piece = 1; piece <= 130; ++piece) {
    Sha256 hash;
    sha256Start(hash);
    for (std::size_t at = 0; at < message.size(); at += piece) {
      const std::size_t count = std::min(piece, message.size() - at);
      sha256Update(hash, reinterpret_cast<const std::uint8_t*>(message.data()) + at, count);
    }
    std::uint8_t digest[sha256DigestSize];
    sha256Finish(hash, digest);
    EXPECT_EQ(hex(digest), whole) << "pieces of " << piece;
  }
}

TEST(Sha256, DigestsEqualTellsEveryByte) {
  std::uint8_t a[sha256DigestSize] = {};
  std::uint8_t b[sha256DigestSize] = {};
  EXPECT_TRUE(digestsEqual(a, b));
  for (std::size_t i = 0; i < sha256DigestSize; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      b[i] = static_cast<std::uint8_t>(1 << bit);
      EXPECT_FALSE(digestsEqual(a, b)) << "byte " << i << " bit " << bit;
      b[i] = 0;
    }
  }
}

#ifdef TALLYVANE_HAVE_NETTLE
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
