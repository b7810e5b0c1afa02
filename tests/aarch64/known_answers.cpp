// The cipher's published known answers, for a build whose target has no GoogleTest: run under
// the emulator on the files of tests/data that hold one vector a line.
//
//   known_answers FILE...
//
// Each vector (KEYSIZE KEYHEX PTHEX CTHEX) must encipher to its ciphertext and decipher back.
// A malformed line, a file without vectors or one that cannot be read fails the run like a
// wrong answer does. Exit status 0 when every vector of every file holds, 1 otherwise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cipher/twofish.h"

namespace {

bool parseHex(const std::string& hex, std::size_t bytes, std::uint8_t* out) {
  if (hex.size() != 2 * bytes) return false;
  for (std::size_t i = 0; i < bytes; ++i) {
    unsigned value = 0;
    for (int half = 0; half < 2; ++half) {
      const char c = hex[2 * i + half];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    out[i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

std::string toHex(const tallyvane::Block& block) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t byte : block.bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
  }
  return out;
}

// The number of faults found in one file; *vectors counts the vectors checked.
int checkFile(const char* name, int* vectors) {
  std::ifstream in(name);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", name);
    return 1;
  }
  int faults = 0;
  *vectors = 0;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    int bits = 0;
    std::string keyHex, plainHex, cipherHex, rest;
    fields >> bits >> keyHex >> plainHex >> cipherHex;
    std::uint8_t key[32] = {};
    tallyvane::Block plain{}, expected{};
    const bool wellFormed = fields && !(fields >> rest) &&
                            (bits == 128 || bits == 192 || bits == 256) &&
                            parseHex(keyHex, bits / 8, key) && parseHex(plainHex, 16, plain.bytes) &&
                            parseHex(cipherHex, 16, expected.bytes);
    if (!wellFormed) {
      std::fprintf(stderr, "%s:%d: not a vector: %s\n", name, line, text.c_str());
      ++faults;
      continue;
    }
    ++*vectors;

    tallyvane::KeySchedule schedule{};
    std::uint32_t* sboxKeys = nullptr;
    if (tallyvane::deriveKeySchedule(key, bits, &sboxKeys, schedule.subkeys, &schedule.k) !=
        tallyvane::KeyStatus::ok) {
      std::fprintf(stderr, "%s:%d: the %d-bit key was refused\n", name, line, bits);
      ++faults;
      continue;
    }
    tallyvane::buildKeyTables(sboxKeys, schedule.k, schedule.tables);
    std::free(sboxKeys);

    tallyvane::Block block = plain;
    tallyvane::encryptBlock(schedule.subkeys, schedule.tables, &block);
    if (std::memcmp(block.bytes, expected.bytes, 16) != 0) {
      std::fprintf(stderr, "%s:%d: enciphers to %s, expected %s\n", name, line,
                   toHex(block).c_str(), cipherHex.c_str());
      ++faults;
    }
    tallyvane::Block back = expected;
    tallyvane::decryptBlock(schedule.subkeys, schedule.tables, &back);
    if (std::memcmp(back.bytes, plain.bytes, 16) != 0) {
      std::fprintf(stderr, "%s:%d: deciphers to %s, expected %s\n", name, line,
                   toHex(back).c_str(), plainHex.c_str());
      ++faults;
    }
  }
  if (*vectors == 0) {
    std::fprintf(stderr, "%s: no vectors\n", name);
    ++faults;
  }
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: known_answers FILE...\n");
    return 2;
  }
  int faults = 0;
  for (int i = 1; i < argc; ++i) {
    int vectors = 0;
    const int found = checkFile(argv[i], &vectors);
    std::printf("%s: %d vectors, %d faults\n", argv[i], vectors, found);
    faults += found;
  }
  return faults == 0 ? 0 : 1;
}
