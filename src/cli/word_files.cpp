/*
 * Reports a user word file's problems on err, each line prefixed with the program name. First
 * comes a named file that is missing, then a read failure, then each unused line with its number.
 */
#include "word_files.h"

namespace cli {

void print_problems(const settings::UserWordFile& file, std::ostream& err)
{
    if (file.named && !file.exists)
        err << "chengwenxia-cli: " << file.path << ": " << platform::describe(platform::Status::file_not_found) << "\n";
    if (!file.failure.ok()) err << "chengwenxia-cli: " << file.path << ": " << platform::describe(file.failure) << "\n";
    for (const auto& p : file.problems)
        err << "chengwenxia-cli: " << file.path << ":" << p.line << ": " << platform::describe(p.failure) << "\n";
}

}  // namespace cli
