// What a strings file that is accepted means. Rejections are in the command's table of cases
// (command_test.cpp), where they are checked through the command the build runs.
#include "generator/strings_file.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tallyvane {
namespace {

using namespace std::string_view_literals;

struct AcceptedCase {
  const char* name;
  std::string_view content;
  StringTableTexts texts;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const AcceptedCase acceptedCases[] = {
    {"Empty", ""sv, {}},
    {"OnlyCommentsAndBlankLines", "# a comment\n\n   \n\t\n#0=not an entry\n"sv, {}},
    {"MissingEntriesAreEmpty", "3=three\n"sv, {"", "", "", "three", "", "", "", ""}},
    {"AnyOrderAndNoFinalLineBreak", "7=seven\n0=zero"sv, {"zero", "", "", "", "", "", "", "seven"}},
    {"CrBeforeLineBreakIsDropped", "0=a\r\n2=b\r\n3=c\r"sv, {"a", "", "b", "c", "", "", "", ""}},
    {"OnlyOneCrIsDropped", "0=a\r\r\n"sv, {"a\r", "", "", "", "", "", "", ""}},
    {"CrInsideTheTextIsKept", "0=a\rb\n"sv, {"a\rb", "", "", "", "", "", "", ""}},
    {"TextIsTakenByteForByte", "0= =#x \t\n"sv, {" =#x \t", "", "", "", "", "", "", ""}},
    {"GivenAsEmpty", "0=\n2=x\n"sv, {"", "", "x", "", "", "", "", ""}},
    {"LeadingZerosInTheIndex", "007=x\n"sv, {"", "", "", "", "", "", "", "x"}},
    {"EntriesFilledExactly",
     "0=0123456789abcdef\n2=0123456789abcdef0123456789abcdef\n"sv,
     {"0123456789abcdef", "", "0123456789abcdef0123456789abcdef", "", "", "", "", ""}},
    {"TheLookupDescriptor", "1=(Ljava/lang/String;)Ljava/lang/String;\n"sv,
     {"", "(Ljava/lang/String;)Ljava/lang/String;", "", "", "", "", "", ""}},
    // Multi-byte characters count by their bytes: 8 times a 2-byte character fills entry 0.
    {"BytesNotCharactersAreCounted", "0=\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n"sv,
     {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "", "", "", "", "", "", ""}},
    // The edges of the Basic Multilingual Plane and of each sequence length are accepted.
    {"BmpEdges", "0=\x7F\xC2\x80\xDF\xBF\n2=\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\n"sv,
     {"\x7F\xC2\x80\xDF\xBF", "", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", "", "", "", "", ""}},
    // Only texts must keep within the plane; a comment may hold any valid UTF-8.
    {"SupplementaryCharacterInAComment", "# \xF0\x9F\x98\x80\n0=x\n"sv, {"x", "", "", "", "", "", "", ""}},
};
// clang-format on

class StringsFileAccepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(StringsFileAccepted, GivesTheTexts) {
  const AcceptedCase& c = GetParam();
  StringTableTexts texts;
  texts.fill("stale");
  std::string error;
  ASSERT_TRUE(parseStringsFile(c.content, "strings.txt", texts, error)) << error;
  EXPECT_EQ(error, "");
  for (int entry = 0; entry < stringTableEntryCount; ++entry) {
    EXPECT_EQ(texts[entry], c.texts[entry]) << "entry " << entry;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StringsFileAccepted, testing::ValuesIn(acceptedCases),
                         [](const testing::TestParamInfo<AcceptedCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace tallyvane
