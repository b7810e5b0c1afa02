// The key shares' layout and the chain that puts them together: what each build's
// assembleLibraryKey (cipher/library_key.h) is written as.
#include "generator/key_shares.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cipher/bytes.h"
#include "cipher/wipe.h"
#include "generator/source_writer.h"
#include "store/string_table.h"

namespace tallyvane {
namespace {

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

std::string hex64(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(value));
  return text;
}

// One link of the chain, on each 64-bit half (lane) of the value so far: the share is combined
// in (XOR, sum, difference either way), the result turned or offset by a constant, and then,
// maybe, one lane mixed into the other. Every part can be undone, so the last share can be
// solved for.
enum Combine { combineXor, combineAdd, combineSubtract, combineSubtractFrom };
enum Post { postRotate, postXor, postAdd, postSubtractFrom };
enum Mix { mixNone, mixXorHigh, mixAddLow, mixAddTurnedHigh };

struct Link {
  Combine combine[2];
  Post post[2];
  std::uint64_t constant[2];
  int mix;
  int mixTurn;
};

std::uint64_t combined(Combine op, std::uint64_t v, std::uint64_t s) {
  switch (op) {
    case combineXor: return v ^ s;
    case combineAdd: return v + s;
    case combineSubtract: return v - s;
    case combineSubtractFrom: return s - v;
  }
  return 0;
}

// The share that combined(op, v, share) turns into t.
std::uint64_t shareFor(Combine op, std::uint64_t v, std::uint64_t t) {
  switch (op) {
    case combineXor: return t ^ v;
    case combineAdd: return t - v;
    case combineSubtract: return v - t;
    case combineSubtractFrom: return t + v;
  }
  return 0;
}

std::uint64_t posted(Post op, std::uint64_t c, std::uint64_t t) {
  switch (op) {
    case postRotate: return std::rotl(t, static_cast<int>(c));
    case postXor: return t ^ c;
    case postAdd: return t + c;
    case postSubtractFrom: return c - t;
  }
  return 0;
}

std::uint64_t unposted(Post op, std::uint64_t c, std::uint64_t t) {
  switch (op) {
    case postRotate: return std::rotr(t, static_cast<int>(c));
    case postXor: return t ^ c;
    case postAdd: return t - c;
    case postSubtractFrom: return c - t;
  }
  return 0;
}

void mixed(const Link& link, std::uint64_t* v) {
  if (link.mix == mixXorHigh) v[0] ^= v[1];
  if (link.mix == mixAddLow) v[1] += v[0];
  if (link.mix == mixAddTurnedHigh) v[0] += std::rotl(v[1], link.mixTurn);
}

void unmixed(const Link& link, std::uint64_t* v) {
  if (link.mix == mixXorHigh) v[0] ^= v[1];
  if (link.mix == mixAddLow) v[1] -= v[0];
  if (link.mix == mixAddTurnedHigh) v[0] -= std::rotl(v[1], link.mixTurn);
}

void applyLink(const Link& link, std::uint64_t* v, const std::uint64_t* share) {
  for (int h = 0; h < 2; ++h) {
    v[h] = posted(link.post[h], link.constant[h], combined(link.combine[h], v[h], share[h]));
  }
  mixed(link, v);
}

Link drawLink(ShareStream& stream) {
  Link link{};
  for (int h = 0; h < 2; ++h) {
    link.combine[h] = static_cast<Combine>(stream.below(4));
    link.post[h] = static_cast<Post>(stream.below(4));
    link.constant[h] = link.post[h] == postRotate ? 1 + stream.below(63) : stream.word();
  }
  link.mix = static_cast<int>(stream.below(4));
  link.mixTurn = 1 + static_cast<int>(stream.below(63));
  return link;
}

std::string lane(int h) { return h == 0 ? "low" : "high"; }

std::string linkCode(const Link& link, int share) {
  static const char* const combineOps[] = {" ^ ", " + ", " - ", " - "};
  std::string code;
  for (int h = 0; h < 2; ++h) {
    const std::string v = lane(h);
    std::string s = "s";
    s += std::to_string(share) + "_" + std::to_string(h);
    code += "  " + v + " = " +
            (link.combine[h] == combineSubtractFrom ? s + combineOps[3] + v
                                                    : v + combineOps[link.combine[h]] + s) +
            ";\n";
    const std::uint64_t c = link.constant[h];
    switch (link.post[h]) {
      case postRotate: code += "  " + v + " = std::rotl(" + v + ", " + std::to_string(c) + ");\n"; break;
      case postXor: code += "  " + v + " ^= " + hex64(c) + ";\n"; break;
      case postAdd: code += "  " + v + " += " + hex64(c) + ";\n"; break;
      case postSubtractFrom: code += "  " + v + " = " + hex64(c) + " - " + v + ";\n"; break;
    }
  }
  if (link.mix == mixXorHigh) code += "  low ^= high;\n";
  if (link.mix == mixAddLow) code += "  high += low;\n";
  if (link.mix == mixAddTurnedHigh) {
    code += "  low += std::rotl(high, " + std::to_string(link.mixTurn) + ");\n";
  }
  return code;
}

// A random order of 0 to count - 1.
std::vector<int> shuffled(ShareStream& stream, int count) {
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  for (int i = count - 1; i > 0; --i) {
    std::swap(order[static_cast<std::size_t>(i)], order[stream.below(static_cast<std::uint32_t>(i + 1))]);
  }
  return order;
}

// The function name(key) that loads the halves of count shares, share i at store + at[i], in an
// order of its own, and puts them together: share order[0] as it is, then links[k] with share
// order[k] for each k from 1.
std::string chainFunction(const char* name, int count, const std::vector<int>& order,
                          const std::vector<Link>& links, const std::vector<std::size_t>& at,
                          ShareStream& stream) {
  std::string code = "void " + std::string(name) +
                     "(std::uint8_t* key) {\n"
                     "  const std::uint8_t* store = libraryKeyStore;\n"
                     "#if defined(__GNUC__)\n"
                     "  asm(\"\" : \"+r\"(store));\n"
                     "#endif\n";
  for (int load : shuffled(stream, 2 * count)) {
    const int share = load / 2;
    code += "  const std::uint64_t s" + std::to_string(share) + "_" + std::to_string(load % 2) +
            " = loadLittleEndian64(store + " +
            std::to_string(at[static_cast<std::size_t>(share)] + 8 * (load % 2)) + ");\n";
  }
  code += "  std::uint64_t low = s" + std::to_string(order[0]) + "_0;\n"
          "  std::uint64_t high = s" + std::to_string(order[0]) + "_1;\n";
  for (int k = 1; k < count; ++k) {
    code += linkCode(links[static_cast<std::size_t>(k)], order[static_cast<std::size_t>(k)]);
  }
  code += "  storeLittleEndian64(key, low);\n"
          "  storeLittleEndian64(key + 8, high);\n"
          "}\n\n";
  return code;
}

}  // namespace

