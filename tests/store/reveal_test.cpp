// The reveal's failure paths and the independence of an entry's blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/string_table.h"
#include "store/table_ciphertext.h"

#if TALLYVANE_HEAP_PROBE
#include "tests/support/heap_probe.h"
#endif

namespace tallyvane {
namespace {

bool tableIsUnrevealed() {
  for (const StringTableEntry& entry : stringTable) {
    if (entry.plaintext != nullptr) return false;
  }
  return true;
}

#if TALLYVANE_HEAP_PROBE
// Fails each heap allocation of the reveal in turn, the copies' and those of the library-key
// operations alike, until a reveal needs fewer allocations than the one that fails.
// Defined before the tests that reveal, since a revealed table stays revealed.
TEST(StringTableReveal, AFailedAllocationLeavesTheTableUnrevealedAndNothingAllocated) {
  if (!tableIsUnrevealed()) GTEST_SKIP() << "an earlier test in this process revealed the table";

  std::set<std::size_t> failedSizes;
  bool revealed = false;
  for (std::size_t failAt = 1; failAt <= 200 && !revealed; ++failAt) {
    SCOPED_TRACE(testing::Message() << "allocation " << failAt << " fails");
    heap_probe::arm(failAt);
    revealed = revealStringTable();
    const std::vector<heap_probe::Allocation> allocations = heap_probe::disarm();
    if (revealed) {
      EXPECT_EQ(allocations.size(), failAt - 1);
      break;
    }
    ASSERT_EQ(allocations.size(), failAt) << "the reveal went on after the failed allocation";
    failedSizes.insert(allocations.back().size);
    EXPECT_TRUE(tableIsUnrevealed());
    for (const heap_probe::Allocation& allocation : allocations) {
      if (allocation.pointer == nullptr) continue;
      EXPECT_TRUE(allocation.freed) << "a block of " << allocation.size << " bytes was kept";
      // A copy that was freed had been wiped: parts of it may already have been plaintext.
      if (allocation.size == 17 || allocation.size == 33 || allocation.size == 49) {
        EXPECT_TRUE(allocation.freedAllZero)
            << "a copy of " << allocation.size << " bytes was freed unwiped";
      }
    }
  }
  ASSERT_TRUE(revealed);
  EXPECT_NE(stringTable[0].plaintext, nullptr);
  // Both kinds of failure were met: a copy of each entry length, and the key words of a
  // library-key operation.
  EXPECT_TRUE(failedSizes.count(17) && failedSizes.count(33) && failedSizes.count(49))
      << testing::PrintToString(failedSizes);
  bool cipherFailed = false;
  for (std::size_t size : failedSizes)
    cipherFailed = cipherFailed || (size != 17 && size != 33 && size != 49);
  EXPECT_TRUE(cipherFailed) << "no library-key operation was made to fail";
}
#endif

// Changing one ciphertext block of entry 1 changes only the 16 plaintext bytes of that block.
TEST(StringTableReveal, EntryOneIsDecipheredAsThreeIndependentBlocks) {
  ASSERT_TRUE(revealStringTable());
  const StringTableEntry& entry = stringTable[1];
  ASSERT_EQ(entry.length, 48);

  for (int changed = 0; changed < 3; ++changed) {
    SCOPED_TRACE(testing::Message() << "block " << changed << " changed");
    std::uint8_t ciphertext[48];
    copyTableCiphertext(entry.firstBlock, 48, ciphertext);
    ciphertext[16 * changed + 5] ^= 0x01;

    std::uint8_t* copy = decipherEntryCopy(ciphertext, 48);
    ASSERT_NE(copy, nullptr);
    for (int block = 0; block < 3; ++block) {
      const bool same = std::memcmp(copy + 16 * block, entry.plaintext + 16 * block, 16) == 0;
      EXPECT_EQ(same, block != changed) << "block " << block;
    }
    EXPECT_EQ(copy[48], 0);
    std::free(copy);
  }
}

// What the reveal lets out: the texts a strings file can give, padded as the generator pads
// them, and nothing that deciphering an altered block could give instead.
TEST(StringTableReveal, AnEntryIsATextOfTheStringsFileThenZeroBytes) {
  using namespace std::string_view_literals;
  const auto padded = [](std::string_view text, std::size_t length) {
    std::string entry(text);
    entry.resize(length, '\0');
    return entry;
  };
  const struct {
    const char* what;
    std::string plaintext;
    bool wellFormed;
  } cases[] = {
      {"a text, then zero bytes", padded("unit test", 16), true},
      {"only zero bytes: the empty text", padded("", 32), true},
      {"a text that fills the entry", "0123456789abcdef", true},
      {"the edges of each form",
       padded("\x01\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"sv, 32),
       true},
      {"a 3-byte character ends the full entry", "0123456789abc\xE2\x82\xAC", true},
      {"a byte after the padding began", padded("unit\0test"sv, 16), false},
      {"the last byte after zero bytes", padded("", 15) + "\x01", false},
      {"U+0000 as C0 80", padded("a\xC0\x80", 16), false},
      {"an overlong form", padded("\xE0\x80\xAF", 16), false},
      {"an encoded surrogate", padded("\xED\xA0\x80", 16), false},
      {"a surrogate pair", padded("\xED\xA0\xBD\xED\xB8\x80", 16), false},
      {"a character above U+FFFF", padded("\xF0\x9F\x98\x80", 16), false},
      {"beyond U+10FFFF", padded("\xF4\x90\x80\x80", 16), false},
      {"a continuation byte without a lead", padded("a\x80", 16), false},
      {"a byte that UTF-8 never uses", padded("\xFF", 16), false},
      {"a character cut by the padding", padded("\xE2\x82", 16), false},
      {"a character cut by the end of the entry", "0123456789abcde\xC3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isWellFormedEntry(reinterpret_cast<const std::uint8_t*>(c.plaintext.data()),
                                static_cast<std::int32_t>(c.plaintext.size())),
              c.wellFormed)
        << c.what;
  }
}

}  // namespace
}  // namespace tallyvane
