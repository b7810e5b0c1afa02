// Each search of the key-search tool finds the key planted in its own form in random bytes,
// and none finds a key that is not there.
#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shipped/key_search.h"

namespace {

using key_search::Key;
using Bytes = std::vector<std::uint8_t>;

// Plants the key in one form per case into the same 4096 pseudo-random bytes, runs every search
// over them and collects the names of those that report a find. Each row of plantCases joins a
// function that writes the form with the name of the search that has to see it. For the forms made
// of two windows, the first stays noise and the second is solved from it, so that combining both
// gives the form. The row without a name plants nothing and demands silence from every search.
const Key key = {0x3B, 0x7A, 0x1C, 0x0D, 0x9E, 0x2F, 0x48, 0x65,
                 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};

// The fixed seed gives the same bytes on every run, so a failure can be repeated; the cast keeps
// the low 8 bits of each draw.
Bytes noise(std::size_t size) {
  std::mt19937 random(20261222);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Word i of the result is word order[i] of k, with its four bytes reversed when swapped is set.
// With {3, 2, 1, 0} and swapped, out[0] is k[4 * 3 + 3] = k[15] and out[1] is k[14], which is the
// whole key reversed.
Key wordOrder(const Key& k, const int (&order)[4], bool swapped) {
  Key out;
  for (int i = 0; i < 4; ++i) {
    for (int b = 0; b < 4; ++b) out[4 * i + b] = k[4 * order[i] + (swapped ? 3 - b : b)];
  }
  return out;
}

// Checks no bounds: at + size must stay within the file. The furthest write here ends at 3000 + 16
// = 3016 of 4096.
void put(Bytes& file, std::size_t at, const std::uint8_t* bytes, std::size_t size) {
  std::memcpy(file.data() + at, bytes, size);
}

// The key as two windows far apart: first random, second what combine needs to give form.
template <typename Second>
void plantPair(Bytes& file, const Key& form, Second second) {
  Key a;
  std::copy(file.begin() + 512, file.begin() + 528, a.begin());
  // The search's operation on a and b must give form, so each caller passes the inverse operation,
  // with a as its first argument.
  Key b = second(a, form);
  put(file, 3000, b.data(), 16);
}

// Reads the four bytes in the machine's own order, and wordWise writes them back the same way, so
// carries run as in the machine's own 32-bit arithmetic.
std::uint32_t word(const Key& k, int i) {
  std::uint32_t w;
  std::memcpy(&w, k.data() + 4 * i, 4);
  return w;
}

template <typename Op>
Key wordWise(const Key& x, const Key& y, Op op) {
  Key out;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t w = op(word(x, i), word(y, i));
    std::memcpy(out.data() + 4 * i, &w, 4);
  }
  return out;
}

template <typename Op>
Key byteWise(const Key& x, const Key& y, Op op) {
  Key out;
  // op works on ints and the cast reduces the result modulo 256: 0x10 - 0x20 is -16, stored as
  // 0xF0.
  for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(op(x[i], y[i]));
  return out;
}

// Three shares as the earlier releases read them: the second 200 bytes after the first, the third far
// before both.
void plantShares(Bytes& file) {
  key_search::EarlierShare shares[3];
  std::mt19937 random(7);
  Key parts[3];
  for (int s = 0; s < 3; ++s) {
    // The turn is set before any byte is placed, because earlierSharePlace is given the share to
    // work out where byte i goes.
    shares[s].turn = static_cast<std::uint8_t>(random());
    for (auto& b : parts[s]) b = static_cast<std::uint8_t>(random());
  }
  // Solves the third part so that (first + second) modulo 256, XOR third, is the key byte. With
  // 0xF0 and 0x20 the sum wraps to 0x10, so for 0x3B the third is 0x2B.
  for (int i = 0; i < 16; ++i) parts[2][i] = static_cast<std::uint8_t>(key[i] ^ static_cast<std::uint8_t>(parts[0][i] + parts[1][i]));
  for (int s = 0; s < 3; ++s) {
    for (unsigned i = 0; i < 16; ++i) shares[s].bytes[key_search::earlierSharePlace(shares[s], i)] = parts[s][i];
  }
  const std::size_t record = sizeof shares[0];
  put(file, 2000, reinterpret_cast<const std::uint8_t*>(&shares[0]), record);
  put(file, 2200, reinterpret_cast<const std::uint8_t*>(&shares[1]), record);
  put(file, 300, reinterpret_cast<const std::uint8_t*>(&shares[2]), record);
}

struct PlantCase {
  const char* name;
  void (*plant)(Bytes& file);
  const char* found;  // the search that must find it, or nullptr: none may
};

const PlantCase plantCases[] = {
    {"Contiguous", [](Bytes& f) { put(f, 1000, key.data(), 16); }, "window"},
    {"ByteReversed",
     [](Bytes& f) {
       Key r = key;
       std::reverse(r.begin(), r.end());
       put(f, 1001, r.data(), 16);
     },
     "window"},
    {"WordsInAnotherOrder",
     [](Bytes& f) { put(f, 1002, wordOrder(key, {2, 0, 3, 1}, false).data(), 16); }, "window"},
    {"BytesInAnotherOrder",
     [](Bytes& f) {
       Key r;
       // 5 and 16 share no factor, so each key byte is used exactly once. The first word takes
       // bytes 3, 8, 13 and 2, which come from different words of the key, so no reordering of
       // whole words gives this form.
       for (int i = 0; i < 16; ++i) r[i] = key[(5 * i + 3) % 16];
       put(f, 1003, r.data(), 16);
     },
     "byte order"},
    {"XorOfTwoWindowsByteReversed",
     [](Bytes& f) {
       plantPair(f, wordOrder(key, {3, 2, 1, 0}, true),
                 [](const Key& a, const Key& c) { return byteWise(a, c, [](int x, int y) { return x ^ y; }); });
     },
     "xor"},
    {"SumOfEachByte",
     [](Bytes& f) {
       // b is form - a, so a + b gives the form back in each byte, without a carry into the next
       // one.
       plantPair(f, key, [](const Key& a, const Key& c) { return byteWise(c, a, [](int x, int y) { return x - y; }); });
     },
     "byte sum"},
    {"DifferenceOfEachByte",
     [](Bytes& f) {
       // b is a - form, so the form is the first window minus the second; the order of the two
       // matters here, unlike for the sum.
       plantPair(f, key, [](const Key& a, const Key& c) { return byteWise(a, c, [](int x, int y) { return x - y; }); });
     },
     "byte difference"},
    {"SumOfEachWordInAnotherOrder",
     [](Bytes& f) {
       plantPair(f, wordOrder(key, {1, 3, 0, 2}, false), [](const Key& a, const Key& c) {
         return wordWise(c, a, [](std::uint32_t x, std::uint32_t y) { return x - y; });
       });
     },
     "word sum"},
    {"DifferenceOfEachWord",
     [](Bytes& f) {
       plantPair(f, key, [](const Key& a, const Key& c) {
         return wordWise(a, c, [](std::uint32_t x, std::uint32_t y) { return x - y; });
       });
     },
     "word difference"},
    {"SharesTwoNearbyAndOneFar", plantShares, "shares"},
    {"Nowhere", [](Bytes&) {}, nullptr},
};

class KeySearch : public testing::TestWithParam<PlantCase> {};

TEST_P(KeySearch, FindsThePlantedFormAndNothingWhereNoneIs) {
  Bytes file = noise(4096);
  GetParam().plant(file);
  std::set<std::string> found;
  for (const key_search::Search& search : key_search::searches()) {
    // The set folds repeated finds of one search into a single name.
    for (const key_search::Finding& finding : search.run(file, key)) found.insert(finding.search);
  }
  if (GetParam().found == nullptr) {
    // The message is evaluated only when the expectation fails, and then the set has a first
    // element to name.
    EXPECT_TRUE(found.empty()) << "found by " << *found.begin();
  } else {
    // Only the named search is required; others may report the same planted form without failing
    // the case.
    EXPECT_EQ(found.count(GetParam().found), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Planted, KeySearch, testing::ValuesIn(plantCases),
                         [](const testing::TestParamInfo<PlantCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
