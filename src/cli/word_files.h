#pragma once

#include "settings/word_lists.h"

#include <ostream>

namespace cli {

// On err, one line per thing that went wrong: "path: why" for a file that cannot be read (or, when named,
// is missing), "path:line: why" for a line not used.
void print_problems(const settings::UserWordFile& file, std::ostream& err);

}  // namespace cli
