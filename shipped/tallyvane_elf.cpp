// tallyvane-elf: what a library shows whoever holds the file and asks of the system that loads
// it, and the checks it must pass before it ships. Reads ELF and Windows DLLs alike.
//
//   tallyvane-elf show LIBRARY
//   tallyvane-elf size LIBRARY...    each file's bytes and its loaded sections'
//   tallyvane-elf check LIBRARY [checks...]
//                 [--platform NAME --platforms TABLE [--checks FILE [--only NAME]]]
//
// --exports    it exports exactly these names (a list: a,b,...) and nothing by ordinal only
// --stripped   it has no symbol table and no debug sections
// --debug-link its debug link names LIBRARY.debug, and that file is there beside it;
//              --debug-info: and holds .debug_info
// --machine    it is built for this machine, as the platform table's machine column says it
//              (elf:62, elf:183, pe:0x8664): its file format and its header's machine number
// --floor      every symbol version the library needs of glibc is this one or older
// --needed     it needs no library outside this list (an item ending in * is a prefix)
// --imports    it imports exactly the symbols FILE lists ("name  why it never sees a secret" a
//              line, '#' for comments): a new import fails until someone has looked at it
// --libc       the C library FILE (a shared library of the same machine, such as musl's
//              libc.so) defines every import but weak ones, so that its loader binds them all
// --bind-now   it is linked for immediate binding
// --align      every loadable segment is aligned to this many bytes
// --max-loaded its loaded sections take this many bytes or fewer; --max-file, the file
// --size       the size rule of the platform table's size column: file=<bytes>, loaded=<bytes>
//              or both joined by a comma, each checked as --max-file and --max-loaded
// --platform   it is a library of the platform of that row of the platform table TABLE
//              (platform/platforms.txt): a file of the row's format and machine (its machine
//              column); the other checks do not run on a file that is not
// --checks     the checks FILE lists for that platform, "<rows> <name> <checks>" a line, that
//              hold for a row of TABLE that loads the same file (see shipped/platform_checks.h);
//              --only NAME, that line's alone
// Exit status 0 when every check passes, 1 naming each failure, 2 for a usage or read error.
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shipped/elf_reader.h"
#include "shipped/platform_checks.h"

namespace {

using tallyvane::elf::Library;

std::string describe(const tallyvane::elf::Import& import) {
  std::string s = import.name;
  if (!import.version.empty()) s += "@" + import.version;
  if (!import.library.empty()) s += " (" + import.library + ")";
  if (import.weak) s += " weak";
  return s;
}

void show(const Library& library) {
  std::cout << "file " << library.fileSize << " bytes, loaded sections " << library.loadedSectionBytes
            << " bytes\n";
  for (const auto& n : library.needed) std::cout << "needed " << n << "\n";
  for (const auto& i : library.imports) std::cout << "import " << describe(i) << "\n";
  for (const auto& e : library.exports) std::cout << "export " << e << "\n";
  for (const auto& l : library.loads) {
    std::printf("load offset 0x%llx address 0x%llx file 0x%llx memory 0x%llx align 0x%llx\n",
                static_cast<unsigned long long>(l.offset), static_cast<unsigned long long>(l.address),
                static_cast<unsigned long long>(l.fileSize),
                static_cast<unsigned long long>(l.memorySize),
                static_cast<unsigned long long>(l.alignment));
  }
  std::cout << "bind now " << (library.bindNow ? "yes" : "no") << "\n";
  for (const auto& s : library.sections) std::cout << "section " << s << "\n";
  std::cout << "symbol table " << library.symbolTableEntries << " entries\n";
  if (!library.debugLink.empty()) std::cout << "debug link " << library.debugLink << "\n";
  std::cout << "format " << library.format << ", machine " << tallyvane::elf::machine(library) << "\n";
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// name -> why, from an import list file.
std::map<std::string, std::string> readImportList(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open the import list " + path);
  std::map<std::string, std::string> list;
  for (std::string line; std::getline(in, line);) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const auto end = line.find_first_of(" \t", start);
    const std::string name = line.substr(start, end - start);
    const auto why = end == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", end);
    if (why == std::string::npos) {
      throw std::runtime_error(path + ": " + name + " is listed without why it never sees a secret");
    }
    list[name] = line.substr(why);
  }
  return list;
}

std::uint64_t number(const std::string& text) { return std::stoull(text, nullptr, 0); }

// The platform of "--platform NAME --platforms TABLE" and the checks of "--checks FILE [--only
// NAME]" for it, taken out of options; the library's format and processor checked against the
// row's, which a library of another platform fails.
std::vector<std::string> platformOptions(const std::vector<std::string>& options, const std::string& path,
                                         const Library& library, std::vector<std::string>& failures) {
  std::vector<std::string> rest;
  std::map<std::string, std::string> settings;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& option = options[i];
    if (option == "--platform" || option == "--platforms" || option == "--checks" || option == "--only") {
      if (i + 1 >= options.size()) throw std::runtime_error(option + " needs a value");
      settings[option] = options[++i];
    } else {
      rest.push_back(option);
    }
  }
  if (settings.empty()) return rest;
  if (!settings.count("--platform") || !settings.count("--platforms")) {
    throw std::runtime_error("--platforms, --platform, --checks and --only need --platform NAME --platforms TABLE");
  }
  if (settings.count("--only") && !settings.count("--checks")) throw std::runtime_error("--only needs --checks");
  const auto table = tallyvane::elf::readPlatforms(settings["--platforms"]);
  const auto& platform = tallyvane::elf::findPlatform(table, settings["--platform"]);
  const auto wanted = tallyvane::elf::machineOf(platform.at("machine"));
  const std::string machine = tallyvane::elf::machine(library);
  const auto kind = [](const std::string& f) { return f == "pe" ? "a PE DLL" : "an ELF file"; };
  // The processor a machine is, as the table's rows name it.
  const auto processor = [&](const std::string& format, std::uint16_t number) {
    for (const auto& row : table) {
      const auto m = tallyvane::elf::machineOf(row.at("machine"));
      if (m.format == format && m.number == number) return " (" + row.at("arch") + ")";
    }
    return std::string();
  };
  if (library.format != wanted.format || library.machine != wanted.number) {
    failures.push_back(path + ": is " + kind(library.format) + " for " + machine +
                       processor(library.format, library.machine) + ", not a library of " + platform.at("name") +
                       " (" + kind(wanted.format) + " for " + platform.at("machine") + ", " + platform.at("arch") + ")");
    return {};  // the checks of a platform the file is not for say nothing of it
  } else {
    std::cout << "a library of " << platform.at("name") << ": " << kind(wanted.format) << " for " << machine << " ("
              << platform.at("arch") << ")\n";
  }
  if (settings.count("--checks")) {
    const auto checks = tallyvane::elf::platformChecks(settings["--checks"], table, platform, settings["--only"]);
    rest.insert(rest.end(), checks.begin(), checks.end());
  }
  return rest;
}

