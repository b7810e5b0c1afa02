// The table as the build makes it: a strings file enciphered by the generator command under a
// test key, compiled in, and revealed. Built twice, once per round-trip strings file, since a
// program links exactly one table.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "store/check_texts.h"
#include "generator/generator.h"
#include "store/signer_pin.h"
#include "store/string_table.h"
#include "store/table_ciphertext.h"

namespace tallyvane {
namespace {

// The texts of strings/round_trip_first.txt or strings/round_trip_second.txt.
#if TALLYVANE_ROUND_TRIP_TABLE == 1
constexpr std::string_view expectedTexts[stringTableEntryCount] = {
    "Sixteen-bytes-OK",                                  // 16 of 16
    "(Ljava/lang/String;)Ljava/lang/String;",           // 38 of 48, the one lookup it takes
    "key=value # not",                                   // 15 of 32
    " x y ",                                             // 5 of 16, spaces kept
    "thirty-two bytes fill this entry",                  // 32 of 32
    "Gr\xC3\xBC\xC3\x9F"
    "e-aus-Kiel!",  // 17 of 32, two 2-byte characters
    "",             // not given
    "Z",            // 1 of 16
};
#elif TALLYVANE_ROUND_TRIP_TABLE == 2
constexpr std::string_view expectedTexts[stringTableEntryCount] = {
    "fifteen=in#0 ok",                                  // 15 of 16
    "(Ljava/lang/String;)Ljava/lang/String;",           // 38 of 48
    "thirty-one bytes in entry two..",                  // 31 of 32
    "sixteen in three",                                 // 16 of 16
    "q",                                                // 1 of 32
    "\xCE\xA9mega-seventeen.",                          // 17 of 32
    "",                                                 // given as empty
    "fives",                                            // 5 of 16
};
#else
#error "TALLYVANE_ROUND_TRIP_TABLE must name the round-trip table linked in (1 or 2)"
#endif

TEST(StringTableRoundTrip, RevealsTheTextsThatWentIntoTheGenerator) {
  ASSERT_TRUE(revealStringTable());
  std::int32_t offset = 0;
  for (int entry = 0; entry < stringTableEntryCount; ++entry) {
    SCOPED_TRACE(testing::Message() << "entry " << entry);
    const StringTableEntry& e = stringTable[entry];
    ASSERT_EQ(e.length, stringTableLengths[entry]);
    EXPECT_EQ(e.firstBlock, offset / 16);
    offset += e.length;
    ASSERT_NE(e.plaintext, nullptr);

    const std::string_view text = expectedTexts[entry];
    ASSERT_LE(text.size(), static_cast<std::size_t>(e.length));
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(e.plaintext), text.size()), text);
    for (std::int32_t i = static_cast<std::int32_t>(text.size()); i < e.length; ++i) {
      EXPECT_EQ(e.plaintext[i], 0) << "padding byte " << i;
    }
    EXPECT_EQ(e.plaintext[e.length], 0) << "the copy's terminating byte";
    // The ciphertext is not the padded plaintext.
    std::vector<std::uint8_t> ciphertext(static_cast<std::size_t>(e.length));
    copyTableCiphertext(e.firstBlock, e.length, ciphertext.data());
    EXPECT_NE(std::memcmp(ciphertext.data(), e.plaintext, ciphertext.size()), 0);
  }
}

// The first table pins certificates/vendor.pem, whose DER the digest is of (sha256sum of
// vendor.der); the second pins nothing.
TEST(StringTableRoundTrip, RevealsTheSignerPin) {
  std::uint8_t digest[signerPinSize];
#if TALLYVANE_ROUND_TRIP_TABLE == 1
  constexpr std::uint8_t expected[signerPinSize] = {
      0x62, 0x83, 0x8b, 0xb8, 0x77, 0x44, 0x57, 0xb0, 0x98, 0x1c, 0x31, 0x65, 0x4a, 0x3d, 0xda, 0xea,
      0xa9, 0x23, 0xc2, 0xd2, 0xdb, 0xb3, 0x95, 0xbb, 0x5f, 0x5b, 0x90, 0x6f, 0x66, 0x15, 0xbc, 0xa2};
  ASSERT_EQ(revealSignerPin(digest), SignerPin::pinned);
  EXPECT_EQ(std::memcmp(digest, expected, signerPinSize), 0);
#else
  EXPECT_EQ(revealSignerPin(digest), SignerPin::none);
#endif
  // Stored enciphered: the ciphertext is not the digest.
  EXPECT_NE(std::memcmp(signerPinCiphertext, digest, signerPinSize), 0);
}

TEST(StringTableRoundTrip, RevealsTheCheckTexts) {
  ASSERT_TRUE(revealCheckTexts());
  for (int index = 0; index < checkTextCount; ++index) {
    EXPECT_EQ(std::string_view(checkText(static_cast<CheckText>(index))), plainCheckText(index))
        << "text " << index;
  }
  wipeCheckTexts();
  EXPECT_EQ(checkText(CheckText::getEncoded)[0], '\0') << "wiped";
}

TEST(StringTableRoundTrip, LaterRevealsKeepThePointersAndTexts) {
  ASSERT_TRUE(revealStringTable());
  std::uint8_t* pointers[stringTableEntryCount];
  for (int entry = 0; entry < stringTableEntryCount; ++entry)
    pointers[entry] = stringTable[entry].plaintext;

  for (int call = 0; call < 3; ++call) {
    ASSERT_TRUE(revealStringTable());
    for (int entry = 0; entry < stringTableEntryCount; ++entry) {
      EXPECT_EQ(stringTable[entry].plaintext, pointers[entry]) << "entry " << entry;
      EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(pointers[entry])),
                expectedTexts[entry]);
    }
  }
}

}  // namespace
}  // namespace tallyvane
