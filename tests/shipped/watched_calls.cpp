// Drives a shipped Linux library, loaded with dlopen as a JVM loads it, through the fake JNI
// table, for the secret watch (secret_watch.cpp) to look at every call it makes:
//
//   tallyvane_watched_calls LIBRARY accepted HOST   a host the library accepts: the secret, an echo
//   tallyvane_watched_calls LIBRARY refused         a host no strings file names: refusals
//
// Exit status 0 when the library answered as expected (it never prints a response), 1 when not,
// 2 for a usage or load error.
//
// With TALLYVANE_SCAN_SECRET_FROM=<strings file> it then reads every writable mapping of its own
// process through /proc/self/mem and says whether entry 0 of that file stands anywhere in them:
// what an attacker's scan of a refused host's memory would find. The program holds the text
// only masked, so that the scan finds no copy of its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "service/service.h"
#include "tests/support/fake_jni.h"

namespace {

using NativeMethod = jstring(JNICALL*)(JNIEnv*, jobject, jstring);
NativeMethod loadedEntryPoint = nullptr;

constexpr unsigned char mask = 0xA5;

// Entry 0 of the strings file at path, each byte XOR mask, into masked; its length, or 0. Read
// with read(2) into a buffer that is wiped after, so that no stdio buffer keeps the text.
std::size_t readMaskedSecret(const char* path, unsigned char* masked, std::size_t room) {
  static unsigned char file[1 << 16];
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return 0;
  std::size_t size = 0;
  for (ssize_t got; size < sizeof file && (got = read(fd, file + size, sizeof file - size)) > 0;)
    size += static_cast<std::size_t>(got);
  close(fd);
  std::size_t length = 0;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    if ((i == 0 || file[i - 1] == '\n') && file[i] == '0' && file[i + 1] == '=') {
      for (std::size_t j = i + 2; j < size && file[j] != '\n' && file[j] != '\r' && length < room; ++j)
        masked[length++] = file[j] ^ mask;
      break;
    }
  }
  volatile unsigned char* wipe = file;
  for (std::size_t i = 0; i < size; ++i) wipe[i] = 0;
  return length;
}

// Whether the masked text stands in any writable mapping of this process; scanned counts the
// bytes read.
bool foundInWritableMemory(const unsigned char* masked, std::size_t length, std::size_t& scanned) {
  static char maps[1 << 20];
  const int mapsFd = open("/proc/self/maps", O_RDONLY);
  const int memFd = open("/proc/self/mem", O_RDONLY);
  if (mapsFd < 0 || memFd < 0) {
    std::fprintf(stderr, "FAILED: cannot read this process's memory\n");
    std::exit(2);
  }
  std::size_t size = 0;
  for (ssize_t got; size + 1 < sizeof maps && (got = read(mapsFd, maps + size, sizeof maps - 1 - size)) > 0;)
    size += static_cast<std::size_t>(got);
  maps[size] = '\0';
  close(mapsFd);
  static unsigned char chunk[1 << 16];
  bool found = false;
  for (char* line = maps; *line != '\0' && !found;) {
    char* end = std::strchr(line, '\n');
    if (end != nullptr) *end = '\0';
    unsigned long from = 0;
    unsigned long to = 0;
    char permissions[5] = {};
    // [vvar] and the like cannot be read; the stack and the heap can.
    if (std::sscanf(line, "%lx-%lx %4s", &from, &to, permissions) == 3 && permissions[1] == 'w' &&
        std::strstr(line, "[vvar") == nullptr) {
      // Chunks overlap by length - 1 bytes, so that a copy across a boundary is found too.
      for (unsigned long at = from; at < to && !found;) {
        const std::size_t want = std::min<unsigned long>(sizeof chunk, to - at);
        const ssize_t got = pread(memFd, chunk, want, static_cast<off_t>(at));
        if (got <= 0) break;
        scanned += static_cast<std::size_t>(got);
        for (std::size_t i = 0; i + length <= static_cast<std::size_t>(got) && !found; ++i) {
          std::size_t j = 0;
          while (j < length && (chunk[i + j] ^ mask) == masked[j]) ++j;
          found = j == length;
        }
        if (static_cast<std::size_t>(got) < length) break;
        at += static_cast<unsigned long>(got) - (length - 1);
      }
    }
    line = end == nullptr ? line + std::strlen(line) : end + 1;
  }
  close(memFd);
  return found;
}

}  // namespace

// callService calls the entry point by its name; here that name leads to the loaded export.
extern "C" jstring JNICALL Java_util_VekNativeService_vekCallNativeService(JNIEnv* env, jobject self,
                                                                          jstring request) {
  return loadedEntryPoint(env, self, request);
}

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[2] : "";
  if (argc < 3 || (mode == "accepted" && argc != 4) || (mode != "accepted" && mode != "refused")) {
    std::fprintf(stderr, "usage: tallyvane_watched_calls LIBRARY accepted HOST | LIBRARY refused\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  loadedEntryPoint = reinterpret_cast<NativeMethod>(
      dlsym(library, "Java_util_VekNativeService_vekCallNativeService"));
  if (loadedEntryPoint == nullptr) {
    std::fprintf(stderr, "%s has no entry point\n", argv[1]);
    return 2;
  }

  tallyvane::fakejni::FakeJvm jvm;
  jvm.addHost(mode == "accepted" ? argv[3] : "tallyvane.watch.Stranger");
  int failures = 0;
  for (const char* request : {"p", "hello", "p again"}) {
    const auto call = tallyvane::fakejni::callService(jvm, request);
    const bool refused = call.response == std::string(tallyvane::refusalText);
    const bool echoed = call.response == std::string(tallyvane::echoPrefix) + request;
    const bool answered = mode == "accepted" ? (request[0] == 'p' ? !refused && !echoed : echoed) : refused;
    if (!answered) {
      std::fprintf(stderr, "FAILED: the %s host got no expected answer to a request of %zu bytes\n",
                   mode.c_str(), std::string(request).size());
      ++failures;
    }
  }
  for (const auto& misuse : jvm.misuse()) {
    std::fprintf(stderr, "FAILED: %s\n", misuse.c_str());
    ++failures;
  }
  if (failures == 0) std::printf("%s host answered as expected\n", mode.c_str());
  if (const char* stringsFile = std::getenv("TALLYVANE_SCAN_SECRET_FROM")) {
    unsigned char masked[256];
    const std::size_t length = readMaskedSecret(stringsFile, masked, sizeof masked);
    if (length == 0) {
      std::fprintf(stderr, "FAILED: no entry 0 in %s\n", stringsFile);
      return 2;
    }
    std::size_t scanned = 0;
    const bool found = foundInWritableMemory(masked, length, scanned);
    std::printf("memory_scan: %s in %zu bytes of writable memory\n",
                found ? "the secret found" : "no copy of the secret", scanned);
  }
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}