// A kept file is used as it is, or refused: it may be the vendor's own (TALLYVANE_SHARES_FILE),
// which the next release must find unchanged to rebuild the same bytes. Only a missing one is
// drawn, and only where create is set.
bool readShareRandom(const char* path, std::uint8_t* bytes, bool create, std::string& error) {
  if (std::FILE* kept = std::fopen(path, "rb")) {
    const std::size_t got = std::fread(bytes, 1, shareRandomBytes, kept);
    const bool whole = got == shareRandomBytes && std::fgetc(kept) == EOF;
    std::fclose(kept);
    if (!whole) {
      error = "the share randomness file " + std::string(path) + " must hold exactly " +
              std::to_string(shareRandomBytes) + " bytes, as the build draws them";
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
  if (!create) {
    error = "the share randomness file " + std::string(path) + " is missing";
    return false;
  }
  std::FILE* source = std::fopen("/dev/urandom", "rb");
  if (source == nullptr) {
    error = "no random source to draw the key shares from (/dev/urandom)";
    return false;
  }
  const bool drawn = std::fread(bytes, 1, shareRandomBytes, source) == shareRandomBytes;
  std::fclose(source);
  if (!drawn) {
    error = "cannot read /dev/urandom";
    return false;
  }
  return writeWhole(path, bytes, shareRandomBytes, error);
}

ShareStream::ShareStream(const std::uint8_t* random, const char* purpose) : purpose_{} {
  std::memcpy(random_, random, shareRandomBytes);
  for (std::size_t i = 0; i < sizeof purpose_ && purpose[i] != '\0'; ++i) {
    purpose_[i] = static_cast<std::uint8_t>(purpose[i]);
  }
}

ShareStream::~ShareStream() {
  wipeBytes(random_, sizeof random_);
  wipeBytes(block_, sizeof block_);
}

std::uint8_t ShareStream::byte() {
  if (used_ == sizeof block_) {
    Sha256 hash;
    sha256Start(hash);
    sha256Update(hash, purpose_, sizeof purpose_);
    sha256Update(hash, random_, sizeof random_);
    std::uint8_t counter[4];
    for (int i = 0; i < 4; ++i) counter[i] = static_cast<std::uint8_t>(counter_ >> (8 * i));
    sha256Update(hash, counter, sizeof counter);
    sha256Finish(hash, block_);
    ++counter_;
    used_ = 0;
  }
  return block_[used_++];
}

std::uint64_t ShareStream::word() {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | byte();
  return value;
}

std::uint32_t ShareStream::below(std::uint32_t bound) {
  // Rejects the top values that would make some numbers likelier than others.
  const std::uint64_t range = std::uint64_t{1} << 32;
  const std::uint64_t limit = range - range % bound;
  for (;;) {
    std::uint64_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    if (value < limit) return static_cast<std::uint32_t>(value % bound);
  }
}

namespace {

// A build's key layout: the chain (share order[0], then links[k] with share order[k]) and the
// store, share i at at[i]. Drawn first from the stream, so the rest of the source (decoys, the
// loads' order) follows it.
struct KeyLayout {
  int count = 0;
  std::vector<int> order;
  std::vector<Link> links;
  std::vector<std::size_t> at;
  std::vector<std::uint8_t> store;

  ~KeyLayout() {
    wipeBytes(store.data(), store.size());
    wipeBytes(links.data(), links.size() * sizeof(Link));
  }
};

// The layout, whose store's shares make key. Nothing but the last share depends on the key.
void drawKeyLayout(ShareStream& stream, const std::uint8_t* key, KeyLayout& layout) {
  const int count = 3 + static_cast<int>(stream.below(6));
  layout.count = count;
  layout.order = shuffled(stream, count);
  const std::vector<int>& order = layout.order;
  std::vector<Link>& links = layout.links;
  links.assign(static_cast<std::size_t>(count), Link{});
  for (int k = 1; k < count; ++k) links[static_cast<std::size_t>(k)] = drawLink(stream);

  // Every share but the last link's drawn; the last solved for from the key.
  std::vector<std::uint64_t> shares(2 * static_cast<std::size_t>(count));
  for (int k = 0; k + 1 < count; ++k) {
    for (int h = 0; h < 2; ++h) shares[2 * static_cast<std::size_t>(order[k]) + h] = stream.word();
  }
  std::uint64_t v[2] = {shares[2 * order[0]], shares[2 * order[0] + 1]};
  for (int k = 1; k + 1 < count; ++k) applyLink(links[k], v, &shares[2 * order[k]]);
  const Link& last = links[static_cast<std::size_t>(count - 1)];
  std::uint64_t target[2] = {loadLittleEndian64(key), loadLittleEndian64(key + 8)};
  unmixed(last, target);
  for (int h = 0; h < 2; ++h) {
    shares[2 * order[count - 1] + h] =
        shareFor(last.combine[h], v[h], unposted(last.post[h], last.constant[h], target[h]));
  }
  wipeBytes(target, sizeof target);
  wipeBytes(v, sizeof v);

  // The store: filler of random bytes, each share at a place of its own in an order of its own.
  const std::vector<int> places = shuffled(stream, count);
  std::vector<std::uint8_t>& store = layout.store;
  layout.at.assign(static_cast<std::size_t>(count), 0);
  for (int p = 0; p <= count; ++p) {
    const std::uint32_t gap = 1 + stream.below(p == 0 || p == count ? 64 : 40);
    for (std::uint32_t i = 0; i < gap; ++i) store.push_back(stream.byte());
    if (p == count) break;
    const int share = places[static_cast<std::size_t>(p)];
    layout.at[static_cast<std::size_t>(share)] = store.size();
    store.resize(store.size() + 16);
    storeLittleEndian64(&store[store.size() - 16], shares[2 * share]);
    storeLittleEndian64(&store[store.size() - 8], shares[2 * share + 1]);
  }
  wipeBytes(shares.data(), shares.size() * sizeof shares[0]);
}

// What the chain of layout makes of bytes laid out as its store.
void applyChain(const KeyLayout& layout, const std::uint8_t* bytes, std::uint8_t* key) {
  auto share = [&](int i, std::uint64_t* halves) {
    const std::uint8_t* at = bytes + layout.at[static_cast<std::size_t>(i)];
    halves[0] = loadLittleEndian64(at);
    halves[1] = loadLittleEndian64(at + 8);
  };
  std::uint64_t v[2], s[2];
  share(layout.order[0], v);
  for (int k = 1; k < layout.count; ++k) {
    share(layout.order[static_cast<std::size_t>(k)], s);
    applyLink(layout.links[static_cast<std::size_t>(k)], v, s);
  }
  storeLittleEndian64(key, v[0]);
  storeLittleEndian64(key + 8, v[1]);
}

// The layout of key drawn from the kept random file at randomPath, as the generator drew it.
bool loadKeyLayout(const char* randomPath, const std::uint8_t* key, KeyLayout& layout,
                   std::string& error) {
  std::uint8_t random[shareRandomBytes];
  if (!readShareRandom(randomPath, random, false, error)) return false;
  ShareStream stream(random, "key layout");
  wipeBytes(random, sizeof random);
  drawKeyLayout(stream, key, layout);
  return true;
}

}  // namespace

bool describeKeyLayout(const char* randomPath, const std::uint8_t* key, KeyLayoutFacts& facts,
                       std::string& error) {
  KeyLayout layout;
  if (!loadKeyLayout(randomPath, key, layout, error)) return false;
  facts.store = layout.store;
  facts.constants.clear();
  for (int k = 1; k < layout.count; ++k) {
    for (int h = 0; h < 2; ++h) {
      const Link& link = layout.links[static_cast<std::size_t>(k)];
      if (link.post[h] != postRotate) facts.constants.push_back(link.constant[h]);
    }
  }
  return true;
}

bool keyOfLayout(const char* randomPath, const std::uint8_t* bytes, std::uint8_t* key,
                 std::string& error) {
  KeyLayout layout;
  const std::uint8_t anyKey[16] = {};
  if (!loadKeyLayout(randomPath, anyKey, layout, error)) return false;
  applyChain(layout, bytes, key);
  return true;
}

bool writeKeySharesSource(const std::uint8_t* key, const char* randomPath, const char* outPath,
                          std::string& error) {
  std::uint8_t random[shareRandomBytes];
  if (!readShareRandom(randomPath, random, true, error)) return false;
  ShareStream stream(random, "key layout");
  wipeBytes(random, sizeof random);
  KeyLayout layout;
  drawKeyLayout(stream, key, layout);
  const int count = layout.count;
  const std::vector<int>& order = layout.order;
  const std::vector<Link>& links = layout.links;
  const std::vector<std::size_t>& at = layout.at;
  std::vector<std::uint8_t>& store = layout.store;
  // The generator's own check that the chain it writes gives the key.
  std::uint8_t check[16];
  applyChain(layout, store.data(), check);
  const bool assembles = equalBytes(check, key, sizeof check);
  wipeBytes(check, sizeof check);
  if (!assembles) {
    error = "the shares' chain does not give the key";
    return false;
  }

  // The real chain, and a decoy chain of the same look over other places of the store, in an
  // order of their own: a search for the code that reads the shares finds two, and the code
  // after them (the whole library's) moves by their sizes from build to build. One decoy of
  // 2 to 4 shares: the DLL must stay within 64 KB loaded.
  const int decoys = 1;
  const int real = static_cast<int>(stream.below(static_cast<std::uint32_t>(decoys + 1)));
  std::string functions;
  std::string declarations;
  for (int f = 0, decoy = 0; f <= decoys; ++f) {
    if (f == real) {
      functions += chainFunction("assembleLibraryKey", count, order, links, at, stream);
      continue;
    }
    const int decoyCount = 2 + static_cast<int>(stream.below(3));
    std::vector<Link> decoyLinks(static_cast<std::size_t>(decoyCount));
    for (int k = 1; k < decoyCount; ++k) decoyLinks[static_cast<std::size_t>(k)] = drawLink(stream);
    std::vector<std::size_t> decoyAt(static_cast<std::size_t>(decoyCount));
    for (std::size_t& place : decoyAt) place = stream.below(static_cast<std::uint32_t>(store.size() - 15));
    const std::string name = "libraryKeyDecoy" + std::to_string(decoy++);
    declarations += "void " + name + "(std::uint8_t* key);\n";
    functions += chainFunction(name.c_str(), decoyCount, shuffled(stream, decoyCount), decoyLinks,
                               decoyAt, stream);
  }
  std::string source =
      "// Generated by tallyvane-gen shares from the key file and this tree's random bytes. Do\n"
      "// not edit.\n"
      "#include <bit>\n"
      "\n"
      "#include \"cipher/bytes.h\"\n"
      "#include \"cipher/library_key.h\"\n"
      "\n"
      "namespace tallyvane {\n"
      "\n" + declarations + "\n";
  // Room for all of it, so that no copy of the shares is left behind where source grew.
  source.reserve(source.size() + 8 * store.size() + functions.size() + 256);
  appendByteArray(source,
                  "extern const std::uint8_t libraryKeyStore[" + std::to_string(store.size()) + "]",
                  store.data(), store.size());
  source += "extern const std::size_t libraryKeyStoreSize = sizeof libraryKeyStore;\n\n";
  source += functions;
  source += "}  // namespace tallyvane\n";
  wipeBytes(store.data(), store.size());
  wipeBytes(functions.data(), functions.size());
  const bool written = writeWhole(outPath, source.data(), source.size(), error);
  wipeBytes(source.data(), source.size());
  return written;
}

bool drawTableLayout(const char* randomPath, TableLayout& layout, std::string& error) {
  std::uint8_t random[shareRandomBytes];
  if (!readShareRandom(randomPath, random, false, error)) return false;
  ShareStream stream(random, "table layout");
  wipeBytes(random, sizeof random);
  const int blocks = stringTableBlockCount;
  const int decoys = 4 + static_cast<int>(stream.below(static_cast<std::uint32_t>(blocks / 2 + 1)));
  layout.storeBlocks = blocks + decoys;
  const std::vector<int> order = shuffled(stream, layout.storeBlocks);
  layout.places.assign(order.begin(), order.begin() + blocks);
  layout.decoys.resize(16 * static_cast<std::size_t>(decoys));
  for (std::uint8_t& byte : layout.decoys) byte = stream.byte();
  // Drawn last, so that the places and decoys stay those of a build before the salt.
  for (std::uint8_t& byte : layout.checkSalt) byte = stream.byte();
  return true;
}

}  // namespace tallyvane
