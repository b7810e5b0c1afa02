// The host-authenticity check: is the library running inside the application it was built for?
//
// Its reference data is in the enciphered string table, so none of it stands in the clear in
// the binary:
//   entry 1  JNI signature of the lookup method     (Ljava/lang/String;)Ljava/lang/String;
//   entry 2  class that holds it                    java/lang/System
//   entry 3  the static lookup method               getProperty
//   entry 4  the property that names the host       sun.java.command
//   entry 5, 6, 7  accepted host names; an empty entry accepts nothing
// The check calls entry2.entry3(entry4) and accepts when the result, up to its first space (the
// launcher puts the main class or jar first, then the arguments), equals one of entries 5 to 7
// byte for byte. It also requires that util/Utils was found in this call. A vendor whose
// launcher names the application differently points entry 4 at a property of its own; the
// lookup method must take one String and return a String.
//
// This keeps the check's data out of plain sight; it does not stop anyone who can run the
// library under a debugger or hand it a JNI environment of their own.
#include <cstring>

#include "service/service.h"
#include "store/string_table.h"

namespace tallyvane {
namespace {

const char* entryText(int index) {
  return reinterpret_cast<const char*>(stringTable[index].plaintext);
}

bool isPresent(const char* text) { return text != nullptr && text[0] != '\0'; }

bool isAcceptedHostName(const char* value) {
  const std::size_t nameLength = std::strcspn(value, " ");
  for (int index = 5; index <= 7; ++index) {
    const char* accepted = entryText(index);
    if (!isPresent(accepted)) continue;
    if (std::strlen(accepted) == nameLength && std::memcmp(accepted, value, nameLength) == 0) {
      return true;
    }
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
  jstring name = env->NewStringUTF(propertyName);
  if (name == nullptr) {
    env->ExceptionClear();
    return false;
  }
  jobject value = env->CallStaticObjectMethod(holder, lookup, name);
  bool accepted = false;
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
  } else if (value != nullptr) {
    accepted = isAcceptedValue(env, static_cast<jstring>(value));
  }
  if (value != nullptr) env->DeleteLocalRef(value);
  env->DeleteLocalRef(name);
  return accepted;
}

}  // namespace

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
  } else {
    accepted = isAcceptedProperty(env, holder, lookup, propertyName);
  }
  env->DeleteLocalRef(holder);
  return accepted;
}

}  // namespace tallyvane
