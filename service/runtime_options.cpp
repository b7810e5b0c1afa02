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

// Each refused option as its argument begins (check_texts.h, javaagent to
// remoteVerificationOff). --patch-module is recorded as "--patch-module=...", and so is
// --upgrade-module-path; an @ file's and a -XX:VMOptionsFile='s contents one argument each.
constexpr int firstRefused = static_cast<int>(CheckText::javaagent);
constexpr int lastRefused = static_cast<int>(CheckText::remoteVerificationOff);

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
  for (int index = firstRefused; index <= lastRefused; ++index) {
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

bool acceptsArgument(JNIEnv* env, jobjectArray arguments, jsize index) {
  jobject element = env->GetObjectArrayElement(arguments, index);
  if (cleared(env)) return false;
  if (element == nullptr) return true;
  const bool accepted = isAcceptedArgument(env, element);
  env->DeleteLocalRef(element);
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
  jclass holder = env->FindClass(className);
  wipeBytes(className, sizeof className);
  if (clearReporting(env, {CheckText::saidOptionsUnread}) || holder == nullptr) return false;
  bool accepted = false;
  jmethodID lookup = env->GetStaticMethodID(holder, memberName(Member::runtimeArguments),
                                            memberDescriptor(Member::runtimeArguments));
  if (!clearReporting(env, {CheckText::saidOptionsUnread}) && lookup != nullptr) {
    auto arguments = static_cast<jobjectArray>(env->CallStaticObjectMethod(holder, lookup));
    if (clearReporting(env, {CheckText::saidOptionsUnread})) {
      accepted = false;
    } else if (arguments == nullptr) {
      accepted = true;  // HotSpot's answer for a JVM started without options
    } else {
      const jsize count = env->GetArrayLength(arguments);
      accepted = true;
      for (jsize index = 0; accepted && index < count; ++index) {
        accepted = acceptsArgument(env, arguments, index);
      }
      env->DeleteLocalRef(arguments);
    }
  }
  env->DeleteLocalRef(holder);
  return accepted;
}

}  // namespace tallyvane
