// A JNI environment of the project's own, for driving the library without a JVM.
//
// FakeJvm fills a JNINativeInterface_ table with the few functions the library and its tests
// use (every other slot stays null, so an unexpected call fails loudly) and models a host:
// classes with static and instance methods that answer objects, the JDK's property lookups over a property map, util/Utils
// with log(String), string objects, local references in frames, and pending exceptions.
//
// It checks what a JVM under -Xcheck:jni would object to and more: JNI calls made while an
// exception is pending, references used after deletion, GetStringUTFChars or
// GetByteArrayElements not released, and local references the native code leaves behind.
// Switches make GetStringUTFChars, GetByteArrayElements and NewStringUTF fail the way a JVM out
// of memory does (null with an OutOfMemoryError pending), paths a real JVM cannot be made to
// take on demand.
//
// Plain C++ against jni.h: it builds wherever the library builds, including a mingw-w64 test
// program run under Wine, and a fuzzer can drive the request path through callService.
#pragma once

#include <jni.h>
#include <jvmti.h>

#include <cstdarg>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tallyvane::fakejni {

class FakeJvm;

// The body of a modelled static method: gets the call's object arguments, returns a new local
// reference (or null), and may throw with FakeJvm::throwNew.
using StaticMethodBody = std::function<jobject(FakeJvm& jvm, const std::vector<jobject>& arguments)>;

inline constexpr char outOfMemoryError[] = "java/lang/OutOfMemoryError";

class FakeJvm {
 public:
  // An environment with the class util/VekNativeService (whose native method is being called)
  // and nothing else; add the host with the functions below.
  FakeJvm();
  ~FakeJvm();
  FakeJvm(const FakeJvm&) = delete;
  FakeJvm& operator=(const FakeJvm&) = delete;

  JNIEnv* env() { return &env_; }

  // --- The modelled host ----------------------------------------------------------------------
  void addClass(const std::string& name);  // "util/Utils"; adding it twice changes nothing
  void addStaticMethod(const std::string& className, const std::string& name,
                       const std::string& signature, StaticMethodBody body = {});
  // An instance method of a class; its body gets the object it is called on first, then the
  // call's object arguments.
  void addMethod(const std::string& className, const std::string& name,
                 const std::string& signature, StaticMethodBody body = {});
  // The JDK's two property lookups, java/lang/System.getProperty(String) and
  // jdk/internal/misc/VM.getSavedProperty(String), both reading the property map below: the fake
  // has no Java code that could change a property after launch. Also the JVM's record of its
  // options (addRuntimeArgumentsLookup).
  void addSystemClass();
  // jdk/internal/misc/VM.getRuntimeArguments(), answering runtimeArguments as a String[], or
  // null when it holds none: HotSpot answers null, not an empty array, for a JVM started without
  // options. throwFromGetRuntimeArguments makes it throw instead.
  void addRuntimeArgumentsLookup();
  std::optional<std::vector<std::string>> runtimeArguments;
  bool throwFromGetRuntimeArguments = false;
  // util/Utils, with or without its static log(String).
  void addUtilsClass(bool withLog = true);
  // Both of the above and sun.java.command = command: a complete host named by command.
  void addHost(const std::string& command);

  void setProperty(const std::string& name, std::optional<std::string> value);
  bool throwFromGetProperty = false;  // either lookup throws a SecurityException

  // --- Objects ----------------------------------------------------------------------------------
  // A new local reference in the current frame to a new string holding these modified UTF-8
  // bytes (taken as they are, well-formed or not).
  jstring newString(std::string_view modifiedUtf8);
  jclass newClassRef(const std::string& name);  // a local reference to a modelled class
  // A new local reference to a new object of the class named, which is no String; tag is what
  // the model's method bodies tell instances of one class apart by (tagOf).
  jobject newInstance(const std::string& className, std::string tag = {});
  std::string tagOf(jobject ref) const;  // empty for null or a dead reference
  // A new local reference to a new array of the class named ("[Ljava/lang/Object;") holding
  // the objects elements refer to.
  jobject newArray(const std::string& className, const std::vector<jobject>& elements);
  // A new local reference to a new byte[] holding bytes.
  jobject newByteArray(std::string_view bytes);
  // The bytes of the string a live reference points to, or nothing for null, a dead reference
  // or another kind of object.
  std::optional<std::string> stringText(jobject ref) const;
  // Sets a pending exception of the given class, as Throw would.
  void throwNew(const std::string& className);

  // --- The JVM behind the environment ------------------------------------------------------------
  // GetJavaVM gives a JavaVM whose GetEnv answers JVMTI_VERSION_1_2 (unless jvmtiAvailable is
  // false) with the few JVMTI functions the agent watch uses: event callbacks, ThreadStart
  // notification, GetAllThreads, GetThreadInfo and Deallocate, over the live threads' names.
  bool jvmtiAvailable = true;
  std::vector<std::string> threads{"main", "Reference Handler", "Signal Dispatcher"};
  // A thread of that name starts: it joins threads, and the ThreadStart callback runs for it
  // when it is enabled.
  void startThread(const std::string& name);
  int jvmtiAllocationsLeft() const { return jvmtiAllocations_; }  // not yet Deallocated

