// Choosing the response and cutting an echo that does not fit, without a JVM.
#include <ostream>
#include <string>
#include <string_view>

#include "tests/service/service_fixture.h"
#include "tests/support/echo_texts.h"

namespace tallyvane {
namespace {

// Modified UTF-8 of some characters: U+00E9, U+20AC, U+0000 (C0 80, as JNI writes it) and
// U+1F600 as a surrogate pair (high half ED A0 BD, low half ED B8 80).
const std::string eAcute = "\xC3\xA9";
const std::string euro = "\xE2\x82\xAC";
const std::string nul = "\xC0\x80";
const std::string highHalf = "\xED\xA0\xBD";
const std::string lowHalf = "\xED\xB8\x80";
// Six bytes in two three-byte sequences; a cut must keep both halves or neither.
const std::string grinning = highHalf + lowHalf;

// Both room and expected count bytes, not characters, and room leaves out the terminator. The name
// becomes the test's suffix, so it must be unique in the suite and made of letters and digits.
struct CutCase {
  const char* name;
  std::string text;
  std::size_t room;
  std::size_t expected;
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class FitEchoLength : public ::testing::TestWithParam<CutCase> {};

// The text is passed as a C string, so its length is found from the terminator; U+0000 survives
// only because it is written as C0 80. For "a" followed by the pair, a room of 4 would hold "a"
// and the whole high half, yet 1 is expected, because the low half would be lost. Two pairs in a
// room of 9 give 6: the first stays and the second goes entirely.
TEST_P(FitEchoLength, KeepsWholeCharactersOnly) {
  const CutCase& c = GetParam();
  EXPECT_EQ(fitEchoLength(c.text.c_str(), c.room), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitEchoLength,
    ::testing::Values(
        CutCase{"empty", "", 4, 0},
        CutCase{"asciiFits", "hello", 10, 5},
        CutCase{"asciiFitsExactly", "hello", 5, 5},
        CutCase{"asciiCutAnywhere", "hello", 4, 4},
        CutCase{"noRoom", "hello", 0, 0},
        CutCase{"twoByteWouldSplit", "a" + eAcute, 2, 1},
        CutCase{"twoByteFits", "a" + eAcute + "b", 3, 3},
        CutCase{"threeByteAfterFirstByte", "a" + euro, 2, 1},
        CutCase{"threeByteAfterSecondByte", "a" + euro, 3, 1},
        CutCase{"threeByteFits", "a" + euro + "b", 4, 4},
        CutCase{"nulWouldSplit", "a" + nul + "b", 2, 1},
        CutCase{"nulFits", "a" + nul + "b", 3, 3},
        CutCase{"pairInsideHighHalf", "a" + grinning, 3, 1},
        CutCase{"pairBetweenHalves", "a" + grinning, 4, 1},
        CutCase{"pairInsideLowHalf", "a" + grinning, 6, 1},
        CutCase{"pairFits", "a" + grinning + "b", 7, 7},
        CutCase{"secondPairBetweenHalves", grinning + grinning, 9, 6},
        CutCase{"loneHighHalfIsACharacter", highHalf + "b", 3, 3},
        CutCase{"loneLowHalfIsACharacter", lowHalf + "b", 3, 3},
        CutCase{"lowHalfAfterNonHighHalf", euro + lowHalf, 4, 3},
        // Bytes that start no well-formed sequence are taken one at a time, and nothing past
        // the terminator is read even when a sequence is truncated by it.
        CutCase{"leadWithoutContinuation", "\xE2" "ab", 2, 2},
        CutCase{"truncatedAtTerminator", "a\xE2\x82", 10, 3},
        CutCase{"fourByteFormBytewise", "\xF0\x9F\x98\x80", 2, 2}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// Here expected is the complete content of the response buffer up to its terminator, prefix
// included.
struct DispatchCase {
  const char* name;
  std::string request;
  std::string expected;
};
void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.name; }

class DispatchRequest : public ServiceTest, public ::testing::WithParamInterface<DispatchCase> {
 protected:
  // The tests call dispatchRequest directly, not through the entry point, so the table has to be
  // revealed here, after the base class has set up its state. If the assertion fails, GoogleTest
  // does not run the test body.
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_TRUE(revealStringTable());
  }
};

// The null first argument keeps the JVM out of the test. The result is read from the shared
// responseBuffer up to its first zero byte.
TEST_P(DispatchRequest, WritesTheResponse) {
  const DispatchCase& c = GetParam();
  dispatchRequest(nullptr, c.request.c_str());
  EXPECT_EQ(std::string(responseBuffer), c.expected);
}

// The C tests' copy of the echo's texts (libc_probe.c) is the service's.
static_assert(std::string_view(TALLYVANE_ECHO_PREFIX) == echoPrefix);
static_assert(TALLYVANE_RESPONSE_BUFFER_SIZE == responseBufferSize);
static_assert(TALLYVANE_ECHO_ROOM == echoRoom);

INSTANTIATE_TEST_SUITE_P(
    Cases, DispatchRequest,
    ::testing::Values(
        DispatchCase{"p", "p", unitSecret},
        DispatchCase{"pXYZ", "pXYZ", unitSecret},
        DispatchCase{"pass", "pass", unitSecret},
        DispatchCase{"upperP", "P", echoOf("P")},
        DispatchCase{"empty", "", echoOf("")},
        DispatchCase{"hello", "hello", echoOf("hello")},
        DispatchCase{"pNotFirst", " p", echoOf(" p")},
        DispatchCase{"fillsTheBuffer", std::string(echoRoom, 'x'), echoOf(std::string(echoRoom, 'x'))},
        DispatchCase{"longIsCut", std::string(5000, 'x'), echoOf(std::string(echoRoom, 'x'))},
        DispatchCase{"cutBeforeTwoByte", std::string(echoRoom - 1, 'x') + eAcute,
                     echoOf(std::string(echoRoom - 1, 'x'))},
        DispatchCase{"cutBeforePair", std::string(echoRoom - 4, 'x') + grinning,
                     echoOf(std::string(echoRoom - 4, 'x'))},
        DispatchCase{"nonAsciiWhole", "\xC3\xA9" + euro + nul + grinning,
                     echoOf("\xC3\xA9" + euro + nul + grinning)}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// The long echo fills the buffer with x's first. If the secret were then written without its own
// terminator, the rest of the old echo would follow it and the comparison would fail.
TEST_F(ServiceTest, SecretAfterALongEchoEndsAtItsOwnTerminator) {
  ASSERT_TRUE(revealStringTable());
  dispatchRequest(nullptr, std::string(5000, 'x').c_str());
  dispatchRequest(nullptr, "p");
  EXPECT_STREQ(responseBuffer, unitSecret);
}

// The table is not revealed in this test, so the refusal text has to be available without it.
TEST_F(ServiceTest, RefusalText) {
  writeRefusal();
  EXPECT_STREQ(responseBuffer, "call failure...");
}

}  // namespace
}  // namespace tallyvane
