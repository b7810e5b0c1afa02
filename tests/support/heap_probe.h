// Watches and fails the heap calls of the code under test. A test executable that links the
// object library tallyvane_heap_probe is linked with --wrap for malloc, calloc and free, so every
// such call of the core library comes through here; the probe records only while armed, so GoogleTest's own allocations stay out of it.
#pragma once

#include <cstddef>
#include <vector>

namespace heap_probe {

struct Allocation {
  std::size_t size;
  void* pointer;  // null for the allocation that was made to fail
  bool freed = false;
  bool freedAllZero = false;  // all of its bytes were zero when it was freed
};

// Starts recording; the failAt-th allocation from now (1-based) returns null, 0 fails none.
void arm(std::size_t failAt = 0);
// Stops recording and returns the allocations made since arm().
std::vector<Allocation> disarm();

}  // namespace heap_probe
