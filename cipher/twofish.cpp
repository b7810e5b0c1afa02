// Twofish with the key-dependent S-boxes and the MDS matrix folded into four word tables per key.
#include "cipher/twofish.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "cipher/twofish_tables.h"

#define TALLYVANE_ALWAYS_INLINE [[gnu::always_inline]] inline

namespace tallyvane {

namespace {

// Words are little-endian whatever the host; compilers turn these into a single load or store.
inline std::uint32_t loadWord(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void storeWord(std::uint8_t* p, std::uint32_t w) {
  p[0] = static_cast<std::uint8_t>(w);
  p[1] = static_cast<std::uint8_t>(w >> 8);
  p[2] = static_cast<std::uint8_t>(w >> 16);
  p[3] = static_cast<std::uint8_t>(w >> 24);
}

constexpr std::uint32_t wordOf(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return static_cast<std::uint32_t>(b0) | static_cast<std::uint32_t>(b1) << 8 |
         static_cast<std::uint32_t>(b2) << 16 | static_cast<std::uint32_t>(b3) << 24;
}

// The polynomial of the RS code's field, x^8 + x^6 + x^3 + x^2 + 1.
constexpr std::uint32_t rsPolynomial = 0x14D;

}  // namespace

// --- Field arithmetic of the RS code ------------------------------------------------------------

// Without branches on the operands, as everything here that touches key bytes.
std::uint32_t gfMultiply(std::uint32_t a, std::uint32_t b) {
  std::uint32_t result = 0;
  while (a != 0) {
    result ^= b & (0u - (a & 1));
    b <<= 1;
    a >>= 1;
  }
  return result;
}

std::uint32_t gfReduce(std::uint32_t value, std::uint32_t polynomial) {
  for (int s = 7; s >= 0; --s) {
    const std::uint32_t b = polynomial << s;
    if (b == 0) continue;
    const std::uint32_t top = std::uint32_t{1} << (std::bit_width(b) - 1);
    value ^= b & (0u - ((value & top) != 0 ? 1u : 0u));
  }
  return value;
}

namespace {

// The RS step works on all four rows at once, each in a 16-bit lane of a 64-bit word: the product
// of two bytes is at most 15 bits wide, so no lane carries into the next, and the same shifts and
// XORs of the bitwise multiplication and reduction serve the four lanes.
constexpr std::uint64_t laneOnes = 0x0001000100010001;

// rsLaneMasks[j][t] is 0xFFFF in lane i when bit t of the matrix entry in row i, column j is set:
// the lanes where the bitwise product of that entry with key byte j takes in the byte shifted
// left by t.
constexpr std::array<std::array<std::uint64_t, 8>, 8> rsLaneMasks = [] {
  std::array<std::array<std::uint64_t, 8>, 8> masks{};
  for (int j = 0; j < 8; ++j) {
    for (int t = 0; t < 8; ++t) {
      for (int i = 0; i < 4; ++i) {
        if ((rsMatrix[i][j] >> t) & 1) masks[j][t] |= std::uint64_t{0xFFFF} << (16 * i);
      }
    }
  }
  return masks;
}();

// The terms shifted by T of all 32 products: each key byte whose matrix entry has bit T set.
template <std::size_t T, std::size_t... J>
TALLYVANE_ALWAYS_INLINE std::uint64_t rsTermsAtBit(const std::uint64_t* bytes,
                                                   std::index_sequence<J...>) {
  return ((bytes[J] & rsLaneMasks[J][T]) ^ ...) << T;
}

template <std::size_t... T>
TALLYVANE_ALWAYS_INLINE std::uint64_t rsProducts(const std::uint64_t* bytes,
                                                 std::index_sequence<T...>) {
  return (rsTermsAtBit<T>(bytes, std::make_index_sequence<8>{}) ^ ...);
}

}  // namespace

// One S-box key word from eight key bytes. Reduction is linear over GF(2), so reducing the XOR
// of a row's eight products gives the XOR of the eight reduced products at an eighth of the cost.
std::uint32_t rsMultiply(const std::uint8_t* m) {
  std::uint64_t bytes[8];
  for (int j = 0; j < 8; ++j) bytes[j] = m[j] * laneOnes;  // key byte j in every lane
  std::uint64_t rows = rsProducts(bytes, std::make_index_sequence<8>{});
  // gfReduce in every lane: from bit 15 down to bit 8, a set bit takes away the polynomial
  // shifted under it.
  for (int s = 7; s >= 0; --s) {
    rows ^= ((rows >> (8 + s)) & laneOnes) * (std::uint64_t{rsPolynomial} << s);
  }
  return static_cast<std::uint32_t>((rows & 0xFF) | ((rows >> 8) & 0xFF00) |
                                    ((rows >> 16) & 0xFF0000) | ((rows >> 24) & 0xFF000000));
}

namespace {

// --- The function h ------------------------------------------------------------------------------

// Which of q0 and q1 byte j takes in each stage of h: the keyed stages 1 to 4 (stage 1 for
// k = 4 only, stage 2 for k >= 3; stage s is keyed with word 4 - s) and the unkeyed stage 5.
constexpr bool stageUsesQ1[5][4] = {{true, false, false, true},
                                    {true, true, false, false},
                                    {false, true, false, true},
                                    {false, false, true, true},
                                    {true, false, true, false}};

constexpr const detail::ByteTable& stagePermutation(int stage, int j) {
  return stageUsesQ1[stage - 1][j] ? q1 : q0;
}

// Column c of the MDS matrix times the output s of stage 5, indexed by that stage's input: one
// read instead of a permutation and three multiplications. Entry c of a key table is exactly
// this word.
using ColumnTable = std::array<std::uint32_t, 256>;

constexpr std::uint32_t mdsColumn(int c, std::uint8_t s) {
  switch (c) {
    case 0: return wordOf(s, mul5B[s], mulEF[s], mulEF[s]);
    case 1: return wordOf(mulEF[s], mulEF[s], mul5B[s], s);
    case 2: return wordOf(mul5B[s], mulEF[s], s, mulEF[s]);
    default: return wordOf(mul5B[s], s, mulEF[s], mul5B[s]);
  }
}

constexpr ColumnTable makeLastStageColumn(int c) {
  ColumnTable t{};
  for (int y = 0; y < 256; ++y) t[y] = mdsColumn(c, stagePermutation(5, c)[y]);
  return t;
}

constexpr std::array<ColumnTable, 4> lastStageColumns = {
    makeLastStageColumn(0), makeLastStageColumn(1), makeLastStageColumn(2), makeLastStageColumn(3)};

// The key words of h split into bytes once: b[j][i] is byte j of word i, the key of byte j in
// every stage. Held as full words so that a permutation's output XOR a key byte indexes the next
// permutation with no masking.
struct KeyBytes {
  std::uint32_t b[4][4];
};

inline KeyBytes splitKeyWords(const std::uint32_t* words, int count) {
  KeyBytes kb{};
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 4; ++j) kb.b[j][i] = (words[i] >> (8 * j)) & 0xFF;
  }
  return kb;
}

// Byte J through the keyed stages for K key words; key[i] is byte J of key word i.
template <int K, int J>
TALLYVANE_ALWAYS_INLINE std::uint32_t keyedByte(std::uint32_t y, const std::uint32_t* key) {
  if constexpr (K == 4) y = stagePermutation(1, J)[y] ^ key[3];
  if constexpr (K >= 3) y = stagePermutation(2, J)[y] ^ key[2];
  y = stagePermutation(3, J)[y] ^ key[1];
  return stagePermutation(4, J)[y] ^ key[0];
}

// h on the bytes y0..y3: every stage, then the MDS matrix.
template <int K>
TALLYVANE_ALWAYS_INLINE std::uint32_t hOfBytes(std::uint32_t y0, std::uint32_t y1,
                                               std::uint32_t y2, std::uint32_t y3,
                                               const KeyBytes& kb) {
  return lastStageColumns[0][keyedByte<K, 0>(y0, kb.b[0])] ^
         lastStageColumns[1][keyedByte<K, 1>(y1, kb.b[1])] ^
         lastStageColumns[2][keyedByte<K, 2>(y2, kb.b[2])] ^
         lastStageColumns[3][keyedByte<K, 3>(y3, kb.b[3])];
}

template <int K>
TALLYVANE_ALWAYS_INLINE std::uint32_t h(std::uint32_t x, const KeyBytes& kb) {
  return hOfBytes<K>(x & 0xFF, (x >> 8) & 0xFF, (x >> 16) & 0xFF, x >> 24, kb);
}

// --- Key schedule ---------------------------------------------------------------------------------

// h of a word whose four bytes all equal y, the only kind the subkey derivation needs: the first
// stage reads each permutation once for all four bytes.
template <int K>
TALLYVANE_ALWAYS_INLINE std::uint32_t hOfRepeatedByte(std::uint32_t y, const KeyBytes& kb) {
  return hOfBytes<K>(y, y, y, y, kb);
}

// The halves from the even and from the odd key words are computed in separate passes, so that
// each pass keeps only its own key bytes in registers.
template <int K>
void deriveSubkeys(const std::uint32_t* even, const std::uint32_t* odd, std::uint32_t* subkeys) {
  std::uint32_t a[20];
  const KeyBytes evenBytes = splitKeyWords(even, K);
  for (std::uint32_t i = 0; i < 20; ++i) a[i] = hOfRepeatedByte<K>(2 * i, evenBytes);
  const KeyBytes oddBytes = splitKeyWords(odd, K);
  for (std::uint32_t i = 0; i < 20; ++i) {
    // h(i * 0x02020202, Me) and h(i * 0x02020202 + 0x01010101, Mo): bytes 2i and 2i + 1.
    const std::uint32_t b = std::rotl(hOfRepeatedByte<K>(2 * i + 1, oddBytes), 8);
    subkeys[2 * i] = a[i] + b;
    subkeys[2 * i + 1] = std::rotl(a[i] + 2 * b, 9);
  }
}

// The table loop is scalar by design: its reads are gathers, which g++'s vectoriser turns into a
// slower loop through the stack.
#if defined(__GNUC__) && !defined(__clang__)
#define TALLYVANE_SCALAR_LOOPS __attribute__((optimize("no-tree-vectorize")))
#else
#define TALLYVANE_SCALAR_LOOPS
#endif

// Entry x of table c is the S-box output for input byte x times column c of the MDS matrix: the
// stages of h on four bytes equal to x, without the final XOR of the columns. Two tables per pass,
// chosen so that their first stage applies the same permutation and shares its read of x: with
// two bytes the 2K key bytes stay in registers, with all four they spill.
template <int K, int J0, int J1>
TALLYVANE_SCALAR_LOOPS void buildTablePair(const KeyBytes& kb, std::uint32_t* tables) {
  constexpr int firstStage = 5 - K;  // stage 1 for k = 4, stage 2 for k = 3, stage 3 for k = 2
  static_assert(&stagePermutation(firstStage, J0) == &stagePermutation(firstStage, J1));
  // Locals, not kb: the stores into the tables could otherwise alias the key bytes, and every
  // entry would read them again.
  std::uint32_t key0[4] = {};
  std::uint32_t key1[4] = {};
  for (int i = 0; i < K; ++i) {
    key0[i] = kb.b[J0][i];
    key1[i] = kb.b[J1][i];
  }
  std::uint32_t* out0 = tables + 256 * J0;
  std::uint32_t* out1 = tables + 256 * J1;
#if defined(__clang__)
#pragma clang loop vectorize(disable) unroll_count(4)
#else
#pragma GCC unroll 4
#endif
  for (std::uint32_t x = 0; x < 256; ++x) {
    out0[x] = lastStageColumns[J0][keyedByte<K, J0>(x, key0)];
    out1[x] = lastStageColumns[J1][keyedByte<K, J1>(x, key1)];
  }
}

template <int K>
void buildTablesFor(const std::uint32_t* sboxKeys, std::uint32_t* tables) {
  const KeyBytes kb = splitKeyWords(sboxKeys, K);
  if constexpr (K == 2) {
    buildTablePair<K, 0, 2>(kb, tables);
    buildTablePair<K, 1, 3>(kb, tables);
  } else if constexpr (K == 3) {
    buildTablePair<K, 0, 1>(kb, tables);
    buildTablePair<K, 2, 3>(kb, tables);
  } else {
    buildTablePair<K, 0, 3>(kb, tables);
    buildTablePair<K, 1, 2>(kb, tables);
  }
}

}  // namespace

