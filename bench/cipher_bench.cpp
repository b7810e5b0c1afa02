// The cipher side by side with its peers, nettle and libgcrypt, in one process: block
// operations with a ready schedule, key schedules, library-key operations and the reveal of
// the whole string table. Names are <operation>/<variant>[/<bits>]; the report tool pairs them.
//
// Every block benchmark transforms one buffer in place, call after call, so each call starts
// from the previous result: the figure is the latency of one block, as the library's own
// callers see it, and no call can overlap the next.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <nettle/twofish.h>

#include "benchmarks.h"
#include "cipher/library_key.h"
#include "cipher/twofish.h"
#include "store/string_table.h"

namespace {

using tallyvane::Block;
using tallyvane::KeySchedule;

// 32 bytes of key for every variant: the first 16 make the 128-bit key.
constexpr std::uint8_t benchKey[32] = {
    0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6, 0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C,
    0x60, 0x3D, 0xEB, 0x10, 0x15, 0xCA, 0x71, 0xBE, 0x2B, 0x73, 0xAE, 0xF0, 0x85, 0x7D, 0x77, 0x81};

constexpr Block startBlock = {{0x6B, 0xC1, 0xBE, 0xE2, 0x2E, 0x40, 0x9F, 0x96, 0xE9, 0x3D, 0x7E,
                               0x11, 0x73, 0x93, 0x17, 0x2A}};

// --- ours ------------------------------------------------------------------------------------

bool prepareSchedule(KeySchedule& schedule, int bits) {
  std::uint32_t* sboxKeys = nullptr;
  if (tallyvane::deriveKeySchedule(benchKey, bits, &sboxKeys, schedule.subkeys, &schedule.k) !=
      tallyvane::KeyStatus::ok) {
    return false;
  }
  tallyvane::buildKeyTables(sboxKeys, schedule.k, schedule.tables);
  std::free(sboxKeys);
  return true;
}

using BlockOperation = Block* (*)(const std::uint32_t*, const std::uint32_t*, Block*);

void oursBlock(benchmark::State& state, BlockOperation operation, int bits) {
  static KeySchedule schedule;
  if (!prepareSchedule(schedule, bits)) {
    state.SkipWithError("key schedule failed");
    return;
  }
  Block block = startBlock;
  for (auto _ : state) operation(schedule.subkeys, schedule.tables, &block);
  benchmark::DoNotOptimize(block);
}

// deriveKeySchedule, buildKeyTables and the release of the S-box key words: what any caller
// pays before its first block.
void oursKeySchedule(benchmark::State& state, int bits) {
  static KeySchedule schedule;
  for (auto _ : state) {
    std::uint32_t* sboxKeys = nullptr;
    tallyvane::deriveKeySchedule(benchKey, bits, &sboxKeys, schedule.subkeys, &schedule.k);
    tallyvane::buildKeyTables(sboxKeys, schedule.k, schedule.tables);
    std::free(sboxKeys);
    benchmark::ClobberMemory();
  }
}

void oursLibraryKey(benchmark::State& state, Block* (*operation)(Block*)) {
  Block block = startBlock;
  for (auto _ : state) operation(&block);
  benchmark::DoNotOptimize(block);
}

// Forgets the revealed table so that the next reveal runs in full; the copies are freed.
void forgetStringTable() {
  for (auto& entry : tallyvane::stringTable) {
    std::free(entry.plaintext);
    entry.plaintext = nullptr;
  }
}

void oursReveal(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    forgetStringTable();
    state.ResumeTiming();
    if (!tallyvane::revealStringTable()) {
      state.SkipWithError("reveal failed");
      break;
    }
  }
  forgetStringTable();
}

// --- nettle ----------------------------------------------------------------------------------

using NettleBlockOperation = void (*)(const twofish_ctx*, std::size_t, std::uint8_t*,
                                      const std::uint8_t*);

void nettleBlock(benchmark::State& state, NettleBlockOperation operation, int bits) {
  twofish_ctx context;
  twofish_set_key(&context, static_cast<std::size_t>(bits / 8), benchKey);
  Block block = startBlock;
  for (auto _ : state) operation(&context, 16, block.bytes, block.bytes);
  benchmark::DoNotOptimize(block);
}

void nettleKeySchedule(benchmark::State& state, int bits) {
  twofish_ctx context;
  for (auto _ : state) {
    twofish_set_key(&context, static_cast<std::size_t>(bits / 8), benchKey);
    benchmark::ClobberMemory();
  }
}

// Set-key plus one block, the peers' way of doing what a library-key operation does.
void nettleLibraryKey(benchmark::State& state, NettleBlockOperation operation) {
  twofish_ctx context;
  Block block = startBlock;
  std::uint8_t key[16];
  tallyvane::assembleLibraryKey(key);
  for (auto _ : state) {
    twofish_set_key(&context, 16, key);
    operation(&context, 16, block.bytes, block.bytes);
  }
  benchmark::DoNotOptimize(block);
}

// --- libgcrypt -------------------------------------------------------------------------------

// A Twofish handle in ECB mode, one block per call. libgcrypt names the 128-bit variant apart.
class GcryptTwofish {
 public:
  explicit GcryptTwofish(int bits) {
    const int algorithm = bits == 128 ? GCRY_CIPHER_TWOFISH128 : GCRY_CIPHER_TWOFISH;
    if (gcry_cipher_open(&handle_, algorithm, GCRY_CIPHER_MODE_ECB, 0) != 0) handle_ = nullptr;
  }
  ~GcryptTwofish() {
    if (handle_ != nullptr) gcry_cipher_close(handle_);
  }
  GcryptTwofish(const GcryptTwofish&) = delete;
  GcryptTwofish& operator=(const GcryptTwofish&) = delete;

