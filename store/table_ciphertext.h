// The table's ciphertext, defined by the source that `tallyvane-gen table` writes at build
// time from the strings file and the library key. Only the reveal refers to it, so anything that
// links the core library without the reveal (the generator itself) needs no table.
#pragma once

#include <cstdint>

#include "store/string_table.h"

namespace tallyvane {

// Entries 0 to 7 back to back, stringTableCiphertextSize bytes; one more byte for the closing
// zero of the string literal it is written as, which is not part of the table.
extern const std::uint8_t stringTableCiphertext[stringTableCiphertextSize + 1];

}  // namespace tallyvane
