// An altered table, changed where an attacker changes it: in the library's read-only data. The
// page of the linked table is made writable for the test, a bit is flipped, the library starts
// afresh and is called through the fake JNI. The table is defined in another translation unit,
// so the reveal reads the changed byte.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "store/table_ciphertext.h"
#include "tests/service/service_fixture.h"

#if TALLYVANE_HEAP_PROBE
#include "tests/support/heap_probe.h"
#endif

namespace tallyvane {
namespace {

using fakejni::callService;
using fakejni::FakeJvm;
using fakejni::ServiceCall;

// The protection the loader gave the table's pages, from /proc/self/maps.
int currentProtection(std::uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long begin = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &begin, &end, perms) != 3) continue;
    if (address < begin || address >= end) continue;
    return (perms[0] == 'r' ? PROT_READ : 0) | (perms[1] == 'w' ? PROT_WRITE : 0) |
           (perms[2] == 'x' ? PROT_EXEC : 0);
  }
  return -1;
}

// The linked table's pages, writable while this lives.
class WritableTable {
 public:
  WritableTable() {
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(stringTableStore);
    begin_ = first & ~(pageSize - 1);
    size_ = (first + static_cast<std::uintptr_t>(stringTableStoreSize) - begin_ + pageSize - 1) &
            ~(pageSize - 1);
    protection_ = currentProtection(first);
    writable_ = protection_ != -1 &&
                mprotect(reinterpret_cast<void*>(begin_), size_, protection_ | PROT_WRITE) == 0;
  }
  ~WritableTable() {
    if (writable_) mprotect(reinterpret_cast<void*>(begin_), size_, protection_);
  }
  WritableTable(const WritableTable&) = delete;
  WritableTable& operator=(const WritableTable&) = delete;

  bool writable() const { return writable_; }
  // Byte byte of the table (entries 0 to 7 back to back), where the build's layout put it.
  void flip(int byte, int bit) {
    volatile std::uint8_t* bytes =
        const_cast<volatile std::uint8_t*>(stringTableBlock(byte / 16)) + byte % 16;
    *bytes = static_cast<std::uint8_t>(*bytes ^ (1u << bit));
  }

 private:
  std::uintptr_t begin_ = 0;
  std::size_t size_ = 0;
  int protection_ = -1;
  bool writable_ = false;
};

// Which entry a table byte belongs to.
int entryOf(int byte) {
  int entry = 0;
  for (int end = stringTableLengths[0]; byte >= end; end += stringTableLengths[++entry]) {
  }
  return entry;
}

class TamperedTable : public ServiceTest {
 protected:
  // A request for the secret and an echo, in a fresh library and host: what is wrong with the
  // answers, or an empty text when both were refused with nothing reaching the JVM but the
  // util/Utils lookup and the responses. The secret (entry 0) is deciphered only once the host
  // check has accepted the host, so with it altered the first call runs the check; the second
  // must not.
  static std::string faultsOfTwoCalls(bool secretAltered) {
    resetServiceState();
    FakeJvm jvm;
    jvm.addHost(acceptedHost);
    const ServiceCall secret = callService(jvm, "p");
    const char* const counted[] = {"FindClass", "GetStaticMethodID", "NewStringUTF"};
    int afterFirst[3] = {};
    for (int i = 0; i < 3; ++i) afterFirst[i] = secretAltered ? jvm.calls(counted[i]) - 1 : 0;
    const ServiceCall echo = callService(jvm, "hello");
    std::ostringstream faults;
    if (secret.response != std::optional<std::string>(refusal)) faults << " 'p' answered;";
    if (echo.response != std::optional<std::string>(refusal)) faults << " echo answered;";
    // Each call looks up util/Utils and its log, and makes its response; anything more is the
    // host check at work on deciphered entries.
    for (int i = 0; i < 3; ++i) {
      const int calls = jvm.calls(counted[i]) - afterFirst[i];
      if (calls != 2) faults << " " << counted[i] << " " << calls << "x;";
    }
    if (jvm.exceptionPending()) faults << " exception pending;";
    if (jvm.unreleasedUtfChars() != 0) faults << " string not released;";
    if (!jvm.misuse().empty()) faults << " JNI misuse;";
    return faults.str();
  }
};

