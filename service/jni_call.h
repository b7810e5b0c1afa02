// The host check's calls into the JVM, made one way throughout: each function here answers null
// (or false) for every failure, a pending exception among them, and leaves no exception pending,
// so that its caller tests the answer alone. A null object given to one is a failure passed on:
// it answers null in turn, so a chain of calls needs one test at its end. Nothing here needs a
// C++ runtime: no exceptions, no allocation, no guarded statics. The check calls the JVM only
// through here.
#pragma once

#include <cstdint>

#include <jni.h>
#ifndef _WIN32
#include <jvmti.h>
#endif

#include "store/check_texts.h"

namespace tallyvane {

// Clears a pending exception; true when there was one.
bool cleared(JNIEnv* env);

// Clears a pending exception and answers it as a local reference of the caller's, or null when
// none was pending: for a caller that names the cause of a failure.
jthrowable takenException(JNIEnv* env);

// Deletes a local reference (null too) before its frame ends.
void deleteLocal(JNIEnv* env, jobject reference);

// A local frame for the length of a scope: the references made in it die with it. open() is
// false when the JVM had no room for it (nothing pending then, and nothing to pop).
class LocalFrame {
 public:
  explicit LocalFrame(JNIEnv* env);
  ~LocalFrame();
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;
  bool open() const { return open_; }
  // Pops the frame before the scope ends and answers result as a reference of the frame outside.
  jobject close(jobject result);

 private:
  JNIEnv* env_;
  bool open_;
};

// The modified UTF-8 bytes of a String for the length of a scope: text() is null for a null
// string or when the JVM could not give them.
class UtfChars {
 public:
  UtfChars(JNIEnv* env, jobject string);
  ~UtfChars();
  UtfChars(const UtfChars&) = delete;
  UtfChars& operator=(const UtfChars&) = delete;
  const char* text() const { return text_; }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* text_;
};

// The elements of a byte[] for the length of a scope, given back unchanged: bytes() is null for
// a null array or when the JVM could not give them.
class ByteElements {
 public:
  ByteElements(JNIEnv* env, jobject array);
  ~ByteElements();
  ByteElements(const ByteElements&) = delete;
  ByteElements& operator=(const ByteElements&) = delete;
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(bytes_); }
  jsize length() const { return length_; }

 private:
  JNIEnv* env_;
  jbyteArray array_;
  jbyte* bytes_;
  jsize length_;
};

// The length of an array, 0 for null; and of a String, in UTF-16 units.
jsize lengthOf(JNIEnv* env, jobject array);
jsize stringLength(JNIEnv* env, jobject string);

// The element index of an object array, or null.
jobject elementOf(JNIEnv* env, jobject array, jsize index);

jclass findClass(JNIEnv* env, const char* name);
// The same, with cause the exception a failure threw (a local reference of the caller's), or null.
jclass findClass(JNIEnv* env, const char* name, jthrowable& cause);
jstring newString(JNIEnv* env, const char* text);

// Whether value is an instance of the class of like (a live object).
bool isInstanceLike(JNIEnv* env, jobject value, jobject like);
bool isSame(JNIEnv* env, jobject one, jobject other);

// The static method name(descriptor) of holder.
jmethodID staticMethodOf(JNIEnv* env, jclass holder, const char* name, const char* descriptor);

// The instance method member (store/check_texts.h) of target's own class.
jmethodID methodOf(JNIEnv* env, jobject target, Member member);

// target.member(argument) or target.member(), for a method that answers an object; an argument
// beyond the method's own is not passed on.
jobject callObject(JNIEnv* env, jobject target, Member member, jobject argument = nullptr);
// The same through a method found already (a null method is a failure).
jobject callObject(JNIEnv* env, jobject target, jmethodID method, jobject argument = nullptr);

// target.method(argument) for a method whose null answer means something: false, with result
// null, for a failure (a null method among them).
bool called(JNIEnv* env, jobject target, jmethodID method, jobject argument, jobject& result);

// list.get(index) through get, List.get(int) found already; null for a failure.
jobject elementAt(JNIEnv* env, jobject list, jmethodID get, jint index);

// target.member(argument) or target.member(), for a method that answers nothing: false when it
// could not be called or threw.
bool callVoid(JNIEnv* env, jobject target, Member member, jobject argument = nullptr);

// target.member(), for a method that answers an int or a long: -1 for a failure (no count or
// size the check reads is negative).
jint callInt(JNIEnv* env, jobject target, Member member);
jlong callLong(JNIEnv* env, jobject target, Member member);

