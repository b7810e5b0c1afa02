// The table generator.
#include "generator/generator.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/twofish.h"
#include "cipher/wipe.h"
#include "generator/source_writer.h"
#include "store/string_table.h"

namespace tallyvane {

namespace {

// The whole schedule of the 128-bit key, into schedule; false when it could not be derived.
bool scheduleOf(const std::uint8_t* key, KeySchedule& schedule) {
  std::uint32_t* sboxKeys = nullptr;
  if (deriveKeySchedule(key, 128, &sboxKeys, schedule.subkeys, &schedule.k) != KeyStatus::ok) {
    return false;
  }
  buildKeyTables(sboxKeys, schedule.k, schedule.tables);
  wipeBytes(sboxKeys, sizeof(std::uint32_t) * static_cast<std::size_t>(schedule.k));
  std::free(sboxKeys);
  return true;
}

// Enciphers one block under key, deriving the whole schedule for it as the library does for
// each block it deciphers. False, with the block left alone, when the schedule could not be
// derived.
bool encipherBlock(const std::uint8_t* key, Block& block) {
  KeySchedule schedule;
  if (!scheduleOf(key, schedule)) return false;
  encryptBlock(schedule.subkeys, schedule.tables, &block);
  wipeBytes(&schedule, sizeof schedule);
  return true;
}

}  // namespace

bool encipherTextBlock(const std::uint8_t* key, std::string_view text, std::size_t offset,
                       std::uint8_t* out) {
  Block block{};
  if (offset < text.size()) {
    const std::size_t remaining = text.size() - offset;
    std::memcpy(block.bytes, text.data() + offset, remaining < 16 ? remaining : 16);
  }
  const bool ok = encipherBlock(key, block);
  if (ok) std::memcpy(out, block.bytes, sizeof block.bytes);
  wipeBytes(block.bytes, sizeof block.bytes);
  return ok;
}

bool encipherToEscapes(const std::uint8_t* key, const char* text, char* out) {
  if (text == nullptr || text[0] == '\0') return true;
  const std::string_view view(text);
  const std::size_t blocks = (view.size() + 15) / 16;
  const std::size_t outSize = 64 * blocks + 1;
  std::memset(out, 0, outSize);

  bool ok = true;
  std::uint8_t ciphertext[16];
  for (std::size_t i = 0; i < blocks && ok; ++i) {
    ok = encipherTextBlock(key, view, 16 * i, ciphertext);
    if (ok) formatEscapes(out + 64 * i, ciphertext, 16);
  }
  // Escapes of earlier blocks alone would pass for a complete result.
  if (!ok) std::memset(out, 0, outSize);
  return ok;
}

void secretKeyFoldOf(const StringTableTexts& texts, const std::uint8_t* salt, std::uint8_t* fold) {
  std::memset(fold, 0, 16);
  for (int entry = firstHostEntry; entry < firstHostEntry + hostEntryCount; ++entry) {
    if (texts[entry].empty()) continue;
    nameKeyAdjustment(salt, texts[entry].data(), texts[entry].size(), fold);
    return;
  }
}

bool foldSignerPin(const std::uint8_t* key, const std::uint8_t* salt, const std::uint8_t* signerPin,
                   std::uint8_t* fold) {
  // All zeros is how the library tells a build without a pin (store/signer_pin.h).
  std::uint8_t any = 0;
  for (std::size_t i = 0; signerPin != nullptr && i < sha256DigestSize; ++i) any |= signerPin[i];
  if (any == 0) return true;
  KeySchedule schedule;
  if (!scheduleOf(key, schedule)) return false;
  Block block;
  signerKeyAdjustment(salt, signerPin, block.bytes);
  decryptBlock(schedule.subkeys, schedule.tables, &block);
  wipeBytes(&schedule, sizeof schedule);
  foldSecretKeyAdjustment(fold, block.bytes);
  wipeBytes(&block, sizeof block);
  return true;
}

bool secretKeyOf(const std::uint8_t* key, const StringTableTexts& texts, const std::uint8_t* salt,
                 const std::uint8_t* signerPin, std::uint8_t* secretKey) {
  std::uint8_t fold[16];
  secretKeyFoldOf(texts, salt, fold);
  const bool made = foldSignerPin(key, salt, signerPin, fold);
  std::memcpy(secretKey, key, 16);
  foldSecretKeyAdjustment(secretKey, fold);
  wipeBytes(fold, sizeof fold);
  if (!made) wipeBytes(secretKey, 16);
  return made;
}

TableLayout tableInOrder() {
  TableLayout layout;
  for (int b = 0; b < stringTableBlockCount; ++b) layout.places.push_back(static_cast<std::uint16_t>(b));
  layout.storeBlocks = stringTableBlockCount;
  return layout;
}

bool formatTableSource(const std::uint8_t* key, const StringTableTexts& texts,
                       std::string& source, const TableLayout& layout,
                       const std::uint8_t* signerPin) {
  source.clear();
  // Each place holds one block: the table's or, at the places left, the next decoy.
  const auto storeBlocks = static_cast<std::size_t>(layout.storeBlocks);
  std::vector<int> blockAt(storeBlocks, -1);
  bool fits = layout.places.size() == static_cast<std::size_t>(stringTableBlockCount) &&
              layout.decoys.size() == 16 * (storeBlocks - layout.places.size());
  for (std::size_t b = 0; fits && b < layout.places.size(); ++b) {
    fits = layout.places[b] < storeBlocks && blockAt[layout.places[b]] == -1;
    if (fits) blockAt[layout.places[b]] = static_cast<int>(b);
  }
  if (!fits) return false;

  // Entry 0's key, and for each host name the wrap that turns its fold into the first name's:
  // the signer's part stays out of the wraps, which the library keeps beside the table.
  std::uint8_t secretKey[16];
  if (!secretKeyOf(key, texts, layout.checkSalt, signerPin, secretKey)) return false;
  std::uint8_t fold[16];
  secretKeyFoldOf(texts, layout.checkSalt, fold);
  std::uint8_t wraps[hostEntryCount][16] = {};
  for (int host = 0; host < hostEntryCount; ++host) {
    const std::string& name = texts[firstHostEntry + host];
    if (name.empty()) continue;
    nameKeyAdjustment(layout.checkSalt, name.data(), name.size(), wraps[host]);
    foldSecretKeyAdjustment(wraps[host], fold);
  }

  // The store: the table's blocks, entries 0 to 7 back to back, each at its place, and the
  // decoys in place order at the places left.
  std::vector<std::uint8_t> store(16 * storeBlocks);
  std::size_t decoy = 0;
  for (std::size_t place = 0; place < storeBlocks; ++place) {
    if (blockAt[place] < 0) std::memcpy(&store[16 * place], &layout.decoys[16 * decoy++], 16);
  }
  bool ok = true;
  std::size_t block = 0;
  for (int entry = 0; ok && entry < stringTableEntryCount; ++entry) {
    const std::string& text = texts[entry];
    const std::size_t length = static_cast<std::size_t>(stringTableLengths[entry]);
    ok = text.size() <= length;
    for (std::size_t offset = 0; ok && offset < length; offset += 16) {
      ok = encipherTextBlock(entry == 0 ? secretKey : key, text, offset,
                             &store[16 * std::size_t{layout.places[block++]}]);
    }
  }
  wipeBytes(secretKey, sizeof secretKey);
  wipeBytes(fold, sizeof fold);
  if (!ok) return false;

  const std::string storeSize = std::to_string(16 * storeBlocks);
  source =
      "// Generated by tallyvane-gen table from the strings file and the key file. Do not\n"
      "// edit: the build writes it again whenever either of them changes.\n"
      "#include \"store/table_ciphertext.h\"\n"
      "\n"
      "namespace tallyvane {\n"
      "\n"
      "// The table's blocks among decoys, one 16-byte block to a line, and a zero byte.\n";
  appendByteArray(source, "const std::uint8_t stringTableStore[" + storeSize + " + 1]",
                  store.data(), store.size());
  source += "const std::int32_t stringTableStoreSize = " + storeSize +
            ";\nconst std::uint16_t stringTableBlockPlaces[stringTableBlockCount] = {";
  for (std::size_t b = 0; b < layout.places.size(); ++b) {
    if (b != 0) source += ", ";
    source += std::to_string(layout.places[b]);
  }
  source += "};\n";
  appendByteArray(source, "const std::uint8_t checkSalt[checkSaltSize]", layout.checkSalt,
                  checkSaltSize);
  appendByteArray(source, "const std::uint8_t secretKeyWraps[hostEntryCount][16]", &wraps[0][0],
                  sizeof wraps, 16, true);
  source +=
      "\n"
      "}  // namespace tallyvane\n";
  return true;
}

}  // namespace tallyvane
