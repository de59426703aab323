// Build step: reads the typo finder's data and writes it as C++ source defining the texts typo_finder.cpp reads
// at start-up, so the program carries them wherever it is installed:
//  - the words of jieba's dictionary (Debian python3-jieba, MIT) of one to four CJK characters with their counts,
//  - the confusion table (data/checker/typo_confusion.tsv: a character, those that sound like it, those that
//    look like it),
//  - the common surnames (data/checker/surnames.txt),
//  - the substitutions seen in real text (data/checker/typo_pairs.tsv: written, right, how often).
// A line that cannot be used stops the build, naming the file and the line; so does a dictionary that is
// unexpectedly small.
//
// Usage: make_typo_tables OUTPUT.cpp JIEBA_DICT.txt TYPO_CONFUSION.tsv SURNAMES.txt TYPO_PAIRS.tsv

#include "platform/utf8.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool read(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << path << ": cannot be read\n";
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    if (!platform::is_valid_utf8(text)) {
        std::cerr << path << ": not UTF-8\n";
        return false;
    }
    return true;
}

// Characters the finder's tables hold: the basic CJK block and extension A.
bool is_table_han(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);
}

// The characters of a UTF-8 text, or nothing when any is not one the tables hold.
bool han_only(std::string_view s, std::size_t& count)
{
    count = 0;
    for (std::size_t i = 0; i < s.size(); ++count)
        if (!is_table_han(platform::next_code_point(s, i))) return false;
    return count > 0;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A C++ definition of a char array holding the text (UTF-8, no control characters but newlines and tabs), cut
// into string literals of bounded length that the compiler joins.
void write_text(std::ostream& out, const char* name, const std::string& text)
{
    out << "extern const char " << name << "[];\nconst char " << name << "[] =\n";
    std::string literal = "\"";
    std::size_t in_literal = 0;
    for (const char ch : text) {
        if (ch == '\n') {
            literal += "\\n";
        } else if (ch == '\t') {
            literal += "\\t";
        } else if (ch == '"' || ch == '\\' || ch == '?') {
            literal += '\\';
            literal += ch;
        } else {
            literal += ch;
        }
        if (ch == '\n' && ++in_literal == 64) {
            out << literal << "\"\n";
            literal = "\"";
            in_literal = 0;
        }
    }
    out << literal << "\";\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: make_typo_tables OUTPUT.cpp JIEBA_DICT.txt TYPO_CONFUSION.tsv SURNAMES.txt "
                     "TYPO_PAIRS.tsv\n";
        return 2;
    }
    const std::string dict_path = argv[2], confusion_path = argv[3], surnames_path = argv[4], pairs_path = argv[5];
    std::string dict, confusion, surnames, pairs_text;
    if (!read(dict_path, dict) || !read(confusion_path, confusion) || !read(surnames_path, surnames) ||
        !read(pairs_path, pairs_text))
        return 1;
    bool ok = true;

    // jieba's dictionary: "word count part-of-speech". The total of all counts makes the probabilities, so
    // every line counts towards it; only words the finder can look up are kept.
    std::string words;
    unsigned long long total = 0;
    std::size_t kept = 0, line_no = 0;
    for (const auto& line : lines_of(dict)) {
        ++line_no;
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string word;
        long long count = -1;
        if (!(fields >> word >> count) || count < 0) {
            std::cerr << dict_path << ":" << line_no << ": not \"word count\"\n";
            ok = false;
            continue;
        }
        total += static_cast<unsigned long long>(count);
        std::size_t chars = 0;
        if (count == 0 || !han_only(word, chars) || chars > 4) continue;
        words += word + " " + std::to_string(count) + "\n";
        ++kept;
    }
    if (kept < 100000) {
        std::cerr << dict_path << ": only " << kept << " words of one to four characters; not jieba's dictionary?\n";
        ok = false;
    }

    // The confusion table: character<TAB>sound-alikes<TAB>shape-alikes; comments start with '#'.
    std::string table;
    line_no = 0;
    std::size_t table_lines = 0;
    for (const auto& line : lines_of(confusion)) {
        ++line_no;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
        if (line.back() == '\t') f.push_back("");
        std::size_t n = 0;
        const bool good = f.size() == 3 && han_only(f[0], n) && n == 1 && (f[1].empty() || han_only(f[1], n)) &&
                          (f[2].empty() || han_only(f[2], n)) && f[1].find(f[0]) == std::string::npos &&
                          f[2].find(f[0]) == std::string::npos;
        if (!good) {
            std::cerr << confusion_path << ":" << line_no
                      << ": not \"character<TAB>characters<TAB>characters\" of CJK characters other than the first\n";
            ok = false;
            continue;
        }
        table += line + "\n";
        ++table_lines;
    }
    if (table_lines < 1000) {
        std::cerr << confusion_path << ": only " << table_lines << " characters\n";
        ok = false;
    }

    std::string names;
    line_no = 0;
    for (const auto& line : lines_of(surnames)) {
        ++line_no;
        if (line.empty() || line[0] == '#') continue;
        std::size_t n = 0;
        if (!han_only(line, n) || n != 1) {
            std::cerr << surnames_path << ":" << line_no << ": not a single CJK character\n";
            ok = false;
            continue;
        }
        names += line;
    }

    std::string pairs;
    line_no = 0;
    for (const auto& line : lines_of(pairs_text)) {
        ++line_no;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
        std::size_t n1 = 0, n2 = 0;
        const bool good = f.size() == 3 && han_only(f[0], n1) && n1 == 1 && han_only(f[1], n2) && n2 == 1 &&
                          f[0] != f[1] && !f[2].empty() && f[2].find_first_not_of("0123456789") == std::string::npos;
        if (!good) {
            std::cerr << pairs_path << ":" << line_no << ": not \"character<TAB>another character<TAB>count\"\n";
            ok = false;
            continue;
        }
        pairs += f[0] + f[1];
    }
    if (!ok) return 1;

    std::ofstream out(argv[1], std::ios::binary);
    out << "// Generated by make_typo_tables from jieba's dictionary, typo_confusion.tsv and surnames.txt. Do not "
           "edit.\n#include <cstdint>\nnamespace analysis {\n";
    out << "extern const std::uint64_t typo_word_total;\nconst std::uint64_t typo_word_total = " << total << "ULL;\n";
    write_text(out, "typo_words", words);
    write_text(out, "typo_confusion", table);
    write_text(out, "typo_surnames", names);
    write_text(out, "typo_pairs", pairs);
    out << "}  // namespace analysis\n";
    out.close();
    if (!out) {
        std::cerr << argv[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
