// Loads a tallyvane DLL the way a Windows JVM does, with LoadLibrary and GetProcAddress, and
// calls its export through the fake JNI environment of tests/support: the JNI functions the
// entry point and the host check use, backed by a small model of the host (its classes,
// util/Utils.log, the sun.java.command property).
//
//   tallyvane_windows_dll_test responses DLL   the response table, for a DLL built from
//                                              tests/windows/strings.txt
//   tallyvane_windows_dll_test refuses DLL     what any build must do, whatever its strings:
//                                              refuse a host it cannot know, say "8.1 failed"
//
// Every call runs in a local frame of its own, with standard output captured: a line the DLL
// writes must be exactly the expected one, and any other output fails the call. After every
// call each string obtained must have been released, no exception be pending and no JNI rule
// broken, and the only local reference left is the util/Utils class the service keeps for the
// call (the JVM frees it with the frame). Responses are never printed (in the refuses mode
// the DLL holds the build's real strings), only their lengths and where they differ.
//
// Exit status: 0 every check passed, 1 a check failed, 2 a usage error. Never 77, the code by
// which the Wine runner reports a skip.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "service/service.h"
#include "tests/support/fake_jni.h"

namespace {

using tallyvane::fakejni::FakeJvm;
using NativeMethod = jstring(JNICALL*)(JNIEnv*, jobject, jstring);

NativeMethod loadedEntryPoint = nullptr;

// What tests/windows/strings.txt holds: the secret (a full 16-byte entry) and the host name
// its entry 5 accepts.
constexpr char secret[] = "windows-secret-7";
constexpr char acceptedHost[] = "tallyvane.windows.TestHost";
constexpr char strangerHost[] = "tallyvane.windows.Stranger";
constexpr char refusal[] = "call failure...";

int failures = 0;

void fail(const std::string& what) {
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  ++failures;
}

// Runs body with file descriptor 1 turned into a pipe and returns what reached it. The DLL and
// this program share the C runtime's descriptors (both import msvcrt.dll), so this is where
// the DLL's standard output goes.
template <typename Body>
std::string captureStdout(Body body) {
  std::fflush(stdout);
  int pipe[2];
  if (_pipe(pipe, 1 << 16, _O_BINARY) != 0) {
    fail("cannot make a pipe to capture standard output");
    body();
    return {};
  }
  const int saved = _dup(1);
  _dup2(pipe[1], 1);
  _close(pipe[1]);
  body();
  std::fflush(stdout);
  _dup2(saved, 1);  // closes the pipe's last write end, so the read below ends
  _close(saved);
  std::string out;
  char chunk[512];
  int n;
  while ((n = _read(pipe[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
  _close(pipe[0]);
  // Text mode on a console or file would have written "\r\n"; compare lines alike either way.
  std::string lines;
  for (char c : out) {
    if (c != '\r') lines += c;
  }
  return lines;
}

std::string describe(const std::optional<std::string>& text) {
  return text ? std::to_string(text->size()) + " bytes" : std::string("null");
}

// Where two texts first differ, without showing either.
std::string difference(const std::optional<std::string>& got, const std::string& expected) {
  if (!got) return "got null, expected " + std::to_string(expected.size()) + " bytes";
  std::size_t at = 0;
  while (at < got->size() && at < expected.size() && (*got)[at] == expected[at]) ++at;
  return "got " + describe(got) + ", expected " + std::to_string(expected.size()) +
         " bytes, first difference at byte " + std::to_string(at);
}

// A modelled host that names itself command, with util/Utils as given.
enum class Utils { withLog, withoutLog, missing };
struct Host {
  Host(const std::string& command, Utils utils) : utils(utils) {
    jvm.addSystemClass();
    jvm.setProperty("sun.java.command", command);
    if (utils != Utils::missing) jvm.addUtilsClass(utils == Utils::withLog);
  }
  FakeJvm jvm;
  Utils utils;
};

// One native call and every check that applies to any call.
std::optional<std::string> call(Host& host, const std::string& label, std::string_view request,
                                const std::string& expectedStdout = "") {
  FakeJvm& jvm = host.jvm;
  tallyvane::fakejni::ServiceCall result;
  const std::string out = captureStdout([&] { result = tallyvane::fakejni::callService(jvm, request); });
  if (out != expectedStdout) {
    fail(label + ": standard output was \"" + out + "\", expected \"" + expectedStdout + "\"");
  }
  if (jvm.unreleasedUtfChars() != 0) {
    fail(label + ": " + std::to_string(jvm.unreleasedUtfChars()) + " string(s) obtained and not released");
  }
  // hostUtilsClass: the reference to util/Utils when it was found with its log method.
  const int expectedRefs = host.utils == Utils::withLog ? 1 : 0;
  if (result.localRefsLeft != expectedRefs) {
    fail(label + ": " + std::to_string(result.localRefsLeft) + " local reference(s) left, expected " +
         std::to_string(expectedRefs));
  }
  if (jvm.exceptionPending()) fail(label + ": " + jvm.pendingException() + " left pending");
  for (const std::string& line : jvm.misuse()) fail(label + ": JNI misuse: " + line);
  if (jvm.newStringsWithMalformedUtf8() != 0) fail(label + ": a response is not modified UTF-8");
  return result.response;
}

void expectResponse(Host& host, const std::string& label, std::string_view request,
                    const std::string& expected, const std::string& expectedStdout = "") {
  const std::optional<std::string> got = call(host, label, request, expectedStdout);
  if (got != expected) fail(label + ": " + difference(got, expected));
}

// A host whose name no entry accepts is refused, p included.
void expectStrangerRefused() {
  Host stranger(strangerHost, Utils::withLog);
  expectResponse(stranger, "stranger host, p", "p", refusal);
  expectResponse(stranger, "stranger host, hello", "hello", refusal);
}

// The response table. The host check passes once and then for good, so everything it must
// refuse comes first, while it has not passed yet.
void runResponses() {
  expectStrangerRefused();
  {
    Host noUtils(acceptedHost, Utils::missing);
    expectResponse(noUtils, "no util/Utils", "hello", refusal, "8.1 failed\n");
  }
  {
    Host noLog(acceptedHost, Utils::withoutLog);
    expectResponse(noLog, "util/Utils without log", "hello", refusal, "8.2 failed\n");
  }

  // The launcher puts the main class first and the program's arguments after it.
  Host accepted(std::string(acceptedHost) + " --some argument", Utils::withLog);
  const std::string prefix = tallyvane::echoPrefix;
  // The echo has the response buffer less its prefix and terminator (echoRoom) of room; one byte
  // less and a two-byte character do not fit, and the character must not be cut in two.
  const std::string eAcute = "\xC3\xA9";
  const std::string longRequest = std::string(tallyvane::echoRoom - 1, 'x') + eAcute + "tail";

  struct Case {
    const char* label;
    std::string request;
    std::string expected;
  };
  const Case table[] = {
      {"p", "p", secret},
      {"pXYZ", "pXYZ", secret},
      {"P", "P", prefix + "P"},
      {"empty", "", prefix},
      {"hello", "hello", prefix + "hello"},
      {"long echo", longRequest, prefix + std::string(tallyvane::echoRoom - 1, 'x')},
      // The secret's own terminator ends the text, whatever the long echo left in the buffer.
      {"p after the long echo", "p", secret},
      {"two-byte character echoed whole", eAcute, prefix + eAcute},
  };
  for (const Case& c : table) expectResponse(accepted, c.label, c.request, c.expected);
  if (!accepted.jvm.logged().empty()) fail("util/Utils.log was called");

  // Once the check has passed, a missing util/Utils is still reported but no longer refused.
  Host later(strangerHost, Utils::missing);
  expectResponse(later, "after the check passed, no util/Utils", "hello", prefix + "hello",
                 "8.1 failed\n");
}

// What any build of the library must do, whatever strings it was built with: this host's name
// is none a real deployment accepts.
void runRefuses() {
  expectStrangerRefused();
  Host noUtils(strangerHost, Utils::missing);
  expectResponse(noUtils, "no util/Utils", "p", refusal, "8.1 failed\n");
}

}  // namespace

// tests/support's callService calls the entry point by its name, as a program linked with the
// service would; here that name leads to the export found in the loaded DLL.
extern "C" jstring JNICALL Java_util_VekNativeService_vekCallNativeService(JNIEnv* env, jobject self,
                                                                          jstring request) {
  return loadedEntryPoint(env, self, request);
}

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "responses") != 0 && std::strcmp(argv[1], "refuses") != 0)) {
    std::fprintf(stderr, "usage: tallyvane_windows_dll_test (responses | refuses) DLL\n");
    return 2;
  }
  const char* path = argv[2];