  // --- Failure switches -------------------------------------------------------------------------
  // 0: never fail. n > 0: the n-th call (counting from 1) and every later call returns null
  // with an OutOfMemoryError pending.
  int failGetStringUTFCharsFrom = 0;
  int failNewStringUTFFrom = 0;
  int failGetByteArrayElementsFrom = 0;

  // --- What happened ----------------------------------------------------------------------------
  int calls(std::string_view function) const;  // by JNI function name, e.g. "FindClass"
  int callsOf(std::string_view className, std::string_view method) const;  // modelled methods
  const std::vector<std::string>& logged() const { return logged_; }  // util/Utils.log texts
  bool exceptionPending() const { return pending_.has_value(); }
  std::string pendingException() const { return pending_.value_or(""); }
  int unreleasedUtfChars() const { return static_cast<int>(utfChars_.size()); }
  int unreleasedByteElements() const { return static_cast<int>(byteElements_.size()); }
  int liveLocalRefs() const;  // in the current frame
  int newStringsWithMalformedUtf8() const { return malformedNewStrings_; }
  // Every JNI rule broken so far, one line each; empty when the native code behaved.
  const std::vector<std::string>& misuse() const { return misuse_; }

  // --- Local frames -----------------------------------------------------------------------------
  // What the JVM does around a native method: references made inside die when the frame goes.
  void pushFrame();
  void popFrame();

 private:
  enum class Kind { classObject, string, throwable, instance, array, byteArray, thread };
  struct Object {
    Kind kind;
    std::string text;  // class name, string or byte[] bytes, throwable or instance class name
    std::vector<Object*> elements = {};  // of an array
    std::string tag = {};                // of an instance (newInstance)
  };
  struct Ref {
    Object* object;
    bool live;
  };
  struct Method {
    std::string className, name, signature;
    StaticMethodBody body;
  };
  struct ClassModel {
    Object* object;
    std::vector<Method*> staticMethods;
    std::vector<Method*> methods;
  };

  jobject makeRef(Object* object);
  Ref* findRef(jobject ref, const char* function);  // null (and a misuse line) when invalid
  Object* newObject(Kind kind, std::string text);
  void note(const char* function);  // counts the call; flags it when an exception is pending
  void flag(std::string line) { misuse_.push_back(std::move(line)); }
  // Calls id of className with args (for an instance method, its object first).
  jobject invoke(const char* function, const std::string& className, jmethodID id,
                 const std::vector<jobject>& args);
  // A call through a variadic entry point: target is the class of a static method or the object
  // of an instance method (passed to its body first).
  jobject invokeV(const char* function, jobject target, bool isStatic, jmethodID id, va_list args);
  // The same through a jvalue array (the A forms), for an instance method.
  jobject invokeA(const char* function, jobject target, jmethodID id, const jvalue* args);
  static std::string classNameOf(const Object& object);  // what GetObjectClass answers
  jmethodID findMethodID(const char* function, jclass cls, const char* name, const char* signature,
                         bool isStatic);
  Method* findMethod(jmethodID id, const char* function);
  static int argumentCount(const std::string& signature);
  // The number of object arguments a static call of id passes, or -1 (flagged) when id is
  // unknown or its arguments are not all objects.
  int objectCallArity(jmethodID id, const char* function);

