// The table's text rule, shared by the strings-file reader and the reveal.
#include "store/text_rules.h"

namespace tallyvane {
namespace {

// The top two bits must be 10: 0xA9 & 0xC0 is 0x80, while a lead such as 0xE2 gives 0xC0.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// Between rounds i stands where a character should begin, so a fault's offset is that of its
// sequence, not of the bad byte inside it. The first fault ends the scan.
Utf8Scan scanUtf8(std::string_view bytes) {
  Utf8Scan scan;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const auto fail = [&](Utf8Fault fault) {
      scan.fault = fault;
      scan.offset = i;
      scan.lead = lead;
      return scan;
    };
    // Zero is valid UTF-8, but it would end a C string early.
    if (lead == 0) return fail(Utf8Fault::nulByte);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t count;      // bytes in the sequence
    std::uint32_t value;    // the character, from the lead byte's payload on
    std::uint32_t minimum;  // the smallest character that needs count bytes
    if (lead >= 0xC2 && lead <= 0xDF) {
      count = 2;
      value = lead & 0x1F;
      minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      count = 3;
      value = lead & 0x0F;
      minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      count = 4;
      value = lead & 0x07;
      minimum = 0x10000;
    } else if (isContinuation(lead)) {
      return fail(Utf8Fault::continuationWithoutLead);
    } else if (lead == 0xC0 || lead == 0xC1) {
      return fail(Utf8Fault::overlongLead);
    } else {
      return fail(Utf8Fault::impossibleByte);
    }
    for (std::size_t k = 1; k < count; ++k) {
      // The bound is tested first, so a sequence cut off by the end is never read past it.
      if (i + k >= bytes.size() || !isContinuation(static_cast<unsigned char>(bytes[i + k]))) {
        return fail(Utf8Fault::cutShort);
      }
      // E2 82 AC: 0x2, then 0x82, then 0x20AC.
      value = (value << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    // The lead alone cannot show this: E0 80 80 gives 0, below 0x800.
    if (value < minimum) return fail(Utf8Fault::overlong);
    if (value >= 0xD800 && value <= 0xDFFF) return fail(Utf8Fault::surrogate);
    // Only lead F4 gets here, as in F4 90 80 80, which gives 0x110000.
    if (value > 0x10FFFF) return fail(Utf8Fault::beyondUnicode);
    if (value > 0xFFFF && scan.supplementary == 0) {
      scan.supplementary = value;
      scan.supplementaryOffset = i;
    }
    i += count;
  }
  return scan;
}

bool isTableText(std::string_view bytes) {
  const Utf8Scan scan = scanUtf8(bytes);
  // Both tests are needed, since the scan goes on past a supplementary character. Empty bytes
  // pass.
  return scan.fault == Utf8Fault::none && scan.supplementary == 0;
}

}  // namespace tallyvane
