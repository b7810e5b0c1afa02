/*
 * Passes malloc, calloc and free on to the real functions and, between arm() and disarm(), records
 * blocks in a fixed table. Both allocating hooks advance one counter, which picks the table slot
 * and the call to fail. The free hook finds the block's entry and notes whether its bytes were
 * cleared.
 */
#include "tests/support/heap_probe.h"

#include <array>
#include <cstdlib>

namespace {

// Fixed storage: the hooks must not allocate while they record.
constexpr std::size_t capacity = 256;
bool armed = false;
std::size_t failAtAllocation = 0;
std::array<heap_probe::Allocation, capacity> allocations;
std::size_t allocationCount = 0;

}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void __real_free(void* pointer);

void* __wrap_malloc(std::size_t size) {
  if (!armed) return __real_malloc(size);
  // Counts from 1: with failAt 3, the call that finds allocationCount at 2 fails; 0 never matches.
  const bool fail = allocationCount + 1 == failAtAllocation;
  void* pointer = fail ? nullptr : __real_malloc(size);
  // Calls past the 256th go unrecorded but still count, so failAt can exceed capacity.
  if (allocationCount < capacity) allocations[allocationCount] = {size, pointer};
  ++allocationCount;
  return pointer;
}

// The compiler may turn a malloc followed by clearing the block into one calloc.
void* __wrap_calloc(std::size_t count, std::size_t size) {
  if (!armed) return __real_calloc(count, size);
  const bool fail = allocationCount + 1 == failAtAllocation;
  void* pointer = fail ? nullptr : __real_calloc(count, size);
  if (allocationCount < capacity) allocations[allocationCount] = {count * size, pointer};
  ++allocationCount;
  return pointer;
}

void __wrap_free(void* pointer) {
  if (armed && pointer != nullptr) {
    for (std::size_t i = 0; i < allocationCount && i < capacity; ++i) {
      heap_probe::Allocation& allocation = allocations[i];
      // A freed address may be handed out again, so an entry already freed describes an earlier
      // block.
      if (allocation.pointer != pointer || allocation.freed) continue;
      const auto* bytes = static_cast<const unsigned char*>(pointer);
      bool allZero = true;
      for (std::size_t j = 0; j < allocation.size; ++j) allZero = allZero && bytes[j] == 0;
      allocation.freed = true;
      allocation.freedAllZero = allZero;
      break;
    }
  }
  __real_free(pointer);
}
}

namespace heap_probe {

void arm(std::size_t failAt) {
  allocationCount = 0;
  failAtAllocation = failAt;
  armed = true;
}

std::vector<Allocation> disarm() {
  // Comes first so that the vector's own storage stays out of the record.
  armed = false;
  std::vector<Allocation> record(
      allocations.begin(),
      allocations.begin() +
          static_cast<std::ptrdiff_t>(allocationCount < capacity ? allocationCount : capacity));
  return record;
}

}  // namespace heap_probe
