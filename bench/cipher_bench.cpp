// The cipher side by side with its peers, nettle, libgcrypt, Crypto++ and Botan, in one
// process: block operations with a ready schedule, key schedules, library-key operations and the
// reveal of the whole string table. Names are <operation>/<variant>[/<bits>]; the report tool pairs them.
//
// Every block benchmark transforms one buffer in place, call after call, so each call starts
// from the previous result: the figure is the latency of one block, as the library's own
// callers see it, and no call can overlap the next.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <botan/block_cipher.h>
#include <botan/exceptn.h>
#include <cryptopp/twofish.h>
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

// --- the peers -------------------------------------------------------------------------------

// Each peer behind the same small interface, so that one set of benchmark bodies serves all
// four: construction for a key length, setKey for the direction about to be used (Crypto++ keeps
// one object per direction; the others one context for both), and one block in place.

class NettlePeer {
 public:
  explicit NettlePeer(int) {}
  template <bool Encrypt>
  bool setKey(const std::uint8_t* key, int bits) {
    twofish_set_key(&context_, static_cast<std::size_t>(bits / 8), key);
    return true;
  }
  template <bool Encrypt>
  void apply(std::uint8_t* block) {
    if constexpr (Encrypt) {
      twofish_encrypt(&context_, 16, block, block);
    } else {
      twofish_decrypt(&context_, 16, block, block);
    }
  }

 private:
  twofish_ctx context_;
};

// A Twofish handle in ECB mode, one block per call. libgcrypt names the 128-bit variant apart.
class GcryptPeer {
 public:
  explicit GcryptPeer(int bits) {
    const int algorithm = bits == 128 ? GCRY_CIPHER_TWOFISH128 : GCRY_CIPHER_TWOFISH;
    if (gcry_cipher_open(&handle_, algorithm, GCRY_CIPHER_MODE_ECB, 0) != 0) handle_ = nullptr;
  }
  ~GcryptPeer() {
    if (handle_ != nullptr) gcry_cipher_close(handle_);
  }
  GcryptPeer(const GcryptPeer&) = delete;
  GcryptPeer& operator=(const GcryptPeer&) = delete;

  template <bool Encrypt>
  bool setKey(const std::uint8_t* key, int bits) {
    return handle_ != nullptr &&
           gcry_cipher_setkey(handle_, key, static_cast<std::size_t>(bits / 8)) == 0;
  }
  template <bool Encrypt>
  void apply(std::uint8_t* block) {
    if constexpr (Encrypt) {
      gcry_cipher_encrypt(handle_, block, 16, nullptr, 0);
    } else {
      gcry_cipher_decrypt(handle_, block, 16, nullptr, 0);
    }
  }

 private:
  gcry_cipher_hd_t handle_ = nullptr;
};

class CryptoppPeer {
 public:
  explicit CryptoppPeer(int) {}
  template <bool Encrypt>
  bool setKey(const std::uint8_t* key, int bits) {
    try {
      direction<Encrypt>().SetKey(key, static_cast<std::size_t>(bits / 8));
      return true;
    } catch (const CryptoPP::Exception&) {
      return false;
    }
  }
  template <bool Encrypt>
  void apply(std::uint8_t* block) {
    direction<Encrypt>().ProcessBlock(block);
  }

 private:
  template <bool Encrypt>
  CryptoPP::BlockCipher& direction() {
    if constexpr (Encrypt) {
      return encryption_;
    } else {
      return decryption_;
    }
  }
  CryptoPP::Twofish::Encryption encryption_;
  CryptoPP::Twofish::Decryption decryption_;
};

// Botan through its registry, the way its users get a block cipher.
class BotanPeer {
 public:
  explicit BotanPeer(int) : cipher_(Botan::BlockCipher::create("Twofish")) {}
  template <bool Encrypt>
  bool setKey(const std::uint8_t* key, int bits) {
    if (!cipher_) return false;
    try {
      cipher_->set_key(key, static_cast<std::size_t>(bits / 8));
      return true;
    } catch (const Botan::Exception&) {
      return false;
    }
  }
  template <bool Encrypt>
  void apply(std::uint8_t* block) {
    if constexpr (Encrypt) {
      cipher_->encrypt(block);
    } else {
      cipher_->decrypt(block);
    }
  }

 private:
  std::unique_ptr<Botan::BlockCipher> cipher_;
};

template <class Peer, bool Encrypt>
void peerBlock(benchmark::State& state, int bits) {
  Peer peer(bits);
  if (!peer.template setKey<Encrypt>(benchKey, bits)) {
    state.SkipWithError("the peer refused the key");
    return;
  }
  Block block = startBlock;
  for (auto _ : state) peer.template apply<Encrypt>(block.bytes);
  benchmark::DoNotOptimize(block);
}

template <class Peer>
void peerKeySchedule(benchmark::State& state, int bits) {
  Peer peer(bits);
  for (auto _ : state) {
    if (!peer.template setKey<true>(benchKey, bits)) {
      state.SkipWithError("the peer refused the key");
      break;
    }
    benchmark::ClobberMemory();
  }
}

