// The watch for agents attached after the host check (agent_watch.h).
#include "service/agent_watch.h"

#include <jvmti.h>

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
  jvmtiThreadInfo info = {};
  if (jvmti->GetThreadInfo(thread, &info) != JVMTI_ERROR_NONE) return true;
  bool listener = false;
  if (info.name != nullptr) {
    std::uint32_t length = 0;
    const std::uint32_t hash = nameHash(info.name, length);
    listener = length == listenerNameLength && hash == listenerNameHash;
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(info.name));
  }
  if (info.thread_group != nullptr) jni->DeleteLocalRef(info.thread_group);
  if (info.context_class_loader != nullptr) jni->DeleteLocalRef(info.context_class_loader);
  return listener;
}

// Runs in each thread that starts, before its own code: the listener's is noted before it
// reads the first attach request.
void JNICALL onThreadStart(jvmtiEnv* jvmti, JNIEnv* jni, jthread thread) {
  if (isAttachListener(jvmti, jni, thread)) __atomic_store_n(&agentMayHaveCome, 1, __ATOMIC_RELEASE);
}

// Whether an attach listener runs now; true also when the JVM cannot say.
bool attachListenerRuns(jvmtiEnv* jvmti, JNIEnv* env) {
  jint count = 0;
  jthread* threads = nullptr;
  if (jvmti->GetAllThreads(&count, &threads) != JVMTI_ERROR_NONE) return true;
  bool found = false;
  for (jint i = 0; i < count; ++i) {
    if (!found) found = isAttachListener(jvmti, env, threads[i]);
    env->DeleteLocalRef(threads[i]);
  }
  jvmti->Deallocate(reinterpret_cast<unsigned char*>(threads));
  return found;
}

}  // namespace

bool startAgentWatch(JNIEnv* env) {
  if (agentWatchStarted) return noAgentSinceCheck();
  JavaVM* vm = nullptr;
  void* jvmtiSlot = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK || vm == nullptr ||
      vm->GetEnv(&jvmtiSlot, JVMTI_VERSION_1_2) != JNI_OK || jvmtiSlot == nullptr) {
    return false;
  }
  auto* jvmti = static_cast<jvmtiEnv*>(jvmtiSlot);
  listenerNameHash = nameHash(checkText(CheckText::attachListenerThread), listenerNameLength);
  // Static, so zero from the start: a zeroed local of this size would be a call of memset.
  static jvmtiEventCallbacks callbacks;
  callbacks.ThreadStart = &onThreadStart;
  if (jvmti->SetEventCallbacks(&callbacks, static_cast<jint>(sizeof callbacks)) != JVMTI_ERROR_NONE ||
      jvmti->SetEventNotificationMode(JVMTI_ENABLE, JVMTI_EVENT_THREAD_START, nullptr) !=
          JVMTI_ERROR_NONE) {
    jvmti->DisposeEnvironment();
    return false;
  }
  agentWatchStarted = 1;
  // Watching first, then looking: a listener that starts in between is seen either way.
  if (attachListenerRuns(jvmti, env)) __atomic_store_n(&agentMayHaveCome, 1, __ATOMIC_RELEASE);
  return noAgentSinceCheck();
}
#endif

}  // namespace tallyvane
