// The scan's own search, so that a passing no-plaintext scan means something.
#include "shipped/plaintext_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(PlaintextScan, FindsATextAsBytesOrAsUtf16le) {
  // The literal is split after \x9C because b and e are hex digits and would extend the escape.
  const std::string text =
      "\xC3\x9C"
      "ber-\xCE\xA9";  // Über-Ω
  EXPECT_EQ(plaintext_scan::utf16le(text),
            "\xDC\x00"
            "b\x00"
            "e\x00"
            "r\x00"
            "-\x00"
            "\xA9\x03"s);

  const plaintext_scan::Hit bytes = plaintext_scan::find(
      "\x7F"
      "ELF..." +
          text + "..",
      text);
  EXPECT_TRUE(bytes.found);
  EXPECT_FALSE(bytes.wide);
  // One byte 0x7F plus the six of "ELF..." precede the text.
  EXPECT_EQ(bytes.offset, 7u);

  // The s suffix keeps the zero bytes; the two in front put the hit at byte 2.
  const std::string wide = "\0\0"s + plaintext_scan::utf16le(text) + "\0"s;
  const plaintext_scan::Hit hit = plaintext_scan::find(wide, text);
  EXPECT_TRUE(hit.found);
  EXPECT_TRUE(hit.wide);
  EXPECT_EQ(hit.offset, 2u);
}

TEST(PlaintextScan, FindsNothingInOtherBytesOrForAnEmptyText) {
  // Near misses: a wrong last letter, then a zero byte inside the name.
  EXPECT_FALSE(plaintext_scan::find("getPropertx getPr\0operty"s, "getProperty").found);
  EXPECT_FALSE(plaintext_scan::find("anything", "").found);
}

}  // namespace
