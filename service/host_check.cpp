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
  deleteLocal(env, value);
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
  deleteLocal(env, value);
  return requested;
}

// Why util.Utils is missing: each class path entry that holds package util and how it is signed
// (a jar signed unlike the others makes the JVM refuse the class), then the exception its lookup
// throws again; or its lack of log(String).
void reportUtilsFailure(JNIEnv* env) {
  if (!reportingRefusals()) return;
  jobject holders = utilPackageHolders(env);
  jthrowable cause = nullptr;
  jclass utils = findClass(env, checkText(CheckText::utilsClass), cause);
  if (utils == nullptr) {
    reportCause(env, {CheckText::saidUtilsNotLoaded, holders}, cause);
  } else {
    deleteLocal(env, utils);
    reportRefusal(env, {CheckText::saidNoLog});
  }
  deleteLocal(env, holders);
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
  callVoid(env, staticFieldOf(env, Member::systemErr), Member::printedLine, line);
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

jobject newLine(JNIEnv* env) { return newObject(env, Member::newBuilder); }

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

void reportCause(JNIEnv* env, std::initializer_list<Said> parts, jthrowable cause) {
  if (cause == nullptr) return;
  if (reportsRefusals) report(env, parts, cause);
  deleteLocal(env, cause);
}

jstring lookUpProperty(JNIEnv* env, jclass holder, jmethodID lookup, const char* propertyName) {
  jstring name = newString(env, propertyName);
  if (name == nullptr) return nullptr;
  jobject value = callStatic(env, holder, lookup, name);
  if (value != nullptr) {
    // Only a String may be read as one; the name's own class says which that is without a
    // class name in the library.
    if (!isInstanceLike(env, value, name)) {
      deleteLocal(env, value);
      value = nullptr;
    }
  }
  deleteLocal(env, name);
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
  deleteLocal(env, holder);
  return accepted;
}

}  // namespace tallyvane
