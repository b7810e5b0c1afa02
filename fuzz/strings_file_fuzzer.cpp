// The strings-file reader on any bytes: either a clear error that names a line of the input, or
// eight texts that the table generator enciphers and the reveal gives back exactly.
//
// A rejected file's message must begin "FILE:LINE: " with a line the input has, and consist of
// printable ASCII only: the reader never quotes a text, so nothing of the file's content other
// than digits and hexadecimal byte values may reach the message.
//
// An accepted file's texts must be exactly those its N=TEXT lines give (checked against a
// reading of the lines that assumes the file is valid). Then formatTableSource turns them into
// the table's source, whose store's bytes are deciphered entry by entry with decipherEntryCopy,
// as the reveal does, under the fuzzers' key: each entry must come back as its text followed by
// zero bytes up to the entry's length and the copy's extra zero byte, and the reveal's check must
// take it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/library_key.h"
#include "tests/support/linked_key.h"
#include "fuzz/fuzz_check.h"
#include "generator/generator.h"
#include "store/string_table.h"
#include "generator/strings_file.h"
#include "tests/support/defined_bytes.h"

namespace {

using namespace tallyvane;



constexpr std::string_view fileName = "fuzz.strings";

std::size_t lineCount(std::string_view content) {
  std::size_t lines = 0;
  for (char c : content) lines += c == '\n' ? 1 : 0;
  if (!content.empty() && content.back() != '\n') ++lines;
  return lines;
}

void checkError(std::string_view content, const std::string& error) {
  FUZZ_CHECK(error.size() > fileName.size() + 1 && error.compare(0, fileName.size(), fileName) == 0 &&
                 error[fileName.size()] == ':',
             "the message begins with the file's name");
  std::size_t at = fileName.size() + 1;
  std::size_t line = 0;
  const std::size_t digitsStart = at;
  while (at < error.size() && error[at] >= '0' && error[at] <= '9' && at - digitsStart < 12) {
    line = line * 10 + static_cast<std::size_t>(error[at] - '0');
    ++at;
  }
  FUZZ_CHECK(at > digitsStart, "the message names a line");
  FUZZ_CHECK(line >= 1 && line <= lineCount(content), "the line named is a line of the file");
  FUZZ_CHECK(error.compare(at, 2, ": ") == 0 && error.size() > at + 2,
             "the line number is followed by what is wrong");
  for (const char c : error) {
    FUZZ_CHECK(c >= 0x20 && c < 0x7F, "the message is printable ASCII and quotes no text");
  }
}

// The texts of a file known to be valid: the part after '=' of each N=TEXT line, one CR before
// the line's end dropped; entries not given are empty.
StringTableTexts textsOfValidFile(std::string_view content) {
  StringTableTexts texts;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string_view::npos) continue;
    int entry = 0;
    bool number = equals > 0;
    for (std::size_t i = 0; i < equals && number; ++i) {
      number = line[i] >= '0' && line[i] <= '9';
      if (number) entry = entry * 10 + (line[i] - '0');
      if (entry >= stringTableEntryCount) number = false;
    }
    if (number) texts[entry] = std::string(line.substr(equals + 1));
  }
  return texts;
}

void checkTable(std::string_view content, const StringTableTexts& texts) {
  const StringTableTexts given = textsOfValidFile(content);
  for (int entry = 0; entry < stringTableEntryCount; ++entry) {
    FUZZ_CHECK(texts[entry] == given[entry], "each entry holds the text its line gives");
    FUZZ_CHECK(texts[entry].size() <= static_cast<std::size_t>(stringTableLengths[entry]),
               "each text fits its entry");
    FUZZ_CHECK(texts[entry].find('\0') == std::string::npos, "no text holds a zero byte");
  }

  std::string source;
  FUZZ_CHECK(formatTableSource(linkedKey(), texts, source), "the generator takes every accepted file");
  std::vector<std::vector<std::uint8_t>> rows;
  FUZZ_CHECK(definedByteRows(source, "stringTableStore", rows),
             "the table source defines the store");
  const std::vector<std::uint8_t> ciphertext = definedBytes(source, "stringTableStore");
  FUZZ_CHECK(ciphertext.size() == static_cast<std::size_t>(stringTableCiphertextSize),
             "the table source holds the whole table");

  // Entry 0 is enciphered under the key with the fold of the first host name (no salt here).
  std::uint8_t fold[16];
  secretKeyFoldOf(texts, tableInOrder().checkSalt, fold);
  std::size_t offset = 0;
  for (int entry = 0; entry < stringTableEntryCount; ++entry) {
    const auto length = static_cast<std::size_t>(stringTableLengths[entry]);
    std::uint8_t* copy = decipherEntryCopy(ciphertext.data() + offset, stringTableLengths[entry],
                                           entry == 0 ? fold : nullptr);
    FUZZ_CHECK(copy != nullptr, "each entry is deciphered");
    std::string expected = texts[entry];
    expected.resize(length + 1, '\0');
    FUZZ_CHECK(std::memcmp(copy, expected.data(), length + 1) == 0,
               "each entry reveals as its text and zero padding");
    FUZZ_CHECK(isWellFormedEntry(copy, stringTableLengths[entry]),
               "the reveal takes each entry of an accepted file");
    std::free(copy);
    offset += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  StringTableTexts texts;
  std::string error;
  if (parseStringsFile(content, fileName, texts, error)) {
    FUZZ_CHECK(error.empty(), "an accepted file leaves no message");
    checkTable(content, texts);
  } else {
    checkError(content, error);
  }
  return 0;
}
