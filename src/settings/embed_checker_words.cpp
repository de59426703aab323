// Build step: reads the built-in checker's lists from data/checker and writes them as C++ source defining
// checker::builtin_checker_words(), so the program carries them and finds them wherever it is installed.
// A list with any line that the word-file rules refuse stops the build, naming the file and the line.
//
// Usage: embed_checker_words OUTPUT.cpp MISSPELLINGS.tsv DOUBLED_SLIPS.txt VALID_REDUPLICATIONS.txt

#include "platform/status.h"
#include "platform/utf8.h"
#include "settings/word_lists.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool read(const std::string& path, std::string& text)
{
    const settings::WordFileText file = settings::read_word_file(path);
    if (!file.exists) {
        std::cerr << path << ": missing\n";
        return false;
    }
    if (!file.failure.ok()) {
        std::cerr << path << ": " << platform::describe(file.failure) << "\n";
        return false;
    }
    text = file.text;
    return true;
}

bool report(const std::string& path, const std::vector<settings::WordLineProblem>& problems)
{
    for (const auto& p : problems) std::cerr << path << ":" << p.line << ": " << platform::describe(p.failure) << "\n";
    return problems.empty();
}

// A C++ string literal of UTF-8 text (already checked to be UTF-8): control characters as octal escapes, which
// never run into the characters after them, quotes, backslashes and question marks escaped.
std::string literal(const std::string& s)
{
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || c == '?') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c != 0x7F) {
            out += ch;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::size_t code_points(const std::string& s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) platform::next_code_point(s, i);
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: embed_checker_words OUTPUT.cpp MISSPELLINGS.tsv DOUBLED_SLIPS.txt "
                     "VALID_REDUPLICATIONS.txt\n";
        return 2;
    }
    const std::string output = argv[1];
    const std::string misspellings_path = argv[2];
    const std::string slips_path = argv[3];
    const std::string reduplications_path = argv[4];

    std::string text;
    if (!read(misspellings_path, text)) return 1;
    // wrong, right, a sentence that shows the wrong form flagged, one with the right form that is not.
    const settings::WordPairList misspellings = settings::parse_word_pairs(text, 4);
    if (!read(slips_path, text)) return 1;
    const settings::WordList slips = settings::parse_word_list(text);
    if (!read(reduplications_path, text)) return 1;
    const settings::WordList reduplications = settings::parse_word_list(text);

    // Every file's problems are reported, not only the first file's.
    const bool misspellings_good = report(misspellings_path, misspellings.problems);
    const bool slips_good = report(slips_path, slips.problems);
    const bool reduplications_good = report(reduplications_path, reduplications.problems);
    bool good = misspellings_good && slips_good && reduplications_good;
    for (const auto& s : slips.words) {
        if (code_points(s.word) != 1) {
            std::cerr << slips_path << ":" << s.line << ": not a single character: " << s.word << "\n";
            good = false;
        }
    }
    for (const auto& r : reduplications.words) {
        if (code_points(r.word) < 2) {
            std::cerr << reduplications_path << ":" << r.line << ": shorter than two characters: " << r.word << "\n";
            good = false;
        }
    }
    if (!good) return 1;

    std::ostringstream out;
    out << "// Made by embed_checker_words from data/checker at build time; edit the lists there.\n"
           "#include \"checker/dictionary.h\"\n\n"
           "namespace checker {\n\n"
           "const CheckerWords& builtin_checker_words()\n{\n"
           "    static const CheckerWords words{\n        {\n";
    for (const auto& p : misspellings.pairs)
        out << "            {" << literal(p.wrong) << ", " << literal(p.right) << "},\n";
    out << "        },\n        {\n";
    for (const auto& s : slips.words) out << "            " << literal(s.word) << ",\n";
    out << "        },\n        {\n";
    for (const auto& r : reduplications.words) out << "            " << literal(r.word) << ",\n";
    out << "        },\n    };\n    return words;\n}\n\n}  // namespace checker\n";

    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) {
        std::cerr << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}
