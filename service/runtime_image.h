// Whether the JVM runs on a runtime image its JDK built (runtime_image.cpp).
#pragma once

#include <jni.h>

namespace tallyvane {

// With a signer pin, bootLayerFromJdk; without one, true. Needs the check's texts revealed;
// leaves no exception pending and no local reference behind.
bool acceptsRuntimeImage(JNIEnv* env);

// Whether every module of the boot layer is one the runtime's java.base was built with; the
// first that is not is reported (host_check.h) and refused.
bool bootLayerFromJdk(JNIEnv* env);

}  // namespace tallyvane