// Set-key plus one block, the peers' way of doing what a library-key operation does.
template <class Peer, bool Encrypt>
void peerLibraryKey(benchmark::State& state) {
  Peer peer(128);
  Block block = startBlock;
  std::uint8_t key[16];
  tallyvane::assembleLibraryKey(key);
  for (auto _ : state) {
    if (!peer.template setKey<Encrypt>(key, 128)) {
      state.SkipWithError("the peer refused the key");
      break;
    }
    peer.template apply<Encrypt>(block.bytes);
  }
  benchmark::DoNotOptimize(block);
}

// --- registration ----------------------------------------------------------------------------

// A yardstick that computed something else would measure nothing: each peer must encipher as
// this cipher does, and decipher back.
template <class Peer>
bool peerAgrees(int bits, const Block& expected) {
  Peer peer(bits);
  Block block = startBlock;
  if (!peer.template setKey<true>(benchKey, bits)) return false;
  peer.template apply<true>(block.bytes);
  if (std::memcmp(block.bytes, expected.bytes, 16) != 0) return false;
  if (!peer.template setKey<false>(benchKey, bits)) return false;
  peer.template apply<false>(block.bytes);
  return std::memcmp(block.bytes, startBlock.bytes, 16) == 0;
}

// <operation>/<variant>, and /<bits> unless bits is 0. Formatted rather than concatenated:
// g++ -O3 warns falsely on chains of std::string additions.
std::string benchName(const char* operation, const char* variant, int bits = 0) {
  char name[64];
  if (bits == 0) {
    std::snprintf(name, sizeof name, "%s/%s", operation, variant);
  } else {
    std::snprintf(name, sizeof name, "%s/%s/%d", operation, variant, bits);
  }
  return name;
}

template <class Peer>
void registerPeer(const char* name) {
  using benchmark::RegisterBenchmark;
  for (int bits : {128, 256}) {
    RegisterBenchmark(benchName("encryptBlock", name, bits).c_str(), peerBlock<Peer, true>, bits);
    RegisterBenchmark(benchName("decryptBlock", name, bits).c_str(), peerBlock<Peer, false>, bits);
    RegisterBenchmark(benchName("keySchedule", name, bits).c_str(), peerKeySchedule<Peer>, bits);
  }
  RegisterBenchmark(benchName("libraryKeyEncrypt", name).c_str(), peerLibraryKey<Peer, true>);
  RegisterBenchmark(benchName("libraryKeyDecrypt", name).c_str(), peerLibraryKey<Peer, false>);
}

// The peers in the order of the report's columns.
struct PeerEntry {
  const char* name;
  bool (*agrees)(int bits, const Block& expected);
  void (*registerAll)(const char* name);
};
constexpr PeerEntry peers[] = {
    {"nettle", peerAgrees<NettlePeer>, registerPeer<NettlePeer>},
    {"libgcrypt", peerAgrees<GcryptPeer>, registerPeer<GcryptPeer>},
    {"cryptopp", peerAgrees<CryptoppPeer>, registerPeer<CryptoppPeer>},
    {"botan", peerAgrees<BotanPeer>, registerPeer<BotanPeer>},
};

}  // namespace

namespace tallyvane_bench {

bool prepareCipherPeers() {
  if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
    std::fprintf(stderr, "libgcrypt is older than its header\n");
    return false;
  }
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  for (int bits : {128, 256}) {
    KeySchedule schedule;
    if (!prepareSchedule(schedule, bits)) return false;
    Block ours = startBlock;
    tallyvane::encryptBlock(schedule.subkeys, schedule.tables, &ours);
    for (const PeerEntry& peer : peers) {
      if (!peer.agrees(bits, ours)) {
        std::fprintf(stderr, "%s does not encipher as this cipher does (%d-bit key)\n", peer.name,
                     bits);
        return false;
      }
    }
  }
  return true;
}

void registerCipherBenchmarks() {
  using benchmark::RegisterBenchmark;
  for (int bits : {128, 256}) {
    RegisterBenchmark(benchName("encryptBlock", "ours", bits).c_str(), oursBlock,
                      tallyvane::encryptBlock, bits);
    RegisterBenchmark(benchName("decryptBlock", "ours", bits).c_str(), oursBlock,
                      tallyvane::decryptBlock, bits);
    RegisterBenchmark(benchName("keySchedule", "ours", bits).c_str(), oursKeySchedule, bits);
  }
  RegisterBenchmark("libraryKeyEncrypt/ours", oursLibraryKey,
                    tallyvane::encryptBlockWithLibraryKey);
  RegisterBenchmark("libraryKeyDecrypt/ours", oursLibraryKey,
                    tallyvane::decryptBlockWithLibraryKey);
  RegisterBenchmark("revealStringTable/ours", oursReveal);
  for (const PeerEntry& peer : peers) peer.registerAll(peer.name);
}

}  // namespace tallyvane_bench