int check(const std::string& path, const Library& library, const tallyvane::elf::Size& sizes,
          const std::vector<std::string>& arguments) {
  std::vector<std::string> failures;
  const auto options = platformOptions(arguments, path, library, failures);
  const auto fail = [&](const std::string& what) { failures.push_back(path + ": " + what); };
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& option = options[i];
    if (option.empty()) continue;  // a generator expression of the build's tests that gave nothing
    if (option == "--bind-now") {
      if (!library.bindNow) fail("is not linked for immediate binding (-z now)");
      else std::cout << "binds every import when loaded\n";
      continue;
    }
    if (option == "--stripped") {
      std::string debug;
      for (const auto& name : library.sections) {
        if (name.rfind(".debug", 0) == 0 || name.rfind(".zdebug", 0) == 0) debug += " " + name;
      }
      if (library.symbolTableEntries != 0) {
        fail("it has a symbol table (" + std::to_string(library.symbolTableEntries) + " symbols)");
      }
      if (!debug.empty()) fail("it has debug sections:" + debug);
      if (library.symbolTableEntries == 0 && debug.empty()) std::cout << "no symbol table, no debug sections\n";
      continue;
    }
    if (option == "--debug-link" || option == "--debug-info") {
      const std::string name = path.substr(path.find_last_of("/\\") + 1) + ".debug";
      if (library.debugLink != name) {
        fail("its debug link names \"" + library.debugLink + "\", not " + name);
        continue;
      }
      const Library debug = tallyvane::elf::readLibrary(path + ".debug");
      const bool info = std::count(debug.sections.begin(), debug.sections.end(), ".debug_info") != 0;
      if (option == "--debug-info" && !info) fail(name + " holds no .debug_info");
      else std::cout << "its debug information is in " << name << "\n";
      continue;
    }
    if (i + 1 >= options.size()) throw std::runtime_error(option + " needs a value");
    const std::string value = options[++i];
    if (!library.dynamicSymbols && option != "--machine" && option != "--align" &&
        option != "--max-loaded" && option != "--max-file" && option != "--size") {
      fail("has no dynamic symbol table for " + option);
      continue;
    }
    if (option == "--exports") {
      auto expected = split(value);
      auto names = library.exports;
      std::sort(expected.begin(), expected.end());
      std::sort(names.begin(), names.end());
      if (names != expected || library.exportEntries != expected.size()) {
        std::string found;
        for (const auto& n : names) found += (found.empty() ? "" : ",") + n;
        fail("exports " + std::to_string(library.exportEntries) + " entries, by name [" + found +
             "]; expected exactly [" + value + "]");
      } else {
        std::cout << "exports exactly " << value << "\n";
      }
    } else if (option == "--machine") {
      const auto wanted = tallyvane::elf::machineOf(value);
      const std::string machine = tallyvane::elf::machine(library);
      if (library.format != wanted.format || library.machine != wanted.number) {
        fail("is built for " + machine + ", not " + value);
      } else {
        std::cout << "built for " << machine << "\n";
      }
    } else if (option == "--floor") {
      const auto floor = tallyvane::elf::glibcVersion(value);
      if (floor.empty()) throw std::runtime_error("--floor takes GLIBC_<version>, not " + value);
      bool above = false;
      for (const auto& import : library.imports) {
        const auto version = tallyvane::elf::glibcVersion(import.version);
        if (!version.empty() && floor < version) {
          fail(describe(import) + " is newer than " + value);
          above = true;
        }
      }
      if (!above) std::cout << "needs no glibc symbol version newer than " << value << "\n";
    } else if (option == "--needed") {
      const auto allowed = split(value);
      bool other = false;
      const auto allowedName = [&](const std::string& n) {
        for (const auto& a : allowed) {
          if (a == n || (!a.empty() && a.back() == '*' && n.rfind(a.substr(0, a.size() - 1), 0) == 0)) return true;
        }
        return false;
      };
      for (const auto& n : library.needed) {
        if (!allowedName(n)) {
          fail("needs " + n + ", which is none of " + value);
          other = true;
        }
      }
      if (library.needed.empty()) fail("needs no library at all: this is no library linked against the C library");
      if (!other) std::cout << "needs only libraries of " << value << "\n";
    } else if (option == "--imports") {
      const auto list = readImportList(value);
      std::set<std::string> seen;
      for (const auto& import : library.imports) {
        seen.insert(import.name);
        const auto found = list.find(import.name);
        if (found == list.end()) {
          fail("imports " + describe(import) + ", which " + value +
               " does not list: look at what it is handed, and list it with why it never sees a secret");
        } else {
          std::cout << "import " << describe(import) << ": " << found->second << "\n";
        }
      }
      for (const auto& [name, why] : list) {
        if (!seen.count(name)) std::cout << "listed, not imported: " << name << "\n";
      }
    } else if (option == "--libc") {
      std::ifstream there(value, std::ios::binary);
      if (!there) throw std::runtime_error("no C library at " + value + " to check the imports against");
      const Library libc = tallyvane::elf::readLibrary(value);
      if (libc.machine != library.machine) {
        throw std::runtime_error(value + " is built for another machine than " + path);
      }
      const std::set<std::string> defined(libc.exports.begin(), libc.exports.end());
      bool missing = false;
      for (const auto& import : library.imports) {
        if (defined.count(import.name)) continue;
        if (import.weak) {
          std::cout << "import " << describe(import) << ": not in " << value << ", left unbound there\n";
          continue;
        }
        fail("imports " + describe(import) + ", which " + value +
             " does not define: a system with that C library refuses to load it");
        missing = true;
      }
      if (!missing) std::cout << "every import but weak ones is defined by " << value << "\n";
    } else if (option == "--align") {
      const std::uint64_t wanted = number(value);
      if (library.loads.empty()) fail("has no loadable segment");
      for (const auto& l : library.loads) {
        if (l.alignment != wanted) {
          std::ostringstream s;
          s << "has a loadable segment at 0x" << std::hex << l.address << " aligned to 0x" << l.alignment
            << ", not 0x" << wanted;
          fail(s.str());
        }
      }
      std::cout << library.loads.size() << " loadable segments, checked against alignment " << value << "\n";
    } else if (option == "--max-loaded" || option == "--max-file" || option == "--size") {
      std::vector<tallyvane::elf::SizeLimit> limits;
      if (option == "--size") limits = tallyvane::elf::sizeLimits(value);
      else limits.push_back({option == "--max-loaded" ? "loaded" : "file", number(value)});
      for (const auto& limit : limits) {
        const bool loaded = limit.what == "loaded";
        const std::uint64_t size = loaded ? sizes.loaded : sizes.file;
        const std::string what = loaded ? "its loaded sections take " : "the file takes ";
        const std::string most = std::to_string(limit.bytes);
        if (size > limit.bytes) fail(what + std::to_string(size) + " bytes, more than " + most);
        else std::cout << what << size << " bytes, at most " << most << "\n";
      }
    } else {
      throw std::runtime_error("unknown check " + option);
    }
  }
  for (const auto& f : failures) std::cerr << f << "\n";
  return failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || (args[0] != "show" && args[0] != "check" && args[0] != "size")) {
    std::cerr << "usage: tallyvane-elf show LIBRARY | size LIBRARY... | check LIBRARY [checks...]\n";
    return 2;
  }
  try {
    if (args[0] == "size") {
      for (std::size_t i = 1; i < args.size(); ++i) {
        const auto size = tallyvane::elf::readSize(args[i]);
        std::cout << "size " << args[i] << ": file " << size.file << " bytes, loaded sections "
                  << size.loaded << " bytes\n";
      }
      return 0;
    }
    const Library library = tallyvane::elf::readLibrary(args[1]);
    const tallyvane::elf::Size sizes{library.fileSize, library.loadedSectionBytes};
    if (args[0] == "show") {
      show(library);
      return 0;
    }
    return check(args[1], library, sizes, {args.begin() + 2, args.end()});
  } catch (const std::exception& e) {
    std::cerr << "tallyvane-elf: " << e.what() << "\n";
    return 2;
  }
}
