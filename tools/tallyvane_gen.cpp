// tallyvane-gen: the build's one tool that works with the library key, which it reads from an
// owner-only key file on every run; one build serves every key.
//
//   tallyvane-gen --key-file FILE encipher TEXT                escaped ciphertext of TEXT, one line
//                          [--secret-of STRINGS_FILE RANDOM_FILE [--certificate FILE]]
//                                                              under entry 0's key of that table
//   tallyvane-gen --key-file FILE subkeys                      round subkeys of the key
//   tallyvane-gen --key-file FILE table STRINGS_FILE OUT_FILE [--certificate FILE]
//                                        [--layout RANDOM_FILE] [--named-by SETTING]
//                                                              the C++ source of the embedded table
//   tallyvane-gen --key-file FILE shares RANDOM_FILE OUT_FILE  the C++ source of the key's shares
//   tallyvane-gen check-plain STRINGS_FILE FILE...             whether any FILE holds a text in plain
//
// Exit status: 0 done, 1 the input was rejected or the work failed, 2 a usage error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/dumps.h"
#include "cipher/twofish.h"
#include "cipher/wipe.h"
#include "generator/certificate.h"
#include "generator/generator.h"
#include "generator/strings_file.h"
#include "shipped/check_plain.h"
#include "generator/key_file.h"
#include "generator/key_shares.h"

