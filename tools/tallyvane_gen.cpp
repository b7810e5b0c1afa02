// tallyvane-gen: the table generator as a command, built with this build tree's library key.
//
//   tallyvane-gen encipher TEXT                    escaped ciphertext of TEXT, one line
//   tallyvane-gen subkeys [KEY]                    round subkeys of KEY, or of the library key
//   tallyvane-gen table STRINGS_FILE OUT_FILE [--certificate FILE]
//                                                  the C++ source of the embedded table
//
// Exit status: 0 done, 1 the input was rejected or the work failed, 2 a usage error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/dumps.h"
#include "cipher/library_key.h"
#include "cipher/twofish.h"
#include "store/certificate.h"
#include "store/generator.h"
#include "store/strings_file.h"

namespace {

using namespace tallyvane;

constexpr int exitDone = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

const char usageText[] =
    "usage: tallyvane-gen encipher TEXT\n"
    "       tallyvane-gen subkeys [KEY]\n"
    "       tallyvane-gen table STRINGS_FILE OUT_FILE [--certificate FILE]\n"
    "       tallyvane-gen --help\n"
    "       tallyvane-gen --version\n";

const char helpText[] =
    "The table generator of tallyvane, built with this build tree's library key.\n"
    "\n"
    "  encipher TEXT    Pads TEXT with zero bytes to whole 16-byte blocks, enciphers each\n"
    "                   block under the library key and prints every ciphertext byte as \\xHH,\n"
    "                   followed by a line break.\n"
    "  subkeys [KEY]    Prints the 40 round subkeys of the Twofish key schedule of KEY (32, 48\n"
    "                   or 64 hexadecimal digits, byte 0 first) or, without KEY, of the library\n"
    "                   key. The subkeys give the key away: keep that output private.\n"
    "  table STRINGS_FILE OUT_FILE\n"
    "                   Checks the strings file (eight lines N=TEXT, N from 0 to 7) and writes\n"
    "                   the C++ source of the enciphered table to OUT_FILE. A file that would\n"
    "                   build a library that can never serve (an empty entry 0 to 4, no host\n"
    "                   name in 5 to 7, a host name no launch could match) is rejected. The\n"
    "                   build runs this. With --certificate, the SHA-256 of that signing\n"
    "                   certificate (DER or PEM) goes beside the table, enciphered: the host\n"
    "                   check then serves only code the JVM verified as signed with it.\n"
    "\n"
    "Exit status: 0 done, 1 input rejected or the work failed, 2 usage error.\n";

// A full disk or a closed pipe must not pass for a complete answer.
int finishOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tallyvane-gen: cannot write the standard output\n");
    return exitFailed;
  }
  return exitDone;
}

int usageError(const char* problem) {
  std::fprintf(stderr, "tallyvane-gen: %s\n%s", problem, usageText);
  return exitUsage;
}

int runEncipher(const char* text) {
  if (text[0] == '\0') {
    std::fprintf(stderr, "tallyvane-gen: encipher needs a non-empty TEXT\n");
    return exitUsage;
  }
  const std::size_t n = std::strlen(text);
  std::vector<char> out(64 * (n / 16 + 1) + 1);
  if (!encipherToEscapes(text, out.data())) {
    std::fprintf(stderr, "tallyvane-gen: out of memory while enciphering\n");
    return exitFailed;
  }
  std::printf("%s\n", out.data());
  return finishOutput();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int runSubkeys(const char* keyText) {
  std::uint8_t key[32] = {};
  std::int32_t bits = 128;
  if (keyText == nullptr) {
    assembleLibraryKey(key);
  } else {
    const std::size_t digits = std::strlen(keyText);
    bool valid = digits == 32 || digits == 48 || digits == 64;
    for (std::size_t i = 0; valid && i < digits; ++i) valid = hexValue(keyText[i]) >= 0;
    if (!valid) {
      std::fprintf(stderr,
                   "tallyvane-gen: KEY must be 32, 48 or 64 hexadecimal digits (a 128-, 192- or "
                   "256-bit key, byte 0 first)\n");
      return exitUsage;
    }
    for (std::size_t i = 0; i < digits / 2; ++i) {
      key[i] =
          static_cast<std::uint8_t>(hexValue(keyText[2 * i]) * 16 + hexValue(keyText[2 * i + 1]));
    }
    bits = static_cast<std::int32_t>(digits * 4);
  }
  std::uint32_t* sboxKeys = nullptr;
  std::uint32_t subkeys[40];
  std::int32_t k = 0;
  const KeyStatus status = deriveKeySchedule(key, bits, &sboxKeys, subkeys, &k);
  if (status != KeyStatus::ok) {
    std::fprintf(stderr, "tallyvane-gen: the key schedule could not be derived (out of memory)\n");
    return exitFailed;
  }
  std::free(sboxKeys);
  dumpSubkeys(subkeys);
  return finishOutput();
}

int runTable(const char* stringsPath, const char* outPath, const char* certificatePath) {
  StringTableTexts texts;
  std::string error;
  std::uint8_t digest[sha256DigestSize] = {};
  if (!readStringsFile(stringsPath, texts, error) ||
      !checkStringsServe(texts, stringsPath, error) ||
      (certificatePath != nullptr && !readCertificateDigest(certificatePath, digest, error))) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return exitFailed;
  }
  std::string source;
  std::string pin;
  std::string names;
  if (!formatTableSource(texts, source) || !formatSignerPinSource(digest, pin) ||
      !formatCheckTextsSource(names)) {
    std::fprintf(stderr, "tallyvane-gen: out of memory while enciphering the table\n");
    return exitFailed;
  }
  source += pin;
  source += names;
  std::FILE* out = std::fopen(outPath, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "tallyvane-gen: cannot write %s: %s\n", outPath, std::strerror(errno));
    return exitFailed;
  }
  const bool written = std::fwrite(source.data(), 1, source.size(), out) == source.size();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "tallyvane-gen: cannot write %s\n", outPath);
    std::remove(outPath);  // a partial table must not be compiled
    return exitFailed;
  }
  return exitDone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usageError("no command given");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(usageText, stdout);
    std::fputs("\n", stdout);
    std::fputs(helpText, stdout);
    return finishOutput();
  }
  if (command == "--version") {
    std::printf("tallyvane-gen %s\n", TALLYVANE_VERSION);
    return finishOutput();
  }
  if (command == "encipher") {
    if (argc != 3) return usageError("encipher takes one TEXT");
    return runEncipher(argv[2]);
  }
  if (command == "subkeys") {
    if (argc > 3) return usageError("subkeys takes at most one KEY");
    return runSubkeys(argc == 3 ? argv[2] : nullptr);
  }
  if (command == "table") {
    const bool withCertificate = argc == 6 && std::string_view(argv[4]) == "--certificate";
    if (argc != 4 && !withCertificate) {
      return usageError("table takes STRINGS_FILE and OUT_FILE, then optionally --certificate FILE");
    }
    return runTable(argv[2], argv[3], withCertificate ? argv[5] : nullptr);
  }
  return usageError("unknown command");
}
