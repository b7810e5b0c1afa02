// The attack on what the library imports, as an LD_PRELOAD library: it wraps the C library's
// string, memory, heap, output and lock functions (every import of the shipped library and the
// usual others), and searches the memory each call is handed for every text of a strings file
// and for the key. A call the library makes is judged against all of them; with
// TALLYVANE_WATCH_EVERYWHERE=1 a call from anywhere in the process (the JVM's own) is judged
// against the secret (entry 0) and the key, for a host the check refuses, which must never
// have either handed to anyone.
//
//   LD_PRELOAD=libtallyvane_secret_watch.so TALLYVANE_WATCH_LIBRARY=<file name of the library>
//   TALLYVANE_WATCH_STRINGS=<strings file> [TALLYVANE_WATCH_KEY_FILE=<key file>] program...
//
// A find is reported on standard error as "secret_watch: <function> was handed entry <n>" (or
// "the key"), never the bytes themselves; at exit the watch writes "secret_watch: watched <n>
// calls of the library" to standard output, so a test sees that it ran. A text it cannot watch,
// longer than any entry may be, stops the program before it starts (exit status 3).
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "store/string_table.h"

namespace {

// Needles: up to 8 texts and the key, in static storage, so no watch call allocates. Plain
// data without initialisers: zeroed before any constructor runs, not after the watch's own.
struct Needle {
  unsigned char bytes[tallyvane::secretMaximumBytes];
  std::size_t size;
  int entry;  // -1: the key
};
Needle needles[9];
int needleCount = 0;
char libraryName[256];
bool everywhere = false;
bool ready = false;
std::atomic<long> libraryCalls{0};
thread_local bool inside = false;  // a wrapper's own calls of the real functions go unwatched

bool contains(const unsigned char* hay, std::size_t size, const Needle& n) {
  if (n.size == 0 || size < n.size) return false;
  for (std::size_t at = 0; at + n.size <= size; ++at) {
    std::size_t k = 0;
    while (k < n.size && hay[at + k] == n.bytes[k]) ++k;
    if (k == n.size) return true;
  }
  return false;
}

void say(int fd, const char* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  if (write(fd, text, length) < 0) return;
}

bool fromLibrary(void* caller) {
  Dl_info info;
  if (dladdr(caller, &info) == 0 || info.dli_fname == nullptr) return false;
  const char* name = info.dli_fname;
  for (const char* p = name; *p != 0; ++p) {
    if (*p == '/') name = p + 1;
  }
  std::size_t i = 0;
  while (name[i] != 0 && name[i] == libraryName[i]) ++i;
  return name[i] == 0 && libraryName[i] == 0;
}

void judge(const char* function, void* caller, const void* memory, std::size_t size) {
  if (!ready || memory == nullptr || size == 0) return;
  const bool own = fromLibrary(caller);
  if (own) ++libraryCalls;
  if (!own && !everywhere) return;
  const auto* hay = static_cast<const unsigned char*>(memory);
  for (int i = 0; i < needleCount; ++i) {
    const Needle& n = needles[i];
    if (!own && n.entry > 0) continue;
    if (!contains(hay, size, n)) continue;
    char line[200];
    if (n.entry < 0) {
      std::snprintf(line, sizeof line, "secret_watch: %s was handed the key%s\n", function,
                    own ? "" : " (outside the library)");
    } else {
      std::snprintf(line, sizeof line, "secret_watch: %s was handed entry %d%s\n", function, n.entry,
                    own ? "" : " (outside the library)");
    }
    say(2, line);
  }
}

std::size_t boundedLength(const char* s, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && s[n] != 0) ++n;
  return n;
}
std::size_t length(const char* s) { return s ? boundedLength(s, ~std::size_t{0}) : 0; }

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void (*realFree)(void*) = nullptr;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "N=text" lines (N 0 to 7) with the C library's stdio before the watch is ready.
void readStrings(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    say(2, "secret_watch: cannot open the strings file\n");
    std::_Exit(3);
  }
  // Room for the longest text, its "N=" and its line end, and a byte more: a line that fills it
  // is longer than any text the watch can hold.
  char line[sizeof needles[0].bytes + 5];
  while (std::fgets(line, sizeof line, file) != nullptr && needleCount < 8) {
    if (line[0] < '0' || line[0] > '7' || line[1] != '=') continue;
    std::size_t n = length(line + 2);
    while (n > 0 && (line[2 + n - 1] == '\n' || line[2 + n - 1] == '\r')) --n;
    if (n == 0) continue;
    if (n > sizeof needles[0].bytes) {
      char message[160];
      std::snprintf(message, sizeof message,
                    "secret_watch: entry %c of the strings file is longer than the %zu bytes it can watch\n",
                    line[0], sizeof needles[0].bytes);
      say(2, message);
      std::_Exit(3);
    }
    Needle& needle = needles[needleCount++];
    for (std::size_t i = 0; i < n; ++i) needle.bytes[i] = static_cast<unsigned char>(line[2 + i]);
    needle.size = n;
    needle.entry = line[0] - '0';
  }
  std::fclose(file);
}

