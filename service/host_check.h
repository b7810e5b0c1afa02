// The request service's JNI half: finding the host's util/Utils and judging whether the library
// runs inside the application it was built for. Only the entry point and these functions call
// into the JVM.
#pragma once

#include <jni.h>

namespace tallyvane {

// util/Utils and its static log(String) as found at the start of the current call (a local
// reference of that call), or null when the lookup failed.
extern jclass hostUtilsClass;
extern jmethodID hostLogMethod;

// Looks up util/Utils and its log method into utilsClass and logMethod (null when missing),
// writing "8.1 failed" or "8.2 failed" to standard output then. Leaves no exception.
void findHostUtils(JNIEnv* env, jclass& utilsClass, jmethodID& logMethod);

// The same into hostUtilsClass and hostLogMethod.
void resolveHostUtils(JNIEnv* env);

// The value of the property propertyName as the lookup (entries 1 to 3: holder and lookup)
// answers it: a new local reference to a String, or null when it is not set, the lookup throws
// or answers with anything but a String. Leaves no exception pending.
jstring lookUpProperty(JNIEnv* env, jclass holder, jmethodID lookup, const char* propertyName);

// True when the library runs inside an accepted host application (see host_check.cpp), started
// with no option that lets other code in (runtime_options.h), and with the watch for agents that
// come later started (agent_watch.h). Every
// failure on the way is a refusal; no exception is left pending and no local reference kept.
bool checkHostAuthenticity(JNIEnv* env, const char* requestText);

}  // namespace tallyvane
