// The table command's part for the host check's names: the only place their texts are expanded.
#include <string>
#include <string_view>
#include <vector>

#include "store/check_texts.h"
#include "generator/generator.h"
#include "generator/source_writer.h"

namespace tallyvane {
namespace {

constexpr std::string_view plainCheckTexts[checkTextCount] = {
#define TALLYVANE_CHECK_TEXT_PLAIN(name, text) text,
    TALLYVANE_CHECK_TEXTS(TALLYVANE_CHECK_TEXT_PLAIN)
#undef TALLYVANE_CHECK_TEXT_PLAIN
};

constexpr bool allFitTheirSlots() {
  for (std::string_view text : plainCheckTexts) {
    if (text.empty() || text.size() >= static_cast<std::size_t>(checkTextSlotSize)) return false;
  }
  return true;
}
static_assert(allFitTheirSlots(), "a check text must leave its slot's last byte zero");

// Each member pairs a name with a descriptor (a method's "(...)..." or a field's type) and, for a
// class member, a class name.
constexpr std::string_view plain(CheckText name) { return plainCheckTexts[static_cast<int>(name)]; }
constexpr bool isMemberName(std::string_view text) {
  return text.find_first_of("()[;/") == std::string_view::npos;
}
constexpr bool isDescriptor(std::string_view text) {
  return text[0] == '(' ? text.find(')') != std::string_view::npos : text[0] == 'L' && text.back() == ';';
}
constexpr bool allMembersPaired() {
#define TALLYVANE_CHECK_MEMBER(member, name, descriptor) \
  if (!isMemberName(plain(CheckText::name)) || !isDescriptor(plain(CheckText::descriptor))) return false;
#define TALLYVANE_CHECK_CLASS_MEMBER(member, holder, name, descriptor) \
  TALLYVANE_CHECK_MEMBER(member, name, descriptor)                     \
  if (plain(CheckText::holder).find('/') == std::string_view::npos) return false;
  TALLYVANE_CHECK_MEMBERS(TALLYVANE_CHECK_MEMBER, TALLYVANE_CHECK_CLASS_MEMBER)
#undef TALLYVANE_CHECK_MEMBER
#undef TALLYVANE_CHECK_CLASS_MEMBER
  return true;
}
static_assert(allMembersPaired(), "a check member pairs a name with a descriptor");

}  // namespace

std::string_view plainCheckText(int index) { return plainCheckTexts[index]; }

bool formatCheckTextsSource(const std::uint8_t* key, std::string& source) {
  source.clear();
  std::vector<std::uint8_t> ciphertext(checkTextCount * checkTextSlotSize);
  for (int index = 0; index < checkTextCount; ++index) {
    const std::string_view text = plainCheckTexts[index];
    std::uint8_t* slot = &ciphertext[static_cast<std::size_t>(index) * checkTextSlotSize];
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
