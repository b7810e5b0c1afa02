// The writer of bytes into generated sources.
#include "generator/source_writer.h"

namespace tallyvane {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

}  // namespace

void formatEscapes(char* out, const std::uint8_t* bytes, std::int32_t count) {
  for (std::int32_t j = 0; j < count; ++j) {
    char* escape = out + 4 * j;
    escape[0] = '\\';
    escape[1] = 'x';
    escape[2] = hexDigits[bytes[j] >> 4];
    escape[3] = hexDigits[bytes[j] & 0x0F];
    escape[4] = '\0';  // overwritten by the next escape; the last one ends the text
  }
}

void appendByteArray(std::string& source, std::string_view declaration, const std::uint8_t* bytes,
                     std::size_t count, std::size_t row, bool nested) {
  source += declaration;
  source += " = {\n";
  for (std::size_t begin = 0; begin < count; begin += row) {
    const std::size_t end = count - begin < row ? count : begin + row;
    source += nested ? "    {" : "    ";
    for (std::size_t i = begin; i < end; ++i) {
      if (i != begin) source += ", ";
      source += '0';
      source += 'x';
      source += hexDigits[bytes[i] >> 4];
      source += hexDigits[bytes[i] & 0x0F];
    }
    source += nested ? "},\n" : ",\n";
  }
  source += "};\n";
}

}  // namespace tallyvane
