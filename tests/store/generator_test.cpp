// encipherToEscapes and the table source, under the store tests' key
// 9F589F5CF6122C32B6BFEC2F2AE8C35A.
#include "generator/generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/library_key.h"
#include "tests/support/linked_key.h"

#if TALLYVANE_HEAP_PROBE
#include "tests/support/heap_probe.h"
#endif

namespace tallyvane {
namespace {

constexpr char canary = '\xA5';



int hexDigit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The bytes that a text of \xHH escapes denotes.
std::vector<std::uint8_t> bytesOfEscapes(const std::string& escapes) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 3 < escapes.size(); i += 4) {
    bytes.push_back(
        static_cast<std::uint8_t>(hexDigit(escapes[i + 2]) * 16 + hexDigit(escapes[i + 3])));
  }
  return bytes;
}

// A text of n bytes without zero bytes, different in every position.
std::string textOfLength(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('!' + (i * 7) % 90);
  return text;
}

// A published known answer (ecb_tbl, 128-bit chain): this plaintext has no zero byte, so it
// can stand as a 16-byte text and fills its block with no padding.
TEST(EncipherToEscapes, GivesTheEscapesOfTheTwofishCiphertext) {
  const char text[] = "\xD4\x91\xDB\x16\xE7\xB1\xC3\x9E\x86\xCB\x08\x6B\x78\x9F\x54\x19";
  char out[65];
  ASSERT_TRUE(encipherToEscapes(linkedKey(), text, out));
  EXPECT_STREQ(out,
               "\\x01\\x9F\\x98\\x09\\xDE\\x17\\x11\\x85\\x8F\\xAA\\xC3\\xA3\\xBA\\x20\\xFB\\xC3");
}

class EncipherToEscapesLength : public testing::TestWithParam<std::size_t> {};

TEST_P(EncipherToEscapesLength, PadsToWholeBlocksAndDeciphersToTheTextAndZeros) {
  const std::size_t n = GetParam();
  const std::size_t blocks = (n + 15) / 16;
  const std::string text = textOfLength(n);
  std::vector<char> out(64 * blocks + 8, canary);
  ASSERT_TRUE(encipherToEscapes(linkedKey(), text.c_str(), out.data()));

  const std::string escapes(out.data());
  ASSERT_EQ(escapes.size(), 64 * blocks);
  for (std::size_t i = 0; i < escapes.size(); ++i) {
    const char c = escapes[i];
    switch (i % 4) {
      case 0:
        ASSERT_EQ(c, '\\') << "at " << i;
        break;
      case 1:
        ASSERT_EQ(c, 'x') << "at " << i;
        break;
      default:
        ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << "at " << i;
    }
  }
  EXPECT_EQ(out[64 * blocks + 1], canary) << "wrote past the closing zero byte";

  std::vector<std::uint8_t> bytes = bytesOfEscapes(escapes);
  for (std::size_t b = 0; b < blocks; ++b) {
    ASSERT_NE(decryptBlockWithLibraryKey(reinterpret_cast<Block*>(bytes.data() + 16 * b)), nullptr);
  }
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)), text);
  for (std::size_t i = n; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << "padding byte " << i;
}

// 16 bytes make one block and 17 two; the rest cover a block's edges and a text of three.
INSTANTIATE_TEST_SUITE_P(Lengths, EncipherToEscapesLength,
                         testing::Values(1, 3, 15, 16, 17, 31, 32, 33, 48));

TEST(EncipherToEscapes, LeavesTheBufferUntouchedForAnEmptyOrNullText) {
  char out[80];
  std::memset(out, canary, sizeof out);
  EXPECT_TRUE(encipherToEscapes(linkedKey(), "", out));
  EXPECT_TRUE(encipherToEscapes(linkedKey(), nullptr, out));
  for (char c : out) ASSERT_EQ(c, canary);
}

#if TALLYVANE_HEAP_PROBE
// The key schedule of each block needs an allocation; when the second block's fails, the first
// block's escapes must not be left behind as if they were the whole answer, and the second
// block, still plaintext, must not be written out at all.
TEST(EncipherToEscapes, LeavesNoEscapesWhenTheLibraryKeyOperationFails) {
  const std::string text = textOfLength(20);
  for (std::size_t failAt : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "allocation " << failAt << " fails");
    char out[140];
    std::memset(out, canary, sizeof out);
    heap_probe::arm(failAt);
    const bool enciphered = encipherToEscapes(linkedKey(), text.c_str(), out);
    heap_probe::disarm();
    EXPECT_FALSE(enciphered);
    for (std::size_t i = 0; i < 129; ++i) ASSERT_EQ(out[i], 0) << "at " << i;
    EXPECT_EQ(out[129], canary);
  }
}

TEST(FormatTableSource, FailsWithNoSourceWhenTheLibraryKeyOperationFails) {
  StringTableTexts texts;
  texts[0] = "abc";
  std::string source = "old";
  heap_probe::arm(3);
  EXPECT_FALSE(formatTableSource(linkedKey(), texts, source));
  heap_probe::disarm();
  EXPECT_TRUE(source.empty());
}
#endif

TEST(FormatTableSource, RefusesATextLongerThanItsEntry) {
  StringTableTexts texts;
  texts[3] = std::string(17, 'a');
  std::string source = "old";
  EXPECT_FALSE(formatTableSource(linkedKey(), texts, source));
  EXPECT_TRUE(source.empty());
}

}  // namespace
}  // namespace tallyvane
