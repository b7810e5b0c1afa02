// The watch for agents attached after the host check (agent_watch.h).
#include "service/agent_watch.h"

#include <jvmti.h>

#include "service/jni_call.h"
#include "store/check_texts.h"

namespace tallyvane {

std::uint8_t agentWatchStarted = 0;
std::uint8_t agentMayHaveCome = 0;

#ifndef _WIN32
namespace {

// The listener's thread name, kept as its length and a hash: its text is revealed only for the
// check, and a thread may start at any time.
std::uint32_t listenerNameLength = 0;
std::uint32_t listenerNameHash = 0;

// FNV-1a over the name's bytes, with their count in length.
std::uint32_t nameHash(const char* name, std::uint32_t& length) {
  std::uint32_t hash = 2166136261u;
  for (length = 0; name[length] != '\0'; ++length) {
    hash = (hash ^ static_cast<unsigned char>(name[length])) * 16777619u;
  }
  return hash;
}

// Whether thread is the attach listener; a thread the JVM tells nothing of counts as one.
bool isAttachListener(jvmtiEnv* jvmti, JNIEnv* jni, jthread thread) {
  const ThreadName name(jvmti, jni, thread);
  if (!name.known()) return true;
  if (name.text() == nullptr) return false;
  std::uint32_t length = 0;
  const std::uint32_t hash = nameHash(name.text(), length);
  return length == listenerNameLength && hash == listenerNameHash;
}

// Runs in each thread that starts, before its own code: the listener's is noted before it
// reads the first attach request.
void JNICALL onThreadStart(jvmtiEnv* jvmti, JNIEnv* jni, jthread thread) {
  if (isAttachListener(jvmti, jni, thread)) __atomic_store_n(&agentMayHaveCome, 1, __ATOMIC_RELEASE);
}

// Whether an attach listener runs now; true also when the JVM cannot say.
bool attachListenerRuns(jvmtiEnv* jvmti, JNIEnv* env) {
  const LiveThreads threads(jvmti, env);
  if (!threads.listed()) return true;
  for (jint i = 0; i < threads.count(); ++i) {
    if (isAttachListener(jvmti, env, threads[i])) return true;
  }
  return false;
}

}  // namespace

bool startAgentWatch(JNIEnv* env) {
  if (agentWatchStarted) return noAgentSinceCheck();
  jvmtiEnv* jvmti = jvmtiOf(env);
  if (jvmti == nullptr) return false;
  listenerNameHash = nameHash(checkText(CheckText::attachListenerThread), listenerNameLength);
  // Static, so zero from the start: a zeroed local of this size would be a call of memset.
  static jvmtiEventCallbacks callbacks;
  callbacks.ThreadStart = &onThreadStart;
  if (!watchThreadStarts(jvmti, callbacks)) return false;
  agentWatchStarted = 1;
  // Watching first, then looking: a listener that starts in between is seen either way.
  if (attachListenerRuns(jvmti, env)) __atomic_store_n(&agentMayHaveCome, 1, __ATOMIC_RELEASE);
  return noAgentSinceCheck();
}
#endif

}  // namespace tallyvane