// A flipped bit garbles its whole 16-byte block, and a garbled block still passes as text and
// padding about once in 12,000 (8.3e-5; 2^-128 when a zero byte comes before it in its entry).
// So the check keeps malformed text from the JVM for certain but notices an alteration only
// almost always. This table under this key has no flip that passes; about one table in eight
// has one, so another key or other strings may need another fixture.
TEST_F(TamperedTable, EveryFlippedBitOfTheTableIsRefused) {
  {
    // The table as built is answered, or the refusals below would prove nothing.
    FakeJvm jvm;
    jvm.addHost(acceptedHost);
    ASSERT_EQ(callService(jvm, "p").response, std::optional<std::string>(unitSecret));
  }
  WritableTable table;
  ASSERT_TRUE(table.writable()) << "the table's page cannot be made writable";

  std::vector<std::string> failures;
  for (int byte = 0; byte < stringTableCiphertextSize; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      table.flip(byte, bit);
      const std::string faults = faultsOfTwoCalls(entryOf(byte) == 0);
      table.flip(byte, bit);
      if (!faults.empty()) {
        failures.push_back("byte " + std::to_string(byte) + " (entry " +
                           std::to_string(entryOf(byte)) + ") bit " + std::to_string(bit) + ":" +
                           faults);
      }
    }
  }
  std::string shown;
  for (std::size_t i = 0; i < failures.size() && i < 12; ++i) shown += "\n  " + failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " altered tables were not refused:" << shown;
}

TEST_F(TamperedTable, ARefusedTableIsNotDecipheredAgain) {
  WritableTable table;
  ASSERT_TRUE(table.writable()) << "the table's page cannot be made writable";
  FakeJvm jvm;
  jvm.addHost(acceptedHost);

  // A byte of entry 1, the host check's method signature, whatever the capacity of entry 0.
  const int checkByte = stringTableLengths[0] + 1;
  table.flip(checkByte, 3);
  EXPECT_EQ(callService(jvm, "p").response, std::optional<std::string>(refusal));
  table.flip(checkByte, 3);
  // The table is whole again, but what was refused once stays refused in this process.
  EXPECT_EQ(callService(jvm, "p").response, std::optional<std::string>(refusal));
  EXPECT_EQ(stringTable[0].plaintext, nullptr);
  EXPECT_EQ(jvm.calls("FindClass"), 2) << "the host check ran";
  expectCleanEnvironment(jvm);

  // A library loaded afresh reads the whole table.
  resetServiceState();
  EXPECT_EQ(callService(jvm, "p").response, std::optional<std::string>(unitSecret));
}

#if TALLYVANE_HEAP_PROBE
TEST_F(TamperedTable, ARefusedRevealWipesAndFreesItsCopies) {
  WritableTable table;
  ASSERT_TRUE(table.writable()) << "the table's page cannot be made writable";
  const int lastByte = stringTableCiphertextSize - 1;
  table.flip(lastByte, 0);  // entry 7; the check comes once the check's seven copies exist

  heap_probe::arm();
  const bool revealed = revealStringTable();
  const std::vector<heap_probe::Allocation> allocations = heap_probe::disarm();
  heap_probe::arm();
  const bool revealedAgain = revealStringTable();
  const std::vector<heap_probe::Allocation> againAllocations = heap_probe::disarm();
  table.flip(lastByte, 0);

  EXPECT_FALSE(revealed);
  int copies = 0;
  for (const heap_probe::Allocation& allocation : allocations) {
    EXPECT_TRUE(allocation.freed) << "a block of " << allocation.size << " bytes was kept";
    // A copy is its entry's length and one byte more (entry 0's length is the build's setting).
    bool isCopy = false;
    for (const std::int32_t length : stringTableLengths) {
      isCopy = isCopy || allocation.size == static_cast<std::size_t>(length) + 1;
    }
    if (isCopy) {
      ++copies;
      EXPECT_TRUE(allocation.freedAllZero)
          << "a copy of " << allocation.size << " bytes was freed unwiped";
    }
  }
  EXPECT_EQ(copies, stringTableEntryCount - firstCheckEntry) << "entry 0 is deciphered last";
  EXPECT_FALSE(revealedAgain);
  EXPECT_TRUE(againAllocations.empty()) << "the refused table was deciphered again";
  for (const StringTableEntry& entry : stringTable) EXPECT_EQ(entry.plaintext, nullptr);
}
#endif

}  // namespace
}  // namespace tallyvane
