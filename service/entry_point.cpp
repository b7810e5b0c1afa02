// The JNI entry point: the one place that handles the request's JNI objects. It turns the
// request into bytes, hands them to the plain functions of service.h and turns responseBuffer
// back into a Java string; the host check is the only other code that calls into the JVM.
#include <cstdio>

#include "service/agent_watch.h"
#include "service/export.h"
#include "service/host_check.h"
#include "service/service.h"
#include "service/service_lock.h"
#include "store/string_table.h"

namespace tallyvane {

std::uint8_t hostCheckPassed = 0;
jclass hostUtilsClass = nullptr;

namespace {

// Java may call from any thread, and the buffer, the flags and the table are shared by all
// calls: one call runs at a time, so each caller gets its own response whole and the table is
// revealed once.
ServiceLock serviceLock = TALLYVANE_SERVICE_LOCK_INIT;

void writeLine(const char* line) {
  std::puts(line);
  // The JVM keeps its own buffers; flush so the line is not held back until exit.
  std::fflush(stdout);
}

}  // namespace

void findHostUtils(JNIEnv* env, jclass& utilsClass) {
  utilsClass = env->FindClass("util/Utils");
  if (utilsClass == nullptr) {
    env->ExceptionClear();
    writeLine("8.1 failed");
    return;
  }
  if (env->GetStaticMethodID(utilsClass, "log", "(Ljava/lang/String;)V") == nullptr) {
    env->ExceptionClear();
    env->DeleteLocalRef(utilsClass);
    utilsClass = nullptr;
    writeLine("8.2 failed");
  }
}

void resolveHostUtils(JNIEnv* env) { findHostUtils(env, hostUtilsClass); }

}  // namespace tallyvane

extern "C" TALLYVANE_EXPORT jstring JNICALL
Java_util_VekNativeService_vekCallNativeService(JNIEnv* env, jobject /*self*/, jstring request) {
  using namespace tallyvane;
  // The lookup and the request's text belong to this call alone: obtaining them outside the
  // lock keeps a caller with a huge request from stalling every other.
  jclass utilsClass;
  findHostUtils(env, utilsClass);
  traceStep(env, "1.1 entering ===========>>>");

  if (request == nullptr) return nullptr;
  // A request of at most echoRoom / 3 UTF-16 units (each at most three bytes of modified UTF-8)
  // fits the response whole: it is read once, under the lock, straight to where an echo
  // answers it, with no copy of the JVM's to allocate, release and copy again. A longer one is
  // read as a whole first and cut to fit. Its length in bytes is what the copy writes, so that
  // is what decides: the buffer never relies on the units' count alone.
  const jsize units = env->GetStringLength(request);
  const jsize bytes = units <= static_cast<jsize>(echoRoom / 3) ? env->GetStringUTFLength(request) : -1;
  const bool copiedWhole = bytes >= 0 && bytes <= static_cast<jsize>(echoRoom);
  const char* requestText = nullptr;
  if (!copiedWhole) {
    requestText = env->GetStringUTFChars(request, nullptr);
    if (requestText == nullptr) {
      // Out of memory: the JVM has an OutOfMemoryError pending, which must not reach Java.
      env->ExceptionClear();
      return nullptr;
    }
  }

  jstring response;
  {
    const ServiceLockHold hold(serviceLock);
    hostUtilsClass = utilsClass;
    if (copiedWhole) {
      env->GetStringUTFRegion(request, 0, units, copiedRequest);
      copiedRequest[bytes] = '\0';
      requestText = copiedRequest;
    }
    traceStep(env, "1.2 input: %s", requestText);

    if (stringTable[firstCheckEntry].plaintext == nullptr) revealCheckEntries();

    // The secret is deciphered only for a host the check has accepted.
    if (!hostCheckPassed && checkHostAuthenticity(env, requestText) && revealSecretEntry()) {
      hostCheckPassed = 1;
    }
    // The secret goes only to a process that no agent has reached since the check; an echo
    // carries nothing of it.
    if (hostCheckPassed && (!isSecretRequest(requestText) || noAgentSinceCheck())) {
      dispatchRequest(env, requestText);
      traceStep(env, "2.1 output : %s", responseBuffer);
    } else {
      writeRefusal();
    }
    traceStep(env, "1.5 output: %s", responseBuffer);

    response = env->NewStringUTF(responseBuffer);
    if (response == nullptr) env->ExceptionClear();
  }
  if (!copiedWhole) env->ReleaseStringUTFChars(request, requestText);
  return response;
}
