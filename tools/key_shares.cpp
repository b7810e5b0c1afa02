// The key shares' layout: what cipher/library_key.h reads back.
#include "tools/key_shares.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cipher/library_key.h"
#include "cipher/wipe.h"

namespace tallyvane {
namespace {

// Two shares, their three turn bytes, the pick of the definition order, two filler lengths,
// and then two runs of filler of up to 511 bytes each.
constexpr std::size_t shareBytes = 16;
constexpr std::size_t fillerMost = 511;
constexpr std::size_t randomBytes = 2 * shareBytes + 6 + 2 * fillerMost;

// A new file readable and writable by its owner only, so that nothing can read it between its
// creation and a later change of mode.
std::FILE* createOwnerOnly(const char* path) {
#ifdef _WIN32
  return std::fopen(path, "wb");
#else
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return nullptr;
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return file;
#endif
}

bool writeWhole(const char* path, const void* bytes, std::size_t size, std::string& error) {
  std::FILE* out = createOwnerOnly(path);
  bool ok = out != nullptr && std::fwrite(bytes, 1, size, out) == size;
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    error = "cannot write " + std::string(path) + ": " + std::strerror(errno);
    std::remove(path);
  }
  return ok;
}

// A kept file is used as it is, or refused: it may be the vendor's own (TALLYVANE_SHARES_FILE),
// which the next release must find unchanged to rebuild the same bytes. Only a missing one is
// drawn.
bool readRandom(const char* path, std::uint8_t* bytes, std::string& error) {
  if (std::FILE* kept = std::fopen(path, "rb")) {
    const std::size_t got = std::fread(bytes, 1, randomBytes, kept);
    const bool whole = got == randomBytes && std::fgetc(kept) == EOF;
    std::fclose(kept);
    if (!whole) {
      error = "the share randomness file " + std::string(path) + " must hold exactly " +
              std::to_string(randomBytes) + " bytes, as the build draws them";
      return false;
    }
#ifndef _WIN32
    struct stat status {};
    if (::stat(path, &status) != 0 || (status.st_mode & 077) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
      error = "the share randomness file " + std::string(path) + " is open to others (mode " +
              mode + "): make it readable by its owner only (chmod 600 " + path + ")";
      return false;
    }
#endif
    return true;
  }
  std::FILE* source = std::fopen("/dev/urandom", "rb");
  if (source == nullptr) {
    error = "no random source to draw the key shares from (/dev/urandom)";
    return false;
  }
  const bool drawn = std::fread(bytes, 1, randomBytes, source) == randomBytes;
  std::fclose(source);
  if (!drawn) {
    error = "cannot read /dev/urandom";
    return false;
  }
  return writeWhole(path, bytes, randomBytes, error);
}

void appendBytes(std::string& text, const std::uint8_t* bytes, std::size_t count) {
  char byte[8];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, "0x%02x, ", bytes[i]);
    text += byte;
  }
}

// The definition of one share: byte i at the place its turn byte picks.
std::string shareDefinition(const char* name, const std::uint8_t* share, std::uint8_t turn) {
  LibraryKeyShare stored{};
  stored.turn = turn;
  for (unsigned i = 0; i < shareBytes; ++i) stored.bytes[libraryKeySharePlace(stored, i)] = share[i];
  std::string text = "extern const LibraryKeyShare libraryKey" + std::string(name) + "Share = {\n    {";
  appendBytes(text, stored.bytes, shareBytes);
  text += "},\n    ";
  appendBytes(text, &stored.turn, 1);
  text += "};\n";
  wipeBytes(&stored, sizeof stored);
  return text;
}

}  // namespace

bool writeKeySharesSource(const std::uint8_t* key, const char* randomPath, const char* outPath,
                          std::string& error) {
  std::uint8_t random[randomBytes];
  if (!readRandom(randomPath, random, error)) return false;
  const std::uint8_t* first = random;
  const std::uint8_t* second = random + shareBytes;
  const std::uint8_t* turns = random + 2 * shareBytes;
  const std::uint8_t pick = random[2 * shareBytes + 3];
  const std::size_t gaps[2] = {256 + (random[2 * shareBytes + 4] & 0xFFu),
                               256 + (random[2 * shareBytes + 5] & 0xFFu)};
  const std::uint8_t* filler[2] = {random + 2 * shareBytes + 6,
                                   random + 2 * shareBytes + 6 + fillerMost};
  std::uint8_t third[shareBytes];
  for (unsigned i = 0; i < shareBytes; ++i) {
    third[i] = static_cast<std::uint8_t>(key[i] ^ ((first[i] + second[i]) & 0xFFu));
  }
  const std::string shares[3] = {shareDefinition("First", first, turns[0]),
                                 shareDefinition("Second", second, turns[1]),
                                 shareDefinition("Third", third, turns[2])};
  wipeBytes(third, sizeof third);
  // One of the six orders, so that where the shares lie relative to each other differs from
  // tree to tree, with hundreds of bytes of filler between them.
  static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  const int* order = orders[pick % 6];
  std::string source =
      "// Generated by tallyvane-gen shares from the key file and this tree's random bytes. Do\n"
      "// not edit.\n"
      "#include \"cipher/library_key.h\"\n"
      "\n"
      "namespace tallyvane {\n";
  static const char* const fillerNames[2] = {"First", "Second"};
  for (int n = 0; n < 3; ++n) {
    source += shares[order[n]];
    if (n == 2) break;
    source += "extern const std::uint8_t libraryKey" + std::string(fillerNames[n]) + "Filler[] = {";
    appendBytes(source, filler[n], gaps[n]);
    source += "};\n";
  }
  source += "}  // namespace tallyvane\n";
  wipeBytes(random, sizeof random);
  const bool written = writeWhole(outPath, source.data(), source.size(), error);
  wipeBytes(source.data(), source.size());
  return written;
}

}  // namespace tallyvane
