// Twofish under keys and blocks the fuzzer picks.
//
// Input: 32 key bytes, 16 block bytes, then a 32-bit key length (little-endian) that is tried
// as well when it lies outside the supported range; missing bytes count as zero.
//
// For every key length from 65 to 256 bits: the schedule is derived with one allocation of its k
// S-box key words, is the schedule of the whole 8k-byte key buffer (a shorter key is the
// standard's zero-padded key), and decryption undoes encryption. At 128, 192 and 256 bits both
// directions agree with nettle's Twofish. Lengths outside the range are rejected before anything
// is read, written or allocated: the key pointer is null and the outputs are poisoned, so any
// touch is an AddressSanitizer report. The library-key operations undo each other, agree with
// the general operations under the fuzzers' key, and free the one array they allocate.
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <nettle/twofish.h>

#include "cipher/library_key.h"
#include "cipher/twofish.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace tallyvane;

// Heap calls made by this thread while counting is on (libFuzzer's own threads stay out).
thread_local bool counting = false;
std::atomic<int> mallocs{0};
std::atomic<int> frees{0};
std::atomic<std::size_t> lastMallocSize{0};

void onMalloc(const volatile void*, std::size_t size) {
  if (!counting) return;
  ++mallocs;
  lastMallocSize = size;
}

void onFree(const volatile void* pointer) {
  if (counting && pointer != nullptr) ++frees;
}

struct HeapCount {
  HeapCount() {
    mallocs = 0;
    frees = 0;
    counting = true;
  }
  ~HeapCount() { counting = false; }
};

struct Schedule {
  KeySchedule schedule;
  std::uint32_t sboxKeys[4];
};

// The documented order: derive, build the tables, free the S-box key words.
Schedule makeSchedule(const std::uint8_t* key, std::int32_t bits) {
  Schedule s{};
  std::uint32_t* sboxKeys = nullptr;
  KeyStatus status;
  {
    const HeapCount count;
    status = deriveKeySchedule(key, bits, &sboxKeys, s.schedule.subkeys, &s.schedule.k);
    FUZZ_CHECK(mallocs == 1 && frees == 0, "deriving a schedule allocates one array");
  }
  FUZZ_CHECK(status == KeyStatus::ok, "every length from 65 to 256 bits is accepted");
  FUZZ_CHECK(s.schedule.k == (bits + 63) / 64, "k is the number of 64-bit key halves");
  FUZZ_CHECK(lastMallocSize == sizeof(std::uint32_t) * static_cast<std::size_t>(s.schedule.k),
             "the array holds the k S-box key words");
  buildKeyTables(sboxKeys, s.schedule.k, s.schedule.tables);
  std::memcpy(s.sboxKeys, sboxKeys, sizeof(std::uint32_t) * static_cast<std::size_t>(s.schedule.k));
  std::free(sboxKeys);
  return s;
}

bool sameSchedule(const Schedule& a, const Schedule& b) {
  return a.schedule.k == b.schedule.k &&
         std::memcmp(a.schedule.subkeys, b.schedule.subkeys, sizeof a.schedule.subkeys) == 0 &&
         std::memcmp(a.schedule.tables, b.schedule.tables, sizeof a.schedule.tables) == 0 &&
         std::memcmp(a.sboxKeys, b.sboxKeys, sizeof(std::uint32_t) * static_cast<std::size_t>(a.schedule.k)) == 0;
}

void checkRoundTrip(const Schedule& s, const Block& plain) {
  Block block = plain;
  FUZZ_CHECK(encryptBlock(s.schedule.subkeys, s.schedule.tables, &block) == &block,
             "encryptBlock returns its block");
  FUZZ_CHECK(decryptBlock(s.schedule.subkeys, s.schedule.tables, &block) == &block,
             "decryptBlock returns its block");
  FUZZ_CHECK(std::memcmp(block.bytes, plain.bytes, sizeof block.bytes) == 0,
             "decryption undoes encryption");
}

