// The host check's calls into the JVM (jni_call.h). Instance calls take their arguments as a jvalue
// array: the variadic forms of jni.h each cost a copy of the argument registers' spill.
#include "service/jni_call.h"

namespace tallyvane {

// Callers run this straight after a JNI call that may throw, because few JNI functions may be
// called while an exception is pending.
bool cleared(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

jthrowable takenException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return nullptr;
  jthrowable pending = env->ExceptionOccurred();
  env->ExceptionClear();
  return pending;
}

// Room for 32 local references is asked for; a failed push leaves an OutOfMemoryError pending,
// which is cleared here.
LocalFrame::LocalFrame(JNIEnv* env) : env_(env), open_(env->PushLocalFrame(32) == 0) {
  if (!open_) env->ExceptionClear();
}

LocalFrame::~LocalFrame() { close(nullptr); }

jobject LocalFrame::close(jobject result) {
  if (!open_) return nullptr;
  // Marked closed before the pop, so the destructor's own close(nullptr) after an early close pops
  // nothing and the caller's outer frame stays intact.
  open_ = false;
  return env_->PopLocalFrame(result);
}

UtfChars::UtfChars(JNIEnv* env, jobject string)
    : env_(env), string_(static_cast<jstring>(string)),
      text_(string == nullptr ? nullptr : env->GetStringUTFChars(string_, nullptr)) {
  if (text_ == nullptr) cleared(env);
}

// The release needs the same string reference, so the caller must keep it alive until this
// object's scope ends.
UtfChars::~UtfChars() {
  if (text_ != nullptr) env_->ReleaseStringUTFChars(string_, text_);
}

jobject elementOf(JNIEnv* env, jobject array, jsize index) {
  if (array == nullptr) return nullptr;
  jobject element = env->GetObjectArrayElement(static_cast<jobjectArray>(array), index);
  return cleared(env) ? nullptr : element;
}

jclass findClass(JNIEnv* env, const char* name) {
  jclass found = env->FindClass(name);
  return cleared(env) ? nullptr : found;
}

jclass findClass(JNIEnv* env, const char* name, jthrowable& cause) {
  jclass found = env->FindClass(name);
  cause = takenException(env);
  return cause == nullptr ? found : nullptr;
}

jstring newString(JNIEnv* env, const char* text) {
  jstring string = env->NewStringUTF(text);
  return cleared(env) ? nullptr : string;
}

jmethodID staticMethodOf(JNIEnv* env, jclass holder, const char* name, const char* descriptor) {
  jmethodID method = env->GetStaticMethodID(holder, name, descriptor);
  return cleared(env) ? nullptr : method;
}

jmethodID methodOf(JNIEnv* env, jobject target, Member member) {
  if (target == nullptr) return nullptr;
  jclass type = env->GetObjectClass(target);
  jmethodID method = env->GetMethodID(type, memberName(member), memberDescriptor(member));
  // DeleteLocalRef is among the calls JNI allows with an exception pending, so the reference goes
  // before a failed lookup is cleared. The method ID outlives it: target keeps its class loaded.
  env->DeleteLocalRef(type);
  return cleared(env) ? nullptr : method;
}

bool called(JNIEnv* env, jobject target, jmethodID method, jobject argument, jobject& result) {
  result = nullptr;
  if (method == nullptr) return false;
  const jvalue arguments[] = {{.l = argument}};
  jobject answer = env->CallObjectMethodA(target, method, arguments);
  if (cleared(env)) return false;
  result = answer;
  return true;
}

jobject callObject(JNIEnv* env, jobject target, jmethodID method, jobject argument) {
  jobject result;
  called(env, target, method, argument, result);
  return result;
}

jobject callObject(JNIEnv* env, jobject target, Member member, jobject argument) {
  return callObject(env, target, methodOf(env, target, member), argument);
}

jobject elementAt(JNIEnv* env, jobject list, jmethodID get, jint index) {
  if (get == nullptr) return nullptr;
  const jvalue arguments[] = {{.i = index}};
  jobject element = env->CallObjectMethodA(list, get, arguments);
  return cleared(env) ? nullptr : element;
}

bool callVoid(JNIEnv* env, jobject target, Member member, jobject argument) {
  jmethodID method = methodOf(env, target, member);
  if (method == nullptr) return false;
  const jvalue arguments[] = {{.l = argument}};
  env->CallVoidMethodA(target, method, arguments);
  return !cleared(env);
}

bool callTrue(JNIEnv* env, jobject target, jmethodID method, jobject argument) {
  if (method == nullptr) return false;
  const jvalue arguments[] = {{.l = argument}};
  const jboolean result = env->CallBooleanMethodA(target, method, arguments);
  return !cleared(env) && result == JNI_TRUE;
}

bool callTrue(JNIEnv* env, jobject target, Member member, jobject argument) {
  return callTrue(env, target, methodOf(env, target, member), argument);
}

jobject callStatic(JNIEnv* env, jclass holder, jmethodID method, jobject argument) {
  jobject result = env->CallStaticObjectMethod(holder, method, argument);
  return cleared(env) ? nullptr : result;
}

jobject callStatic(JNIEnv* env, Member member, jobject argument) {
  jclass holder = findClass(env, memberClass(member));
  if (holder == nullptr) return nullptr;
  jmethodID method = staticMethodOf(env, holder, memberName(member), memberDescriptor(member));
  jobject result = method == nullptr ? nullptr : callStatic(env, holder, method, argument);
  env->DeleteLocalRef(holder);
  return result;
}

jobject fieldOf(JNIEnv* env, jobject target, Member member) {
  if (target == nullptr) return nullptr;
  jclass holder = findClass(env, memberClass(member));
  if (holder == nullptr) return nullptr;
  jobject value = nullptr;
  // Reading a field through an ID of a class the object does not belong to is undefined in JNI, so
  // the type is tested first.
  if (env->IsInstanceOf(target, holder)) {
    jfieldID field = env->GetFieldID(holder, memberName(member), memberDescriptor(member));
    value = cleared(env) || field == nullptr ? nullptr : env->GetObjectField(target, field);
  }
  env->DeleteLocalRef(holder);
  return value;
}

}  // namespace tallyvane
