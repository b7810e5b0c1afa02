// What a text of the string table may be: UTF-8 in its shortest form of the characters U+0001 to
// U+FFFF other than the UTF-16 surrogates. For these characters UTF-8 and JNI's modified UTF-8
// are the same bytes, so NewStringUTF and FindClass read such a text as it is written. The
// strings-file reader lets no other text into a table, and the reveal lets no other text out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallyvane {

enum class Utf8Fault : std::uint8_t {
  none,
  nulByte,
  continuationWithoutLead,  // 80..BF where a character should begin
  overlongLead,             // C0 or C1, which only begin overlong forms
  impossibleByte,           // F5..FF
  cutShort,                 // a lead byte with too few continuation bytes after it
  overlong,                 // a longer form than the character needs
  surrogate,                // an encoded U+D800..U+DFFF
  beyondUnicode,            // above U+10FFFF
};

// The first fault of bytes read as UTF-8. A valid character above U+FFFF is no fault of UTF-8,
// only of a text, so the first one is reported apart.
struct Utf8Scan {
  Utf8Fault fault = Utf8Fault::none;
  std::size_t offset = 0;           // where the faulty sequence begins
  unsigned char lead = 0;           // its first byte
  std::uint32_t supplementary = 0;  // the first character above U+FFFF, 0 if there is none
  std::size_t supplementaryOffset = 0;
};

// Reads no byte past bytes.size() and allocates nothing.
Utf8Scan scanUtf8(std::string_view bytes);

// True when bytes are a text a table entry may hold: no fault and nothing above U+FFFF.
bool isTableText(std::string_view bytes);

}  // namespace tallyvane