  // The table's entry points; each finds its FakeJvm through the table's reserved0 slot.
  static FakeJvm& of(JNIEnv* env);
  static jclass JNICALL findClass(JNIEnv* env, const char* name);
  static jthrowable JNICALL exceptionOccurred(JNIEnv* env);
  static void JNICALL exceptionDescribe(JNIEnv* env);
  static void JNICALL exceptionClear(JNIEnv* env);
  static jboolean JNICALL exceptionCheck(JNIEnv* env);
  static void JNICALL fatalError(JNIEnv* env, const char* message);
  static jint JNICALL pushLocalFrame(JNIEnv* env, jint capacity);
  static jobject JNICALL popLocalFrame(JNIEnv* env, jobject result);
  static void JNICALL deleteLocalRef(JNIEnv* env, jobject ref);
  static jint JNICALL ensureLocalCapacity(JNIEnv* env, jint capacity);
  static jboolean JNICALL isSameObject(JNIEnv* env, jobject a, jobject b);
  static jmethodID JNICALL getStaticMethodID(JNIEnv* env, jclass cls, const char* name,
                                             const char* signature);
  static jobject JNICALL callStaticObjectMethod(JNIEnv* env, jclass cls, jmethodID id, ...);
  static jmethodID JNICALL getMethodID(JNIEnv* env, jclass cls, const char* name,
                                       const char* signature);
  static jobject JNICALL callObjectMethod(JNIEnv* env, jobject object, jmethodID id, ...);
  // A method that answers a boolean: its body answers true with any object, false with null.
  static jboolean JNICALL callBooleanMethod(JNIEnv* env, jobject object, jmethodID id, ...);
  static jboolean JNICALL callBooleanMethodV(JNIEnv* env, jobject object, jmethodID id, va_list args);
  static jboolean JNICALL callBooleanMethodA(JNIEnv* env, jobject object, jmethodID id,
                                             const jvalue* args);
  static jobject JNICALL callObjectMethodA(JNIEnv* env, jobject object, jmethodID id,
                                           const jvalue* args);
  jboolean asBoolean(jobject result);
  static jobject JNICALL callObjectMethodV(JNIEnv* env, jobject object, jmethodID id, va_list args);
  static jobject JNICALL callStaticObjectMethodV(JNIEnv* env, jclass cls, jmethodID id,
                                                 va_list args);
  static jobject JNICALL callStaticObjectMethodA(JNIEnv* env, jclass cls, jmethodID id,
                                                 const jvalue* args);
  static jclass JNICALL getObjectClass(JNIEnv* env, jobject object);
  static jboolean JNICALL isInstanceOf(JNIEnv* env, jobject object, jclass cls);
  static jsize JNICALL getArrayLength(JNIEnv* env, jarray array);
  static jobject JNICALL getObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index);
  static jstring JNICALL newStringUTF(JNIEnv* env, const char* bytes);
  static jsize JNICALL getStringUTFLength(JNIEnv* env, jstring string);
  static jsize JNICALL getStringLength(JNIEnv* env, jstring string);
  static void JNICALL getStringUTFRegion(JNIEnv* env, jstring string, jsize start, jsize length,
                                         char* out);
  static const char* JNICALL getStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy);
  static void JNICALL releaseStringUTFChars(JNIEnv* env, jstring string, const char* chars);
  static jbyte* JNICALL getByteArrayElements(JNIEnv* env, jbyteArray array, jboolean* isCopy);
  static void JNICALL releaseByteArrayElements(JNIEnv* env, jbyteArray array, jbyte* elements,
                                               jint mode);

  static jint JNICALL getJavaVM(JNIEnv* env, JavaVM** vm);
  static jint JNICALL getEnv(JavaVM* vm, void** penv, jint version);
  static FakeJvm& of(jvmtiEnv* jvmti);
  unsigned char* jvmtiAllocate(std::size_t size);
  static jvmtiError JNICALL setEventCallbacks(jvmtiEnv* jvmti, const jvmtiEventCallbacks* callbacks,
                                              jint size);
  static jvmtiError JNICALL setEventNotificationMode(jvmtiEnv* jvmti, jvmtiEventMode mode,
                                                     jvmtiEvent event, jthread thread, ...);
  static jvmtiError JNICALL getAllThreads(jvmtiEnv* jvmti, jint* count, jthread** threads);
  static jvmtiError JNICALL getThreadInfo(jvmtiEnv* jvmti, jthread thread, jvmtiThreadInfo* info);
  static jvmtiError JNICALL deallocate(jvmtiEnv* jvmti, unsigned char* memory);
  static jvmtiError JNICALL disposeEnvironment(jvmtiEnv* jvmti);

  JNINativeInterface_ table_{};
  JNIEnv env_{};
  JNIInvokeInterface_ invokeTable_{};
  JavaVM vm_{};
  jvmtiInterface_1_ jvmtiTable_{};
  jvmtiEnv jvmti_{};
  jvmtiEventThreadStart threadStart_ = nullptr;
  bool threadStartEnabled_ = false;
  int jvmtiAllocations_ = 0;
  std::deque<Object> objects_;
  std::deque<Ref> refs_;                     // every reference ever made, live or dead
  std::unordered_set<const Ref*> knownRefs_;  // the same, for lookups
  std::vector<std::vector<Ref*>> frames_{1};  // references made in each open frame
  std::deque<Method> methods_;
  std::map<std::string, ClassModel> classes_;
  std::map<std::string, std::optional<std::string>> properties_;
  std::map<const char*, Object*> utfChars_;  // handed out by GetStringUTFChars, not yet released
  std::map<const jbyte*, Object*> byteElements_;  // by GetByteArrayElements, not yet released
  std::map<std::string, int, std::less<>> calls_;
  std::vector<std::string> logged_;
  std::vector<std::string> misuse_;
  std::optional<std::string> pending_;
  int malformedNewStrings_ = 0;
};

// True when bytes are well-formed modified UTF-8 as JNI produces it: no zero byte, no 4-byte
// sequences, no overlong forms other than C0 80 for U+0000.
bool isModifiedUtf8(std::string_view bytes);

// One call of the native method as the JVM makes it: a new local frame holding the request
// (a null reference when request is empty-optional), the call, then the frame popped.
struct ServiceCall {
  std::optional<std::string> response;  // nothing when the call returned null
  int localRefsLeft = 0;  // live local references at return, other than the request and response
};
ServiceCall callService(FakeJvm& jvm, std::optional<std::string_view> request);

}  // namespace tallyvane::fakejni

// The entry point under test, defined by the service.
extern "C" jstring JNICALL Java_util_VekNativeService_vekCallNativeService(JNIEnv* env,
                                                                          jobject self,
                                                                          jstring request);
