// The writer of bytes into generated sources: the escapes of the encipher command and the byte
// arrays that the table and shares sources define (each of which the build also compiles).
#include "generator/source_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cipher/dumps.h"
#include "tests/support/defined_bytes.h"

namespace tallyvane {
namespace {

constexpr char canary = '\xA5';

TEST(FormatEscapes, WritesTheSameCharactersAsPrintEscapes) {
  std::uint8_t bytes[256];
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  std::vector<char> out(4 * 256 + 2, canary);
  formatEscapes(out.data(), bytes, 256);
  EXPECT_EQ(out[4 * 256], '\0');
  EXPECT_EQ(out[4 * 256 + 1], canary);

  testing::internal::CaptureStdout();
  printEscapes(bytes, 256);
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(out.data()), printed);
  EXPECT_EQ(printed.substr(0, 8), "\\x00\\x01");
  EXPECT_EQ(printed.substr(4 * 171, 4), "\\xAB");
}

TEST(FormatEscapes, WritesNothingForACountOfZeroOrLess) {
  const std::uint8_t byte = 0x41;
  char out[8];
  std::memset(out, canary, sizeof out);
  formatEscapes(out, &byte, 0);
  formatEscapes(out, &byte, -3);
  for (char c : out) ASSERT_EQ(c, canary);
}

struct ByteArrayCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::size_t row;
  bool nested;
  const char* expected;  // after the declaration "const std::uint8_t a[N]"
  friend void PrintTo(const ByteArrayCase& c, std::ostream* os) { *os << c.name; }
};

class AppendByteArray : public testing::TestWithParam<ByteArrayCase> {};

// The definition follows what source held, whole lines of row bytes and a shorter last one, and
// reads back as the bytes given.
TEST_P(AppendByteArray, WritesTheBytesAsConstantsRowByRow) {
  const ByteArrayCase& c = GetParam();
  std::string source = "// before\n";
  appendByteArray(source, "const std::uint8_t a[N]", c.bytes.data(), c.bytes.size(), c.row,
                  c.nested);
  EXPECT_EQ(source, std::string("// before\nconst std::uint8_t a[N] = {\n") + c.expected + "};\n");
  EXPECT_EQ(definedBytes(source, "a"), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendByteArray,
    testing::Values(
        ByteArrayCase{"None", {}, 16, false, ""},
        ByteArrayCase{"OneRowOfZeroAndHighBytes", {0x00, 0xAB, 0x80, 0xFF, 0x0A}, 16, false,
                      "    0x00, 0xAB, 0x80, 0xFF, 0x0A,\n"},
        ByteArrayCase{"ShorterLastRow", {1, 2, 3, 4, 5}, 2, false,
                      "    0x01, 0x02,\n    0x03, 0x04,\n    0x05,\n"},
        ByteArrayCase{"NestedRows", {0x10, 0x20, 0x30, 0x40}, 2, true,
                      "    {0x10, 0x20},\n    {0x30, 0x40},\n"}),
    [](const testing::TestParamInfo<ByteArrayCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyvane
