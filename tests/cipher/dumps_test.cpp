// The diagnostic dumps, byte for byte from captured standard output.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/dumps.h"
#include "cipher_test_support.h"

namespace {

// Takes any callable, so each test wraps its dump call in a lambda. GoogleTest allows one stdout
// capture at a time, so print must not start another.
template <typename Print>
std::string captured(Print print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

// Pins the whole dump at once: the heading, then the 40 subkeys two to a line, K0 and K1 first and
// K38 and K39 last.
TEST(DumpSubkeys, AllZero128BitKeyPrintsThePublishedSubkeys) {
  const std::uint8_t key[16] = {};
  const auto s = cipher_test::makeSchedule(key, 128);
  const std::string expected =
      "round subkeys\n"
      "52C54DDE 11F0626D\n"
      "7CAC9D4A 4D1B4AAA\n"
      "B7B83A10 1E7D0BEB\n"
      "EE9C341F CFE14BE4\n"
      "F98FFEF9 9C5B3C17\n"
      "15A48310 342A4D81\n"
      "424D89FE C14724A7\n"
      "311B834C FDE87320\n"
      "3302778F 26CD67B4\n"
      "7A6C6362 C2BAF60E\n"
      "3411B994 D972C87F\n"
      "84ADB1EA A7DEE434\n"
      "54D2960F A2F7CAA8\n"
      "A6B8FF8C 8014C425\n"
      "6A748D1C EDBAF720\n"
      "928EF78C 0338EE13\n"
      "9949D6BE C8314176\n"
      "07C07D68 ECAE7EA7\n"
      "1FE71844 85C05C89\n"
      "F298311E 696EA672\n";
  EXPECT_EQ(captured([&] { tallyvane::dumpSubkeys(s.schedule.subkeys); }), expected);
}

struct SubkeyCase {
  // Becomes the suffix of the test name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* name;
  std::uint32_t first, second, last;  // K0, K1 and K39; the rest are counted up from 1
  const char* secondLine;
  // Starts with 00000026 in each case, because K38 keeps its index as its value and 38 is 0x26.
  const char* lastLine;
};

class DumpSubkeysLayout : public testing::TestWithParam<SubkeyCase> {};

TEST_P(DumpSubkeysLayout, HeadingThenTwentyPairsInSubkeyOrder) {
  const auto& c = GetParam();
  std::uint32_t subkeys[40];
  // Giving each subkey its own index as value makes a skipped, repeated or swapped word visible in
  // the output.
  for (int i = 0; i < 40; ++i) subkeys[i] = static_cast<std::uint32_t>(i);
  subkeys[0] = c.first;
  subkeys[1] = c.second;
  subkeys[39] = c.last;
  const std::string out = captured([&] { tallyvane::dumpSubkeys(subkeys); });

  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each pass cuts one line without its break and moves start just past that break. Text after the
  // last break is not added to lines, but it leaves start short of the end: "a\nb" stops with
  // start 2 and size 3, which the check after the loop reports.
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  EXPECT_EQ(start, out.size()) << "output does not end with a line break";
  // One heading plus 20 pairs. This has to be an ASSERT, since the checks below index up to
  // lines[20] and would read past the end of a shorter vector.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "round subkeys");
  EXPECT_EQ(lines[1], c.secondLine);
  EXPECT_EQ(lines[2], "00000002 00000003");
  EXPECT_EQ(lines[20], c.lastLine);
}

// The values cover zero padding to eight digits, words with the top bit set, which must not print
// as negative, and the letters A to F, which must come out in upper case.
INSTANTIATE_TEST_SUITE_P(
    Values, DumpSubkeysLayout,
    testing::Values(SubkeyCase{"ZeroIsEightZeros", 0, 0, 0, "00000000 00000000", "00000026 00000000"},
                    SubkeyCase{"TopBitSetIsUnsigned", 0x80000000u, 0xFFFFFFFFu, 0x9ABCDEF0u,
                               "80000000 FFFFFFFF", "00000026 9ABCDEF0"},
                    SubkeyCase{"UpperCaseDigits", 0xabcdef01u, 0x0000000Au, 0x00FEDCBAu,
                               "ABCDEF01 0000000A", "00000026 00FEDCBA"}),
    [](const testing::TestParamInfo<SubkeyCase>& info) { return std::string(info.param.name); });

struct RoundLineCase {
  const char* name;
  std::int32_t round;
  std::uint32_t w[4];
  const char* expected;
};

class DumpRoundLine : public testing::TestWithParam<RoundLineCase> {};

TEST_P(DumpRoundLine, PrintsOneLineInTheFixedForm) {
  const auto& c = GetParam();
  EXPECT_EQ(captured([&] { tallyvane::dumpRoundLine(c.round, c.w[0], c.w[1], c.w[2], c.w[3]); }),
            c.expected);
}

// The round is expected as signed decimal, up to both ends of the 32-bit range, while the words
// are unsigned, zero-padded, upper-case hexadecimal: 255 becomes 0x000000FF. The quotes, the L and
// the line break are part of the compared text.
INSTANTIATE_TEST_SUITE_P(
    Values, DumpRoundLine,
    testing::Values(
        RoundLineCase{"SmallWords", 3, {1, 2, 3, 255},
                      "round[3] ['0x00000001L', '0x00000002L', '0x00000003L', '0x000000FFL']\n"},
        RoundLineCase{"NegativeRound", -1, {0, 0x80000000u, 0xFFFFFFFFu, 0xdeadbeefu},
                      "round[-1] ['0x00000000L', '0x80000000L', '0xFFFFFFFFL', '0xDEADBEEFL']\n"},
        RoundLineCase{"LargeRound", 2147483647, {0x52C54DDEu, 0x11F0626Du, 0x7CAC9D4Au, 0x4D1B4AAAu},
                      "round[2147483647] ['0x52C54DDEL', '0x11F0626DL', '0x7CAC9D4AL', '0x4D1B4AAAL']\n"},
        RoundLineCase{"MostNegativeRound", INT32_MIN, {0, 0, 0, 0},
                      "round[-2147483648] ['0x00000000L', '0x00000000L', '0x00000000L', '0x00000000L']\n"}),
    [](const testing::TestParamInfo<RoundLineCase>& info) { return std::string(info.param.name); });

struct EscapeCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // Kept apart from bytes.size() so that a case can ask for fewer bytes than the buffer holds, or
  // for a negative number.
  std::int32_t count;
  const char* expected;
};

class PrintEscapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(PrintEscapes, WritesFourCharactersPerByteAndNothingElse) {
  const auto& c = GetParam();
  // The comparison covers the full length of the captured string, so a raw zero byte or a trailing
  // line break in the output would fail it.
  EXPECT_EQ(captured([&] { tallyvane::printEscapes(c.bytes.data(), c.count); }), c.expected);
}

// Bytes 0x0A and 0x5C, a line break and a backslash, get the same numeric form as the rest.
// OnlyCountBytes prints one of its three bytes, and a zero or negative count prints nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, PrintEscapes,
    testing::Values(EscapeCase{"ZeroAnd171", {0, 171}, 2, "\\x00\\xAB"},
                    EscapeCase{"HighBytesUnsigned", {0x80, 0xFF, 0x0A, 0x5C}, 4, "\\x80\\xFF\\x0A\\x5C"},
                    EscapeCase{"OnlyCountBytes", {1, 2, 3}, 1, "\\x01"},
                    EscapeCase{"CountZero", {1, 2}, 0, ""},
                    EscapeCase{"CountNegative", {1, 2}, -5, ""}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

}  // namespace
