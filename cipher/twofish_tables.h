// The fixed tables of Twofish. Only the RS matrix is written out; the byte permutations q0, q1
// and the MDS coefficient tables are computed by the compiler from the small definitions the
// cipher's designers published, so that no kilobyte of hand-copied literals can hide a typo.
#pragma once

#include <array>
#include <cstdint>

namespace tallyvane {

// The Reed-Solomon code's matrix, row-major: S-box key byte i is row i times the eight key bytes,
// in GF(2^8) modulo x^8 + x^6 + x^3 + x^2 + 1.
inline constexpr std::uint8_t rsMatrix[4][8] = {
    {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03},
};

namespace detail {

using Nibbles = std::array<std::uint8_t, 16>;
using ByteTable = std::array<std::uint8_t, 256>;

// q0 and q1 are each defined by four 4-bit permutations t0..t3, mixed in two identical halves
// (a Feistel-like network on the two nibbles of the input byte).
inline constexpr Nibbles q0t0 = {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4};
inline constexpr Nibbles q0t1 = {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD};
inline constexpr Nibbles q0t2 = {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1};
inline constexpr Nibbles q0t3 = {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA};

inline constexpr Nibbles q1t0 = {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5};
inline constexpr Nibbles q1t1 = {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8};
inline constexpr Nibbles q1t2 = {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF};
inline constexpr Nibbles q1t3 = {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA};

// Rotate a nibble right by one bit.
constexpr std::uint8_t ror4(std::uint8_t n) {
  return static_cast<std::uint8_t>(((n >> 1) | (n << 3)) & 0xF);
}

// One half of the network: a' = a XOR b, b' = a XOR ROR4(b, 1) XOR 8a (mod 16); a' goes through
// the first nibble box and b' through the second.
struct NibblePair {
  std::uint8_t a;
  std::uint8_t b;
};
constexpr NibblePair mixNibbles(NibblePair in, const Nibbles& ta, const Nibbles& tb) {
  const std::uint8_t a = static_cast<std::uint8_t>(in.a ^ in.b);
  const std::uint8_t b = static_cast<std::uint8_t>((in.a ^ ror4(in.b) ^ (in.a << 3)) & 0xF);
  return {ta[a], tb[b]};
}

// a0 is the high nibble of x and b0 the low one; after both halves the result byte is 16 b4 + a4.
constexpr ByteTable makeQ(const Nibbles& t0, const Nibbles& t1, const Nibbles& t2, const Nibbles& t3) {
  ByteTable q{};
  for (int x = 0; x < 256; ++x) {
    NibblePair v{static_cast<std::uint8_t>(x >> 4), static_cast<std::uint8_t>(x & 0xF)};
    v = mixNibbles(v, t0, t1);
    v = mixNibbles(v, t2, t3);
    q[x] = static_cast<std::uint8_t>((v.b << 4) | v.a);
  }
  return q;
}

// Multiplication in GF(2^8) modulo x^8 + x^6 + x^5 + x^3 + 1 (0x169), the field the MDS matrix
// is maximum-distance-separable in; a different polynomial would give a different cipher.
constexpr std::uint8_t mdsFieldMultiply(std::uint8_t a, std::uint8_t b) {
  unsigned product = 0;
  unsigned shifted = a;
  for (unsigned bits = b; bits != 0; bits >>= 1) {
    if (bits & 1) product ^= shifted;
    shifted <<= 1;
    if (shifted & 0x100) shifted ^= 0x169;
  }
  return static_cast<std::uint8_t>(product);
}

constexpr ByteTable makeMultiples(std::uint8_t factor) {
  ByteTable t{};
  for (int x = 0; x < 256; ++x) t[x] = mdsFieldMultiply(static_cast<std::uint8_t>(x), factor);
  return t;
}

constexpr bool isPermutation(const ByteTable& t) {
  std::array<bool, 256> seen{};
  for (std::uint8_t v : t) {
    if (seen[v]) return false;
    seen[v] = true;
  }
  return true;
}

}  // namespace detail

inline constexpr detail::ByteTable q0 =
    detail::makeQ(detail::q0t0, detail::q0t1, detail::q0t2, detail::q0t3);
inline constexpr detail::ByteTable q1 =
    detail::makeQ(detail::q1t0, detail::q1t1, detail::q1t2, detail::q1t3);
inline constexpr detail::ByteTable mul5B = detail::makeMultiples(0x5B);
inline constexpr detail::ByteTable mulEF = detail::makeMultiples(0xEF);

// Cheap guards against a slip in the nibble boxes: q0 and q1 must be permutations, and their
// first entries are the ones every Twofish implementation starts with.
static_assert(detail::isPermutation(q0) && detail::isPermutation(q1));
static_assert(q0[0] == 0xA9 && q1[0] == 0x75);
static_assert(mul5B[1] == 0x5B && mulEF[1] == 0xEF && mul5B[2] == 0xB6);

}  // namespace tallyvane
