#include "tests/support/fake_jni.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tallyvane::fakejni {

namespace {

// The functions JNI allows while an exception is pending.
bool isExceptionSafe(std::string_view function) {
  // note flags a call to a function outside this list while an exception is pending, so adding a
  // name here loosens the check for every test. JVMTI functions and GetEnv do not go through note.
  static constexpr std::string_view safe[] = {
      "ExceptionOccurred", "ExceptionDescribe", "ExceptionClear", "ExceptionCheck",
      "ReleaseStringUTFChars", "DeleteLocalRef", "PushLocalFrame", "PopLocalFrame",
  };
  for (std::string_view name : safe) {
    if (name == function) return true;
  }
  return false;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// Accepts the encoding JNI uses for strings, which differs from UTF-8 in two ways: U+0000 is
// written C0 80, and a character beyond U+FFFF is two surrogates of three bytes each. That is why
// ED A0 80, a lone surrogate that UTF-8 forbids, passes here. Empty text is well formed.
bool isModifiedUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    if (lead == 0) return false;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC0 && lead < 0xE0) {
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
    } else {
      return false;  // a stray continuation byte, or a 4-byte form JNI never produces
    }
    // A sequence cut off by the end of the text is malformed. This must come before the loop,
    // which reads up to bytes[i + length - 1].
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if (!isContinuation(static_cast<unsigned char>(bytes[i + k]))) return false;
    }
    const auto second = length > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    // Overlong forms: only C0 80, the encoding of U+0000, is allowed.
    if (length == 2 && lead < 0xC2 && !(lead == 0xC0 && second == 0x80)) return false;
    // A three-byte form below E0 A0 80 would encode a value under U+0800, which fits in two bytes:
    // E0 9F BF would be U+07FF, whose proper form is DF BF.
    if (length == 3 && lead == 0xE0 && second < 0xA0) return false;
    i += length;
  }
  return true;
}

FakeJvm::FakeJvm() {
  table_.reserved0 = this;
  table_.FindClass = &findClass;
  table_.ExceptionOccurred = &exceptionOccurred;
  table_.ExceptionDescribe = &exceptionDescribe;
  table_.ExceptionClear = &exceptionClear;
  table_.ExceptionCheck = &exceptionCheck;
  table_.FatalError = &fatalError;
  table_.PushLocalFrame = &pushLocalFrame;
  table_.PopLocalFrame = &popLocalFrame;
  table_.DeleteLocalRef = &deleteLocalRef;
  table_.EnsureLocalCapacity = &ensureLocalCapacity;
  table_.IsSameObject = &isSameObject;
  table_.GetStaticMethodID = &getStaticMethodID;
  table_.CallStaticObjectMethod = &callStaticObjectMethod;
  table_.GetMethodID = &getMethodID;
  table_.CallObjectMethod = &callObjectMethod;
  table_.CallObjectMethodV = &callObjectMethodV;
  table_.CallBooleanMethod = &callBooleanMethod;
  table_.CallBooleanMethodV = &callBooleanMethodV;
  table_.CallBooleanMethodA = &callBooleanMethodA;
  table_.CallObjectMethodA = &callObjectMethodA;
  table_.CallStaticObjectMethodV = &callStaticObjectMethodV;
  table_.CallStaticObjectMethodA = &callStaticObjectMethodA;
  table_.GetObjectClass = &getObjectClass;
  table_.IsInstanceOf = &isInstanceOf;
  table_.GetArrayLength = &getArrayLength;
  table_.GetObjectArrayElement = &getObjectArrayElement;
  table_.NewStringUTF = &newStringUTF;
  table_.GetStringUTFLength = &getStringUTFLength;
  table_.GetStringLength = &getStringLength;
  table_.GetStringUTFRegion = &getStringUTFRegion;
  table_.GetStringUTFChars = &getStringUTFChars;
  table_.ReleaseStringUTFChars = &releaseStringUTFChars;
  table_.GetJavaVM = &getJavaVM;
  table_.GetByteArrayElements = &getByteArrayElements;
  table_.ReleaseByteArrayElements = &releaseByteArrayElements;
  env_.functions = &table_;
  invokeTable_.reserved0 = this;
  invokeTable_.GetEnv = &getEnv;
  vm_.functions = &invokeTable_;
  jvmtiTable_.reserved1 = this;
  jvmtiTable_.SetEventCallbacks = &setEventCallbacks;
  jvmtiTable_.SetEventNotificationMode = &setEventNotificationMode;
  jvmtiTable_.GetAllThreads = &getAllThreads;
  jvmtiTable_.GetThreadInfo = &getThreadInfo;
  jvmtiTable_.Deallocate = &deallocate;
  jvmtiTable_.DisposeEnvironment = &disposeEnvironment;
  jvmti_.functions = &jvmtiTable_;
  addClass("util/VekNativeService");
}

FakeJvm::~FakeJvm() {
  for (auto& entry : utfChars_) delete[] entry.first;
  for (auto& entry : byteElements_) delete[] entry.first;
}

// --- The modelled host ------------------------------------------------------------------------

void FakeJvm::addClass(const std::string& name) {
  // A second registration must change nothing: a new entry would drop the methods already listed
  // and give the class another class object, and IsSameObject would then tell its old and new
  // references apart.
  if (classes_.count(name) != 0) return;
  classes_[name] = ClassModel{newObject(Kind::classObject, name), {}, {}};
}

// The address of the stored Method later serves as its jmethodID and is also kept in the class's
// list, so methods_ must be a container that does not move its elements when it grows. Registering
// the same name and signature twice leaves the first in force, since findMethodID takes the first
// match.
void FakeJvm::addStaticMethod(const std::string& className, const std::string& name,
                              const std::string& signature, StaticMethodBody body) {
  addClass(className);
  methods_.push_back(Method{className, name, signature, std::move(body)});
  classes_[className].staticMethods.push_back(&methods_.back());
}

