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
#include "store/secret_key.h"
#include "store/string_table.h"

namespace tallyvane {
namespace {

const char* entryText(int index) {
  return reinterpret_cast<const char*>(stringTable[index].plaintext);
}

bool isPresent(const char* text) { return text != nullptr && text[0] != '\0'; }

bool isAcceptedHostName(const char* value) {
  const std::string_view command(value, textLength(value));
  for (int index = firstHostEntry; index < firstHostEntry + hostEntryCount; ++index) {
    const char* accepted = entryText(index);
    if (!isPresent(accepted)) continue;
    const std::string_view name(accepted, textLength(accepted));
    if (namesHost(command, name)) {
      // The key of the secret, from the name as the command holds it: a comparison patched to
      // match records another name's, and entry 0 deciphers to bytes the reveal refuses.
      const std::string_view launched = launchedName(command, name);
      recordAcceptedHost(index, launched.data(), launched.size());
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
  jstring value = lookUpProperty(env, holder, lookup, propertyName);
  if (value == nullptr) {
    reportRefusal(env, {CheckText::saidNoHostName});
    return false;
  }
  const bool accepted = isAcceptedValue(env, value);
  if (!accepted) reportRefusal(env, {CheckText::saidHostName, value});
  env->DeleteLocalRef(value);
  return accepted;
}

// Whether the JVM was launched with -Dtallyvane.debug=true, read as the check reads the host name.
bool isDebugRequested(JNIEnv* env, jclass holder, jmethodID lookup) {
  jstring value = lookUpProperty(env, holder, lookup, checkText(CheckText::debugProperty));
  if (value == nullptr) return false;
  bool requested = false;
  const char* text = env->GetStringUTFChars(value, nullptr);
  if (text == nullptr) {
    env->ExceptionClear();
  } else {
    const char* expected = checkText(CheckText::debugOn);
    std::size_t at = 0;
    while (expected[at] != '\0' && text[at] == expected[at]) ++at;
    requested = expected[at] == '\0' && text[at] == '\0';
    env->ReleaseStringUTFChars(value, text);
  }
  env->DeleteLocalRef(value);
  return requested;
}

// Why util.Utils is missing: the exception its lookup throws again, or its lack of log(String).
void reportUtilsFailure(JNIEnv* env) {
  if (!reportingRefusals()) return;
  jclass utils = env->FindClass(checkText(CheckText::utilsClass));
  if (clearReporting(env, {CheckText::saidUtilsNotLoaded})) return;
  if (utils != nullptr) env->DeleteLocalRef(utils);
  reportRefusal(env, {CheckText::saidNoLog});
}

bool reportsRefusals = false;  // for the length of one check, under the service's lock

void writeReport(JNIEnv* env, std::initializer_list<Said> parts, jthrowable cause) {
  jobject line = env->NewStringUTF(checkText(CheckText::saidRefused));
  if (line == nullptr) return;
  // Entry 1 is the descriptor of String.concat(String), as the build makes sure.
  jmethodID concat = methodOf(env, line, checkText(CheckText::concat), entryText(1));
  if (concat == nullptr) return;
  // Each piece's own toString(), looked up on its own class; null pieces add nothing.
  auto append = [&](jobject piece) {
    if (line == nullptr || piece == nullptr) return;
    jmethodID describe =
        methodOf(env, piece, checkText(CheckText::toStringName), checkText(CheckText::toString));
    jobject text = describe == nullptr ? nullptr : env->CallObjectMethod(piece, describe);
    if (env->ExceptionCheck() || text == nullptr) {
      line = nullptr;
      return;
    }
    line = env->CallObjectMethod(line, concat, text);
    if (env->ExceptionCheck()) line = nullptr;
  };
  for (const Said& part : parts) {
    if (part.object != nullptr) {
      append(part.object);
    } else if (part.text != CheckText::count && line != nullptr) {
      jobject text = env->NewStringUTF(checkText(part.text));
      if (text == nullptr) return;
      append(text);
    }
  }
  append(cause);
  if (line == nullptr) return;
  jclass system = env->FindClass(checkText(CheckText::systemClass));
  if (system == nullptr) return;
  jfieldID err = env->GetStaticFieldID(system, checkText(CheckText::errField),
                                       checkText(CheckText::printStreamType));
  jobject stream = err == nullptr ? nullptr : env->GetStaticObjectField(system, err);
  if (env->ExceptionCheck() || stream == nullptr) return;
  jmethodID println = methodOf(env, stream, checkText(CheckText::println),
                                     checkText(CheckText::fromString));
  if (println != nullptr) env->CallVoidMethod(stream, println, line);
}

}  // namespace

jmethodID methodOf(JNIEnv* env, jobject target, const char* name, const char* signature) {
  jclass type = env->GetObjectClass(target);
  jmethodID method = env->GetMethodID(type, name, signature);
  env->DeleteLocalRef(type);
  if (method == nullptr) env->ExceptionClear();
  return method;
}

bool reportingRefusals() { return reportsRefusals; }

void reportRefusal(JNIEnv* env, std::initializer_list<Said> parts) {
  if (!reportsRefusals || env->PushLocalFrame(32) != 0) {
    if (reportsRefusals) env->ExceptionClear();
    return;
  }
  writeReport(env, parts, nullptr);
  env->ExceptionClear();
  env->PopLocalFrame(nullptr);
}

bool clearReporting(JNIEnv* env, std::initializer_list<Said> parts) {
  if (!env->ExceptionCheck()) return false;
  if (!reportsRefusals) {
    env->ExceptionClear();
    return true;
  }
  jthrowable cause = env->ExceptionOccurred();
  env->ExceptionClear();
  if (env->PushLocalFrame(32) == 0) {
    writeReport(env, parts, cause);
    env->ExceptionClear();
    env->PopLocalFrame(nullptr);
  } else {
    env->ExceptionClear();
  }
  if (cause != nullptr) env->DeleteLocalRef(cause);
  return true;
}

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
    reportsRefusals = isDebugRequested(env, holder, lookup);
    if (hostUtilsClass == nullptr) {
      reportUtilsFailure(env);
    } else {
      accepted = acceptsRuntimeOptions(env) &&
                 isAcceptedProperty(env, holder, lookup, propertyName) &&
                 acceptsSigners(env, hostUtilsClass, holder, lookup) && startAgentWatch(env);
    }
    reportsRefusals = false;
    wipeCheckTexts();
  }
  env->DeleteLocalRef(holder);
  return accepted;
}

}  // namespace tallyvane
