#include "shipped/elf_reader.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace tallyvane::elf {
namespace {

constexpr std::uint32_t ptLoad = 1;
constexpr std::uint32_t shtSymtab = 2;
constexpr std::uint32_t shtDynsym = 11;
constexpr std::uint32_t shtDynamic = 6;
constexpr std::uint32_t shtGnuVerneed = 0x6ffffffe;
constexpr std::uint32_t shtGnuVersym = 0x6fffffff;
constexpr std::uint64_t shfAlloc = 2;
constexpr std::int64_t dtNeeded = 1;
constexpr std::int64_t dtFlags = 30;
constexpr std::int64_t dtFlags1 = 0x6ffffffb;
constexpr std::uint64_t dfBindNow = 8;
constexpr std::uint64_t df1Now = 1;

struct Section {
  std::uint32_t type;
  std::uint64_t flags, offset, size, link, entrySize;
  std::uint32_t name;
};

class Reader {
 public:
  explicit Reader(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  template <typename T>
  T at(std::uint64_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) {
      throw std::runtime_error("a table reaches past the end of the file");
    }
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof value);  // little-endian hosts only
    return value;
  }

  std::string text(std::uint64_t offset) const {
    std::string s;
    for (; offset < bytes_.size() && bytes_[offset] != 0; ++offset) s += static_cast<char>(bytes_[offset]);
    if (offset >= bytes_.size()) throw std::runtime_error("a name runs past the end of the file");
    return s;
  }

  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};

}  // namespace

// A 64-bit Windows DLL: the DLLs it needs and the functions it imports of each.
Library readPeLibrary(const std::string& path, const Reader& file) {
  const std::uint64_t pe = file.at<std::uint32_t>(0x3c);
  if (file.at<std::uint32_t>(pe) != 0x00004550) throw std::runtime_error(path + " is no PE file");
  const std::uint64_t optional = pe + 24;
  if (file.at<std::uint16_t>(optional) != 0x20b) throw std::runtime_error(path + " is no 64-bit PE file");
  Library library;
  library.format = "pe";
  library.dynamicSymbols = true;
  library.fileSize = file.size();
  library.machine = file.at<std::uint16_t>(pe + 4);
  const auto sectionCount = file.at<std::uint16_t>(pe + 6);
  const std::uint64_t symbols = file.at<std::uint32_t>(pe + 12);
  library.symbolTableEntries = file.at<std::uint32_t>(pe + 16);
  const std::uint64_t table = optional + file.at<std::uint16_t>(pe + 20);
  // The file offset of an address, 0 when no section holds its bytes in the file.
  const auto offsetOf = [&](std::uint64_t rva) -> std::uint64_t {
    for (unsigned i = 0; i < sectionCount; ++i) {
      const std::uint64_t h = table + 40 * i;
      const std::uint64_t start = file.at<std::uint32_t>(h + 12);
      const std::uint64_t size = file.at<std::uint32_t>(h + 16);
      if (rva >= start && rva < start + size) return rva - start + file.at<std::uint32_t>(h + 20);
    }
    return 0;
  };
  const auto fileOffset = [&](std::uint64_t rva) -> std::uint64_t {
    const std::uint64_t offset = offsetOf(rva);
    if (offset == 0) throw std::runtime_error(path + ": an address lies in no section");
    return offset;
  };
  for (unsigned i = 0; i < sectionCount; ++i) {
    const std::uint64_t h = table + 40 * i;
    library.loadedSectionBytes += file.at<std::uint32_t>(h + 8);
    std::string name;
    for (unsigned k = 0; k < 8 && file.at<std::uint8_t>(h + k) != 0; ++k) name += file.at<char>(h + k);
    // A longer name, "/<offset>", lies in the string table after the COFF symbols.
    if (name.size() > 1 && name[0] == '/' && symbols != 0) {
      name = file.text(symbols + 18 * library.symbolTableEntries + std::stoull(name.substr(1)));
    }
    if (name == ".gnu_debuglink") library.debugLink = file.text(file.at<std::uint32_t>(h + 20));
    library.sections.push_back(name);
  }
  // A debug file beside a DLL keeps the section headers but not their bytes.
  const std::uint64_t exportsRva = file.at<std::uint32_t>(optional + 112);
  const std::uint64_t importsRva = file.at<std::uint32_t>(optional + 112 + 8);
  if ((exportsRva != 0 && offsetOf(exportsRva) == 0) || (importsRva != 0 && offsetOf(importsRva) == 0)) {
    library.dynamicSymbols = false;
    return library;
  }
  if (exportsRva != 0) {
    const std::uint64_t directory = fileOffset(exportsRva);
    library.exportEntries = file.at<std::uint32_t>(directory + 20);
    const std::uint64_t nameCount = file.at<std::uint32_t>(directory + 24);
    const std::uint64_t names = nameCount ? fileOffset(file.at<std::uint32_t>(directory + 32)) : 0;
    for (std::uint64_t i = 0; i < nameCount; ++i) {
      library.exports.push_back(file.text(fileOffset(file.at<std::uint32_t>(names + 4 * i))));
    }
  }
  if (importsRva == 0) return library;
  for (std::uint64_t d = fileOffset(importsRva);; d += 20) {
    const std::uint64_t lookup = file.at<std::uint32_t>(d);
    const std::uint64_t nameRva = file.at<std::uint32_t>(d + 12);
    const std::uint64_t thunks = lookup != 0 ? lookup : file.at<std::uint32_t>(d + 16);
    if (nameRva == 0) break;
    const std::string dll = file.text(fileOffset(nameRva));
    library.needed.push_back(dll);
    for (std::uint64_t t = fileOffset(thunks);; t += 8) {
      const auto entry = file.at<std::uint64_t>(t);
      if (entry == 0) break;
      std::string name = "#";  // an import by ordinal
      if (entry >> 63) name += std::to_string(entry & 0xffff);
      else name = file.text(fileOffset(entry & 0x7fffffff) + 2);
      library.imports.push_back({name, "", dll, false});
    }
  }
  return library;
}