void FakeJvm::addMethod(const std::string& className, const std::string& name,
                        const std::string& signature, StaticMethodBody body) {
  addClass(className);
  methods_.push_back(Method{className, name, signature, std::move(body)});
  classes_[className].methods.push_back(&methods_.back());
}

// Both property lookups share one body, so they answer alike. The body reads the switches and
// properties when it is called, which lets a test change them after registration.
void FakeJvm::addSystemClass() {
  const StaticMethodBody lookup = [](FakeJvm& jvm, const std::vector<jobject>& arguments) -> jobject {
    if (jvm.throwFromGetProperty) {
      jvm.throwNew("java/lang/SecurityException");
      return nullptr;
    }
    // stringText also gives no value for a dead reference or an object that is not a string, so
    // those raise NullPointerException here just as a null name does.
    const std::optional<std::string> name = jvm.stringText(arguments[0]);
    if (!name) {
      jvm.throwNew("java/lang/NullPointerException");
      return nullptr;
    }
    const auto found = jvm.properties_.find(*name);
    // A property that was never set and one set to nullopt both read as a Java null; an empty
    // string is a value and comes back as an empty string.
    if (found == jvm.properties_.end() || !found->second) return nullptr;
    return jvm.newString(*found->second);
  };
  addStaticMethod("java/lang/System", "getProperty", "(Ljava/lang/String;)Ljava/lang/String;",
                  lookup);
  addStaticMethod("jdk/internal/misc/VM", "getSavedProperty",
                  "(Ljava/lang/String;)Ljava/lang/String;", lookup);
  addRuntimeArgumentsLookup();
}

void FakeJvm::addRuntimeArgumentsLookup() {
  addStaticMethod("jdk/internal/misc/VM", "getRuntimeArguments", "()[Ljava/lang/String;",
                  [](FakeJvm& jvm, const std::vector<jobject>&) -> jobject {
                    if (jvm.throwFromGetRuntimeArguments) {
                      jvm.throwNew("java/lang/SecurityException");
                      return nullptr;
                    }
                    // No value gives a null array, while an empty list gives an array of length 0,
                    // so a test can tell the two answers apart.
                    if (!jvm.runtimeArguments) return nullptr;
                    Object* array = jvm.newObject(Kind::array, "[Ljava/lang/String;");
                    // The array holds objects, not references, so the whole list costs the caller
                    // one local reference. GetObjectArrayElement makes a further one for each
                    // element read.
                    for (const std::string& argument : *jvm.runtimeArguments) {
                      array->elements.push_back(jvm.newObject(Kind::string, argument));
                    }
                    return jvm.makeRef(array);
                  });
}

// With withLog false the class can be found but the lookup of log fails with NoSuchMethodError,
// which is a different failure from a missing class.
void FakeJvm::addUtilsClass(bool withLog) {
  addClass("util/Utils");
  if (!withLog) return;
  addStaticMethod("util/Utils", "log", "(Ljava/lang/String;)V",
                  [](FakeJvm& jvm, const std::vector<jobject>& arguments) -> jobject {
                    jvm.logged_.push_back(jvm.stringText(arguments[0]).value_or("(null)"));
                    return nullptr;
                  });
}

void FakeJvm::addHost(const std::string& command) {
  addSystemClass();
  addUtilsClass();
  setProperty("sun.java.command", command);
}

void FakeJvm::setProperty(const std::string& name, std::optional<std::string> value) {
  properties_[name] = std::move(value);
}

// --- The JavaVM and JVMTI ----------------------------------------------------------------------

void FakeJvm::startThread(const std::string& name) {
  threads.push_back(name);
  if (!threadStartEnabled_ || threadStart_ == nullptr) return;
  // The frame bounds the life of the thread reference: once the callback returns, any use of a
  // reference it kept is flagged by findRef.
  pushFrame();
  jobject thread = makeRef(newObject(Kind::thread, name));
  threadStart_(&jvmti_, env(), static_cast<jthread>(thread));
  popFrame();
}

jint JNICALL FakeJvm::getJavaVM(JNIEnv* env, JavaVM** vm) {
  FakeJvm& jvm = of(env);
  jvm.note("GetJavaVM");
  *vm = &jvm.vm_;
  return JNI_OK;
}

jint JNICALL FakeJvm::getEnv(JavaVM* vm, void** penv, jint version) {
  FakeJvm& jvm = *static_cast<FakeJvm*>(vm->functions->reserved0);
  ++jvm.calls_["GetEnv"];
  // The only environment offered here is JVMTI 1.2; a request for any other version, a JNI one
  // included, is answered like a host without JVMTI.
  if (!jvm.jvmtiAvailable || version != JVMTI_VERSION_1_2) {
    *penv = nullptr;
    return JNI_EVERSION;
  }
  *penv = &jvm.jvmti_;
  return JNI_OK;
}

FakeJvm& FakeJvm::of(jvmtiEnv* jvmti) { return *static_cast<FakeJvm*>(jvmti->functions->reserved1); }

// The count rises here and falls in deallocate, so it returns to zero only when the native code
// has given back each block. A size of 0 is raised to 1 because malloc(0) may return null, which
// would look like a failed allocation.
unsigned char* FakeJvm::jvmtiAllocate(std::size_t size) {
  ++jvmtiAllocations_;
  return static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
}

