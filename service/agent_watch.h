// The watch for code that comes after the host check. The check runs once; an agent attached to
// the running JVM afterwards (VirtualMachine.loadAgent or loadAgentPath, from another process)
// could call the library in the process that passed. Every such agent comes in through the
// JVM's attach listener, a thread the JVM starts on the first attach request and keeps: the
// watch asks the JVM, through a JVMTI environment of its own, to be told of every thread that
// starts, and notes the listener's start.
#pragma once

#include <cstdint>

#include <jni.h>

namespace tallyvane {

// 1 once the watch runs; 1 once it has seen the attach listener (set from the thread that starts,
// read by every request). Neither is reset while the library is loaded.
extern std::uint8_t agentWatchStarted;
extern std::uint8_t agentMayHaveCome;

#ifndef _WIN32
// Starts the watch, once, as the last step of an accepted host check (the check's texts
// revealed). False, and the host refused, when the JVM gives no JVMTI environment or will not
// report thread starts, or when an attach listener already runs: an agent may have come before
// the check. Leaves no exception pending and no local reference.
bool startAgentWatch(JNIEnv* env);

// True while no agent can have come since the check: the watch runs and no attach listener has
// started. One load; asked before each answer that carries the secret.
inline bool noAgentSinceCheck() {
  return agentWatchStarted != 0 && __atomic_load_n(&agentMayHaveCome, __ATOMIC_ACQUIRE) == 0;
}
#else
// On Windows the JVM starts the attach listener with itself and no thread starts for an attach,
// so there is nothing to watch: -XX:+DisableAttachMechanism is the one guard there (docs/security.md).
inline bool startAgentWatch(JNIEnv*) { return true; }
inline bool noAgentSinceCheck() { return true; }
#endif

}  // namespace tallyvane
