// The signer pin's half of the host check: with a pin built in (TALLYVANE_HOST_CERTIFICATE), the
// library serves only an application whose code the JVM itself verified as signed with the
// pinned certificate.
#pragma once

#include <jni.h>

namespace tallyvane {

// True when the build pins no certificate. With a pin, true only when the class of the call
// (util/VekNativeService), util/Utils (utilsClass) and the class the launcher started were
// loaded by the system class loader and signed with the pinned certificate, and every jar the
// application class path names, through the launch or a jar's Class-Path, is signed with it
// throughout; a folder on the class path, or a module path, is refused. holder and lookup are the
// check's property lookup (jdk/internal/misc/VM.getSavedProperty), which gives the class path
// as it stood at launch. On acceptance with a pin, records the digest it computed of the
// certificate that matched for the secret's key (store/secret_key.h: recordAcceptedSigner).
// Leaves no exception pending and no local reference behind.
bool acceptsSigners(JNIEnv* env, jclass utilsClass, jclass holder, jmethodID lookup);

// For a refusal's line when util.Utils cannot be loaded: "<entry> <how it is signed>; " for each
// entry of the application class path that holds util/VekNativeService or util/Utils, in the
// class loader's order: a jar's path and "is not signed", "is signed by <subject>" (with a pin:
// ", not by the pinned certificate") or "is signed by the pinned certificate"; anything but a jar
// (a folder) by its URL and "is not a jar", whatever it holds. A new StringBuilder (a local
// reference), or null when the class loader's entries could not be read.
jobject utilPackageHolders(JNIEnv* env);

}  // namespace tallyvane