jvmtiError JNICALL FakeJvm::setEventCallbacks(jvmtiEnv* jvmti, const jvmtiEventCallbacks* callbacks,
                                              jint size) {
  FakeJvm& jvm = of(jvmti);
  ++jvm.calls_["SetEventCallbacks"];
  // A size below the full struct means the ThreadStart field might lie outside what the caller
  // supplied, so nothing is read from it. Both a null and a short struct remove the callback set
  // before, but only the short one is an error.
  if (callbacks == nullptr || size < static_cast<jint>(sizeof(jvmtiEventCallbacks))) {
    jvm.threadStart_ = nullptr;
    return callbacks == nullptr ? JVMTI_ERROR_NONE : JVMTI_ERROR_ILLEGAL_ARGUMENT;
  }
  jvm.threadStart_ = callbacks->ThreadStart;
  return JVMTI_ERROR_NONE;
}

jvmtiError JNICALL FakeJvm::setEventNotificationMode(jvmtiEnv* jvmti, jvmtiEventMode mode,
                                                     jvmtiEvent event, jthread thread, ...) {
  FakeJvm& jvm = of(jvmti);
  ++jvm.calls_["SetEventNotificationMode"];
  // Only the thread start event for all threads is modelled, and a null thread is how JVMTI asks
  // for that.
  if (event != JVMTI_EVENT_THREAD_START || thread != nullptr) return JVMTI_ERROR_ILLEGAL_ARGUMENT;
  jvm.threadStartEnabled_ = mode == JVMTI_ENABLE;
  return JVMTI_ERROR_NONE;
}

// The caller owns two things afterwards: the array, to be passed to Deallocate, and one local
// reference per thread in the current frame. Each call makes new thread objects, so references
// from two calls are not the same object even for the same name.
jvmtiError JNICALL FakeJvm::getAllThreads(jvmtiEnv* jvmti, jint* count, jthread** threads) {
  FakeJvm& jvm = of(jvmti);
  ++jvm.calls_["GetAllThreads"];
  *count = static_cast<jint>(jvm.threads.size());
  *threads = reinterpret_cast<jthread*>(jvm.jvmtiAllocate(jvm.threads.size() * sizeof(jthread)));
  for (std::size_t i = 0; i < jvm.threads.size(); ++i) {
    (*threads)[i] = static_cast<jthread>(jvm.makeRef(jvm.newObject(Kind::thread, jvm.threads[i])));
  }
  return JVMTI_ERROR_NONE;
}

jvmtiError JNICALL FakeJvm::getThreadInfo(jvmtiEnv* jvmti, jthread thread, jvmtiThreadInfo* info) {
  FakeJvm& jvm = of(jvmti);
  ++jvm.calls_["GetThreadInfo"];
  Ref* ref = jvm.findRef(thread, "GetThreadInfo");
  if (ref == nullptr || ref->object->kind != Kind::thread) return JVMTI_ERROR_INVALID_THREAD;
  *info = jvmtiThreadInfo{};
  // The name is a separate block that the caller must pass to Deallocate; the added byte holds the
  // terminating zero, so a thread named "main" takes 5 bytes.
  const std::string& name = ref->object->text;
  auto* copy = reinterpret_cast<char*>(jvm.jvmtiAllocate(name.size() + 1));
  std::memcpy(copy, name.c_str(), name.size() + 1);
  info->name = copy;
  return JVMTI_ERROR_NONE;
}

jvmtiError JNICALL FakeJvm::deallocate(jvmtiEnv* jvmti, unsigned char* memory) {
  FakeJvm& jvm = of(jvmti);
  if (memory != nullptr) --jvm.jvmtiAllocations_;
  std::free(memory);
  return JVMTI_ERROR_NONE;
}

// Drops the callback and the enabled state together, so threads started afterwards are listed but
// send no event until both are set up again.
jvmtiError JNICALL FakeJvm::disposeEnvironment(jvmtiEnv* jvmti) {
  FakeJvm& jvm = of(jvmti);
  ++jvm.calls_["DisposeEnvironment"];
  jvm.threadStart_ = nullptr;
  jvm.threadStartEnabled_ = false;
  return JVMTI_ERROR_NONE;
}

// --- Objects and references -------------------------------------------------------------------

FakeJvm::Object* FakeJvm::newObject(Kind kind, std::string text) {
  objects_.push_back(Object{kind, std::move(text)});
  return &objects_.back();
}

// Each call gives a distinct handle, even for the same object, as JNI does. The Ref stays in refs_
// and knownRefs_ after it dies, so that a late use is recognised as such and its address is not
// taken by a new reference.
jobject FakeJvm::makeRef(Object* object) {
  refs_.push_back(Ref{object, true});
  Ref* ref = &refs_.back();
  knownRefs_.insert(ref);
  frames_.back().push_back(ref);
  return reinterpret_cast<jobject>(ref);
}

FakeJvm::Ref* FakeJvm::findRef(jobject ref, const char* function) {
  if (ref == nullptr) {
    flag(std::string(function) + ": null reference");
    return nullptr;
  }
  // The handle is only compared with known addresses at this point. Following it first would be
  // undefined behaviour for a pointer that did not come from makeRef.
  const auto found = knownRefs_.find(reinterpret_cast<const Ref*>(ref));
  if (found == knownRefs_.end()) {
    flag(std::string(function) + ": not a reference of this environment");
    return nullptr;
  }
  Ref* candidate = const_cast<Ref*>(*found);
  if (!candidate->live) {
    flag(std::string(function) + ": reference used after it was deleted or its frame ended");
    return nullptr;
  }
  return candidate;
}

jstring FakeJvm::newString(std::string_view modifiedUtf8) {
  return static_cast<jstring>(makeRef(newObject(Kind::string, std::string(modifiedUtf8))));
}

