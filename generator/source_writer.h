// The one writer of bytes into the C++ sources that tallyvane-gen writes: every byte array the
// table source (the store, the salt and wraps, the signer pin, the check texts) and the key's
// shares source define, and the "\xHH" escapes that the encipher command prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyvane {

// Writes count bytes as "\xHH" escapes (upper-case digits) at out, four characters per byte,
// followed by one zero byte. A count of 0 or less writes nothing.
void formatEscapes(char* out, const std::uint8_t* bytes, std::int32_t count);

// Appends to source the definition of a byte array, declaration (such as "const std::uint8_t
// name[16]") followed by " = {", then the count bytes as 0xHH constants, row of them to a line,
// and "};". When nested is set the array is one of arrays of row bytes (name[n][row]) and each
// line is braced as one of them. A declared size beyond count leaves the bytes after count zero.
// The bytes are written straight into source, through no buffer of their own, so that a caller
// that wipes source (the key's shares) leaves no copy behind; a caller that reserves room first
// (at most 7 characters a byte, beside the declaration) keeps source from moving while they are
// written. row must not be 0.
void appendByteArray(std::string& source, std::string_view declaration, const std::uint8_t* bytes,
                     std::size_t count, std::size_t row = 16, bool nested = false);

}  // namespace tallyvane
