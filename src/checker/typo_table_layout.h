#pragma once

// The typo finder's tables are laid out as every table the program carries (checker/table_layout.h): written at
// build time by make_typo_tables, read in place by the finder.

#include "checker/table_layout.h"

#include <cstdint>

namespace checker {
namespace typo_layout {

using namespace layout;

// How two characters of the confusion table are alike: the bits of an alike entry's kind. An entry with none of
// them is there only because the substitution was seen in real text.
constexpr std::uint8_t alike_sound = 1;    // they sound alike
constexpr std::uint8_t alike_shape = 2;    // they look alike
constexpr std::uint8_t alike_reading = 8;  // they share a common reading, and only that (Unihan)

}  // namespace typo_layout
}  // namespace checker