__attribute__((constructor)) void startWatch() {
  realFree = real<void (*)(void*)>("free");
  const char* library = std::getenv("TALLYVANE_WATCH_LIBRARY");
  const char* strings = std::getenv("TALLYVANE_WATCH_STRINGS");
  if (library == nullptr || strings == nullptr) return;
  std::snprintf(libraryName, sizeof libraryName, "%s", library);
  readStrings(strings);
  char key[40] = {};
  if (const char* keyFile = std::getenv("TALLYVANE_WATCH_KEY_FILE"); keyFile != nullptr) {
    if (std::FILE* file = std::fopen(keyFile, "r")) {
      if (std::fgets(key, sizeof key, file) == nullptr) key[0] = '\0';
      std::fclose(file);
    }
    for (char& c : key) {
      if (c == '\n' || c == '\r') c = '\0';
    }
  }
  if (length(key) == 32) {
    Needle& needle = needles[needleCount++];
    for (int i = 0; i < 16; ++i) {
      needle.bytes[i] = static_cast<unsigned char>(hexDigit(key[2 * i]) * 16 + hexDigit(key[2 * i + 1]));
    }
    needle.size = 16;
    needle.entry = -1;
  }
  const char* all = std::getenv("TALLYVANE_WATCH_EVERYWHERE");
  everywhere = all != nullptr && all[0] == '1';
  ready = true;
}

__attribute__((destructor)) void endWatch() {
  if (!ready) return;
  char line[120];
  std::snprintf(line, sizeof line, "secret_watch: watched %ld calls of the library\n", libraryCalls.load());
  say(1, line);
}

// Guards a wrapper: the watch's own work (dladdr, snprintf) calls wrapped functions too.
struct Inside {
  bool was;
  Inside() : was(inside) { inside = true; }
  ~Inside() { inside = was; }
};

#define WATCH(name, memory, size)                                   \
  do {                                                              \
    if (!inside) {                                                  \
      Inside guard;                                                 \
      judge(name, __builtin_return_address(0), (memory), (size));   \
    }                                                               \
  } while (0)

}  // namespace

