// The bytes that a generated source defines an array of, read back from the text that
// appendByteArray (generator/source_writer.h) writes, for the tests and fuzzers that check what the
// generator wrote without compiling it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tallyvane {

// The lines of the definition "... name[...] = {" ... "};" in source, each as the bytes it
// holds. False when source defines no array of that name, or when the definition holds anything
// but lines of 0xHH constants separated by ", ", each line ending in a comma and braced as a
// whole or not at all.
inline bool definedByteRows(std::string_view source, std::string_view name,
                            std::vector<std::vector<std::uint8_t>>& rows) {
  rows.clear();
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::size_t at = 0;
  for (;; at += name.size()) {
    at = source.find(name, at);
    if (at == std::string_view::npos) return false;
    const bool nameBegins = at == 0 || source[at - 1] == ' ';
    if (nameBegins && source.substr(at + name.size(), 1) == "[") break;
  }
  const std::size_t open = source.find(" = {\n", at);
  if (open == std::string_view::npos ||
      source.substr(at, open - at).find(';') != std::string_view::npos) {
    return false;
  }
  at = open + 5;
  for (;;) {
    const std::size_t end = source.find('\n', at);
    if (end == std::string_view::npos) return false;
    std::string_view line = source.substr(at, end - at);
    at = end + 1;
    if (line == "};") return true;
    if (line.substr(0, 4) != "    " || line.size() < 5 || line.back() != ',') return false;
    line = line.substr(4, line.size() - 5);
    if (line.front() == '{') {
      if (line.size() < 2 || line.back() != '}') return false;
      line = line.substr(1, line.size() - 2);
    }
    std::vector<std::uint8_t> row;
    for (std::size_t i = 0;; i += 6) {
      if (line.size() < i + 4 || line[i] != '0' || line[i + 1] != 'x') return false;
      const int high = digit(line[i + 2]);
      const int low = digit(line[i + 3]);
      if (high < 0 || low < 0) return false;
      row.push_back(static_cast<std::uint8_t>(high * 16 + low));
      if (line.size() == i + 4) break;
      if (line.substr(i + 4, 2) != ", ") return false;
    }
    rows.push_back(row);
  }
}

// The bytes of that definition, all lines in order; empty when there is none.
inline std::vector<std::uint8_t> definedBytes(std::string_view source, std::string_view name) {
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<std::uint8_t> bytes;
  if (!definedByteRows(source, name, rows)) return bytes;
  for (const auto& row : rows) bytes.insert(bytes.end(), row.begin(), row.end());
  return bytes;
}

}  // namespace tallyvane
