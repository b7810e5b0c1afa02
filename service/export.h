// Marks the library's one exported function. Everything else is built with hidden visibility
// (and, on ELF, held back by the export list as well), so this macro is the only way out.
#pragma once

#if defined(_WIN32)
#define TALLYVANE_EXPORT __declspec(dllexport)
#else
#define TALLYVANE_EXPORT __attribute__((visibility("default")))
#endif