// Stage 1 runs only for k = 4 and stage 2 for k >= 3; any other k runs the last three stages.
std::uint32_t twofishH(std::uint32_t x, const std::uint32_t* l, std::int32_t k) {
  if (k == 4) return h<4>(x, splitKeyWords(l, 4));
  if (k >= 3) return h<3>(x, splitKeyWords(l, 3));
  return h<2>(x, splitKeyWords(l, 2));
}

// Flattened so that rsMultiply, a public function for the tests' sake, is inlined here as well.
[[gnu::flatten]] KeyStatus deriveKeySchedule(const std::uint8_t* key, std::int32_t bits,
                                             std::uint32_t** sboxKeys, std::uint32_t* subkeys,
                                             std::int32_t* k) {
  // The even and odd key word arrays hold four words, so k is at most 4; below k = 2 the
  // schedule is not defined. Checked before anything is read, written or allocated.
  if (bits < 65 || bits > 256) return KeyStatus::unsupportedLength;
  const std::int32_t n = (bits + 63) / 64;

  // std::malloc rather than new: the runtime's allocator, and a failure is a null to report.
  auto* words = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * static_cast<std::size_t>(n)));
  if (words == nullptr) return KeyStatus::outOfMemory;

  std::uint32_t even[4];
  std::uint32_t odd[4];
  for (std::int32_t i = 0; i < n; ++i) {
    even[i] = loadWord(key + 8 * i);
    odd[i] = loadWord(key + 8 * i + 4);
    // Key bytes 8i..8i+7 are the bytes of even[i] then odd[i]; stored last-derived first.
    words[n - 1 - i] = rsMultiply(key + 8 * i);
  }

  switch (n) {
    case 2: deriveSubkeys<2>(even, odd, subkeys); break;
    case 3: deriveSubkeys<3>(even, odd, subkeys); break;
    default: deriveSubkeys<4>(even, odd, subkeys); break;
  }

  *k = n;
  *sboxKeys = words;
  return KeyStatus::ok;
}