extern "C" {

// The pure string and memory functions are the watch's own, so that resolving the real ones
// (dlsym calls them) cannot recurse; the watch library is compiled so they stay loops.
void* memcpy(void* to, const void* from, std::size_t n) {
  WATCH("memcpy", from, n);
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  return to;
}
void* memmove(void* to, const void* from, std::size_t n) {
  WATCH("memmove", from, n);
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (d < s) {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    for (std::size_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
  }
  return to;
}
void* memset(void* to, int c, std::size_t n) {
  WATCH("memset", to, n);
  auto* d = static_cast<unsigned char*>(to);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(c);
  return to;
}
int compareBytes(const void* a, const void* b, std::size_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}
int memcmp(const void* a, const void* b, std::size_t n) {
  WATCH("memcmp", a, n);
  WATCH("memcmp", b, n);
  return compareBytes(a, b, n);
}
int bcmp(const void* a, const void* b, std::size_t n) {
  WATCH("bcmp", a, n);
  WATCH("bcmp", b, n);
  return compareBytes(a, b, n);
}
void* memchr(const void* s, int c, std::size_t n) {
  WATCH("memchr", s, n);
  const auto* p = static_cast<const unsigned char*>(s);
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}
std::size_t strlen(const char* s) {
  WATCH("strlen", s, length(s));
  return length(s);
}
std::size_t strnlen(const char* s, std::size_t n) {
  WATCH("strnlen", s, boundedLength(s, n));
  return boundedLength(s, n);
}
int strncmp(const char* a, const char* b, std::size_t n) {
  WATCH("strncmp", a, boundedLength(a, n));
  WATCH("strncmp", b, boundedLength(b, n));
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}
int strcmp(const char* a, const char* b) {
  WATCH("strcmp", a, length(a));
  WATCH("strcmp", b, length(b));
  for (std::size_t i = 0;; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}
char* strcpy(char* to, const char* from) {
  WATCH("strcpy", from, length(from));
  std::size_t i = 0;
  for (; from[i] != 0; ++i) to[i] = from[i];
  to[i] = 0;
  return to;
}
char* strncpy(char* to, const char* from, std::size_t n) {
  WATCH("strncpy", from, boundedLength(from, n));
  std::size_t i = 0;
  for (; i < n && from[i] != 0; ++i) to[i] = from[i];
  for (; i < n; ++i) to[i] = 0;
  return to;
}
char* strchr(const char* s, int c) {
  WATCH("strchr", s, length(s));
  for (;; ++s) {
    if (*s == static_cast<char>(c)) return const_cast<char*>(s);
    if (*s == 0) return nullptr;
  }
}
char* strrchr(const char* s, int c) {
  WATCH("strrchr", s, length(s));
  const char* found = nullptr;
  for (;; ++s) {
    if (*s == static_cast<char>(c)) found = s;
    if (*s == 0) return const_cast<char*>(found);
  }
}
int puts(const char* s) {
  WATCH("puts", s, length(s));
  static auto f = real<int (*)(const char*)>("puts");
  return f(s);
}
int fputs(const char* s, FILE* stream) {
  WATCH("fputs", s, length(s));
  static auto f = real<int (*)(const char*, FILE*)>("fputs");
  return f(s, stream);
}
std::size_t fwrite(const void* p, std::size_t size, std::size_t count, FILE* stream) {
  WATCH("fwrite", p, size * count);
  static auto f = real<std::size_t (*)(const void*, std::size_t, std::size_t, FILE*)>("fwrite");
  return f(p, size, count, stream);
}
int fflush(FILE* stream) {
  WATCH("fflush", stream, stream ? sizeof(FILE) : 0);
  static auto f = real<int (*)(FILE*)>("fflush");
  return f(stream);
}
// The heap: what free is handed, whole (the library must have wiped it), and what realloc keeps.
void free(void* p) {
  if (realFree == nullptr) return;  // freed while the real one is being found: kept
  if (p != nullptr && !inside && ready) {
    Inside guard;
    judge("free", __builtin_return_address(0), p, malloc_usable_size(p));
  }
  realFree(p);
}
int pthread_mutex_lock(pthread_mutex_t* m) {
  WATCH("pthread_mutex_lock", m, sizeof *m);
  static auto f = real<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  return f(m);
}
int pthread_mutex_unlock(pthread_mutex_t* m) {
  WATCH("pthread_mutex_unlock", m, sizeof *m);
  static auto f = real<int (*)(pthread_mutex_t*)>("pthread_mutex_unlock");
  return f(m);
}

}  // extern "C"
