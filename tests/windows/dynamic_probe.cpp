// Linked WITHOUT -static on purpose: it imports the mingw-w64 runtime DLLs, which the import
// check must reject, so that check is seen to fail when it should.
#include <stdexcept>
#include <string>

extern "C" __declspec(dllexport) int probeLength(const char* text) {
  if (text == nullptr) throw std::invalid_argument("null text");
  return static_cast<int>(std::string(text).size());
}
