// The floor of the request protocol, for the JNI benchmark only; never part of the shipped
// library. Floor.call makes exactly the JNI calls that every request to the library makes
// (FindClass and GetStaticMethodID of the host class, GetStringUTFChars and
// ReleaseStringUTFChars of the request, NewStringUTF of the response) and nothing else, so the
// library's own work per call is what it takes beyond this.
#include <jni.h>

#include <cstring>

#include "service/export.h"

namespace {

// The response text Floor.call returns, set once by Floor.prepare so that both sides make a
// Java string of the same length.
char response[4096];

}  // namespace

extern "C" TALLYVANE_EXPORT void JNICALL Java_tallyvane_bench_Floor_prepare(JNIEnv* env, jclass,
                                                                             jstring text) {
  const char* bytes = env->GetStringUTFChars(text, nullptr);
  if (bytes == nullptr) {
    env->ExceptionClear();
    response[0] = '\0';
    return;
  }
  std::strncpy(response, bytes, sizeof response - 1);
  env->ReleaseStringUTFChars(text, bytes);
}

extern "C" TALLYVANE_EXPORT jstring JNICALL Java_tallyvane_bench_Floor_call(JNIEnv* env, jclass,
                                                                           jstring request) {
  jclass utils = env->FindClass("util/Utils");
  if (utils != nullptr) env->GetStaticMethodID(utils, "log", "(Ljava/lang/String;)V");
  const char* text = env->GetStringUTFChars(request, nullptr);
  if (text != nullptr) env->ReleaseStringUTFChars(request, text);
  return env->NewStringUTF(response);
}
