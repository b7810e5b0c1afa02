// Writes a copy of a built x86-64 library with the entries of some of its functions overwritten,
// as an attacker patches the shipped file: each function is found here by its name in the
// build's own debug file (its symbol table), which the attacker does without, by the shape of
// its call sites; the bytes go at the function's first instruction in the stripped file.
//
//   tallyvane_patch_functions LIBRARY DEBUG_FILE COPY [NAME=PATCH]... [--signer-into-wraps CERT]
//
// --signer-into-wraps patches data too, with what anyone holding the file and the vendor's
// public certificate (CERT, as every signed jar carries it) can work out without the key: the
// signer's adjustment of the certificate's SHA-256 under the build's salt (store/secret_key.h),
// XORed into every host name's wrap, so that a check that records no signer would still arrive
// at entry 0's key if that adjustment were all the signer's part held. The salt and the wraps
// are found by the bytes of the table this tool is linked with (the library's own), as the
// attacker finds them beside the store.
//
// NAME is a function's qualified name as the demangler writes it, without its parameters
// (tallyvane::acceptsSigners); PATCH is one of:
//   true         mov eax, 1; ret (6 bytes): the function answers true without running
//   second_view  mov rax, rdx; mov rdx, rcx; ret (7 bytes): a function of two std::string_view
//                arguments answers its second one (in the SysV ABI a string_view comes and goes
//                in two registers, its size first)
// Each name must name exactly one function, at least as long as its patch.
#include <cxxabi.h>
#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/sha256.h"
#include "generator/certificate.h"
#include "store/secret_key.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "tallyvane_patch_functions: %s\n", message.c_str());
  return 1;
}

bool readFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.good() || in.eof();
}

template <typename T>
bool at(const std::string& file, std::uint64_t offset, T& value) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return true;
}

bool isElf64(const std::string& file, Elf64_Ehdr& header) {
  return at(file, 0, header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_machine == EM_X86_64;
}

// The qualified name of a function symbol without its parameters: "ns::f" of "ns::f(int)", and
// nothing for a symbol nested in one (a lambda's "ns::f(int)::{lambda(char)#1}::_FUN(char)").
std::string functionName(const char* symbol) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : symbol;
  std::free(demangled);
  const std::size_t open = name.find('(');
  if (open == std::string::npos) return name;
  if (name.find(")::", open) != std::string::npos) return {};
  return name.substr(0, open);
}

struct Function {
  std::uint64_t address = 0;
  std::uint64_t size = 0;
  int count = 0;
};

// Every function symbol of the debug file's symbol table, by name.
bool readFunctions(const std::string& debug, std::map<std::string, Function>& functions,
                   std::string& error) {
  Elf64_Ehdr header;
  if (!isElf64(debug, header)) {
    error = "the debug file is not an x86-64 ELF file";
    return false;
  }
  for (std::uint16_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr symtab;
    Elf64_Shdr strtab;
    if (!at(debug, header.e_shoff + std::uint64_t{i} * header.e_shentsize, symtab)) break;
    if (symtab.sh_type != SHT_SYMTAB) continue;
    if (!at(debug, header.e_shoff + std::uint64_t{symtab.sh_link} * header.e_shentsize, strtab)) break;
    for (std::uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= symtab.sh_size; offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      if (!at(debug, symtab.sh_offset + offset, symbol)) break;
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0) continue;
      if (symbol.st_name >= strtab.sh_size) continue;
      const std::string name = functionName(debug.c_str() + strtab.sh_offset + symbol.st_name);
      if (name.empty()) continue;
      Function& function = functions[name];
      function.address = symbol.st_value;
      function.size = symbol.st_size;
      ++function.count;
    }
    return true;
  }
  error = "the debug file has no symbol table";
  return false;
}

