// A library built the default way that needs a glibc newer than the floor (arc4random came with
// 2.36) and imports a function no import list names: the checks must be seen to refuse it.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) unsigned probeRandom() { return arc4random(); }
