// Drives a shipped Linux library, loaded with dlopen as a JVM loads it, through the fake JNI
// table, for the secret watch (secret_watch.cpp) to look at every call it makes:
//
//   tallyvane_watched_calls LIBRARY accepted HOST   a host the library accepts: the secret, an echo
//   tallyvane_watched_calls LIBRARY refused         a host no strings file names: refusals
//
// Exit status 0 when the library answered as expected (it never prints a response), 1 when not,
// 2 for a usage or load error.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "tests/support/fake_jni.h"

namespace {

using NativeMethod = jstring(JNICALL*)(JNIEnv*, jobject, jstring);
NativeMethod loadedEntryPoint = nullptr;

}  // namespace

// callService calls the entry point by its name; here that name leads to the loaded export.
extern "C" jstring JNICALL Java_util_VekNativeService_vekCallNativeService(JNIEnv* env, jobject self,
                                                                          jstring request) {
  return loadedEntryPoint(env, self, request);
}

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[2] : "";
  if (argc < 3 || (mode == "accepted" && argc != 4) || (mode != "accepted" && mode != "refused")) {
    std::fprintf(stderr, "usage: tallyvane_watched_calls LIBRARY accepted HOST | LIBRARY refused\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  loadedEntryPoint = reinterpret_cast<NativeMethod>(
      dlsym(library, "Java_util_VekNativeService_vekCallNativeService"));
  if (loadedEntryPoint == nullptr) {
    std::fprintf(stderr, "%s has no entry point\n", argv[1]);
    return 2;
  }

  tallyvane::fakejni::FakeJvm jvm;
  jvm.addHost(mode == "accepted" ? argv[3] : "tallyvane.watch.Stranger");
  int failures = 0;
  for (const char* request : {"p", "hello", "p again"}) {
    const auto call = tallyvane::fakejni::callService(jvm, request);
    const bool refused = call.response == std::string("call failure...");
    const bool echoed = call.response == std::string("response:") + request;
    const bool answered = mode == "accepted" ? (request[0] == 'p' ? !refused && !echoed : echoed) : refused;
    if (!answered) {
      std::fprintf(stderr, "FAILED: the %s host got no expected answer to a request of %zu bytes\n",
                   mode.c_str(), std::string(request).size());
      ++failures;
    }
  }
  for (const auto& misuse : jvm.misuse()) {
    std::fprintf(stderr, "FAILED: %s\n", misuse.c_str());
    ++failures;
  }
  if (failures == 0) std::printf("%s host answered as expected\n", mode.c_str());
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}
