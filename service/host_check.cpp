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
#include <cstddef>
#include <string_view>

#include "service/host_check.h"
#include "service/service.h"
#include "store/string_table.h"

namespace tallyvane {
namespace {

const char* entryText(int index) {
  return reinterpret_cast<const char*>(stringTable[index].plaintext);
}

bool isPresent(const char* text) { return text != nullptr && text[0] != '\0'; }

constexpr std::string_view jarSuffix = ".jar";

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The jar path of a `java -jar` command: up to the first ".jar" that ends the text or is
// followed by a space, since the path itself may hold spaces and the arguments follow it.
// Empty when there is none.
std::string_view jarPath(std::string_view command) {
  for (std::size_t at = command.find(jarSuffix); at != std::string_view::npos;
       at = command.find(jarSuffix, at + 1)) {
    const std::size_t end = at + jarSuffix.size();
    if (end == command.size() || command[end] == ' ') return command.substr(0, end);
  }
  return {};
}

// The last component of a path typed in either separator, as a Windows launch may give it.
std::string_view fileName(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The main class of a `java -m module/main.Class` command's first word; the word itself for a
// main class or a bare module name, which has no '/'.
std::string_view mainClass(std::string_view word) {
  const std::size_t slash = word.find('/');
  if (slash == std::string_view::npos || slash == 0) return word;
  return word.substr(slash + 1);
}

// Whether a launcher command names the host that entry accepts. A jar entry (one ending in
// ".jar") matches the file name of the jar path, from any folder; any other entry matches the
// command's first word whole, or the main class of a module launch.
bool namesHost(std::string_view command, std::string_view entry) {
  if (endsWith(entry, jarSuffix)) return fileName(jarPath(command)) == entry;
  return mainClass(command.substr(0, command.find(' '))) == entry;
}

bool isAcceptedHostName(const char* value) {
  for (int index = 5; index <= 7; ++index) {
    const char* accepted = entryText(index);
    if (isPresent(accepted) && namesHost(value, accepted)) return true;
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
