// Clearing memory that held a key or plaintext before it is released or goes out of scope.
#pragma once

#include <cstddef>

namespace tallyvane {

// Writes zeros through a volatile pointer, which the compiler may not drop as a dead store the
// way it may drop a memset right before free.
inline void wipeBytes(void* bytes, std::size_t count) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) p[i] = 0;
}

}  // namespace tallyvane
