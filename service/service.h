// The request service: module-level state and the plain functions behind the JNI entry point.
//
// Only service/entry_point.cpp and service/host_check.cpp talk to the JVM. Dispatch and the echo
// cut work on byte strings alone, so tests can drive them without a JVM.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

namespace tallyvane {

inline constexpr std::size_t responseBufferSize = 4096;

// The latest response, zero-terminated. Each call writes from the start; what lies beyond the
// terminator is left from earlier, longer responses.
extern char responseBuffer[responseBufferSize];

// 1 once the host-authenticity check has succeeded; it is never reset.
extern std::uint8_t hostCheckPassed;

// util/Utils and its static log(String) as found at the start of the current call (a local
// reference of that call), or null when the lookup failed.
extern jclass hostUtilsClass;
extern jmethodID hostLogMethod;

// The fixed response texts.
inline constexpr char echoPrefix[] = "response:";
inline constexpr char refusalText[] = "call failure...";

// Looks up util/Utils and its log method into hostUtilsClass and hostLogMethod, writing
// "8.1 failed" or "8.2 failed" to standard output when they are missing. Leaves no exception.
void resolveHostUtils(JNIEnv* env);

// Writes the response to requestText into responseBuffer: the held secret (string-table entry 0)
// when the text begins with 'p', otherwise "response:" and as much of the text as fits.
void dispatchRequest(JNIEnv* env, const char* requestText);

// Writes "call failure..." into responseBuffer.
void writeRefusal();

// How many leading bytes of the zero-terminated modified UTF-8 text fit into room bytes without
// cutting a character in two: never inside a 2- or 3-byte sequence, and never between the two
// 3-byte halves of a surrogate pair. Reads nothing past the text's terminator or past the first
// room + 3 bytes, so a very long text costs no more than a short one.
std::size_t fitEchoLength(const char* text, std::size_t room);

// True when the library runs inside an accepted host application (see host_check.cpp). Every
// failure on the way is a refusal; no exception is left pending and no local reference kept.
bool checkHostAuthenticity(JNIEnv* env, const char* requestText);

// Marks a step of the request flow with a printf-style text. Silent by design and with no
// switch to turn it on: the steps it marks carry request texts and the held secret, which must
// never reach a console or a log. The call sites stay so that the flow reads the same as when
// the steps were numbered; being empty and inline, they cost nothing.
template <typename... Arguments>
inline void traceStep(JNIEnv*, const char*, const Arguments&...) {}

}  // namespace tallyvane
