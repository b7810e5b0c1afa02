// The request service's plain half: module-level state and the functions behind the JNI entry
// point that work on byte strings alone, so tests, fuzzers and benchmarks drive them without a
// JVM or its headers. The half that talks to the JVM is in host_check.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallyvane {

inline constexpr std::size_t responseBufferSize = 4096;

// The latest response, zero-terminated. Each call writes from the start; what lies beyond the
// terminator is left from earlier, longer responses.
extern char responseBuffer[responseBufferSize];

// 1 once the host-authenticity check has succeeded; it is never reset.
extern std::uint8_t hostCheckPassed;

// The fixed response texts.
inline constexpr char echoPrefix[] = "response:";
inline constexpr char refusalText[] = "call failure...";

// Whether requestText asks for the held secret: it begins with 'p'. The one rule of which request
// gets it, for the entry point and dispatch alike.
constexpr bool isSecretRequest(const char* requestText) { return requestText[0] == 'p'; }

// Writes the response to requestText into responseBuffer: the held secret (string-table entry 0)
// when isSecretRequest, otherwise "response:" and as much of the text as fits. env is
// the call's JNIEnv*, taken untyped: dispatch never calls into the JVM.
void dispatchRequest(void* env, const char* requestText);

// The request's place in responseBuffer when the entry point copies it straight there, after
// room for the echo's prefix, and the most bytes it may take there (prefix and terminator left).
inline constexpr std::size_t echoPrefixLength = sizeof echoPrefix - 1;
inline constexpr std::size_t echoRoom = responseBufferSize - echoPrefixLength - 1;
// dispatchRequest takes a request there as it is: an echo then only needs its prefix in front.
inline char* const copiedRequest = responseBuffer + echoPrefixLength;

// Writes "call failure..." into responseBuffer.
void writeRefusal();

// How many leading bytes of the zero-terminated modified UTF-8 text fit into room bytes without
// cutting a character in two: never inside a 2- or 3-byte sequence, and never between the two
// 3-byte halves of a surrogate pair. Reads nothing past the text's terminator or past the first
// room + 3 bytes, so a very long text costs no more than a short one.
std::size_t fitEchoLength(const char* text, std::size_t room);

// Marks a step of the request flow (env is the call's JNIEnv*) with a printf-style text. Silent
// by design and with no switch to turn it on: the steps carry request texts and the held secret,
// which must never reach a console or a log. Being empty and inline, the marks cost nothing.
template <typename... Arguments>
inline void traceStep(void*, const char*, const Arguments&...) {}

}  // namespace tallyvane
