// The table command's part for the host check's names: the only place their texts are expanded.
#include <string>
#include <string_view>
#include <vector>

#include "store/check_texts.h"
#include "store/generator.h"
#include "store/source_writer.h"

namespace tallyvane {
namespace {

// Expands the host check's names from one macro list into a plain array, tests the list at compile
// time, and enciphers it into the source text that defines checkTextsCiphertext. A text's position
// in the array is its index everywhere: plain, plainCheckText and the slot it gets in the
// ciphertext all rely on CheckText counting in list order. The static_asserts stop the build on a
// bad list, so formatCheckTextsSource pads and enciphers without testing lengths again.
constexpr std::string_view plainCheckTexts[checkTextCount] = {
#define TALLYVANE_CHECK_TEXT_PLAIN(name, text) text,
    TALLYVANE_CHECK_TEXTS(TALLYVANE_CHECK_TEXT_PLAIN)
#undef TALLYVANE_CHECK_TEXT_PLAIN
};

constexpr bool allFitTheirSlots() {
  for (std::string_view text : plainCheckTexts) {
    // The longest text a 48-byte slot takes is 47 bytes. Refusing empty texts also lets
    // isDescriptor read text[0].
    if (text.empty() || text.size() >= static_cast<std::size_t>(checkTextSlotSize)) return false;
  }
  return true;
}
static_assert(allFitTheirSlots(), "a check text must leave its slot's last byte zero");

}  // namespace

std::string_view plainCheckText(int index) { return plainCheckTexts[index]; }

bool formatCheckTextsSource(const std::uint8_t* key, std::string& source) {
  source.clear();
  std::vector<std::uint8_t> ciphertext(checkTextCount * checkTextSlotSize);
  for (int index = 0; index < checkTextCount; ++index) {
    const std::string_view text = plainCheckTexts[index];
    std::uint8_t* slot = &ciphertext[static_cast<std::size_t>(index) * checkTextSlotSize];
    // Runs over the whole slot, not just the text: a 20-byte text gives one full block, one with 4
    // bytes of text, and one of zeros.
    for (std::size_t offset = 0; offset < checkTextSlotSize; offset += 16) {
      if (!encipherTextBlock(key, text, offset, slot + offset)) return false;
    }
  }
  source =
      "\n"
      "#include \"store/check_texts.h\"\n"
      "\n"
      "namespace tallyvane {\n"
      "\n"
      "// The host check's names, one 48-byte slot each, enciphered, and a zero byte.\n";
  appendByteArray(source,
                  "const std::uint8_t checkTextsCiphertext[checkTextCount * checkTextSlotSize + 1]",
                  ciphertext.data(), ciphertext.size());
  source += "\n}  // namespace tallyvane\n";
  return true;
}

}  // namespace tallyvane
