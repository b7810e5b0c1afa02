// The source that holds the library key as the three shares of cipher/library_key.h.
#pragma once

#include <cstdint>
#include <string>

namespace tallyvane {

// Writes to outPath (readable by its owner only) the definitions of the three shares of the
// 16-byte key and the filler between them. The first two shares, the byte orders, the order of
// the definitions and the filler come from the random bytes kept in randomPath, which are drawn
// from the operating system and kept there (owner-only) when the file is missing: fresh for each
// file, never following from the key, and the same on every run. A kept file of another size, or
// one open to others, is refused, never drawn again. The third
// share is what makes the three add up to the key. Returns false with error on failure.
bool writeKeySharesSource(const std::uint8_t* key, const char* randomPath, const char* outPath,
                          std::string& error);

}  // namespace tallyvane
