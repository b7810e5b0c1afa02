// The key a test or fuzz program links as shares, as the bytes the generator's functions take.
#pragma once

#include <array>
#include <cstdint>

#include "cipher/library_key.h"

namespace tallyvane {

inline const std::uint8_t* linkedKey() {
  static const auto key = [] {
    std::array<std::uint8_t, 16> bytes{};
    assembleLibraryKey(bytes.data());
    return bytes;
  }();
  return key.data();
}

}  // namespace tallyvane
