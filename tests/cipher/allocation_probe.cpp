/*
 * Stands in for malloc and free at link time and, between arm and disarm, logs each call into
 * fixed arrays that disarm copies out. The log is a set of plain globals, so one recording runs at
 * a time and a second arm discards the first.
 */
#include "allocation_probe.h"

#include <array>
#include <cstdlib>

namespace {

// Fixed storage: the hooks must not allocate while they record.
constexpr std::size_t capacity = 64;
bool armed = false;
bool failing = false;
std::array<allocation_probe::Allocation, capacity> allocations;
// Counts calls rather than stored entries, so it can pass capacity; writers and readers both check
// the bound.
std::size_t allocationCount = 0;
std::array<void*, capacity> releases;
std::size_t releaseCount = 0;

}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void __real_free(void* pointer);

void* __wrap_malloc(std::size_t size) {
  if (!armed) return __real_malloc(size);
  void* pointer = failing ? nullptr : __real_malloc(size);
  if (allocationCount < capacity) allocations[allocationCount] = {size, pointer};
  ++allocationCount;
  return pointer;
}

void __wrap_free(void* pointer) {
  if (armed) {
    // A free of null is logged too, as a null entry.
    if (releaseCount < capacity) releases[releaseCount] = pointer;
    ++releaseCount;
  }
  __real_free(pointer);
}
}

namespace allocation_probe {

void arm(bool failAllocations) {
  allocationCount = 0;
  releaseCount = 0;
  failing = failAllocations;
  armed = true;
}

Record disarm() {
  // Disarming comes first: push_back below allocates, and a call reaching the wrapper would
  // otherwise be logged or made to fail.
  armed = false;
  failing = false;
  Record record;
  for (std::size_t i = 0; i < allocationCount && i < capacity; ++i) record.allocations.push_back(allocations[i]);
  for (std::size_t i = 0; i < releaseCount && i < capacity; ++i) record.releases.push_back(releases[i]);
  return record;
}

}  // namespace allocation_probe
