// The options the JVM was started with, read through jdk.internal.misc.VM.getRuntimeArguments, a
// native method of the platform: unlike a system property, no code of the application can
// change what it returns. The class is named by the check's texts, whatever class entry 2 names
// for the property lookup, so that its name stands in the library only as ciphertext.
#include "service/runtime_options.h"

#include "cipher/wipe.h"
#include "service/host_check.h"
#include "service/jni_call.h"
#include "store/check_texts.h"

namespace tallyvane {
namespace {

// Each refused option as its argument begins, the list of check_texts.h: TALLYVANE_REFUSED_OPTIONS
// expands to one block of texts, so its first text and its length name every one of them.
// --patch-module is recorded as "--patch-module=...", and so is --upgrade-module-path; an @
// file's and a -XX:VMOptionsFile='s contents one argument each.
constexpr int firstRefused = static_cast<int>(refusedOptions[0]);
constexpr int refusedCount = static_cast<int>(sizeof refusedOptions / sizeof refusedOptions[0]);
constexpr bool refusedAreOneBlock() {
  for (int index = 0; index < refusedCount; ++index) {
    if (static_cast<int>(refusedOptions[index]) != firstRefused + index) return false;
  }
  return true;
}
static_assert(refusedAreOneBlock(), "the loop below reads the refused options as one block");

bool beginsWith(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

// The -XX: options among them may also come from a -XX:Flags= file, which the JVM records as
// its lines stand, without the -XX: ("-BytecodeVerificationRemote", "+EnableJVMCI",
// "JVMCILibPath=..."): each is refused in that form as well. No option of the command line
// begins that way, so the bare form is the flag's value whichever way it was set.
bool isRefusedFlagFileLine(const char* argument, const char* option) {
  const char* flagPrefix = checkText(CheckText::flagOption);
  if (!beginsWith(option, flagPrefix)) return false;
  while (*flagPrefix != '\0') ++flagPrefix, ++option;
  return beginsWith(argument, option);
}

bool isRefusedRuntimeOption(const char* argument) {
  for (int index = firstRefused; index < firstRefused + refusedCount; ++index) {
    const char* option = checkText(static_cast<CheckText>(index));
    if (beginsWith(argument, option) || isRefusedFlagFileLine(argument, option)) return true;
  }
  return false;
}

// Whether argument is no refused option; a refused one is reported, a native agent's (a
// debugger's -agentlib:jdwp and -Xrunjdwp among them) with where to read how to debug a build
// that refuses it, and one that cannot be read is refused.
bool isAcceptedArgument(JNIEnv* env, jobject argument) {
  const UtfChars text(env, argument);
  if (text.text() == nullptr) return false;
  if (!isRefusedRuntimeOption(text.text())) return true;
  const bool agent = beginsWith(text.text(), checkText(CheckText::agentlib)) ||
                     beginsWith(text.text(), checkText(CheckText::xrun));
  reportRefusal(env, {CheckText::saidOption, argument, agent ? CheckText::saidDebugging : CheckText::count});
  return false;
}

bool acceptsArgument(JNIEnv* env, jobject arguments, jsize index) {
  jobject element = elementOf(env, arguments, index);
  const bool accepted = isAcceptedArgument(env, element);
  deleteLocal(env, element);
  return accepted;
}

}  // namespace

bool acceptsRuntimeOptions(JNIEnv* env) {
  // The class name put together from its two parts, in a buffer of its own that is wiped after.
  char className[2 * checkTextSlotSize] = {};
  int length = 0;
  const CheckText parts[] = {CheckText::optionsClassPackage, CheckText::optionsClassName};
  for (CheckText part : parts) {
    for (const char* c = checkText(part); *c != '\0'; ++c) className[length++] = *c;
  }
  jobject arguments = nullptr;
  jthrowable cause = nullptr;
  const bool read = calledStatic(env, className, Member::runtimeArguments, arguments, cause);
  wipeBytes(className, sizeof className);
  if (!read) {
    reportCause(env, {CheckText::saidOptionsUnread}, cause);
    return false;
  }
  // A null answer is HotSpot's for a JVM started without options.
  const jsize count = lengthOf(env, arguments);
  bool accepted = true;
  for (jsize index = 0; accepted && index < count; ++index) {
    accepted = acceptsArgument(env, arguments, index);
  }
  deleteLocal(env, arguments);
  return accepted;
}

}  // namespace tallyvane