void buildKeyTables(const std::uint32_t* sboxKeys, std::int32_t k, std::uint32_t* tables) {
  switch (k) {
    case 2: buildTablesFor<2>(sboxKeys, tables); break;
    case 3: buildTablesFor<3>(sboxKeys, tables); break;
    case 4: buildTablesFor<4>(sboxKeys, tables); break;
    default: break;  // deriveKeySchedule never produces another k
  }
}

namespace {

// Byte j of x as a table index, 64 bits wide so that no zero extension comes before the read.
TALLYVANE_ALWAYS_INLINE std::size_t byteIndex(std::uint32_t x, int j) {
  return static_cast<std::size_t>((x >> (8 * j)) & 0xFF);
}

// The four key tables, each behind a base register of its own. With one base, both compilers
// fold a table's offset into the index (an add or an or before the scaled read) instead of into
// the displacement, which puts one more step on three of g's four paths; the empty asm hides
// that the bases are one array, so that they stay separate.
struct KeyTables {
  const std::uint32_t* t0;
  const std::uint32_t* t1;
  const std::uint32_t* t2;
  const std::uint32_t* t3;
};

TALLYVANE_ALWAYS_INLINE KeyTables splitKeyTables(const std::uint32_t* tables) {
  KeyTables t{tables, tables + 256, tables + 512, tables + 768};
#if defined(__GNUC__)
  asm("" : "+r"(t.t1), "+r"(t.t2), "+r"(t.t3));
#endif
  return t;
}

TALLYVANE_ALWAYS_INLINE std::uint32_t g(const KeyTables& t, std::uint32_t x) {
  return (t.t0[byteIndex(x, 0)] ^ t.t1[byteIndex(x, 1)]) ^ (t.t2[byteIndex(x, 2)] ^
         t.t3[byteIndex(x, 3)]);
}

// g(ROL(x, 8)), reading the bytes of x in their rotated places instead of rotating x first: one
// step less on the path from one round to the next.
TALLYVANE_ALWAYS_INLINE std::uint32_t gRotated(const KeyTables& t, std::uint32_t x) {
  return (t.t0[byteIndex(x, 3)] ^ t.t1[byteIndex(x, 0)]) ^ (t.t2[byteIndex(x, 1)] ^
         t.t3[byteIndex(x, 2)]);
}

// One round on the pair (a, b) into (c, d); the callers alternate the pairs instead of
// exchanging the halves. The sums are grouped so that the g output that arrives last (the one
// from the word that took the extra rotation in the round before) is added last.
TALLYVANE_ALWAYS_INLINE void encryptRound(const KeyTables& t, const std::uint32_t* key,
                                          std::uint32_t a, std::uint32_t b, std::uint32_t& c,
                                          std::uint32_t& d) {
  const std::uint32_t t0 = g(t, a);
  const std::uint32_t t1 = gRotated(t, b);
  const std::uint32_t u0 = t1 + key[0];
  const std::uint32_t u1 = 2 * t1 + key[1];
  c = std::rotr(c ^ (t0 + u0), 1);
  d = std::rotl(d, 1) ^ (t0 + u1);
}

TALLYVANE_ALWAYS_INLINE void decryptRound(const KeyTables& t, const std::uint32_t* key,
                                          std::uint32_t a, std::uint32_t b, std::uint32_t& c,
                                          std::uint32_t& d) {
  const std::uint32_t t0 = g(t, a);
  const std::uint32_t t1 = gRotated(t, b);
  const std::uint32_t u0 = t0 + key[0];
  const std::uint32_t u1 = t0 + key[1];
  c = std::rotl(c, 1) ^ (t1 + u0);
  d = std::rotr(d ^ (2 * t1 + u1), 1);
}

}  // namespace