namespace {

using namespace tallyvane;

constexpr int exitDone = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

const char usageText[] =
    "usage: tallyvane-gen --key-file FILE encipher TEXT\n"
    "                                [--secret-of STRINGS_FILE RANDOM_FILE [--certificate FILE]]\n"
    "       tallyvane-gen --key-file FILE subkeys\n"
    "       tallyvane-gen --key-file FILE table STRINGS_FILE OUT_FILE [--certificate FILE]\n"
    "                                            [--layout RANDOM_FILE] [--named-by SETTING]\n"
    "       tallyvane-gen --key-file FILE shares RANDOM_FILE OUT_FILE\n"
    "       tallyvane-gen check-plain STRINGS_FILE FILE...\n"
    "       tallyvane-gen --help\n"
    "       tallyvane-gen --version\n";

const char helpText[] =
    "The table generator of tallyvane. Every command but check-plain works with the key in the\n"
    "key file FILE: 32 hexadecimal digits, byte 0 first (48 or 64 for subkeys), as\n"
    "`openssl rand -hex 16` writes them, in a file readable by its owner only (chmod 600).\n"
    "\n"
    "  encipher TEXT    Pads TEXT with zero bytes to whole 16-byte blocks, enciphers each\n"
    "                   block under the key and prints every ciphertext byte as \\xHH,\n"
    "                   followed by a line break. With --secret-of, under the key that entry 0\n"
    "                   takes in the table of STRINGS_FILE laid out by RANDOM_FILE: the library\n"
    "                   key with the fold of its first host name (docs/security.md), and with\n"
    "                   --certificate the fold of that pinned signing certificate too.\n"
    "  subkeys          Prints the 40 round subkeys of the Twofish key schedule of the key.\n"
    "                   The subkeys give the key away: keep that output private.\n"
    "  table STRINGS_FILE OUT_FILE\n"
    "                   Checks the strings file (eight lines N=TEXT, N from 0 to 7) and writes\n"
    "                   the C++ source of the enciphered table to OUT_FILE. A file that would\n"
    "                   build a library that can never serve (an empty entry 0 to 4, no host\n"
    "                   name in 5 to 7, a host name no launch could match) is rejected. The\n"
    "                   build runs this. With --certificate, the SHA-256 of that signing\n"
    "                   certificate (DER or PEM) goes beside the table, enciphered: the host\n"
    "                   check then serves only code the JVM verified as signed with it.\n"
    "                   With --layout, the table's blocks lie among decoy blocks, each at a\n"
    "                   place that the random bytes of RANDOM_FILE (as shares keeps it) pick.\n"
    "                   With --named-by, a strings file that is not there is reported by the\n"
    "                   build setting SETTING that names it.\n"
    "  shares RANDOM_FILE OUT_FILE\n"
    "                   Writes the C++ source that holds the key as 3 to 8 shares among filler\n"
    "                   and the code that puts them together, all laid out by the random bytes\n"
    "                   kept in RANDOM_FILE (drawn there when it is missing), readable by its\n"
    "                   owner only. The build runs this.\n"
    "  check-plain STRINGS_FILE FILE...\n"
    "                   Looks for every text of the strings file in each FILE, as its bytes and\n"
    "                   as UTF-16LE, and names each file, entry and offset where one stands (never\n"
    "                   the text). Needs no key. Exit status 1 when a text is found, 2 when a\n"
    "                   file cannot be read.\n"
    "\n"
    "Exit status: 0 done, 1 input rejected or the work failed, 2 usage error.\n";

// A full disk or a closed pipe must not pass for a complete answer.
int finishOutput() {
  // Output is buffered, so a write error may show only at the flush. ferror also catches one from
  // an earlier write, which a later successful flush would not report.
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

// The key of --key-file, wiped when it goes out of scope.
struct KeyOfFile {
  // There is room for the longest key accepted, 32 bytes; size says how many of them the file
  // filled. The destructor wipes the whole array on each return path, whatever the size.
  std::uint8_t bytes[32] = {};
  std::size_t size = 0;
  ~KeyOfFile() { wipeBytes(bytes, sizeof bytes); }
};

// Reads the key file; says why on failure, never what the file holds.
bool loadKey(const char* path, const std::size_t* lengths, KeyOfFile& key) {
  std::string error;
  if (!readKeyFile(path, lengths, key.bytes, key.size, error)) {
    std::fprintf(stderr, "tallyvane-gen: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Sizes are in bytes, so 16 stands for 32 hexadecimal digits. Commands other than subkeys pass the
// key on as a bare pointer without its size, and therefore must get exactly 16 bytes.
const std::size_t libraryKeyLength[] = {16, 0};
const std::size_t anyKeyLength[] = {16, 24, 32, 0};

int runEncipher(const std::uint8_t* libraryKey, const char* text, const char* stringsPath,
                const char* randomPath, const char* certificatePath) {
  if (text[0] == '\0') {
    std::fprintf(stderr, "tallyvane-gen: encipher needs a non-empty TEXT\n");
    return exitUsage;
  }
  KeyOfFile key;
  std::memcpy(key.bytes, libraryKey, 16);
  if (stringsPath != nullptr) {
    StringTableTexts texts;
    TableLayout layout;
    std::string error;
    std::uint8_t digest[sha256DigestSize] = {};
    if (!readStringsFile(stringsPath, texts, error) || !drawTableLayout(randomPath, layout, error) ||
        (certificatePath != nullptr && !readCertificateDigest(certificatePath, digest, error))) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return exitFailed;
    }
    if (!secretKeyOf(libraryKey, texts, layout.checkSalt, digest, key.bytes)) {
      std::fprintf(stderr, "tallyvane-gen: out of memory while enciphering\n");
      return exitFailed;
    }
  }
  const std::size_t n = std::strlen(text);
  std::vector<char> out(64 * (n / 16 + 1) + 1);
  if (!encipherToEscapes(key.bytes, text, out.data())) {
    std::fprintf(stderr, "tallyvane-gen: out of memory while enciphering\n");
    return exitFailed;
  }
  std::printf("%s\n", out.data());
  return finishOutput();
}

int runSubkeys(const KeyOfFile& key) {
  // The schedule takes the key length in bits: 16, 24 or 32 bytes become 128, 192 or 256.
  const auto bits = static_cast<std::int32_t>(key.size * 8);
  std::uint32_t* sboxKeys = nullptr;
  std::uint32_t subkeys[40];
  std::int32_t k = 0;
  const KeyStatus status = deriveKeySchedule(key.bytes, bits, &sboxKeys, subkeys, &k);
  if (status != KeyStatus::ok) {
    std::fprintf(stderr, "tallyvane-gen: the key schedule could not be derived (out of memory)\n");
    return exitFailed;
  }
  // The schedule hands back the S-box keys in memory that this function has to free. The dump
  // needs only the 40 subkeys.
  std::free(sboxKeys);
  dumpSubkeys(subkeys);
  return finishOutput();
}

int runTable(const std::uint8_t* key, const char* stringsPath, const char* outPath,
             const char* certificatePath, const char* layoutPath, const char* namedBy) {
  std::error_code ignored;
  if (namedBy != nullptr && std::filesystem::is_directory(stringsPath, ignored)) {
    std::fprintf(stderr,
                 "%s names a folder, not a strings file: %s\n"
                 "Set %s to the strings file itself and configure again.\n",
                 namedBy, stringsPath, namedBy);
    return exitFailed;
  }
  if (namedBy != nullptr && !std::filesystem::exists(stringsPath, ignored)) {
    std::fprintf(stderr,
                 "%s names a strings file that does not exist (any more): %s\n"
                 "Restore it, or set %s to the strings file to embed and configure again.\n",
                 namedBy, stringsPath, namedBy);
    return exitFailed;
  }
  StringTableTexts texts;
  std::string error;
  std::uint8_t digest[sha256DigestSize] = {};
  TableLayout layout = tableInOrder();
  if (!readStringsFile(stringsPath, texts, error) ||
      !checkStringsServe(texts, stringsPath, error) ||
      (certificatePath != nullptr && !readCertificateDigest(certificatePath, digest, error)) ||
      (layoutPath != nullptr && !drawTableLayout(layoutPath, layout, error))) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return exitFailed;
  }
  std::string source;
  std::string pin;
  std::string names;
  if (!formatTableSource(key, texts, source, layout, digest) ||
      !formatSignerPinSource(key, digest, pin) ||
      !formatCheckTextsSource(key, names)) {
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

// This command draws the random file when it is missing, so it has to run before a table command
// whose --layout names the same file.
int runShares(const std::uint8_t* key, const char* randomPath, const char* outPath) {
  std::string error;
  if (!writeKeySharesSource(key, randomPath, outPath, error)) {
    std::fprintf(stderr, "tallyvane-gen: %s\n", error.c_str());
    return exitFailed;
  }
  return exitDone;
}

}  // namespace

int main(int argc, char** argv) {
  const char* keyFile = nullptr;
  if (argc >= 2 && std::string_view(argv[1]) == "--key-file") {
    if (argc < 3) return usageError("--key-file needs a FILE");
    keyFile = argv[2];
    argc -= 2;
    argv += 2;
  }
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
  if (command == "check-plain") {
    if (argc < 4) return usageError("check-plain takes STRINGS_FILE and at least one FILE");
    return checkPlain(argv[2], argc - 3, argv + 3);
  }
  const bool known = command == "encipher" || command == "subkeys" || command == "table" ||
                     command == "shares";
  if (!known) return usageError("unknown command");
  const bool secretOf = command == "encipher" && (argc == 6 || argc == 8) &&
                        std::string_view(argv[3]) == "--secret-of" &&
                        (argc == 6 || std::string_view(argv[6]) == "--certificate");
  if (command == "encipher" && argc != 3 && !secretOf) {
    return usageError(
        "encipher takes one TEXT, then optionally --secret-of STRINGS_FILE RANDOM_FILE "
        "[--certificate FILE]");
  }
  if (command == "subkeys" && argc != 2) return usageError("subkeys takes no arguments");
  // table's options, each at most once, in any order.
  const char* certificatePath = nullptr;
  const char* layoutPath = nullptr;
  const char* namedBy = nullptr;
  if (command == "table") {
    bool options = argc >= 4 && (argc - 4) % 2 == 0;
    for (int i = 4; options && i + 1 < argc; i += 2) {
      const std::string_view option = argv[i];
      const char*& value = option == "--certificate" ? certificatePath
                           : option == "--layout"    ? layoutPath
                                                     : namedBy;
      options = (option == "--certificate" || option == "--layout" || option == "--named-by") && value == nullptr;
      value = argv[i + 1];
    }
    if (!options) {
      return usageError(
          "table takes STRINGS_FILE and OUT_FILE, then optionally --certificate FILE, --layout RANDOM_FILE "
          "and --named-by SETTING");
    }
  }
  if (command == "shares" && argc != 4) return usageError("shares takes RANDOM_FILE and OUT_FILE");
  if (keyFile == nullptr) {
    std::fprintf(stderr,
                 "tallyvane-gen: %s needs the key: give --key-file FILE, a file readable by its "
                 "owner only that holds the key as hexadecimal digits\n%s",
                 argv[1], usageText);
    return exitUsage;
  }

  KeyOfFile key;
  if (!loadKey(keyFile, command == "subkeys" ? anyKeyLength : libraryKeyLength, key)) {
    return exitFailed;
  }
  if (command == "encipher") {
    return runEncipher(key.bytes, argv[2], secretOf ? argv[4] : nullptr, secretOf ? argv[5] : nullptr,
                       secretOf && argc == 8 ? argv[7] : nullptr);
  }
  if (command == "subkeys") return runSubkeys(key);
  if (command == "table") {
    return runTable(key.bytes, argv[2], argv[3], certificatePath, layoutPath, namedBy);
  }
  return runShares(key.bytes, argv[2], argv[3]);
}
