// Host names and the launcher commands they accept.
//
// The names are the host check's reference data, deciphered: every search and comparison here
// is a loop of its own, since std::string_view's would hand them to memchr and memcmp.
#include "store/host_names.h"

#include "cipher/bytes.h"

namespace tallyvane {
namespace {

constexpr char jarSuffix[] = ".jar";
constexpr std::size_t jarSuffixLength = sizeof jarSuffix - 1;
constexpr std::size_t none = std::string_view::npos;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && equalBytes(a.data(), b.data(), a.size());
}

// text cut to its first count bytes, or from offset on.
std::string_view head(std::string_view text, std::size_t count) { return {text.data(), count}; }
std::string_view tail(std::string_view text, std::size_t offset) {
  return {text.data() + offset, text.size() - offset};
}

bool suffixAt(std::string_view text, std::size_t at) {
  return text.size() - at >= jarSuffixLength && equalBytes(text.data() + at, jarSuffix, jarSuffixLength);
}

std::size_t firstOf(std::string_view text, bool (*matches)(char)) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (matches(text[i])) return i;
  }
  return none;
}

// The last component of a path typed in either separator, as a Windows launch may give it.
std::string_view fileName(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isSeparator(path[i - 1])) return tail(path, i);
  }
  return path;
}

// The main class of a `java -m module/main.Class` command's first word; the word itself for a
// main class or a bare module name, which has no '/'.
std::string_view mainClass(std::string_view word) {
  const std::size_t slash = firstOf(word, [](char c) { return c == '/'; });
  if (slash == none || slash == 0) return word;
  return tail(word, slash + 1);
}

}  // namespace

std::string_view jarPath(std::string_view command) {
  for (std::size_t at = 0; at < command.size(); ++at) {
    if (!suffixAt(command, at)) continue;
    const std::size_t end = at + jarSuffixLength;
    if (end == command.size() || command[end] == ' ') return head(command, end);
  }
  return {};
}

bool namesAJar(std::string_view name) {
  return name.size() >= jarSuffixLength && suffixAt(name, name.size() - jarSuffixLength);
}

std::string_view launchedName(std::string_view command, std::string_view name) {
  if (namesAJar(name)) return fileName(jarPath(command));
  const std::size_t space = firstOf(command, [](char c) { return c == ' '; });
  return mainClass(space == none ? command : head(command, space));
}

bool namesHost(std::string_view command, std::string_view name) {
  return sameText(launchedName(command, name), name);
}

}  // namespace tallyvane