Block* encryptBlock(const std::uint32_t* subkeys, const std::uint32_t* tables, Block* block) {
  std::uint8_t* p = block->bytes;
  const KeyTables t = splitKeyTables(tables);
  std::uint32_t r0 = loadWord(p) ^ subkeys[0];
  std::uint32_t r1 = loadWord(p + 4) ^ subkeys[1];
  std::uint32_t r2 = loadWord(p + 8) ^ subkeys[2];
  std::uint32_t r3 = loadWord(p + 12) ^ subkeys[3];

  encryptRound(t, subkeys + 8, r0, r1, r2, r3);
  encryptRound(t, subkeys + 10, r2, r3, r0, r1);
  encryptRound(t, subkeys + 12, r0, r1, r2, r3);
  encryptRound(t, subkeys + 14, r2, r3, r0, r1);
  encryptRound(t, subkeys + 16, r0, r1, r2, r3);
  encryptRound(t, subkeys + 18, r2, r3, r0, r1);
  encryptRound(t, subkeys + 20, r0, r1, r2, r3);
  encryptRound(t, subkeys + 22, r2, r3, r0, r1);
  encryptRound(t, subkeys + 24, r0, r1, r2, r3);
  encryptRound(t, subkeys + 26, r2, r3, r0, r1);
  encryptRound(t, subkeys + 28, r0, r1, r2, r3);
  encryptRound(t, subkeys + 30, r2, r3, r0, r1);
  encryptRound(t, subkeys + 32, r0, r1, r2, r3);
  encryptRound(t, subkeys + 34, r2, r3, r0, r1);
  encryptRound(t, subkeys + 36, r0, r1, r2, r3);
  encryptRound(t, subkeys + 38, r2, r3, r0, r1);

  // Fifteen exchanges of the halves were folded into the alternation, so the logical state is
  // (r2, r3, r0, r1).
  storeWord(p, r2 ^ subkeys[4]);
  storeWord(p + 4, r3 ^ subkeys[5]);
  storeWord(p + 8, r0 ^ subkeys[6]);
  storeWord(p + 12, r1 ^ subkeys[7]);
  return block;
}

