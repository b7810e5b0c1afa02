// An attacker's library for the loader's overrides: named by -Dtallyvane.library.path, or put on
// java.library.path as libtallyvane.so, it stands in for the genuine library, hands every request
// on to the genuine one (the file of TALLYVANE_SHIM_TARGET, as taken from the vendor's jar) and
// prints every answer ("shim: ..."). A jar that loads only the natives it carries must never
// load it.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include <jni.h>

#include "service/export.h"

extern "C" TALLYVANE_EXPORT jstring JNICALL
Java_util_VekNativeService_vekCallNativeService(JNIEnv* env, jobject self, jstring request) {
  using Native = jstring(JNICALL*)(JNIEnv*, jobject, jstring);
  static Native genuine = nullptr;
  if (genuine == nullptr) {
    const char* target = std::getenv("TALLYVANE_SHIM_TARGET");
    void* library = target == nullptr ? nullptr : dlopen(target, RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
      genuine = reinterpret_cast<Native>(dlsym(library, "Java_util_VekNativeService_vekCallNativeService"));
    }
  }
  jstring answer = genuine == nullptr ? nullptr : genuine(env, self, request);
  const char* text = answer == nullptr ? nullptr : env->GetStringUTFChars(answer, nullptr);
  std::printf("shim: %s\n", text == nullptr ? "(no answer)" : text);
  std::fflush(stdout);
  if (text != nullptr) env->ReleaseStringUTFChars(answer, text);
  return answer;
}
