// Linked WITHOUT -static-libstdc++ on purpose: it needs libstdc++.so.6, which the check of a
// library's needed entries must reject, so that check is seen to fail when it should.
#include <stdexcept>
#include <string>

extern "C" __attribute__((visibility("default"))) int probeLength(const char* text) {
  if (text == nullptr) throw std::invalid_argument("null text");
  return static_cast<int>(std::string(text).size());
}
