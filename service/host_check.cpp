// The host-authenticity check: is the library running inside the application it was built for?
//
// What each of entries 1 to 7 holds, and the launch forms each host entry accepts, are in
// docs/shipping.md. The check's reference data lives only in the enciphered string table, so
// none of it stands in the clear in the binary. The lookup is read
// from the table rather than fixed here so that a vendor whose launcher hides the command can
// point it at a property of their own.
//
// This keeps the check's data out of plain sight; it does not stop anyone who can run the
// library under a debugger or hand it a JNI environment of their own.
#include "service/host_check.h"
#include "cipher/bytes.h"
#include "service/agent_watch.h"
#include "service/jni_call.h"
#include "service/runtime_image.h"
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

// Whether value is a String whose text is accepted by accepts, read while the JVM lends it.
bool textIs(JNIEnv* env, jobject value, bool (*accepts)(const char*)) {
  const UtfChars text(env, value);
  return text.text() != nullptr && accepts(text.text());
}

// Calls the lookup with the property's name and judges the value it returns.
bool isAcceptedProperty(JNIEnv* env, jclass holder, jmethodID lookup, const char* propertyName) {
  jstring value = lookUpProperty(env, holder, lookup, propertyName);
  if (value == nullptr) {
    reportRefusal(env, {CheckText::saidNoHostName});
    return false;
  }
  const bool accepted = textIs(env, value, isAcceptedHostName);
  if (!accepted) reportRefusal(env, {CheckText::saidHostName, value});
  env->DeleteLocalRef(value);
  return accepted;
}

bool isDebugOn(const char* text) {
  const char* expected = checkText(CheckText::debugOn);
  std::size_t at = 0;
  while (expected[at] != '\0' && text[at] == expected[at]) ++at;
  return expected[at] == '\0' && text[at] == '\0';
}

// Whether the JVM was launched with -Dtallyvane.debug=true, read as the check reads the host name.
bool isDebugRequested(JNIEnv* env, jclass holder, jmethodID lookup) {
  jstring value = lookUpProperty(env, holder, lookup, checkText(CheckText::debugProperty));
  if (value == nullptr) return false;
  const bool requested = textIs(env, value, isDebugOn);
  env->DeleteLocalRef(value);
  return requested;
}

// Why util.Utils is missing: each class path entry that holds package util and how it is signed
// (a jar signed unlike the others makes the JVM refuse the class), then the exception its lookup
// throws again; or its lack of log(String).
void reportUtilsFailure(JNIEnv* env) {
  if (!reportingRefusals()) return;
  jobject holders = utilPackageHolders(env);
  jclass utils = env->FindClass(checkText(CheckText::utilsClass));
  if (!clearReporting(env, {CheckText::saidUtilsNotLoaded, holders})) {
    env->DeleteLocalRef(utils);
    reportRefusal(env, {CheckText::saidNoLog});
  }
  env->DeleteLocalRef(holders);
}

bool reportsRefusals = false;  // for the length of one check, under the service's lock

// The line itself, built by a StringBuilder and written by System.err.println(Object) at once;
// any failure on the way writes nothing.
void writeReport(JNIEnv* env, std::initializer_list<Said> parts, jthrowable cause) {
  jobject line = newLine(env);
  if (!appendParts(env, line, {CheckText::saidRefused}) || !appendParts(env, line, parts) ||
      !appendParts(env, line, {cause})) {
    return;
  }
  jclass system = findClass(env, memberClass(Member::systemErr));
  if (system == nullptr) return;
  jfieldID err = env->GetStaticFieldID(system, memberName(Member::systemErr),
                                       memberDescriptor(Member::systemErr));
  jobject stream = cleared(env) || err == nullptr ? nullptr : env->GetStaticObjectField(system, err);
  jmethodID println = methodOf(env, stream, Member::printedLine);
  if (println != nullptr) env->CallVoidMethod(stream, println, line);
}

// Writes the line in a local frame of its own; leaves no exception pending.
void report(JNIEnv* env, std::initializer_list<Said> parts, jthrowable cause) {
  const LocalFrame frame(env);
  if (!frame.open()) return;
  writeReport(env, parts, cause);
  cleared(env);
}

}  // namespace

bool reportingRefusals() { return reportsRefusals; }

jobject newLine(JNIEnv* env) {
  jclass builder = findClass(env, memberClass(Member::newBuilder));
  if (builder == nullptr) return nullptr;
  jmethodID create = env->GetMethodID(builder, memberName(Member::newBuilder),
                                      memberDescriptor(Member::newBuilder));
  jobject line = cleared(env) || create == nullptr ? nullptr : env->NewObject(builder, create);
  return cleared(env) ? nullptr : line;
}

// StringBuilder.append(Object) adds each object's toString(); the references made die with the
// frame.
bool appendParts(JNIEnv* env, jobject line, std::initializer_list<Said> parts) {
  const LocalFrame frame(env);
  for (const Said& part : parts) {
    if (part.word == 0) continue;
    jobject piece = part.word <= checkTextCount
                        ? newString(env, checkText(static_cast<CheckText>(part.word - 1)))
                        : reinterpret_cast<jobject>(part.word);
    if (piece == nullptr || callObject(env, line, Member::appended, piece) == nullptr) return false;
  }
  return true;
}

void reportRefusal(JNIEnv* env, std::initializer_list<Said> parts) {
  if (reportsRefusals) report(env, parts, nullptr);
}

bool clearReporting(JNIEnv* env, std::initializer_list<Said> parts) {
  if (!env->ExceptionCheck()) return false;
  jthrowable cause = reportsRefusals ? env->ExceptionOccurred() : nullptr;
  env->ExceptionClear();
  if (cause != nullptr) {
    report(env, parts, cause);
    env->DeleteLocalRef(cause);
  }
  return true;
}

jstring lookUpProperty(JNIEnv* env, jclass holder, jmethodID lookup, const char* propertyName) {
  jstring name = newString(env, propertyName);
  if (name == nullptr) return nullptr;
  jobject value = callStatic(env, holder, lookup, name);
  if (value != nullptr) {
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

  jclass holder = findClass(env, className);
  if (holder == nullptr) return false;
  bool accepted = false;
  jmethodID lookup = staticMethodOf(env, holder, methodName, signature);
  if (lookup != nullptr && revealCheckTexts()) {
    reportsRefusals = isDebugRequested(env, holder, lookup);
    if (hostUtilsClass == nullptr) {
      reportUtilsFailure(env);
    } else {
      accepted = acceptsRuntimeOptions(env) &&
                 isAcceptedProperty(env, holder, lookup, propertyName) &&
                 acceptsSigners(env, hostUtilsClass, holder, lookup) &&
                 acceptsRuntimeImage(env) && startAgentWatch(env);
    }
    reportsRefusals = false;
    wipeCheckTexts();
  }
  env->DeleteLocalRef(holder);
  return accepted;
}

}  // namespace tallyvane
