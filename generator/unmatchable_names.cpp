// The host names no launch could match, which the build refuses: beside the matching itself
// (store/host_names.cpp), and apart from it, since the shipped library never asks.
#include "store/host_names.h"

namespace tallyvane {
namespace {

constexpr std::size_t none = std::string_view::npos;

std::size_t firstOf(std::string_view text, bool (*matches)(char)) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (matches(text[i])) return i;
  }
  return none;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::size_t unmatchableAt(std::string_view name) {
  const std::size_t separator = firstOf(name, isSeparator);
  if (!namesAJar(name)) {
    const std::size_t space = firstOf(name, [](char c) { return c == ' '; });
    return space < separator ? space : separator;
  }
  // Launched by a path that is the name itself, the check's jar path ends where the name
  // would be cut short.
  const std::size_t cut = jarPath(name).size();
  const std::size_t cutAt = cut < name.size() ? cut : none;
  return separator < cutAt ? separator : cutAt;
}

}  // namespace tallyvane
