#include "shipped/platform_checks.h"

#include "shipped/elf_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tallyvane::elf {
namespace {

const char* const columns[] = {"name",      "os",      "arch",  "machine",  "libc", "floor",
                               "size",      "toolchain", "library", "tests", "emulator", "title"};

// The columns a row may leave as "-": floor only where its C library has no symbol versions.
bool mayBeEmpty(const std::string& column, const Platform& row) {
  if (column == "toolchain" || column == "emulator") return true;
  return column == "floor" && row.at("libc") != "glibc";
}

// What a column's value must look like, and what it is, for the message of one that does not.
bool wellFormed(const std::string& column, const std::string& value, std::string& what) {
  // Digits of a machine number, which a header holds in 16 bits.
  const auto number = [](const std::string& digits, const char* allowed, int base) {
    return !digits.empty() && digits.size() <= 5 && digits.find_first_not_of(allowed) == std::string::npos &&
           std::stoul(digits, nullptr, base) <= 0xffff;
  };
  if (column == "machine") {
    what = "what its library is built for, elf:<e_machine> or pe:0x<Machine>";
    return (value.rfind("elf:", 0) == 0 && number(value.substr(4), "0123456789", 10)) ||
           (value.rfind("pe:0x", 0) == 0 && number(value.substr(5), "0123456789abcdefABCDEF", 16));
  }
  if (column == "floor") {
    what = "the oldest version of its C library it loads on, such as 2.17";
    return value.find('.') != std::string::npos && glibcVersion("GLIBC_" + value).size() >= 2;
  }
  if (column == "size") {
    what = "the most its library may take, file=<bytes>, loaded=<bytes> or both joined by a comma";
    try {
      sizeLimits(value);
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  }
  return true;
}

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
    const std::string name = word.substr(open + 1, close - open - 1);
    const std::string& value = column(row, name, at);
    if (value.empty()) {
      throw std::runtime_error(at + "the row " + row.at("name") + " gives no " + name + " (column " + name +
                               "), which this check needs");
    }
    out += word.substr(i, open - i) + value;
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
    words >> word;
    const std::string at = where(path, number) + "the row " + word;
    for (const char* name : columns) {
      if (row.size() > 0 && !(words >> word)) {
        throw std::runtime_error(at + " has no column " + name + ": every row gives every column, - where it may");
      }
      row[name] = word;
    }
    if (words >> word) throw std::runtime_error(at + " has more cells than the table's columns");
    for (const char* name : columns) {
      std::string& value = row[name];
      std::string what;
      if (value == "-") {
        value.clear();
        if (mayBeEmpty(name, row)) continue;
        wellFormed(name, value, what);
        throw std::runtime_error(at + " gives no " + name + " (column " + name + "), which " +
                                 (std::string(name) == "floor" ? "a glibc row" : "every row") + " gives" +
                                 (what.empty() ? "" : ": " + what));
      }
      if (!wellFormed(name, value, what)) {
        throw std::runtime_error(at + " gives " + name + " \"" + value + "\" (column " + name + "), not " + what);
      }
    }
    std::replace(row["title"].begin(), row["title"].end(), '_', ' ');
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

Machine machineOf(const std::string& cell) {
  std::string what;
  if (!wellFormed("machine", cell, what)) throw std::runtime_error("\"" + cell + "\" is not " + what);
  const auto colon = cell.find(':');
  const bool elf = cell.compare(0, colon, "elf") == 0;
  return {cell.substr(0, colon), static_cast<std::uint16_t>(std::stoul(cell.substr(colon + 1), nullptr, elf ? 10 : 16))};
}

std::vector<SizeLimit> sizeLimits(const std::string& rule) {
  std::vector<SizeLimit> limits;
  std::stringstream terms(rule);
  for (std::string term; std::getline(terms, term, ',');) {
    const auto equals = term.find('=');
    const std::string what = term.substr(0, equals);
    const std::string bytes = equals == std::string::npos ? "" : term.substr(equals + 1);
    const bool known = what == "file" || what == "loaded";
    if (!known || bytes.empty() || bytes.size() > 18 || bytes.find_first_not_of("0123456789") != std::string::npos ||
        std::any_of(limits.begin(), limits.end(), [&](const SizeLimit& l) { return l.what == what; })) {
      throw std::runtime_error("the size rule \"" + rule +
                               "\" is not file=<bytes>, loaded=<bytes> or both joined by a comma");
    }
    limits.push_back({what, std::stoull(bytes)});
  }
  if (limits.empty()) throw std::runtime_error("an empty size rule");
  return limits;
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
