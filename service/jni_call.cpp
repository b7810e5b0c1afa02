// The host check's calls into the JVM (jni_call.h). Instance calls take their arguments as a jvalue
// array: the variadic forms of jni.h each cost a copy of the argument registers' spill.
#include "service/jni_call.h"

namespace tallyvane {
namespace {

// What a call of a method without arguments passes.
constexpr jvalue noArguments[1] = {};

}  // namespace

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

void deleteLocal(JNIEnv* env, jobject reference) { env->DeleteLocalRef(reference); }

LocalFrame::LocalFrame(JNIEnv* env) : env_(env), open_(env->PushLocalFrame(32) == 0) {
  if (!open_) env->ExceptionClear();
}

LocalFrame::~LocalFrame() { close(nullptr); }

jobject LocalFrame::close(jobject result) {
  if (!open_) return nullptr;
  open_ = false;
  return env_->PopLocalFrame(result);
}

UtfChars::UtfChars(JNIEnv* env, jobject string)
    : env_(env), string_(static_cast<jstring>(string)),
      text_(string == nullptr ? nullptr : env->GetStringUTFChars(string_, nullptr)) {
  if (text_ == nullptr) cleared(env);
}

UtfChars::~UtfChars() {
  if (text_ != nullptr) env_->ReleaseStringUTFChars(string_, text_);
}

ByteElements::ByteElements(JNIEnv* env, jobject array)
    : env_(env), array_(static_cast<jbyteArray>(array)), bytes_(nullptr),
      length_(lengthOf(env, array)) {
  if (array == nullptr) return;
  bytes_ = env->GetByteArrayElements(array_, nullptr);
  if (cleared(env)) bytes_ = nullptr;
}

ByteElements::~ByteElements() {
  if (bytes_ != nullptr) env_->ReleaseByteArrayElements(array_, bytes_, JNI_ABORT);
}

jsize lengthOf(JNIEnv* env, jobject array) {
  return array == nullptr ? 0 : env->GetArrayLength(static_cast<jarray>(array));
}

jsize stringLength(JNIEnv* env, jobject string) {
  return string == nullptr ? 0 : env->GetStringLength(static_cast<jstring>(string));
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

bool isInstanceLike(JNIEnv* env, jobject value, jobject like) {
  jclass type = env->GetObjectClass(like);
  const bool instance = env->IsInstanceOf(value, type);
  env->DeleteLocalRef(type);
  return instance;
}

bool isSame(JNIEnv* env, jobject one, jobject other) { return env->IsSameObject(one, other); }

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

jint callInt(JNIEnv* env, jobject target, Member member) {
  jmethodID method = methodOf(env, target, member);
  if (method == nullptr) return -1;
  const jint result = env->CallIntMethodA(target, method, noArguments);
  return cleared(env) ? -1 : result;
}

jlong callLong(JNIEnv* env, jobject target, Member member) {
  jmethodID method = methodOf(env, target, member);
  if (method == nullptr) return -1;
  const jlong result = env->CallLongMethodA(target, method, noArguments);
  return cleared(env) ? -1 : result;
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

bool calledStatic(JNIEnv* env, const char* className, Member member, jobject& result,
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

jobject newObject(JNIEnv* env, Member member) {
  jclass holder = findClass(env, memberClass(member));
  if (holder == nullptr) return nullptr;
  jmethodID create = env->GetMethodID(holder, memberName(member), memberDescriptor(member));
  jobject made = cleared(env) || create == nullptr ? nullptr : env->NewObjectA(holder, create, noArguments);
  return cleared(env) ? nullptr : made;
}

jobject staticFieldOf(JNIEnv* env, Member member) {
  jclass holder = findClass(env, memberClass(member));
  if (holder == nullptr) return nullptr;
  jfieldID field = env->GetStaticFieldID(holder, memberName(member), memberDescriptor(member));
  return cleared(env) || field == nullptr ? nullptr : env->GetStaticObjectField(holder, field);
}

jobject fieldOf(JNIEnv* env, jobject target, Member member) {
  if (target == nullptr) return nullptr;
  jclass holder = findClass(env, memberClass(member));
  if (holder == nullptr) return nullptr;
  jobject value = nullptr;
  if (env->IsInstanceOf(target, holder)) {
    jfieldID field = env->GetFieldID(holder, memberName(member), memberDescriptor(member));
    value = cleared(env) || field == nullptr ? nullptr : env->GetObjectField(target, field);
  }
  env->DeleteLocalRef(holder);
  return value;
}

#ifndef _WIN32
jvmtiEnv* jvmtiOf(JNIEnv* env) {
  JavaVM* vm = nullptr;
  void* slot = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK || vm == nullptr ||
      vm->GetEnv(&slot, JVMTI_VERSION_1_2) != JNI_OK) {
    return nullptr;
  }
  return static_cast<jvmtiEnv*>(slot);
}

bool watchThreadStarts(jvmtiEnv* jvmti, const jvmtiEventCallbacks& callbacks) {
  if (jvmti->SetEventCallbacks(&callbacks, static_cast<jint>(sizeof callbacks)) == JVMTI_ERROR_NONE &&
      jvmti->SetEventNotificationMode(JVMTI_ENABLE, JVMTI_EVENT_THREAD_START, nullptr) ==
          JVMTI_ERROR_NONE) {
    return true;
  }
  jvmti->DisposeEnvironment();
  return false;
}

ThreadName::ThreadName(jvmtiEnv* jvmti, JNIEnv* env, jthread thread)
    : jvmti_(jvmti), name_(nullptr), known_(false) {
  jvmtiThreadInfo info = {};
  if (jvmti->GetThreadInfo(thread, &info) != JVMTI_ERROR_NONE) return;
  known_ = true;
  name_ = info.name;
  if (info.thread_group != nullptr) env->DeleteLocalRef(info.thread_group);
  if (info.context_class_loader != nullptr) env->DeleteLocalRef(info.context_class_loader);
}

ThreadName::~ThreadName() {
  if (name_ != nullptr) jvmti_->Deallocate(reinterpret_cast<unsigned char*>(name_));
}

LiveThreads::LiveThreads(jvmtiEnv* jvmti, JNIEnv* env)
    : jvmti_(jvmti), env_(env), threads_(nullptr), count_(0),
      listed_(jvmti->GetAllThreads(&count_, &threads_) == JVMTI_ERROR_NONE) {}

LiveThreads::~LiveThreads() {
  if (!listed_) return;
  for (jint index = 0; index < count_; ++index) env_->DeleteLocalRef(threads_[index]);
  jvmti_->Deallocate(reinterpret_cast<unsigned char*>(threads_));
}
#endif

}  // namespace tallyvane