jclass FakeJvm::newClassRef(const std::string& name) {
  addClass(name);
  return static_cast<jclass>(makeRef(classes_[name].object));
}

jobject FakeJvm::newInstance(const std::string& className, std::string tag) {
  addClass(className);
  Object* object = newObject(Kind::instance, className);
  object->tag = std::move(tag);
  return makeRef(object);
}

std::string FakeJvm::tagOf(jobject ref) const {
  const auto found = knownRefs_.find(reinterpret_cast<const Ref*>(ref));
  if (found == knownRefs_.end() || !(*found)->live) return {};
  return (*found)->object->tag;
}

jobject FakeJvm::newArray(const std::string& className, const std::vector<jobject>& elements) {
  Object* array = newObject(Kind::array, className);
  for (jobject element : elements) {
    Ref* ref = findRef(element, "newArray");
    array->elements.push_back(ref == nullptr ? nullptr : ref->object);
  }
  return makeRef(array);
}

jobject FakeJvm::newByteArray(std::string_view bytes) {
  return makeRef(newObject(Kind::byteArray, std::string(bytes)));
}

// Unlike findRef it flags nothing, so test code and method bodies can ask about any handle; null,
// unknown, dead and non-string ones all give nullopt.
std::optional<std::string> FakeJvm::stringText(jobject ref) const {
  const auto found = knownRefs_.find(reinterpret_cast<const Ref*>(ref));
  if (found == knownRefs_.end()) return std::nullopt;
  const Ref* candidate = *found;
  if (!candidate->live || candidate->object->kind != Kind::string) return std::nullopt;
  return candidate->object->text;
}

// Only the class name is kept, with no message. A second throw replaces the first.
void FakeJvm::throwNew(const std::string& className) { pending_ = className; }

int FakeJvm::calls(std::string_view function) const {
  const auto found = calls_.find(function);
  return found == calls_.end() ? 0 : found->second;
}

// The key has the form that invoke counts under, for example "java/lang/System.getProperty".
// Overloads share one count because the signature is not part of it.
int FakeJvm::callsOf(std::string_view className, std::string_view method) const {
  return calls(std::string(className) + "." + std::string(method));
}

// Counts the innermost frame only. Deleted references remain in the frame's list until it is
// popped, hence the test of each one.
int FakeJvm::liveLocalRefs() const {
  int live = 0;
  for (const Ref* ref : frames_.back()) {
    if (ref->live) ++live;
  }
  return live;
}

void FakeJvm::pushFrame() { frames_.emplace_back(); }

void FakeJvm::popFrame() {
  for (Ref* ref : frames_.back()) ref->live = false;
  // The outermost frame is emptied but kept, because makeRef and liveLocalRefs use frames_.back()
  // and need at least one frame.
  if (frames_.size() > 1) {
    frames_.pop_back();
  } else {
    frames_.back().clear();
  }
}

// The count goes up before the caller does its work, so a function that looks at its own count
// sees the present call included. A call made with an exception pending is flagged but still
// carried out.
void FakeJvm::note(const char* function) {
  ++calls_[function];
  if (pending_ && !isExceptionSafe(function)) {
    flag(std::string(function) + " called while " + *pending_ + " was pending");
  }
}

// --- Methods ------------------------------------------------------------------------------------

int FakeJvm::argumentCount(const std::string& signature) {
  if (signature.empty() || signature[0] != '(') return -1;
  int count = 0;
  std::size_t i = 1;
  while (i < signature.size() && signature[i] != ')') {
    while (i < signature.size() && signature[i] == '[') ++i;
    if (i >= signature.size()) return -1;
    if (signature[i] == 'L') {
      i = signature.find(';', i);
      if (i == std::string::npos) return -1;
    } else if (signature[i - 1] != '[') {
      return -1;  // a primitive argument: the model passes objects only
    }
    ++i;
    ++count;
  }
  return count;
}

int FakeJvm::objectCallArity(jmethodID id, const char* function) {
  Method* method = findMethod(id, function);
  if (method == nullptr) return -1;
  const int count = argumentCount(method->signature);
  if (count < 0) {
    flag(std::string(function) + ": the model cannot pass the arguments of " + method->signature);
  }
  return count;
}

FakeJvm::Method* FakeJvm::findMethod(jmethodID id, const char* function) {
  // Compares addresses instead of casting the ID and following it, so a made-up or foreign ID is
  // reported and not dereferenced.
  for (Method& method : methods_) {
    if (reinterpret_cast<jmethodID>(&method) == id) return &method;
  }
  flag(std::string(function) + ": not a method ID of this environment");
  return nullptr;
}

std::string FakeJvm::classNameOf(const Object& object) {
  switch (object.kind) {
    case Kind::string:
      return "java/lang/String";
    case Kind::classObject:
      return "java/lang/Class";
    case Kind::byteArray:
      return "[B";
    default:
      return object.text;
  }
}

jobject FakeJvm::invoke(const char* function, const std::string& className, jmethodID id,
                        const std::vector<jobject>& args) {
  Method* method = findMethod(id, function);
  if (method == nullptr) return nullptr;
  if (className != method->className) {
    flag(std::string(function) + ": method of " + method->className + " called on " + className);
  }
  const std::size_t close = method->signature.find(')');
  // CallBooleanMethod calls a method that answers Z; every other call one that answers an object.
  const bool wantsBoolean = std::string_view(function).starts_with("CallBooleanMethod");
  const char answers = close + 1 < method->signature.size() ? method->signature[close + 1] : '\0';
  if (close == std::string::npos || (wantsBoolean ? answers != 'Z' : answers != 'L' && answers != '[')) {
    flag(std::string(function) + ": " + method->name + method->signature +
         (wantsBoolean ? " does not return a boolean" : " does not return an object"));
  }
  for (jobject argument : args) {
    if (argument != nullptr) findRef(argument, function);
  }
  ++calls_[method->className + "." + method->name];
  return method->body ? method->body(*this, args) : nullptr;
}