  HMODULE library = nullptr;
  DWORD loadError = 0;
  // The library does nothing of its own when it is loaded: not a byte of output.
  const std::string loadOutput = captureStdout([&] {
    library = LoadLibraryA(path);
    loadError = GetLastError();
  });
  if (library == nullptr) {
    // 126 (ERROR_MOD_NOT_FOUND): a DLL it imports is missing, Java's "Can't find dependent
    // libraries".
    std::fprintf(stderr, "FAILED: LoadLibrary(%s): error %lu\n", path, loadError);
    return 1;
  }
  if (!loadOutput.empty()) fail("loading the DLL wrote to standard output");

  loadedEntryPoint = reinterpret_cast<NativeMethod>(
      reinterpret_cast<void*>(GetProcAddress(library, "Java_util_VekNativeService_vekCallNativeService")));
  if (loadedEntryPoint == nullptr) {
    std::fprintf(stderr, "FAILED: GetProcAddress: no Java_util_VekNativeService_vekCallNativeService (error %lu)\n",
                 GetLastError());
    return 1;
  }

  if (std::strcmp(argv[1], "responses") == 0) {
    runResponses();
  } else {
    runRefuses();
  }
  if (failures != 0) {
    std::fprintf(stderr, "%d check(s) failed\n", failures);
    return 1;
  }
  std::printf("%s: every check passed\n", argv[1]);
  return 0;
}
