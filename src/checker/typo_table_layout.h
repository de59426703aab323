#pragma once

// The typo finder's tables are laid out as every table the program carries (checker/table_layout.h): written at
// build time by make_typo_tables, read in place by the finder.

#include "checker/table_layout.h"

namespace checker {
namespace typo_layout = layout;
}  // namespace checker