// --- The table's functions --------------------------------------------------------------------

FakeJvm& FakeJvm::of(JNIEnv* env) { return *static_cast<FakeJvm*>(env->functions->reserved0); }

jclass JNICALL FakeJvm::findClass(JNIEnv* env, const char* name) {
  FakeJvm& jvm = of(env);
  jvm.note("FindClass");
  if (name == nullptr) {
    jvm.flag("FindClass: null name");
    return nullptr;
  }
  const auto found = jvm.classes_.find(name);
  if (found == jvm.classes_.end()) {
    jvm.throwNew("java/lang/NoClassDefFoundError");
    return nullptr;
  }
  return static_cast<jclass>(jvm.makeRef(found->second.object));
}

jthrowable JNICALL FakeJvm::exceptionOccurred(JNIEnv* env) {
  FakeJvm& jvm = of(env);
  jvm.note("ExceptionOccurred");
  // The exception stays pending. Each call wraps it in a new object, so two results for one
  // exception are not the same to IsSameObject.
  if (!jvm.pending_) return nullptr;
  return static_cast<jthrowable>(jvm.makeRef(jvm.newObject(Kind::throwable, *jvm.pending_)));
}

void JNICALL FakeJvm::exceptionDescribe(JNIEnv* env) {
  FakeJvm& jvm = of(env);
  jvm.note("ExceptionDescribe");
  jvm.pending_.reset();  // describing clears it, as in a JVM
}

void JNICALL FakeJvm::exceptionClear(JNIEnv* env) {
  FakeJvm& jvm = of(env);
  jvm.note("ExceptionClear");
  jvm.pending_.reset();
}

jboolean JNICALL FakeJvm::exceptionCheck(JNIEnv* env) {
  FakeJvm& jvm = of(env);
  jvm.note("ExceptionCheck");
  return jvm.pending_ ? JNI_TRUE : JNI_FALSE;
}

void JNICALL FakeJvm::fatalError(JNIEnv* env, const char* message) {
  FakeJvm& jvm = of(env);
  jvm.note("FatalError");
  jvm.flag(std::string("FatalError: ") + (message ? message : "(null)"));
  std::abort();  // FatalError does not return
}

jint JNICALL FakeJvm::pushLocalFrame(JNIEnv* env, jint) {
  FakeJvm& jvm = of(env);
  jvm.note("PushLocalFrame");
  jvm.pushFrame();
  return JNI_OK;
}

jobject JNICALL FakeJvm::popLocalFrame(JNIEnv* env, jobject result) {
  FakeJvm& jvm = of(env);
  jvm.note("PopLocalFrame");
  Object* kept = nullptr;
  // The object must be taken out before the frame ends, as popFrame kills the reference that leads
  // to it. The caller gets a new reference in the outer frame and must not go on using the old
  // one.
  if (result != nullptr) {
    if (Ref* ref = jvm.findRef(result, "PopLocalFrame")) kept = ref->object;
  }
  jvm.popFrame();
  return kept ? jvm.makeRef(kept) : nullptr;
}

void JNICALL FakeJvm::deleteLocalRef(JNIEnv* env, jobject ref) {
  FakeJvm& jvm = of(env);
  jvm.note("DeleteLocalRef");
  if (ref == nullptr) return;  // allowed, and does nothing
  // Only the mark changes, so deleting the same reference again is flagged by findRef.
  if (Ref* found = jvm.findRef(ref, "DeleteLocalRef")) found->live = false;
}

jint JNICALL FakeJvm::ensureLocalCapacity(JNIEnv* env, jint) {
  of(env).note("EnsureLocalCapacity");
  return JNI_OK;
}

jboolean JNICALL FakeJvm::isSameObject(JNIEnv* env, jobject a, jobject b) {
  FakeJvm& jvm = of(env);
  jvm.note("IsSameObject");
  if (a == nullptr || b == nullptr) return a == b ? JNI_TRUE : JNI_FALSE;
  Ref* first = jvm.findRef(a, "IsSameObject");
  Ref* second = jvm.findRef(b, "IsSameObject");
  // Identity is that of the object, not of the handle or the text: two strings made from equal
  // bytes are different objects.
  return first && second && first->object == second->object ? JNI_TRUE : JNI_FALSE;
}

// Static and instance methods are searched apart, so asking for one kind through the other's
// function fails. A method that is not there leaves NoSuchMethodError pending, which the caller
// has to clear before most further calls; a null name or signature gives null without an
// exception.
jmethodID FakeJvm::findMethodID(const char* function, jclass cls, const char* name,
                                const char* signature, bool isStatic) {
  note(function);
  Ref* classRef = findRef(cls, function);
  if (classRef == nullptr || name == nullptr || signature == nullptr) return nullptr;
  if (classRef->object->kind != Kind::classObject) {
    flag(std::string(function) + ": not a class");
    return nullptr;
  }
  const ClassModel& model = classes_[classRef->object->text];
  for (Method* method : isStatic ? model.staticMethods : model.methods) {
    if (method->name == name && method->signature == signature) {
      return reinterpret_cast<jmethodID>(method);
    }
  }
  throwNew("java/lang/NoSuchMethodError");
  return nullptr;
}

jmethodID JNICALL FakeJvm::getStaticMethodID(JNIEnv* env, jclass cls, const char* name,
                                            const char* signature) {
  return of(env).findMethodID("GetStaticMethodID", cls, name, signature, true);
}

