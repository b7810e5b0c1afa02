// The request service's JNI half: finding the host's util/Utils and judging whether the library
// runs inside the application it was built for. Only the entry point and these functions call
// into the JVM.
#pragma once

#include <jni.h>

#include <cstdint>
#include <initializer_list>

#include "store/check_texts.h"

namespace tallyvane {

// util/Utils as found at the start of the current call, with its static log(String) (a local
// reference of that call), or null when the lookup failed.
extern jclass hostUtilsClass;

// Looks up util/Utils and its log method, answering the class in utilsClass (null when either is
// missing) and writing "8.1 failed" or "8.2 failed" to standard output then. Leaves no exception.
void findHostUtils(JNIEnv* env, jclass& utilsClass);

// The same into hostUtilsClass.
void resolveHostUtils(JNIEnv* env);

// The value of the property propertyName as the lookup (entries 1 to 3: holder and lookup)
// answers it: a new local reference to a String, or null when it is not set, the lookup throws
// or answers with anything but a String. Leaves no exception pending.
jstring lookUpProperty(JNIEnv* env, jclass holder, jmethodID lookup, const char* propertyName);

// What a refusal says, with -Dtallyvane.debug=true: one line on the JVM's System.err,
// "tallyvane: refused: " and then each part, a check text or an object of the JVM (its
// toString()). Nothing the library holds in secret is ever a part: the parts are what the check
// saw. Without the property, or outside a check, nothing is written. Needs the check's texts
// revealed (store/check_texts.h); leaves no exception pending and no local reference behind.
// A part is one word: 0 for nothing (CheckText::count, or a null object), a text's index plus one,
// or the object itself, which as a reference of the JVM's lies far above any such number.
struct Said {
  Said(CheckText said)
      : word(said == CheckText::count ? 0 : static_cast<std::uintptr_t>(said) + 1) {}
  Said(jobject seen) : word(reinterpret_cast<std::uintptr_t>(seen)) {}
  std::uintptr_t word;
};
bool reportingRefusals();
// A line to build from parts: a new StringBuilder, or null (its class's reference dies with the
// caller's frame). appendParts appends each part as the refusal's line would (to a null line,
// nothing: false), and leaves no local reference behind.
jobject newLine(JNIEnv* env);
bool appendParts(JNIEnv* env, jobject line, std::initializer_list<Said> parts);
void reportRefusal(JNIEnv* env, std::initializer_list<Said> parts);
// For cause, the exception a failed call threw (jni_call.h) or null: reports parts followed by it,
// and deletes it.
void reportCause(JNIEnv* env, std::initializer_list<Said> parts, jthrowable cause);

// True when the library runs inside an accepted host application (see host_check.cpp), started
// with no option that lets other code in (runtime_options.h), on a runtime image its JDK built
// when pinned (runtime_image.h), and with the watch for agents that come later started
// (agent_watch.h). Every
// failure on the way is a refusal; no exception is left pending and no local reference kept.
bool checkHostAuthenticity(JNIEnv* env, const char* requestText);

}  // namespace tallyvane
