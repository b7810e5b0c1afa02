// The request path end to end: arbitrary request bytes through the JNI entry point, driven by
// the project's fake JNI environment.
//
// Input: byte 0 chooses the host (bit 0 set: the accepted host of fuzz/strings.txt, clear: a
// host it does not accept); the rest is split at zero bytes into up to eight requests, made one
// after the other in the same environment. Zero bytes are a natural separator: JNI's modified
// UTF-8 never holds one, so a request cannot contain it anyway. The bytes are passed as they
// are, well-formed modified UTF-8 or not.
//
// Every call must return a response that is zero-terminated inside responseBuffer and equals
// the buffer's text, and leave the environment clean (no pending exception, nothing unreleased,
// no JNI rule broken). A well-formed request must get exactly its response: the held secret, the
// refusal, the whole echo, or, when the echo does not fit, the longest prefix of whole
// characters that does (a surrogate pair counts as one character), itself well-formed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "service/service.h"
#include "store/string_table.h"
#include "tests/support/fake_jni.h"

namespace {

using namespace tallyvane;

// Entry 0 and entry 5 of fuzz/strings.txt.
constexpr char fuzzSecret[] = "fuzz\xC3\xA9\xE2\x82\xAC" "secret!";
constexpr char acceptedHost[] = "tallyvane.fuzz.Host";
constexpr char rejectedHost[] = "tallyvane.fuzz.Other";

constexpr std::size_t maxRequests = 8;
// Bytes of responseBuffer left for the echoed request: the prefix and the terminator take 10.
constexpr std::size_t echoRoom = responseBufferSize - (sizeof echoPrefix - 1) - 1;

// Length of the sequence at text[i] in a text known to be well-formed modified UTF-8.
std::size_t sequenceAt(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
}

// A surrogate half: ED A0..AF xx is a high half, ED B0..BF xx a low one.
bool isHalfAt(std::string_view text, std::size_t i, unsigned char marker) {
  return i + 3 <= text.size() && static_cast<unsigned char>(text[i]) == 0xED &&
         (static_cast<unsigned char>(text[i + 1]) & 0xF0) == marker;
}

// The longest prefix of whole characters of a well-formed text within room bytes, a high half
// followed by a low half taken as the one character they encode.
std::size_t longestWholePrefix(std::string_view text, std::size_t room) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t unit = sequenceAt(text, end);
    if (isHalfAt(text, end, 0xA0) && isHalfAt(text, end + unit, 0xB0)) unit += 3;
    if (end + unit > room) break;
    end += unit;
  }
  return end;
}

const std::uint8_t* firstRevealedCopy = nullptr;

void checkEnvironment(const fakejni::FakeJvm& jvm, const fakejni::ServiceCall& call) {
  FUZZ_CHECK(!jvm.exceptionPending(), "no Java exception is left pending");
  FUZZ_CHECK(jvm.unreleasedUtfChars() == 0, "every GetStringUTFChars is released");
  FUZZ_CHECK(jvm.misuse().empty(), "no JNI rule is broken");
  // util/Utils, looked up in every call, is the only local reference left for the JVM to free.
  FUZZ_CHECK(call.localRefsLeft == 1, "no local reference leaks from the call");
}

void checkEcho(std::string_view request, std::string_view response) {
  const std::string_view prefix(echoPrefix, sizeof echoPrefix - 1);
  FUZZ_CHECK(response.substr(0, prefix.size()) == prefix, "an echo begins with \"response:\"");
  const std::string_view echoed = response.substr(prefix.size());
  FUZZ_CHECK(echoed.size() <= echoRoom, "the echo fits the buffer");
  FUZZ_CHECK(request.substr(0, echoed.size()) == echoed, "the echo is a prefix of the request");
  if (request.size() <= echoRoom) {
    FUZZ_CHECK(echoed.size() == request.size(), "a request that fits is echoed whole");
    return;
  }
  // At most a surrogate pair (two 3-byte halves) less one byte can be left unused.
  FUZZ_CHECK(echoed.size() + 5 >= echoRoom, "the cut echo uses the room it has");
  if (fakejni::isModifiedUtf8(request)) {
    FUZZ_CHECK(echoed.size() == longestWholePrefix(request, echoRoom),
               "the cut echo is the longest prefix of whole characters that fits");
    FUZZ_CHECK(fakejni::isModifiedUtf8(echoed), "the cut echo is well-formed modified UTF-8");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool accepted = (data[0] & 1) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> requests;
  for (std::size_t start = 0; requests.size() < maxRequests;) {
    const std::size_t end = rest.find('\0', start);
    requests.push_back(rest.substr(start, end == std::string_view::npos ? rest.size() - start
                                                                          : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  fakejni::FakeJvm jvm;
  jvm.addHost(accepted ? acceptedHost : rejectedHost);
  // As a freshly loaded library has it, so that each input runs the host check itself; the
  // table is revealed once per process and must stay where it is.
  hostCheckPassed = 0;

  for (const std::string_view request : requests) {
    const bool wellFormed = fakejni::isModifiedUtf8(request);
    const int malformedBefore = jvm.newStringsWithMalformedUtf8();
    const fakejni::ServiceCall call = fakejni::callService(jvm, request);

    checkEnvironment(jvm, call);
    FUZZ_CHECK(call.response.has_value(), "a readable request gets a response");
    FUZZ_CHECK(std::memchr(responseBuffer, '\0', responseBufferSize) != nullptr,
               "the response is zero-terminated inside responseBuffer");
    const std::string_view response = *call.response;
    FUZZ_CHECK(response == std::string_view(responseBuffer),
               "the Java string holds the text of responseBuffer");

    const std::uint8_t* checkCopy = stringTable[firstCheckEntry].plaintext;
    FUZZ_CHECK(checkCopy != nullptr, "the first call reveals the table");
    if (firstRevealedCopy == nullptr) firstRevealedCopy = checkCopy;
    FUZZ_CHECK(checkCopy == firstRevealedCopy, "the table is revealed only once");
    FUZZ_CHECK(!accepted || stringTable[0].plaintext != nullptr,
               "the secret is deciphered once the host is accepted");

    if (!accepted) {
      FUZZ_CHECK(response == refusalText, "a refused host gets \"call failure...\"");
    } else if (!request.empty() && request[0] == 'p') {
      FUZZ_CHECK(response == fuzzSecret, "a request beginning with p gets the held secret");
    } else {
      checkEcho(request, response);
    }
    if (wellFormed) {
      FUZZ_CHECK(jvm.newStringsWithMalformedUtf8() == malformedBefore,
                 "a well-formed request makes no malformed string");
    }
  }
  return 0;
}