jmethodID JNICALL FakeJvm::getMethodID(JNIEnv* env, jclass cls, const char* name,
                                      const char* signature) {
  return of(env).findMethodID("GetMethodID", cls, name, signature, false);
}

// A va_list does not tell how many values it holds, so the count comes from the method's
// signature, and a signature with primitive arguments is refused before anything is read. The
// caller keeps ownership of args and ends it. The V variants pass the plain function names, so
// both forms share one count.
jobject FakeJvm::invokeV(const char* function, jobject target, bool isStatic, jmethodID id,
                         va_list args) {
  note(function);
  Ref* ref = findRef(target, function);
  const int count = objectCallArity(id, function);
  if (ref == nullptr || count < 0) return nullptr;
  std::vector<jobject> arguments;
  if (!isStatic) arguments.push_back(target);
  for (int i = 0; i < count; ++i) arguments.push_back(va_arg(args, jobject));
  return invoke(function, isStatic ? ref->object->text : classNameOf(*ref->object), id, arguments);
}

jobject FakeJvm::invokeA(const char* function, jobject target, jmethodID id, const jvalue* args) {
  note(function);
  Ref* ref = findRef(target, function);
  const int count = objectCallArity(id, function);
  if (ref == nullptr || count < 0) return nullptr;
  std::vector<jobject> arguments{target};
  for (int i = 0; i < count; ++i) arguments.push_back(args[i].l);
  return invoke(function, classNameOf(*ref->object), id, arguments);
}

jboolean FakeJvm::asBoolean(jobject result) {
  if (result == nullptr) return JNI_FALSE;
  Ref* ref = findRef(result, "CallBooleanMethod");
  if (ref != nullptr) ref->live = false;  // the body's answer is no reference the caller gets
  return JNI_TRUE;
}

jboolean JNICALL FakeJvm::callBooleanMethod(JNIEnv* env, jobject object, jmethodID id, ...) {
  va_list args;
  va_start(args, id);
  const jboolean result = callBooleanMethodV(env, object, id, args);
  va_end(args);
  return result;
}

jboolean JNICALL FakeJvm::callBooleanMethodV(JNIEnv* env, jobject object, jmethodID id, va_list args) {
  FakeJvm& jvm = of(env);
  return jvm.asBoolean(jvm.invokeV("CallBooleanMethod", object, false, id, args));
}

jboolean JNICALL FakeJvm::callBooleanMethodA(JNIEnv* env, jobject object, jmethodID id,
                                             const jvalue* args) {
  FakeJvm& jvm = of(env);
  return jvm.asBoolean(jvm.invokeA("CallBooleanMethodA", object, id, args));
}

jobject JNICALL FakeJvm::callObjectMethodA(JNIEnv* env, jobject object, jmethodID id,
                                          const jvalue* args) {
  return of(env).invokeA("CallObjectMethodA", object, id, args);
}

jobject JNICALL FakeJvm::callObjectMethod(JNIEnv* env, jobject object, jmethodID id, ...) {
  va_list args;
  va_start(args, id);
  jobject result = of(env).invokeV("CallObjectMethod", object, false, id, args);
  va_end(args);
  return result;
}

jobject JNICALL FakeJvm::callObjectMethodV(JNIEnv* env, jobject object, jmethodID id,
                                          va_list args) {
  return of(env).invokeV("CallObjectMethod", object, false, id, args);
}

jobject JNICALL FakeJvm::callStaticObjectMethod(JNIEnv* env, jclass cls, jmethodID id, ...) {
  va_list args;
  va_start(args, id);
  jobject result = of(env).invokeV("CallStaticObjectMethod", cls, true, id, args);
  va_end(args);
  return result;
}

jobject JNICALL FakeJvm::callStaticObjectMethodV(JNIEnv* env, jclass cls, jmethodID id,
                                                va_list args) {
  return of(env).invokeV("CallStaticObjectMethod", cls, true, id, args);
}

jobject JNICALL FakeJvm::callStaticObjectMethodA(JNIEnv* env, jclass cls, jmethodID id,
                                                const jvalue* args) {
  FakeJvm& jvm = of(env);
  jvm.note("CallStaticObjectMethodA");
  const int count = jvm.objectCallArity(id, "CallStaticObjectMethodA");
  if (count < 0) return nullptr;
  std::vector<jobject> arguments;
  // Reading the object member of the union is right because objectCallArity has already refused
  // signatures with primitive arguments.
  for (int i = 0; i < count; ++i) arguments.push_back(args[i].l);
  Ref* classRef = jvm.findRef(cls, "CallStaticObjectMethodA");
  return classRef == nullptr ? nullptr
                             : jvm.invoke("CallStaticObjectMethodA", classRef->object->text, id, arguments);
}

jclass JNICALL FakeJvm::getObjectClass(JNIEnv* env, jobject object) {
  FakeJvm& jvm = of(env);
  jvm.note("GetObjectClass");
  Ref* ref = jvm.findRef(object, "GetObjectClass");
  // The class is registered if it was not yet known. Its class object is shared by every reference
  // to it, so the result compares as the same object as one from FindClass.
  return ref == nullptr ? nullptr : jvm.newClassRef(classNameOf(*ref->object));
}

