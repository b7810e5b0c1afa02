// The one lock every request holds, over the platform's own: a POSIX mutex from the C library on
// Linux, a slim reader/writer lock from KERNEL32 on Windows. Both are initialised statically, so
// loading the library runs nothing and the lock needs no C++ runtime.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace tallyvane {

#if defined(_WIN32)
using ServiceLock = SRWLOCK;
#define TALLYVANE_SERVICE_LOCK_INIT SRWLOCK_INIT
inline void acquire(ServiceLock& lock) { AcquireSRWLockExclusive(&lock); }
inline void release(ServiceLock& lock) { ReleaseSRWLockExclusive(&lock); }
#else
using ServiceLock = pthread_mutex_t;
#define TALLYVANE_SERVICE_LOCK_INIT PTHREAD_MUTEX_INITIALIZER
inline void acquire(ServiceLock& lock) { pthread_mutex_lock(&lock); }
inline void release(ServiceLock& lock) { pthread_mutex_unlock(&lock); }
#endif

// Holds lock for the rest of the scope.
class ServiceLockHold {
 public:
  explicit ServiceLockHold(ServiceLock& lock) : lock_(lock) { acquire(lock_); }
  ~ServiceLockHold() { release(lock_); }
  ServiceLockHold(const ServiceLockHold&) = delete;
  ServiceLockHold& operator=(const ServiceLockHold&) = delete;

 private:
  ServiceLock& lock_;
};

}  // namespace tallyvane
