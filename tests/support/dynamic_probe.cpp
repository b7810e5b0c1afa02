// Linked the compiler's default way on purpose, past the -static-libstdc++ (-static for a DLL) of
// the project's libraries: it needs the shared C++ runtime (libstdc++.so.6, libstdc++-6.dll),
// keeps its symbol table and exports a name of its own, which the checks of a shipped library
// must reject, so that each of them is seen to fail when it should.
#include <stdexcept>
#include <string>

#ifdef _WIN32
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PROBE_EXPORT int probeLength(const char* text) {
  if (text == nullptr) throw std::invalid_argument("null text");
  return static_cast<int>(std::string(text).size());
}