jboolean JNICALL FakeJvm::isInstanceOf(JNIEnv* env, jobject object, jclass cls) {
  FakeJvm& jvm = of(env);
  jvm.note("IsInstanceOf");
  Ref* classRef = jvm.findRef(cls, "IsInstanceOf");
  if (classRef == nullptr) return JNI_FALSE;
  if (classRef->object->kind != Kind::classObject) {
    jvm.flag("IsInstanceOf: not a class");
    return JNI_FALSE;
  }
  if (object == nullptr) return JNI_TRUE;  // as in a JVM: null is an instance of every class
  Ref* ref = jvm.findRef(object, "IsInstanceOf");
  if (ref == nullptr) return JNI_FALSE;
  const std::string& name = classRef->object->text;
  if (name == "java/lang/Object") return JNI_TRUE;
  switch (ref->object->kind) {
    case Kind::string:
      return name == "java/lang/String" ? JNI_TRUE : JNI_FALSE;
    case Kind::classObject:
      return name == "java/lang/Class" ? JNI_TRUE : JNI_FALSE;
    case Kind::byteArray:
      return name == "[B" ? JNI_TRUE : JNI_FALSE;
    default:
      return name == ref->object->text ? JNI_TRUE : JNI_FALSE;
  }
}

jsize JNICALL FakeJvm::getArrayLength(JNIEnv* env, jarray array) {
  FakeJvm& jvm = of(env);
  jvm.note("GetArrayLength");
  Ref* ref = jvm.findRef(array, "GetArrayLength");
  if (ref == nullptr) return 0;
  if (ref->object->kind == Kind::byteArray) return static_cast<jsize>(ref->object->text.size());
  if (ref->object->kind != Kind::array) {
    jvm.flag("GetArrayLength: not an array");
    return 0;
  }
  return static_cast<jsize>(ref->object->elements.size());
}

jobject JNICALL FakeJvm::getObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index) {
  FakeJvm& jvm = of(env);
  jvm.note("GetObjectArrayElement");
  Ref* ref = jvm.findRef(array, "GetObjectArrayElement");
  if (ref == nullptr) return nullptr;
  if (ref->object->kind != Kind::array) {
    jvm.flag("GetObjectArrayElement: not an array");
    return nullptr;
  }
  // The sign is tested first, because a negative index cast to size_t would become a huge number.
  // The error is a pending Java exception and not a flag, since a JVM reports it that way too.
  if (index < 0 || static_cast<std::size_t>(index) >= ref->object->elements.size()) {
    jvm.throwNew("java/lang/ArrayIndexOutOfBoundsException");
    return nullptr;
  }
  Object* element = ref->object->elements[static_cast<std::size_t>(index)];
  return element == nullptr ? nullptr : jvm.makeRef(element);
}

jstring JNICALL FakeJvm::newStringUTF(JNIEnv* env, const char* bytes) {
  FakeJvm& jvm = of(env);
  jvm.note("NewStringUTF");
  if (bytes == nullptr) {
    jvm.flag("NewStringUTF: null text");
    return nullptr;
  }
  // The count already includes this call: with the setting at 2 the first call succeeds and the
  // second and all later ones fail. Zero turns the failure off.
  if (jvm.failNewStringUTFFrom > 0 && jvm.calls("NewStringUTF") >= jvm.failNewStringUTFFrom) {
    jvm.throwNew(outOfMemoryError);
    return nullptr;
  }
  // Malformed bytes are counted and the string is still made from them, so a test can look at
  // both.
  if (!isModifiedUtf8(bytes)) ++jvm.malformedNewStrings_;
  return jvm.newString(bytes);
}

jsize JNICALL FakeJvm::getStringUTFLength(JNIEnv* env, jstring string) {
  FakeJvm& jvm = of(env);
  jvm.note("GetStringUTFLength");
  Ref* ref = jvm.findRef(string, "GetStringUTFLength");
  if (ref == nullptr || ref->object->kind != Kind::string) return 0;
  // A length in bytes without a terminator, where GetStringLength counts UTF-16 units: the bytes
  // C3 A9 give 2 here and 1 there.
  return static_cast<jsize>(ref->object->text.size());
}

namespace {

// The bytes of the unit that starts at at: a well-formed sequence of modified UTF-8 (1 to 3
// bytes), or a byte that starts none on its own, as a JVM that decoded the text byte by byte
// would hold it. So a unit is never more than 3 bytes, and every byte belongs to one.
std::size_t unitLength(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t expected = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 1;
  // A sequence cut short by the end counts as a single byte. A lone C3 at the end of the text is
  // therefore one unit, and the walk still moves forward.
  if (at + expected > text.size()) return 1;
  for (std::size_t i = 1; i < expected; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 1;
  }
  return expected;
}

// Where UTF-16 unit `unit` of the text starts (a surrogate pair is two 3-byte sequences); the
// text's size past its last.
std::size_t unitOffset(const std::string& text, jsize unit) {
  std::size_t at = 0;
  for (jsize seen = 0; at < text.size() && seen < unit; ++seen) at += unitLength(text, at);
  return at;
}

jsize unitCount(const std::string& text) {
  jsize units = 0;
  for (std::size_t at = 0; at < text.size(); at += unitLength(text, at)) ++units;
  return units;
}

}  // namespace

jsize JNICALL FakeJvm::getStringLength(JNIEnv* env, jstring string) {
  FakeJvm& jvm = of(env);
  jvm.note("GetStringLength");
  Ref* ref = jvm.findRef(string, "GetStringLength");
  if (ref == nullptr || ref->object->kind != Kind::string) return 0;
  return unitCount(ref->object->text);
}