  gcry_cipher_hd_t get() const { return handle_; }

 private:
  gcry_cipher_hd_t handle_ = nullptr;
};

using GcryptBlockOperation = gcry_error_t (*)(gcry_cipher_hd_t, void*, std::size_t, const void*,
                                              std::size_t);

void gcryptBlock(benchmark::State& state, GcryptBlockOperation operation, int bits) {
  GcryptTwofish cipher(bits);
  if (cipher.get() == nullptr ||
      gcry_cipher_setkey(cipher.get(), benchKey, static_cast<std::size_t>(bits / 8)) != 0) {
    state.SkipWithError("libgcrypt: no Twofish");
    return;
  }
  Block block = startBlock;
  for (auto _ : state) operation(cipher.get(), block.bytes, 16, nullptr, 0);
  benchmark::DoNotOptimize(block);
}

void gcryptKeySchedule(benchmark::State& state, int bits) {
  GcryptTwofish cipher(bits);
  if (cipher.get() == nullptr) {
    state.SkipWithError("libgcrypt: no Twofish");
    return;
  }
  for (auto _ : state) {
    gcry_cipher_setkey(cipher.get(), benchKey, static_cast<std::size_t>(bits / 8));
    benchmark::ClobberMemory();
  }
}

void gcryptLibraryKey(benchmark::State& state, GcryptBlockOperation operation) {
  GcryptTwofish cipher(128);
  if (cipher.get() == nullptr) {
    state.SkipWithError("libgcrypt: no Twofish");
    return;
  }
  Block block = startBlock;
  std::uint8_t key[16];
  tallyvane::assembleLibraryKey(key);
  for (auto _ : state) {
    gcry_cipher_setkey(cipher.get(), key, 16);
    operation(cipher.get(), block.bytes, 16, nullptr, 0);
  }
  benchmark::DoNotOptimize(block);
}

// --- registration ----------------------------------------------------------------------------

bool peersAgree() {
  // A yardstick that computed something else would measure nothing: the three must agree.
  for (int bits : {128, 256}) {
    KeySchedule schedule;
    if (!prepareSchedule(schedule, bits)) return false;
    Block ours = startBlock;
    tallyvane::encryptBlock(schedule.subkeys, schedule.tables, &ours);

    twofish_ctx context;
    twofish_set_key(&context, static_cast<std::size_t>(bits / 8), benchKey);
    Block nettle = startBlock;
    twofish_encrypt(&context, 16, nettle.bytes, nettle.bytes);

    GcryptTwofish cipher(bits);
    Block gcrypt = startBlock;
    if (cipher.get() == nullptr ||
        gcry_cipher_setkey(cipher.get(), benchKey, static_cast<std::size_t>(bits / 8)) != 0 ||
        gcry_cipher_encrypt(cipher.get(), gcrypt.bytes, 16, nullptr, 0) != 0) {
      return false;
    }
    if (std::memcmp(ours.bytes, nettle.bytes, 16) != 0 ||
        std::memcmp(ours.bytes, gcrypt.bytes, 16) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace tallyvane_bench {

bool prepareCipherPeers() {
  if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
    std::fprintf(stderr, "libgcrypt is older than its header\n");
    return false;
  }
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  if (!peersAgree()) {
    std::fprintf(stderr, "nettle or libgcrypt does not encipher as this cipher does\n");
    return false;
  }
  return true;
}

void registerCipherBenchmarks() {
  using benchmark::RegisterBenchmark;
  for (int bits : {128, 256}) {
    const std::string b = "/" + std::to_string(bits);
    RegisterBenchmark(("encryptBlock/ours" + b).c_str(), oursBlock, tallyvane::encryptBlock, bits);
    RegisterBenchmark(("encryptBlock/nettle" + b).c_str(), nettleBlock, twofish_encrypt, bits);
    RegisterBenchmark(("encryptBlock/libgcrypt" + b).c_str(), gcryptBlock, gcry_cipher_encrypt,
                      bits);
    RegisterBenchmark(("decryptBlock/ours" + b).c_str(), oursBlock, tallyvane::decryptBlock, bits);
    RegisterBenchmark(("decryptBlock/nettle" + b).c_str(), nettleBlock, twofish_decrypt, bits);
    RegisterBenchmark(("decryptBlock/libgcrypt" + b).c_str(), gcryptBlock, gcry_cipher_decrypt,
                      bits);
    RegisterBenchmark(("keySchedule/ours" + b).c_str(), oursKeySchedule, bits);
    RegisterBenchmark(("keySchedule/nettle" + b).c_str(), nettleKeySchedule, bits);
    RegisterBenchmark(("keySchedule/libgcrypt" + b).c_str(), gcryptKeySchedule, bits);
  }
  RegisterBenchmark("libraryKeyEncrypt/ours", oursLibraryKey,
                    tallyvane::encryptBlockWithLibraryKey);
  RegisterBenchmark("libraryKeyEncrypt/nettle", nettleLibraryKey, twofish_encrypt);
  RegisterBenchmark("libraryKeyEncrypt/libgcrypt", gcryptLibraryKey, gcry_cipher_encrypt);
  RegisterBenchmark("libraryKeyDecrypt/ours", oursLibraryKey,
                    tallyvane::decryptBlockWithLibraryKey);
  RegisterBenchmark("libraryKeyDecrypt/nettle", nettleLibraryKey, twofish_decrypt);
  RegisterBenchmark("libraryKeyDecrypt/libgcrypt", gcryptLibraryKey, gcry_cipher_decrypt);
  RegisterBenchmark("revealStringTable/ours", oursReveal);
}

}  // namespace tallyvane_bench
