// The host-authenticity check: is the library running inside the application it was built for?
//
// What each of entries 1 to 7 holds, and the launch forms each host entry accepts, are in the
// README ("Using the library from Java"). The check's reference data lives only in the
// enciphered string table, so none of it stands in the clear in the binary. The lookup is read
// from the table rather than fixed here so that a vendor whose launcher hides the command can
// point it at a property of their own.
//
// This keeps the check's data out of plain sight; it does not stop anyone who can run the
// library under a debugger or hand it a JNI environment of their own.
#include "service/host_check.h"
#include "cipher/bytes.h"
#include "service/agent_watch.h"
#include "service/runtime_options.h"
#include "service/signer_check.h"
#include "service/service.h"
#include "store/check_texts.h"
#include "store/host_names.h"
#include "store/string_table.h"

namespace tallyvane {
namespace {

const char* entryText(int index) {
  return reinterpret_cast<const char*>(stringTable[index].plaintext);
}

bool isPresent(const char* text) { return text != nullptr && text[0] != '\0'; }

bool isAcceptedHostName(const char* value) {
  const std::string_view command(value, textLength(value));
  for (int index = 5; index <= 7; ++index) {
    const char* accepted = entryText(index);
    if (isPresent(accepted) && namesHost(command, {accepted, textLength(accepted)})) return true;
  }
  return false;
}

bool isAcceptedValue(JNIEnv* env, jstring value) {
  const char* text = env->GetStringUTFChars(value, nullptr);
  if (text == nullptr) {
    env->ExceptionClear();
    return false;
  }
  const bool accepted = isAcceptedHostName(text);
  env->ReleaseStringUTFChars(value, text);
  return accepted;
}

// Calls the lookup with the property's name and judges the value it returns.
bool isAcceptedProperty(JNIEnv* env, jclass holder, jmethodID lookup, const char* propertyName) {
  jstring value = lookUpProperty(env, holder, lookup, propertyName);
  if (value == nullptr) return false;
  const bool accepted = isAcceptedValue(env, value);
  env->DeleteLocalRef(value);
  return accepted;
}

}  // namespace

jstring lookUpProperty(JNIEnv* env, jclass holder, jmethodID lookup, const char* propertyName) {
  jstring name = env->NewStringUTF(propertyName);
  if (name == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jobject value = env->CallStaticObjectMethod(holder, lookup, name);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    value = nullptr;
  } else if (value != nullptr) {
    // Only a String may be read as one; the name's own class says which that is without a
    // class name in the library.
    jclass stringClass = env->GetObjectClass(name);
    if (!env->IsInstanceOf(value, stringClass)) {
      env->DeleteLocalRef(value);
      value = nullptr;
    }
    env->DeleteLocalRef(stringClass);
  }
  env->DeleteLocalRef(name);
  return static_cast<jstring>(value);
}

bool checkHostAuthenticity(JNIEnv* env, const char* /*requestText*/) {
  if (hostUtilsClass == nullptr) return false;
  const char* signature = entryText(1);
  const char* className = entryText(2);
  const char* methodName = entryText(3);
  const char* propertyName = entryText(4);
  if (!isPresent(signature) || !isPresent(className) || !isPresent(methodName) ||
      !isPresent(propertyName)) {
    return false;
  }

  jclass holder = env->FindClass(className);
  if (holder == nullptr) {
    env->ExceptionClear();
    return false;
  }
  bool accepted = false;
  jmethodID lookup = env->GetStaticMethodID(holder, methodName, signature);
  if (lookup == nullptr) {
    env->ExceptionClear();
  } else if (revealCheckTexts()) {
    accepted = acceptsRuntimeOptions(env) &&
               isAcceptedProperty(env, holder, lookup, propertyName) &&
               acceptsSigners(env, hostUtilsClass, holder, lookup) && startAgentWatch(env);
    wipeCheckTexts();
  }
  env->DeleteLocalRef(holder);
  return accepted;
}

}  // namespace tallyvane
