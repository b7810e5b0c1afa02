// Test-only natives of the JVM tests' library: they let a Java test see whether and where the
// string table was revealed, which no response can show while the host check refuses.
#include <cstdint>

#include <jni.h>

#include "service/export.h"
#include "store/string_table.h"

extern "C" TALLYVANE_EXPORT jboolean JNICALL Java_tallyvane_jvmtest_Probe_tableRevealed(JNIEnv*,
                                                                                     jclass) {
  return tallyvane::stringTable[tallyvane::firstCheckEntry].plaintext != nullptr ? JNI_TRUE : JNI_FALSE;
}

extern "C" TALLYVANE_EXPORT jlong JNICALL Java_tallyvane_jvmtest_Probe_secretCopyAddress(JNIEnv*,
                                                                                      jclass) {
  return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(tallyvane::stringTable[0].plaintext));
}
