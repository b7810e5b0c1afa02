// What a shipped library of one platform must pass: the platform's row of the platform table
// (platform/platforms.txt) and the lines of a checks file (shipped/checks.txt) that hold for it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tallyvane::elf {

// A row of the platform table, by column: name, os, arch, machine, libc, floor, size, toolchain,
// library, tests, emulator, title ("" where the table says -; the title with its spaces).
using Platform = std::map<std::string, std::string>;

// Every row of the table at path, in its order; throws std::runtime_error naming the file, line,
// row and column of a row that lacks a column, gives - where the column needs a value (a glibc
// row's floor, every row's machine and size) or a value of another form.
std::vector<Platform> readPlatforms(const std::string& path);

// The row named name; throws std::runtime_error when the table has none.
const Platform& findPlatform(const std::vector<Platform>& table, const std::string& name);

// What a library must be built for, from a machine column's value ("elf:62", "pe:0x8664"): the
// file format as Library::format names it, and the machine number of its header. Throws
// std::runtime_error for a value of another form.
struct Machine {
  std::string format;
  std::uint16_t number = 0;
};
Machine machineOf(const std::string& cell);

// A size rule of the table ("file=65536", "loaded=65536", "file=73728,loaded=73728"): what each
// limit holds to ("file" or "loaded") and its bytes. Throws std::runtime_error for another form.
struct SizeLimit {
  std::string what;
  std::uint64_t bytes = 0;
};
std::vector<SizeLimit> sizeLimits(const std::string& rule);

// The options of the checks the file at checksPath lists for the library of platform, a line
// "<rows> <name> <options>" each: those of every line whose <rows> ("*", or
// "column=value[,column=value...]") holds for a row of table that loads the same library file
// (the platform's own, a musl row that shares it), with {column} replaced by that row's value
// and the file of --imports and --libc taken relative to checksPath. With only, that line's
// alone. Throws std::runtime_error when no line applies, a line is malformed or names a column
// that a row it holds for leaves as -.
std::vector<std::string> platformChecks(const std::string& checksPath, const std::vector<Platform>& table,
                                        const Platform& platform, const std::string& only);

}  // namespace tallyvane::elf
