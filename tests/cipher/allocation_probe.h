// Watches the heap calls that the code under test makes. The test executable is linked with
// --wrap=malloc and --wrap=free, so every call from the core library goes through here; the probe
// only records while armed, which keeps GoogleTest's own allocations out of the counts.
#pragma once

#include <cstddef>
#include <vector>

namespace allocation_probe {

struct Allocation {
  std::size_t size;
  void* pointer;  // null when the allocation was made to fail
};

struct Record {
  std::vector<Allocation> allocations;
  std::vector<void*> releases;  // pointers passed to free, in order
};

// Starts recording; with failAllocations every malloc returns null.
void arm(bool failAllocations = false);
// Stops recording and returns what was seen since arm().
Record disarm();

}  // namespace allocation_probe