// Where address lies in the library file: by its loadable segments.
bool fileOffset(const std::string& library, std::uint64_t address, std::uint64_t& offset) {
  Elf64_Ehdr header;
  if (!isElf64(library, header)) return false;
  for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!at(library, header.e_phoff + std::uint64_t{i} * header.e_phentsize, segment)) return false;
    if (segment.p_type != PT_LOAD || address < segment.p_vaddr ||
        address - segment.p_vaddr >= segment.p_filesz) {
      continue;
    }
    offset = segment.p_offset + (address - segment.p_vaddr);
    return true;
  }
  return false;
}

const std::map<std::string, std::string> patches = {
    {"true", std::string("\xb8\x01\x00\x00\x00\xc3", 6)},
    {"second_view", std::string("\x48\x89\xd0\x48\x89\xca\xc3", 7)},
};

}  // namespace

// XORs the signer's adjustment of the certificate at path into each wrap of a host name.
int patchWraps(std::string& library, const char* path) {
  using namespace tallyvane;
  std::uint8_t digest[sha256DigestSize];
  std::string error;
  if (!readCertificateDigest(path, digest, error)) return fail(error);
  const std::string_view wraps(reinterpret_cast<const char*>(&secretKeyWraps[0][0]), sizeof secretKeyWraps);
  const std::string_view salt(reinterpret_cast<const char*>(checkSalt), checkSaltSize);
  const std::size_t at = library.find(wraps);
  if (at == std::string::npos || library.find(wraps, at + 1) != std::string::npos) {
    return fail("the wraps are not in the library once");
  }
  if (library.find(salt) == std::string::npos) return fail("the salt is not in the library");
  std::uint8_t adjustment[16];
  signerKeyAdjustment(reinterpret_cast<const std::uint8_t*>(library.data() + library.find(salt)), digest,
                      adjustment);
  // The first name's wrap is zeros, and an empty entry's is never read: all are patched alike.
  for (int host = 0; host < hostEntryCount; ++host) {
    for (int i = 0; i < 16; ++i) library[at + 16 * host + i] ^= static_cast<char>(adjustment[i]);
    std::printf("wrap %d: 16 bytes at offset 0x%zx\n", host, at + 16 * host);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: LIBRARY DEBUG_FILE COPY [NAME=PATCH]... [--signer-into-wraps CERT]");
  std::string library;
  std::string debug;
  if (!readFile(argv[1], library)) return fail(std::string("cannot read ") + argv[1]);
  if (!readFile(argv[2], debug)) return fail(std::string("cannot read ") + argv[2]);
  std::map<std::string, Function> functions;
  std::string error;
  if (!readFunctions(debug, functions, error)) return fail(error);

  for (int i = 4; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--signer-into-wraps" && i + 1 < argc) {
      if (const int failed = patchWraps(library, argv[++i]); failed != 0) return failed;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const auto patch = equals == std::string::npos ? patches.end() : patches.find(argument.substr(equals + 1));
    if (patch == patches.end()) return fail("not NAME=true or NAME=second_view: " + argument);
    const std::string name = argument.substr(0, equals);
    const auto function = functions.find(name);
    if (function == functions.end()) return fail("no function " + name + " in the debug file");
    if (function->second.count != 1) return fail(name + " names more than one function");
    if (function->second.size < patch->second.size()) return fail(name + " is shorter than its patch");
    std::uint64_t offset = 0;
    if (!fileOffset(library, function->second.address, offset) ||
        offset + patch->second.size() > library.size()) {
      return fail(name + " does not lie in the library's loaded code");
    }
    library.replace(offset, patch->second.size(), patch->second);
    std::printf("%s: %zu bytes at offset 0x%llx\n", name.c_str(), patch->second.size(),
                static_cast<unsigned long long>(offset));
  }
  std::ofstream out(argv[3], std::ios::binary);
  out.write(library.data(), static_cast<std::streamsize>(library.size()));
  out.close();
  if (!out) return fail(std::string("cannot write ") + argv[3]);
  return 0;
}