void checkAgainstNettle(const Schedule& s, const std::uint8_t* key, const Block& input) {
  twofish_ctx reference;
  twofish_set_key(&reference, 8 * static_cast<std::size_t>(s.schedule.k), key);
  std::uint8_t theirs[16];

  Block ours = input;
  encryptBlock(s.schedule.subkeys, s.schedule.tables, &ours);
  twofish_encrypt(&reference, sizeof theirs, theirs, input.bytes);
  FUZZ_CHECK(std::memcmp(ours.bytes, theirs, sizeof theirs) == 0, "encryption agrees with nettle");

  ours = input;
  decryptBlock(s.schedule.subkeys, s.schedule.tables, &ours);
  twofish_decrypt(&reference, sizeof theirs, theirs, input.bytes);
  FUZZ_CHECK(std::memcmp(ours.bytes, theirs, sizeof theirs) == 0, "decryption agrees with nettle");
}

// Where a rejected derivation would write; poisoned while the call runs.
struct alignas(64) Outputs {
  std::uint32_t* sboxKeys;
  std::uint32_t subkeys[40];
  std::int32_t k;
};
Outputs outputs;

void checkRejected(std::int32_t bits) {
  outputs = Outputs{};
  ASAN_POISON_MEMORY_REGION(&outputs, sizeof outputs);
  KeyStatus status;
  {
    const HeapCount count;
    status = deriveKeySchedule(nullptr, bits, &outputs.sboxKeys, outputs.subkeys, &outputs.k);
    FUZZ_CHECK(mallocs == 0, "a rejected length allocates nothing");
  }
  ASAN_UNPOISON_MEMORY_REGION(&outputs, sizeof outputs);
  FUZZ_CHECK(status == KeyStatus::unsupportedLength, "lengths outside 65..256 bits are rejected");
}

void checkLibraryKey(const Block& plain) {
  static const Schedule reference = [] {
    std::uint8_t key[16];
    assembleLibraryKey(key);
    return makeSchedule(key, 128);
  }();
  Block expected = plain;
  encryptBlock(reference.schedule.subkeys, reference.schedule.tables, &expected);

  Block block = plain;
  {
    const HeapCount count;
    FUZZ_CHECK(encryptBlockWithLibraryKey(&block) == &block, "the library-key encryption succeeds");
    FUZZ_CHECK(mallocs == 1 && frees == 1, "a library-key operation frees the array it allocates");
  }
  FUZZ_CHECK(std::memcmp(block.bytes, expected.bytes, sizeof block.bytes) == 0,
             "the library-key encryption is encryption under the library key");
  {
    const HeapCount count;
    FUZZ_CHECK(decryptBlockWithLibraryKey(&block) == &block, "the library-key decryption succeeds");
    FUZZ_CHECK(mallocs == 1 && frees == 1, "a library-key operation frees the array it allocates");
  }
  FUZZ_CHECK(std::memcmp(block.bytes, plain.bytes, sizeof block.bytes) == 0,
             "the library-key decryption undoes the encryption");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t input[32 + 16 + 4] = {};
  std::memcpy(input, data, size < sizeof input ? size : sizeof input);
  const std::uint8_t* key = input;
  Block plain;
  std::memcpy(plain.bytes, input + 32, sizeof plain.bytes);
  std::uint32_t chosen = 0;
  for (int i = 3; i >= 0; --i) chosen = chosen << 8 | input[48 + i];

  // The schedules of the whole 16-, 24- and 32-byte key buffers, which shorter lengths share.
  Schedule whole[5];
  for (std::int32_t k = 2; k <= 4; ++k) {
    whole[k] = makeSchedule(key, 64 * k);
    checkRoundTrip(whole[k], plain);
    checkAgainstNettle(whole[k], key, plain);
  }
  for (std::int32_t bits = 65; bits <= 256; ++bits) {
    const Schedule s = makeSchedule(key, bits);
    FUZZ_CHECK(sameSchedule(s, whole[s.schedule.k]),
               "a length short of 64k bits reads the whole 8k-byte key as it stands");
    checkRoundTrip(s, plain);
  }

  for (const std::int32_t bits : {INT_MIN, -1, 0, 1, 63, 64, 257, 320, INT_MAX}) checkRejected(bits);
  const auto chosenBits = static_cast<std::int32_t>(chosen);
  if (chosenBits < 65 || chosenBits > 256) checkRejected(chosenBits);

  checkLibraryKey(plain);
  return 0;
}
