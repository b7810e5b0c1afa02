// The fuzz targets' property check. A failed property aborts, which libFuzzer treats like a
// crash: it keeps the input as an artifact and stops the run.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                    \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "%s:%d: property failed: %s\n  (%s)\n", __FILE__, __LINE__, \
                   what, #condition);                                                  \
      std::abort();                                                                    \
    }                                                                                  \
  } while (false)