// target.member(argument) or target.member(), for a method that answers a boolean: false for a
// failure as for false.
bool callTrue(JNIEnv* env, jobject target, Member member, jobject argument = nullptr);
// The same through a method found already (a null method is a failure).
bool callTrue(JNIEnv* env, jobject target, jmethodID method, jobject argument = nullptr);

// holder.method(argument) or holder.method(), for a static method that answers an object; the
// second finds both through member (an S member).
jobject callStatic(JNIEnv* env, jclass holder, jmethodID method, jobject argument = nullptr);
jobject callStatic(JNIEnv* env, Member member, jobject argument = nullptr);
// className.member() for the static method member (an M member) of the class named, whose null
// answer means something: false, with result null, for a failure, and cause the exception it
// threw (a local reference of the caller's) or null.
bool calledStatic(JNIEnv* env, const char* className, Member member, jobject& result,
                  jthrowable& cause);

// A new object of the class of member (an S member: the constructor <init>()V), or null; the
// class's reference dies with the caller's frame.
jobject newObject(JNIEnv* env, Member member);

// The value of the object field member (an S member) of target, or null when target is no
// instance of the member's class.
jobject fieldOf(JNIEnv* env, jobject target, Member member);

// The value of the static object field member (an S member), or null; the class's reference
// dies with the caller's frame.
jobject staticFieldOf(JNIEnv* env, Member member);

#ifndef _WIN32
// The JVMTI environment of the JVM behind env (its own one, made for the caller), or null.
jvmtiEnv* jvmtiOf(JNIEnv* env);

// Has jvmti call callbacks.ThreadStart for every thread that starts; false, with the environment
// disposed of, when the JVM will not.
bool watchThreadStarts(jvmtiEnv* jvmti, const jvmtiEventCallbacks& callbacks);

// A thread's name as JVMTI tells it, for the length of a scope: known() is false when the JVM
// tells nothing of the thread, and text() is null then or for a thread without a name.
class ThreadName {
 public:
  ThreadName(jvmtiEnv* jvmti, JNIEnv* env, jthread thread);
  ~ThreadName();
  ThreadName(const ThreadName&) = delete;
  ThreadName& operator=(const ThreadName&) = delete;
  bool known() const { return known_; }
  const char* text() const { return name_; }

 private:
  jvmtiEnv* jvmti_;
  char* name_;
  bool known_;
};

// The threads that run now, for the length of a scope: listed() is false when the JVM cannot say.
class LiveThreads {
 public:
  LiveThreads(jvmtiEnv* jvmti, JNIEnv* env);
  ~LiveThreads();
  LiveThreads(const LiveThreads&) = delete;
  LiveThreads& operator=(const LiveThreads&) = delete;
  bool listed() const { return listed_; }
  jint count() const { return count_; }
  jthread operator[](jint index) const { return threads_[index]; }

 private:
  jvmtiEnv* jvmti_;
  JNIEnv* env_;
  jthread* threads_;
  jint count_;
  bool listed_;
};
#endif

// The helpers of one caller or two, defined here so that each call compiles to the JNI call
// itself: out of line, each would add a call, a frame and an unwind record to the library.
inline constexpr jvalue noArguments[1] = {};  // what a call of a method without arguments passes

inline bool isSame(JNIEnv* env, jobject one, jobject other) {
  return env->IsSameObject(one, other);
}

inline void deleteLocal(JNIEnv* env, jobject reference) { env->DeleteLocalRef(reference); }

inline ByteElements::ByteElements(JNIEnv* env, jobject array)
    : env_(env), array_(static_cast<jbyteArray>(array)), bytes_(nullptr),
      length_(lengthOf(env, array)) {
  if (array == nullptr) return;
  bytes_ = env->GetByteArrayElements(array_, nullptr);
  if (cleared(env)) bytes_ = nullptr;
}

inline ByteElements::~ByteElements() {
  if (bytes_ != nullptr) env_->ReleaseByteArrayElements(array_, bytes_, JNI_ABORT);
}

inline jsize lengthOf(JNIEnv* env, jobject array) {
  return array == nullptr ? 0 : env->GetArrayLength(static_cast<jarray>(array));
}

inline jsize stringLength(JNIEnv* env, jobject string) {
  return string == nullptr ? 0 : env->GetStringLength(static_cast<jstring>(string));
}

