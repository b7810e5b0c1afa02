// What a 64-bit little-endian ELF shared library asks of the system that loads it: the
// libraries it needs, the symbols it imports with the versions they need, its loadable
// segments and how much of it is loaded. A 64-bit Windows DLL is read for its needed DLLs, its
// imports (by DLL, with no version) and its size. Read from the file's own tables, for the checks that
// judge a library before it ships.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallyvane::elf {

struct Import {
  std::string name;
  std::string version;  // empty when the symbol asks for no version
  std::string library;  // the library the version belongs to (a DLL's: the DLL); may be empty
  bool weak = false;
};

struct LoadSegment {
  std::uint64_t offset = 0;
  std::uint64_t address = 0;
  std::uint64_t fileSize = 0;
  std::uint64_t memorySize = 0;
  std::uint64_t alignment = 0;
};

struct Library {
  std::uint16_t machine = 0;                     // e_machine: 62 x86-64, 183 AArch64
  std::uint64_t fileSize = 0;
  std::uint64_t loadedSectionBytes = 0;          // the sections the loader maps, together
  std::vector<std::string> needed;               // DT_NEEDED, in order
  std::vector<Import> imports;                   // undefined dynamic symbols
  std::vector<std::string> exports;              // defined dynamic symbols
  std::vector<LoadSegment> loads;                // PT_LOAD
  bool bindNow = false;                          // DF_BIND_NOW or DF_1_NOW
};

// Reads path, ELF or PE; throws std::runtime_error naming what is wrong when it is no such library.
Library readLibrary(const std::string& path);

// The file's size and the bytes its loaded sections take: the SHF_ALLOC sections of an ELF
// library, the sections' virtual sizes of a PE DLL. Throws std::runtime_error for another file.
struct Size {
  std::uint64_t file = 0;
  std::uint64_t loaded = 0;
};
Size readSize(const std::string& path);

// "GLIBC_2.17" -> {2, 17}; empty for a version of another form.
std::vector<unsigned> glibcVersion(const std::string& version);

}  // namespace tallyvane::elf
