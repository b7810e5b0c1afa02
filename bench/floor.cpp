// The floor of the request protocol, for the JNI benchmark only; never part of the shipped
// library. Floor.call makes exactly the JNI calls that every request to the library makes
// (FindClass and GetStaticMethodID of the host class, GetStringUTFChars and
// ReleaseStringUTFChars of the request, NewStringUTF of the response) and nothing else, so the
// library's own work per call is what it takes beyond this. Floor.callLocked makes the same
// calls holding one std::mutex, as the library must to keep concurrent calls safe: the floor the
// library is judged against.
#include <jni.h>

#include <cstring>
#include <mutex>

#include "service/export.h"
#include "service/service.h"

namespace {

// The response text Floor.call returns, set once by Floor.prepare so that both sides make a
// Java string of the same length.
char response[tallyvane::responseBufferSize];

std::mutex callLock;

jstring requestCalls(JNIEnv* env, jstring request) {
  jclass utils = env->FindClass("util/Utils");
  if (utils != nullptr) env->GetStaticMethodID(utils, "log", "(Ljava/lang/String;)V");
  const char* text = env->GetStringUTFChars(request, nullptr);
  if (text != nullptr) env->ReleaseStringUTFChars(request, text);
  return env->NewStringUTF(response);
}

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
  return requestCalls(env, request);
}

extern "C" TALLYVANE_EXPORT jstring JNICALL
Java_tallyvane_bench_Floor_callLocked(JNIEnv* env, jclass, jstring request) {
  const std::lock_guard<std::mutex> lock(callLock);
  return requestCalls(env, request);
}