Block* decryptBlock(const std::uint32_t* subkeys, const std::uint32_t* tables, Block* block) {
  std::uint8_t* p = block->bytes;
  const KeyTables t = splitKeyTables(tables);
  std::uint32_t r0 = loadWord(p) ^ subkeys[4];
  std::uint32_t r1 = loadWord(p + 4) ^ subkeys[5];
  std::uint32_t r2 = loadWord(p + 8) ^ subkeys[6];
  std::uint32_t r3 = loadWord(p + 12) ^ subkeys[7];

  decryptRound(t, subkeys + 38, r0, r1, r2, r3);
  decryptRound(t, subkeys + 36, r2, r3, r0, r1);
  decryptRound(t, subkeys + 34, r0, r1, r2, r3);
  decryptRound(t, subkeys + 32, r2, r3, r0, r1);
  decryptRound(t, subkeys + 30, r0, r1, r2, r3);
  decryptRound(t, subkeys + 28, r2, r3, r0, r1);
  decryptRound(t, subkeys + 26, r0, r1, r2, r3);
  decryptRound(t, subkeys + 24, r2, r3, r0, r1);
  decryptRound(t, subkeys + 22, r0, r1, r2, r3);
  decryptRound(t, subkeys + 20, r2, r3, r0, r1);
  decryptRound(t, subkeys + 18, r0, r1, r2, r3);
  decryptRound(t, subkeys + 16, r2, r3, r0, r1);
  decryptRound(t, subkeys + 14, r0, r1, r2, r3);
  decryptRound(t, subkeys + 12, r2, r3, r0, r1);
  decryptRound(t, subkeys + 10, r0, r1, r2, r3);
  decryptRound(t, subkeys + 8, r2, r3, r0, r1);

  storeWord(p, r2 ^ subkeys[0]);
  storeWord(p + 4, r3 ^ subkeys[1]);
  storeWord(p + 8, r0 ^ subkeys[2]);
  storeWord(p + 12, r1 ^ subkeys[3]);
  return block;
}

}  // namespace tallyvane
