// Writes a copy of a built library with one bit of its string table flipped, as an attacker with
// the shipped file would: the table's store is found in the file by its bytes, which this program
// has from the same generated table source the library was built with, and the byte by the
// build's layout.
//
//   tallyvane_alter_table LIBRARY COPY [ENTRY BYTE BIT]
//
// BYTE counts from the start of the entry. Without ENTRY the copy is the library unchanged. The
// table's store must occur in the file exactly once.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "store/table_ciphertext.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "tallyvane_alter_table: %s\n", message.c_str());
  return 1;
}

bool parseNumber(const char* text, int limit, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0 || parsed >= limit) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tallyvane;
  if (argc != 3 && argc != 6) return fail("usage: LIBRARY COPY [ENTRY BYTE BIT]");

  std::ifstream in(argv[1], std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return fail(std::string("cannot read ") + argv[1]);

  const std::string_view table(reinterpret_cast<const char*>(stringTableStore),
                               static_cast<std::size_t>(stringTableStoreSize));
  const std::size_t at = file.find(table);
  if (at == std::string::npos) return fail("the table is not in the library");
  if (file.find(table, at + 1) != std::string::npos) return fail("the table is there twice");

  if (argc == 6) {
    int entry = 0, byte = 0, bit = 0;
    if (!parseNumber(argv[3], stringTableEntryCount, entry)) return fail("no such entry");
    if (!parseNumber(argv[4], stringTableLengths[entry], byte)) return fail("no such byte");
    if (!parseNumber(argv[5], 8, bit)) return fail("no such bit");
    int tableByte = byte;
    for (int i = 0; i < entry; ++i) tableByte += stringTableLengths[i];
    const std::size_t offset =
        at + static_cast<std::size_t>(stringTableBlock(tableByte / 16) - stringTableStore) +
        static_cast<std::size_t>(tableByte % 16);
    file[offset] ^= static_cast<char>(1 << bit);
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) return fail(std::string("cannot write ") + argv[2]);
  return 0;
}