inline bool isInstanceLike(JNIEnv* env, jobject value, jobject like) {
  jclass type = env->GetObjectClass(like);
  const bool instance = env->IsInstanceOf(value, type);
  env->DeleteLocalRef(type);
  return instance;
}

inline jint callInt(JNIEnv* env, jobject target, Member member) {
  jmethodID method = methodOf(env, target, member);
  if (method == nullptr) return -1;
  const jint result = env->CallIntMethodA(target, method, noArguments);
  return cleared(env) ? -1 : result;
}

inline jlong callLong(JNIEnv* env, jobject target, Member member) {
  jmethodID method = methodOf(env, target, member);
  if (method == nullptr) return -1;
  const jlong result = env->CallLongMethodA(target, method, noArguments);
  return cleared(env) ? -1 : result;
}

inline bool calledStatic(JNIEnv* env, const char* className, Member member, jobject& result,
                         jthrowable& cause) {
  result = nullptr;
  jclass holder = findClass(env, className, cause);
  if (holder == nullptr) return false;
  bool answered = false;
  jmethodID method = env->GetStaticMethodID(holder, memberName(member), memberDescriptor(member));
  cause = takenException(env);
  if (cause == nullptr && method != nullptr) {
    jobject answer = env->CallStaticObjectMethod(holder, method);
    cause = takenException(env);
    answered = cause == nullptr;
    if (answered) result = answer;
  }
  env->DeleteLocalRef(holder);
  return answered;
}

inline jobject newObject(JNIEnv* env, Member member) {
  jclass holder = findClass(env, memberClass(member));
  if (holder == nullptr) return nullptr;
  jmethodID create = env->GetMethodID(holder, memberName(member), memberDescriptor(member));
  jobject made =
      cleared(env) || create == nullptr ? nullptr : env->NewObjectA(holder, create, noArguments);
  return cleared(env) ? nullptr : made;
}

inline jobject staticFieldOf(JNIEnv* env, Member member) {
  jclass holder = findClass(env, memberClass(member));
  if (holder == nullptr) return nullptr;
  jfieldID field = env->GetStaticFieldID(holder, memberName(member), memberDescriptor(member));
  return cleared(env) || field == nullptr ? nullptr : env->GetStaticObjectField(holder, field);
}

#ifndef _WIN32
inline jvmtiEnv* jvmtiOf(JNIEnv* env) {
  JavaVM* vm = nullptr;
  void* slot = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK || vm == nullptr ||
      vm->GetEnv(&slot, JVMTI_VERSION_1_2) != JNI_OK) {
    return nullptr;
  }
  return static_cast<jvmtiEnv*>(slot);
}

inline bool watchThreadStarts(jvmtiEnv* jvmti, const jvmtiEventCallbacks& callbacks) {
  const auto size = static_cast<jint>(sizeof callbacks);
  if (jvmti->SetEventCallbacks(&callbacks, size) == JVMTI_ERROR_NONE &&
      jvmti->SetEventNotificationMode(JVMTI_ENABLE, JVMTI_EVENT_THREAD_START, nullptr) ==
          JVMTI_ERROR_NONE) {
    return true;
  }
  jvmti->DisposeEnvironment();
  return false;
}

inline ThreadName::ThreadName(jvmtiEnv* jvmti, JNIEnv* env, jthread thread)
    : jvmti_(jvmti), name_(nullptr), known_(false) {
  jvmtiThreadInfo info = {};
  if (jvmti->GetThreadInfo(thread, &info) != JVMTI_ERROR_NONE) return;
  known_ = true;
  name_ = info.name;
  if (info.thread_group != nullptr) env->DeleteLocalRef(info.thread_group);
  if (info.context_class_loader != nullptr) env->DeleteLocalRef(info.context_class_loader);
}

inline ThreadName::~ThreadName() {
  if (name_ != nullptr) jvmti_->Deallocate(reinterpret_cast<unsigned char*>(name_));
}

inline LiveThreads::LiveThreads(jvmtiEnv* jvmti, JNIEnv* env)
    : jvmti_(jvmti), env_(env), threads_(nullptr), count_(0),
      listed_(jvmti->GetAllThreads(&count_, &threads_) == JVMTI_ERROR_NONE) {}

inline LiveThreads::~LiveThreads() {
  if (!listed_) return;
  for (jint index = 0; index < count_; ++index) env_->DeleteLocalRef(threads_[index]);
  jvmti_->Deallocate(reinterpret_cast<unsigned char*>(threads_));
}
#endif

}  // namespace tallyvane
