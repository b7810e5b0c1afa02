// The table's eight plaintexts, as the strings file gives them and the generator takes them.
#pragma once

#include <array>
#include <string>

#include "store/string_table.h"

namespace tallyvane {

using StringTableTexts = std::array<std::string, stringTableEntryCount>;

}  // namespace tallyvane
