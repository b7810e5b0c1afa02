// Diagnostic dumps of cipher values on standard output. Nothing in the library calls them.
#pragma once

#include <cstdint>

namespace tallyvane {

// "round subkeys", then K0..K39 two to a line as "%08X %08X".
void dumpSubkeys(const std::uint32_t* subkeys);

// round[r] ['0x%08XL', '0x%08XL', '0x%08XL', '0x%08XL'] and a line break.
void dumpRoundLine(std::int32_t round, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                   std::uint32_t w3);

// Each byte as \xHH (upper-case digits), no separator, no line break; nothing for count <= 0.
void printEscapes(const std::uint8_t* bytes, std::int32_t count);

}  // namespace tallyvane
