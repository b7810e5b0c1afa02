// The JVM's own record of the options it was started with, judged before the host check trusts
// anything the JVM says: an agent, a debugger or a patched platform class could answer the
// check's lookups in the vendor's place or reach into the process once it serves.
#pragma once

#include <jni.h>

namespace tallyvane {

// True when none of the JVM's runtime arguments (those of the command line, the launcher's
// environment variables and JAVA_TOOL_OPTIONS alike) begins with an option of the refused list,
// TALLYVANE_REFUSED_OPTIONS in store/check_texts.h, each of which lets code of someone else's in;
// also as a -XX:Flags= file's lines, which the JVM records without their -XX:. A null answer is a JVM started without options (HotSpot answers
// null, not an empty array), and is accepted; a lookup that throws is refused, and so is a JVM
// without jdk/internal/misc/VM or its getRuntimeArguments. Leaves no
// exception pending and no local reference behind. Needs the check's texts revealed
// (store/check_texts.h).
bool acceptsRuntimeOptions(JNIEnv* env);

}  // namespace tallyvane
