// What a shipped library of one platform must pass: the platform's row of the platform table
// (platform/platforms.txt) and the lines of a checks file (shipped/checks.txt) that hold for it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tallyvane::elf {

// A row of the platform table, by column: name, os, arch, libc, toolchain, library, tests,
// emulator ("" where the table says -).
using Platform = std::map<std::string, std::string>;

// Every row of the table at path, in its order; throws std::runtime_error naming the file and
// line of a malformed row.
std::vector<Platform> readPlatforms(const std::string& path);

// The row named name; throws std::runtime_error when the table has none.
const Platform& findPlatform(const std::vector<Platform>& table, const std::string& name);

// The file format of the platform's libraries, as Library::format names it: "pe" for Windows,
// "elf" for Linux; throws std::runtime_error for an OS whose libraries this reader cannot read.
std::string formatOf(const Platform& platform);

// The options of the checks the file at checksPath lists for the library of platform, a line
// "<rows> <name> <options>" each: those of every line whose <rows> ("*", or
// "column=value[,column=value...]") holds for a row of table that loads the same library file
// (the platform's own, a musl row that shares it), with {column} replaced by that row's value
// and the file of --imports and --libc taken relative to checksPath. With only, that line's
// alone. Throws std::runtime_error when no line applies or a line is malformed.
std::vector<std::string> platformChecks(const std::string& checksPath, const std::vector<Platform>& table,
                                        const Platform& platform, const std::string& only);

}  // namespace tallyvane::elf
