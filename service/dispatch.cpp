// Choosing and writing the response. Works on byte strings only; nothing here calls into JNI.
#include "cipher/bytes.h"
#include "service/service.h"
#include "store/string_table.h"

namespace tallyvane {

char responseBuffer[responseBufferSize];

namespace {

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the modified UTF-8 sequence that starts at text. A byte that starts no well-formed
// sequence counts as one on its own, so malformed input is still cut somewhere and nothing
// beyond the terminator is read (the zero byte is no continuation byte).
std::size_t sequenceLength(const unsigned char* text) {
  const unsigned char lead = text[0];
  const std::size_t expected = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 1;
  for (std::size_t i = 1; i < expected; ++i) {
    if (!isContinuationByte(text[i])) return 1;
  }
  return expected;
}

// A UTF-16 surrogate in modified UTF-8 is a 3-byte sequence ED A0..AF xx (high half) or
// ED B0..BF xx (low half); a supplementary character is a high half followed by a low half.
bool isSurrogateHalf(const unsigned char* sequence, std::size_t length, unsigned char marker) {
  return length == 3 && sequence[0] == 0xED && (sequence[1] & 0xF0) == marker;
}
constexpr unsigned char highSurrogate = 0xA0;
constexpr unsigned char lowSurrogate = 0xB0;

}  // namespace

std::size_t fitEchoLength(const char* text, std::size_t room) {
  // Most echoes fit whole, and a text that fits is taken byte for byte: nothing to decode.
  const std::size_t length = boundedLength(text, room + 1);
  if (length <= room) return length;

  // The cut falls on the sequence that crosses room, which starts at most 3 bytes before it;
  // the character before that one (a possible high half) starts at most 3 bytes earlier still.
  // A byte that is no continuation byte always starts a sequence, so walking from one at or
  // before room - 6 meets the same sequences as walking from the start of the text.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t end = room > 6 ? room - 6 : 0;  // bytes taken so far; never more than room
  while (end > 0 && isContinuationByte(bytes[end])) --end;
  std::size_t lastStart = end;  // where the last character taken begins
  bool lastIsHighHalf = false;
  while (bytes[end] != 0) {
    const std::size_t length = sequenceLength(bytes + end);
    if (length > room - end) {
      // Keeping a high half whose low half is cut off would hand Java half a character.
      if (lastIsHighHalf && isSurrogateHalf(bytes + end, length, lowSurrogate)) return lastStart;
      return end;
    }
    lastIsHighHalf = isSurrogateHalf(bytes + end, length, highSurrogate);
    lastStart = end;
    end += length;
  }
  return end;
}

void writeRefusal() { copyBytes(responseBuffer, refusalText, sizeof refusalText); }

void dispatchRequest(void* /*env*/, const char* requestText) {
  if (isSecretRequest(requestText)) {
    const char* secret = reinterpret_cast<const char*>(stringTable[0].plaintext);
    // A table that is not revealed (out of memory, or refused as altered) has no secret to give.
    if (secret == nullptr) {
      writeRefusal();
      return;
    }
    // The whole copy, its zero padding and the terminating byte with it: the text ends at its
    // first zero byte either way, and a fixed-size copy needs no scan for it.
    static_assert(stringTableLengths[0] + 1 <= responseBufferSize);
    copyBytes(responseBuffer, secret, stringTableLengths[0] + 1);
    return;
  }
  copyBytes(responseBuffer, echoPrefix, echoPrefixLength);
  // A request read into its own place in the response is there already, whole.
  if (requestText == copiedRequest) return;
  const std::size_t length = fitEchoLength(requestText, echoRoom);
  copyBytes(responseBuffer + echoPrefixLength, requestText, length);
  responseBuffer[echoPrefixLength + length] = '\0';
}

}  // namespace tallyvane
