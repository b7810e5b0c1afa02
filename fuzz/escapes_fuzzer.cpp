// The writer of bytes into generated sources, and the table generator's escapes, on any text.
//
// formatEscapes on the input's bytes, zeros included, must write exactly four characters per
// byte, "\x" and two upper-case digits that give the byte back, then one zero byte; with a count
// of zero or less it must write nothing. encipherToEscapes on the input's text (its bytes up to
// the first zero) must write 64 escape characters per 16-byte block and a closing zero, and the
// bytes they denote, deciphered block by block under the fuzzers' key, must be the text followed
// by zero bytes to the end of its last block. An empty or null text leaves the output as it
// was. appendByteArray on the input's bytes, a row length and a nesting taken from its first
// byte, must append to what the source held one definition that reads back as those bytes, in
// whole rows but the last. Every output buffer is a heap block of exactly the documented size,
// so a byte written past it is an AddressSanitizer report.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cipher/library_key.h"
#include "tests/support/linked_key.h"
#include "fuzz/fuzz_check.h"
#include "generator/generator.h"
#include "generator/source_writer.h"
#include "tests/support/defined_bytes.h"

namespace {

using namespace tallyvane;



int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of count escapes at text, checking the form of each.
std::vector<std::uint8_t> decodeEscapes(const char* text, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t j = 0; j < count; ++j) {
    const char* escape = text + 4 * j;
    FUZZ_CHECK(escape[0] == '\\' && escape[1] == 'x', "every escape begins with \\x");
    const int high = hexValue(escape[2]);
    const int low = hexValue(escape[3]);
    FUZZ_CHECK(high >= 0 && low >= 0, "every escape ends in two upper-case hexadecimal digits");
    bytes[j] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}

void checkFormatEscapes(const std::uint8_t* data, std::size_t size) {
  const std::size_t outSize = 4 * size + 1;
  const auto out = std::make_unique<char[]>(outSize);
  formatEscapes(out.get(), data, static_cast<std::int32_t>(size));
  FUZZ_CHECK(out[4 * size] == '\0', "the escapes end with one zero byte");
  const std::vector<std::uint8_t> bytes = decodeEscapes(out.get(), size);
  FUZZ_CHECK(size == 0 || std::memcmp(bytes.data(), data, size) == 0,
             "the escapes denote the bytes given");

  char untouched[8];
  std::memset(untouched, '#', sizeof untouched);
  for (const std::int32_t count : {0, -1, -static_cast<std::int32_t>(size) - 1}) {
    formatEscapes(untouched, data, count);
    for (const char c : untouched) FUZZ_CHECK(c == '#', "a count of zero or less writes nothing");
  }
}

void checkEncipherToEscapes(const std::string& text) {
  if (text.empty()) {
    char untouched[65];
    std::memset(untouched, '#', sizeof untouched);
    FUZZ_CHECK(encipherToEscapes(linkedKey(), text.c_str(), untouched), "an empty text is no failure");
    FUZZ_CHECK(encipherToEscapes(linkedKey(), nullptr, untouched), "a null text is no failure");
    for (const char c : untouched) FUZZ_CHECK(c == '#', "an empty or null text writes nothing");
    return;
  }
  const std::size_t blocks = (text.size() + 15) / 16;
  const std::size_t outSize = 64 * blocks + 1;
  const auto out = std::make_unique<char[]>(outSize);
  std::memset(out.get(), '#', outSize);
  FUZZ_CHECK(encipherToEscapes(linkedKey(), text.c_str(), out.get()), "the text is enciphered");
  FUZZ_CHECK(std::strlen(out.get()) == 64 * blocks,
             "the output is exactly 64 characters a block, then a zero byte");

  std::vector<std::uint8_t> bytes = decodeEscapes(out.get(), 16 * blocks);
  for (std::size_t i = 0; i < blocks; ++i) {
    auto* block = reinterpret_cast<Block*>(bytes.data() + 16 * i);
    FUZZ_CHECK(decryptBlockWithLibraryKey(block) != nullptr, "the block is deciphered");
  }
  std::string padded = text;
  padded.resize(16 * blocks, '\0');
  FUZZ_CHECK(std::memcmp(bytes.data(), padded.data(), padded.size()) == 0,
             "the escapes decipher to the text and its zero padding");
}

void checkAppendByteArray(const std::uint8_t* data, std::size_t size) {
  const std::size_t row = size == 0 ? 16 : 1 + data[0] % 32;
  const bool nested = size != 0 && (data[0] & 0x80) != 0;
  const std::string before = "// before\n";
  std::string source = before;
  appendByteArray(source, "const std::uint8_t fuzzed[" + std::to_string(size) + "]", data, size,
                  row, nested);
  FUZZ_CHECK(source.compare(0, before.size(), before) == 0, "what the source held stays");
  FUZZ_CHECK(source.size() >= 3 && source.compare(source.size() - 3, 3, "};\n") == 0,
             "the definition ends the source");
  std::vector<std::vector<std::uint8_t>> rows;
  FUZZ_CHECK(definedByteRows(source, "fuzzed", rows), "the definition reads back");
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    FUZZ_CHECK(rows[i].size() == row || (i + 1 == rows.size() && rows[i].size() < row),
               "every row but the last is whole");
    bytes.insert(bytes.end(), rows[i].begin(), rows[i].end());
  }
  FUZZ_CHECK(bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0),
             "the definition holds the bytes given");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkFormatEscapes(data, size);
  checkAppendByteArray(data, size);
  const auto* zero =
      size == 0 ? nullptr : static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t length = zero != nullptr ? static_cast<std::size_t>(zero - data) : size;
  checkEncipherToEscapes(std::string(reinterpret_cast<const char*>(data), length));
  return 0;
}