// As a JVM does: the units' modified UTF-8 and, as HotSpot adds, a terminating zero byte; a
// range outside the string throws StringIndexOutOfBoundsException and writes nothing.
void JNICALL FakeJvm::getStringUTFRegion(JNIEnv* env, jstring string, jsize start, jsize length,
                                         char* out) {
  FakeJvm& jvm = of(env);
  jvm.note("GetStringUTFRegion");
  Ref* ref = jvm.findRef(string, "GetStringUTFRegion");
  if (ref == nullptr || ref->object->kind != Kind::string) return;
  const std::string& text = ref->object->text;
  const jsize units = unitCount(text);
  // Written as a subtraction so that a large start and length cannot overflow: units and length
  // are both at least 0 here, while start + length might exceed the range of jsize. The empty
  // range at the very end is allowed.
  if (start < 0 || length < 0 || start > units - length) {
    jvm.throwNew("java/lang/StringIndexOutOfBoundsException");
    return;
  }
  const std::size_t from = unitOffset(text, start);
  const std::size_t to = unitOffset(text, start + length);
  // The range is in units but the output in bytes, so out needs room for up to 3 * length + 1.
  // Taking unit 1 of 61 C3 A9 62 copies 2 bytes and puts the zero at out[2].
  std::memcpy(out, text.data() + from, to - from);
  out[to - from] = '\0';
}

const char* JNICALL FakeJvm::getStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy) {
  FakeJvm& jvm = of(env);
  jvm.note("GetStringUTFChars");
  Ref* ref = jvm.findRef(string, "GetStringUTFChars");
  if (ref == nullptr) return nullptr;
  if (ref->object->kind != Kind::string) {
    jvm.flag("GetStringUTFChars: not a string");
    return nullptr;
  }
  if (jvm.failGetStringUTFCharsFrom > 0 &&
      jvm.calls("GetStringUTFChars") >= jvm.failGetStringUTFCharsFrom) {
    jvm.throwNew(outOfMemoryError);
    return nullptr;
  }
  const std::string& text = ref->object->text;
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  // Remembers which object the copy belongs to. Until it is released the entry owns the memory,
  // and the pointer is the key by which ReleaseStringUTFChars recognises it.
  jvm.utfChars_[copy] = ref->object;
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  return copy;
}

void JNICALL FakeJvm::releaseStringUTFChars(JNIEnv* env, jstring string, const char* chars) {
  FakeJvm& jvm = of(env);
  jvm.note("ReleaseStringUTFChars");
  Ref* ref = jvm.findRef(string, "ReleaseStringUTFChars");
  const auto found = jvm.utfChars_.find(chars);
  if (found == jvm.utfChars_.end()) {
    jvm.flag("ReleaseStringUTFChars: not a pointer GetStringUTFChars handed out, or released twice");
    return;
  }
  // Compares objects, so releasing through another live reference to the same string is accepted.
  // After a mismatch the memory is freed all the same.
  if (ref != nullptr && ref->object != found->second) {
    jvm.flag("ReleaseStringUTFChars: released against another string");
  }
  // The memory is freed while the entry still supplies the pointer; erasing then makes a second
  // release of the same pointer show up as unknown.
  delete[] found->first;
  jvm.utfChars_.erase(found);
}

jbyte* JNICALL FakeJvm::getByteArrayElements(JNIEnv* env, jbyteArray array, jboolean* isCopy) {
  FakeJvm& jvm = of(env);
  jvm.note("GetByteArrayElements");
  Ref* ref = jvm.findRef(array, "GetByteArrayElements");
  if (ref == nullptr) return nullptr;
  if (ref->object->kind != Kind::byteArray) {
    jvm.flag("GetByteArrayElements: not a byte[]");
    return nullptr;
  }
  if (jvm.failGetByteArrayElementsFrom > 0 &&
      jvm.calls("GetByteArrayElements") >= jvm.failGetByteArrayElementsFrom) {
    jvm.throwNew(outOfMemoryError);
    return nullptr;
  }
  const std::string& bytes = ref->object->text;
  auto* copy = new jbyte[bytes.size() + 1];
  std::memcpy(copy, bytes.data(), bytes.size());
  jvm.byteElements_[copy] = ref->object;
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  return copy;
}

void JNICALL FakeJvm::releaseByteArrayElements(JNIEnv* env, jbyteArray array, jbyte* elements,
                                               jint mode) {
  FakeJvm& jvm = of(env);
  jvm.note("ReleaseByteArrayElements");
  Ref* ref = jvm.findRef(array, "ReleaseByteArrayElements");
  const auto found = jvm.byteElements_.find(elements);
  if (found == jvm.byteElements_.end()) {
    jvm.flag("ReleaseByteArrayElements: not a pointer GetByteArrayElements handed out, or released twice");
    return;
  }
  if (ref != nullptr && ref->object != found->second) {
    jvm.flag("ReleaseByteArrayElements: released against another array");
  }
  // The check only reads the bytes: anything but JNI_ABORT would copy them back.
  if (mode != JNI_ABORT) jvm.flag("ReleaseByteArrayElements: released with a mode other than JNI_ABORT");
  delete[] found->first;
  jvm.byteElements_.erase(found);
}

// --- One native call ----------------------------------------------------------------------------

ServiceCall callService(FakeJvm& jvm, std::optional<std::string_view> request) {
  jvm.pushFrame();
  jclass self = jvm.newClassRef("util/VekNativeService");
  jstring requestRef = request ? jvm.newString(*request) : nullptr;
  // Taken after the class and request references are made, so those two are not charged to the
  // native code.
  const int before = jvm.liveLocalRefs();
  jstring result = Java_util_VekNativeService_vekCallNativeService(jvm.env(), self, requestRef);
  ServiceCall call;
  // The text has to be copied before popFrame, which ends the result reference. A null result
  // leaves response without a value.
  if (result != nullptr) call.response = jvm.stringText(result);
  // The returned reference is expected and taken off: 2 references before and 4 after with a
  // result leave 1, meaning that the call left one behind.
  call.localRefsLeft = jvm.liveLocalRefs() - before - (result != nullptr ? 1 : 0);
  jvm.popFrame();
  return call;
}

}  // namespace tallyvane::fakejni
