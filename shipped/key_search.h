// Searches a binary for a 16-byte key the way a scan of a shipped file would: every window of
// the file, alone or combined with another, against the key in the forms a program may keep it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace key_search {

using Key = std::array<std::uint8_t, 16>;

struct Finding {
  std::string search;
  std::size_t first;   // offset of the (first) window
  std::size_t second;  // offset of the other window, or of nothing (npos)
};

struct Search {
  const char* name;
  const char* description;
  std::vector<Finding> (*run)(const std::vector<std::uint8_t>& file, const Key& key);
};

// The earlier releases' one fixed scheme, which every build shared: three 17-byte records, each
// 16 bytes in an order its 17th byte picks (both halves turned by (turn >> 3h) & 7 places,
// swapped when bit 6 is set), key byte i = (first[i] + second[i]) XOR third[i]. What a script
// written against one of those builds looks for.
struct EarlierShare {
  std::uint8_t bytes[16];
  std::uint8_t turn;
};
inline unsigned earlierSharePlace(const EarlierShare& share, unsigned i) {
  const unsigned half = i >> 3;
  const unsigned turn = (share.turn >> (3 * half)) & 7u;
  return 8 * (half ^ ((share.turn >> 6) & 1u)) + (((i & 7u) + turn) & 7u);
}

// Every search, each reporting at most its first few findings.
const std::vector<Search>& searches();

// The 48 forms of the key a search looks for: its four 32-bit words in each of the 24 orders,
// each word as stored or byte-swapped (byte-reversed is one of them).
std::vector<Key> keyForms(const Key& key);

}  // namespace key_search
