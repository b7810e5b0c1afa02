// What a 64-bit library shows whoever holds the file and asks of the system that loads it,
// read from the file's own tables for the checks that judge it before it ships. An ELF file
// (little-endian): the libraries it needs, the symbols it imports with the versions they need,
// its exports, sections, symbol table, debug link and loadable segments. A Windows DLL (PE32+):
// the DLLs it needs, its imports (by DLL, with no version), its export directory, sections and
// COFF symbol table.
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
  std::string format;                            // "elf" or "pe"
  std::uint16_t machine = 0;                     // e_machine (62 x86-64, 183 AArch64) or a PE machine
  std::uint64_t fileSize = 0;
  std::uint64_t loadedSectionBytes = 0;          // the sections the loader maps, together
  std::vector<std::string> needed;               // DT_NEEDED, in order
  std::vector<Import> imports;                   // undefined dynamic symbols
  std::vector<std::string> exports;              // defined dynamic symbols; a DLL's exports by name
  std::uint64_t exportEntries = 0;               // every export, by name or by ordinal only
  std::vector<std::string> sections;             // section names, in order
  std::uint64_t symbolTableEntries = 0;          // .symtab or the COFF symbol table
  std::string debugLink;                         // the file .gnu_debuglink names; empty without one
  bool dynamicSymbols = false;                   // an ELF file's .dynsym, a DLL's import table
  std::vector<LoadSegment> loads;                // PT_LOAD
  bool bindNow = false;                          // DF_BIND_NOW or DF_1_NOW
};

// Reads path, ELF or PE; throws std::runtime_error naming what is wrong when it is neither.
Library readLibrary(const std::string& path);

// The file's size and the bytes its loaded sections take: the SHF_ALLOC sections of an ELF
// library, the sections' virtual sizes of a PE DLL. Throws std::runtime_error for another file.
struct Size {
  std::uint64_t file = 0;
  std::uint64_t loaded = 0;
};
Size readSize(const std::string& path);

// What the library is built for, in the form of the platform table's machine column: its format
// and header's machine number, "elf:62" (x86-64), "elf:183" (AArch64), "pe:0x8664" (x86-64).
std::string machine(const Library& library);

// "GLIBC_2.17" -> {2, 17}; empty for a version of another form.
std::vector<unsigned> glibcVersion(const std::string& version);

}  // namespace tallyvane::elf
