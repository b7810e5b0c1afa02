// Host names and the launcher commands they accept.
#include "store/host_names.h"

#include <algorithm>

namespace tallyvane {
namespace {

constexpr std::string_view jarSuffix = ".jar";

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

}  // namespace

bool namesAJar(std::string_view name) {
  return name.size() >= jarSuffix.size() &&
         name.substr(name.size() - jarSuffix.size()) == jarSuffix;
}

bool namesHost(std::string_view command, std::string_view name) {
  if (namesAJar(name)) return fileName(jarPath(command)) == name;
  return mainClass(command.substr(0, command.find(' '))) == name;
}

std::size_t unmatchableAt(std::string_view name) {
  if (!namesAJar(name)) return name.find_first_of(" /\\");
  // Launched by a path that is the name itself, the check's jar path ends where the name
  // would be cut short.
  const std::size_t cut = jarPath(name).size();
  return std::min(name.find_first_of("/\\"), cut < name.size() ? cut : std::string_view::npos);
}

}  // namespace tallyvane
