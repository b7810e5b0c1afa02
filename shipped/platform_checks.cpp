#include "shipped/platform_checks.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tallyvane::elf {
namespace {

const char* const columns[] = {"name", "os", "arch", "libc", "toolchain", "library", "tests", "emulator"};

std::string where(const std::string& path, int line) { return path + ":" + std::to_string(line) + ": "; }

const std::string& column(const Platform& row, const std::string& name, const std::string& at) {
  const auto found = row.find(name);
  if (found == row.end()) throw std::runtime_error(at + "the platform table has no column " + name);
  return found->second;
}

// Whether selector ("*" or "column=value,...") holds for row.
bool selects(const std::string& selector, const Platform& row, const std::string& at) {
  if (selector == "*") return true;
  std::stringstream terms(selector);
  for (std::string term; std::getline(terms, term, ',');) {
    const auto equals = term.find('=');
    if (equals == std::string::npos) {
      throw std::runtime_error(at + "\"" + term + "\" is not column=value (or * for every platform)");
    }
    if (column(row, term.substr(0, equals), at) != term.substr(equals + 1)) return false;
  }
  return true;
}

// word with each {column} replaced by row's value.
std::string expand(const std::string& word, const Platform& row, const std::string& at) {
  std::string out;
  for (std::size_t i = 0; i < word.size();) {
    const auto open = word.find('{', i);
    if (open == std::string::npos) {
      out += word.substr(i);
      break;
    }
    const auto close = word.find('}', open);
    if (close == std::string::npos) throw std::runtime_error(at + "an unclosed { in " + word);
    out += word.substr(i, open - i) + column(row, word.substr(open + 1, close - open - 1), at);
    i = close + 1;
  }
  return out;
}

}  // namespace

std::vector<Platform> readPlatforms(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open the platform table " + path);
  std::vector<Platform> table;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line[0] == '#' || line[0] == ' ') continue;
    std::istringstream words(line);
    Platform row;
    std::string word;
    for (const char* name : columns) {
      if (!(words >> word)) break;
      row[name] = word == "-" ? "" : word;
    }
    if (row.size() != std::size(columns) || words >> word) {
      throw std::runtime_error(where(path, number) + "a row has " + std::to_string(std::size(columns)) +
                               " columns");
    }
    table.push_back(row);
  }
  return table;
}

const Platform& findPlatform(const std::vector<Platform>& table, const std::string& name) {
  for (const Platform& row : table) {
    if (row.at("name") == name) return row;
  }
  throw std::runtime_error("the platform table has no row " + name);
}

std::string formatOf(const Platform& platform) {
  const std::string& os = platform.at("os");
  if (os == "windows") return "pe";
  if (os == "linux") return "elf";
  throw std::runtime_error("tallyvane-elf reads no library of " + os + " (" + platform.at("name") + ")");
}

std::vector<std::string> platformChecks(const std::string& checksPath, const std::vector<Platform>& table,
                                        const Platform& platform, const std::string& only) {
  std::ifstream in(checksPath);
  if (!in) throw std::runtime_error("cannot open the checks " + checksPath);
  const auto slash = checksPath.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : checksPath.substr(0, slash + 1);
  std::vector<const Platform*> loaders;
  for (const Platform& row : table) {
    if (row.at("library") == platform.at("library")) loaders.push_back(&row);
  }
  std::vector<std::string> options;
  bool any = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    std::istringstream words(line);
    std::string selector, name;
    if (!(words >> selector) || selector[0] == '#') continue;
    const std::string at = where(checksPath, number);
    if (!(words >> name)) throw std::runtime_error(at + "a check has a name and its options");
    const std::vector<std::string> raw{std::istream_iterator<std::string>(words), {}};
    // One row's options once, however many rows that load the file give the same.
    std::vector<std::vector<std::string>> seen;
    for (const Platform* row : loaders) {
      if (!selects(selector, *row, at)) continue;
      std::vector<std::string> expanded;
      for (const std::string& word : raw) {
        std::string value = expand(word, *row, at);
        const bool file = !expanded.empty() && (expanded.back() == "--imports" || expanded.back() == "--libc");
        if (file && value[0] != '/') value = folder + value;
        expanded.push_back(value);
      }
      if (std::find(seen.begin(), seen.end(), expanded) != seen.end()) continue;
      seen.push_back(expanded);
      if (!only.empty() && name != only) continue;
      any = true;
      options.insert(options.end(), expanded.begin(), expanded.end());
    }
  }
  if (!any) {
    throw std::runtime_error(checksPath + " lists no check" + (only.empty() ? "" : " " + only) + " for " +
                             platform.at("name"));
  }
  return options;
}

}  // namespace tallyvane::elf