Library readLibrary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  const Reader file(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
  if (file.size() >= 64 && file.at<std::uint16_t>(0) == 0x5a4d) return readPeLibrary(path, file);
  if (file.size() < 64 || file.at<std::uint32_t>(0) != 0x464c457f) {
    throw std::runtime_error(path + " is no ELF file");
  }
  if (file.at<std::uint8_t>(4) != 2 || file.at<std::uint8_t>(5) != 1) {
    throw std::runtime_error(path + " is no 64-bit little-endian ELF file");
  }
  Library library;
  library.format = "elf";
  library.fileSize = file.size();
  library.machine = file.at<std::uint16_t>(18);
  const auto programHeaders = file.at<std::uint64_t>(32);
  const auto sectionHeaders = file.at<std::uint64_t>(40);
  const auto programHeaderSize = file.at<std::uint16_t>(54);
  const auto programHeaderCount = file.at<std::uint16_t>(56);
  const auto sectionHeaderSize = file.at<std::uint16_t>(58);
  const auto sectionHeaderCount = file.at<std::uint16_t>(60);
  const auto sectionNamesIndex = file.at<std::uint16_t>(62);

  for (unsigned i = 0; i < programHeaderCount; ++i) {
    const std::uint64_t h = programHeaders + std::uint64_t{i} * programHeaderSize;
    if (file.at<std::uint32_t>(h) != ptLoad) continue;
    library.loads.push_back({file.at<std::uint64_t>(h + 8), file.at<std::uint64_t>(h + 16),
                             file.at<std::uint64_t>(h + 32), file.at<std::uint64_t>(h + 40),
                             file.at<std::uint64_t>(h + 48)});
  }

  std::vector<Section> sections;
  for (unsigned i = 0; i < sectionHeaderCount; ++i) {
    const std::uint64_t h = sectionHeaders + std::uint64_t{i} * sectionHeaderSize;
    sections.push_back({file.at<std::uint32_t>(h + 4), file.at<std::uint64_t>(h + 8),
                        file.at<std::uint64_t>(h + 24), file.at<std::uint64_t>(h + 32),
                        file.at<std::uint32_t>(h + 40), file.at<std::uint64_t>(h + 56),
                        file.at<std::uint32_t>(h)});
  }
  if (sectionNamesIndex >= sections.size() && !sections.empty()) {
    throw std::runtime_error(path + " names its sections in no section");
  }
  for (const Section& s : sections) {
    const std::string name = file.text(sections[sectionNamesIndex].offset + s.name);
    if (s.type == shtSymtab) library.symbolTableEntries += s.size / (s.entrySize ? s.entrySize : 24);
    if (name == ".gnu_debuglink") library.debugLink = file.text(s.offset);
    library.sections.push_back(name);
  }
  const auto linked = [&](const Section& s) -> const Section& {
    if (s.link >= sections.size()) throw std::runtime_error("a section links to no section");
    return sections[s.link];
  };

  const Section* dynsym = nullptr;
  const Section* versym = nullptr;
  const Section* verneed = nullptr;
  for (const Section& s : sections) {
    if (s.flags & shfAlloc) library.loadedSectionBytes += s.size;
    if (s.type == shtDynsym) dynsym = &s;
    if (s.type == shtGnuVersym) versym = &s;
    if (s.type == shtGnuVerneed) verneed = &s;
    if (s.type == shtDynamic) {
      const Section& names = linked(s);
      for (std::uint64_t e = s.offset; e + 16 <= s.offset + s.size; e += 16) {
        const auto tag = file.at<std::int64_t>(e);
        const auto value = file.at<std::uint64_t>(e + 8);
        if (tag == dtNeeded) library.needed.push_back(file.text(names.offset + value));
        if (tag == dtFlags && (value & dfBindNow)) library.bindNow = true;
        if (tag == dtFlags1 && (value & df1Now)) library.bindNow = true;
      }
    }
  }
  // A debug file beside a library keeps no dynamic symbols; the checks that need them say so.
  if (dynsym == nullptr) return library;
  library.dynamicSymbols = true;

  // Version index -> (version, library), from the version needs.
  std::map<std::uint16_t, std::pair<std::string, std::string>> versions;
  if (verneed != nullptr) {
    const Section& names = linked(*verneed);
    std::uint64_t entry = verneed->offset;
    for (;;) {
      const auto count = file.at<std::uint16_t>(entry + 2);
      const std::string needed = file.text(names.offset + file.at<std::uint32_t>(entry + 4));
      std::uint64_t aux = entry + file.at<std::uint32_t>(entry + 8);
      for (unsigned k = 0; k < count; ++k) {
        const auto index = file.at<std::uint16_t>(aux + 6);
        versions[index & 0x7fff] = {file.text(names.offset + file.at<std::uint32_t>(aux + 8)), needed};
        const auto next = file.at<std::uint32_t>(aux + 12);
        if (next == 0) break;
        aux += next;
      }
      const auto next = file.at<std::uint32_t>(entry + 12);
      if (next == 0) break;
      entry += next;
    }
  }

  const Section& names = linked(*dynsym);
  const std::uint64_t symbolSize = dynsym->entrySize ? dynsym->entrySize : 24;
  for (std::uint64_t i = 1; i < dynsym->size / symbolSize; ++i) {
    const std::uint64_t s = dynsym->offset + i * symbolSize;
    const std::string name = file.text(names.offset + file.at<std::uint32_t>(s));
    const auto info = file.at<std::uint8_t>(s + 4);
    const auto sectionIndex = file.at<std::uint16_t>(s + 6);
    if (name.empty()) continue;
    if (sectionIndex != 0) {
      library.exports.push_back(name);
      ++library.exportEntries;
      continue;
    }
    Import import{name, "", "", (info >> 4) == 2};
    if (versym != nullptr) {
      const auto index = file.at<std::uint16_t>(versym->offset + 2 * i) & 0x7fff;
      if (const auto found = versions.find(index); found != versions.end()) {
        import.version = found->second.first;
        import.library = found->second.second;
      }
    }
    library.imports.push_back(import);
  }
  return library;
}

Size readSize(const std::string& path) {
  const Library library = readLibrary(path);
  return {library.fileSize, library.loadedSectionBytes};
}

std::string machine(const Library& library) {
  if (library.format == "elf") return "elf:" + std::to_string(library.machine);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04x", library.machine);
  return library.format + ":0x" + hex;
}

std::vector<unsigned> glibcVersion(const std::string& version) {
  const std::string prefix = "GLIBC_";
  if (version.rfind(prefix, 0) != 0) return {};
  std::vector<unsigned> parts;
  std::size_t at = prefix.size();
  while (at < version.size()) {
    std::size_t end = version.find('.', at);
    if (end == std::string::npos) end = version.size();
    const std::string part = version.substr(at, end - at);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return {};
    parts.push_back(static_cast<unsigned>(std::stoul(part)));
    at = end + 1;
  }
  return parts;
}

}  // namespace tallyvane::elf
