// Build step: reads the typo finder's data and writes it as C++ source defining the tables typo_finder.cpp reads in
// place (typo_table_layout.h), so the program carries them wherever it is installed and loading them costs nothing:
//  - the words of jieba's dictionary (Debian python3-jieba, MIT) of one to four CJK characters with their log
//    probabilities; each common word of two or more also under each of its positions masked, with the characters
//    that fill it,
//  - the confusion table (data/checker/typo_confusion.tsv: a character, those that sound like it, those that
//    look like it, those that share a common reading),
//  - the common surnames (data/checker/surnames.txt),
//  - the substitutions seen in real text (data/checker/typo_pairs.tsv: written, right, how often).
// A line that cannot be used stops the build, naming the file and the line; so does a dictionary that is
// unexpectedly small.
//
// Usage: make_typo_tables OUTPUT.cpp JIEBA_DICT.txt TYPO_CONFUSION.tsv SURNAMES.txt TYPO_PAIRS.tsv

#include "typo_table_layout.h"

#include "checker/chars.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <cstdio>
#include <cstring>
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

// The characters of a UTF-8 text, or nothing when any is not a Han character the tables hold (the basic CJK
// block and extension A).
bool han_only(std::string_view s, std::size_t& count)
{
    count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const char32_t c = platform::next_code_point(s, i);
        if (!checker::is_han(c) || !checker::layout::code_of(c)) return false;
    }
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

using namespace checker::typo_layout;

// The codes of a UTF-8 word of table characters.
std::vector<std::uint16_t> codes_of(std::string_view word)
{
    std::vector<std::uint16_t> codes;
    for (std::size_t i = 0; i < word.size();) codes.push_back(code_of(platform::next_code_point(word, i)));
    return codes;
}

// A bucketed hash of keys (typo_table_layout.h): the keys in table order, the start of each bucket, and for each
// key in table order its index among the keys given.
struct Hashed {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> starts;
    std::vector<std::size_t> order;
};

Hashed hash_keys(const std::vector<std::uint64_t>& keys)
{
    const int bits = bucket_bits(keys.size());
    Hashed h;
    h.order.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) h.order[i] = i;
    std::sort(h.order.begin(), h.order.end(), [&](std::size_t a, std::size_t b) {
        const std::size_t ba = bucket_of(keys[a], bits), bb = bucket_of(keys[b], bits);
        return ba != bb ? ba < bb : keys[a] < keys[b];
    });
    h.starts.assign((std::size_t{1} << bits) + 1, 0);
    for (const std::size_t i : h.order) {
        h.keys.push_back(keys[i]);
        ++h.starts[bucket_of(keys[i], bits) + 1];
    }
    for (std::size_t b = 1; b < h.starts.size(); ++b) h.starts[b] += h.starts[b - 1];
    return h;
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
    struct Word {
        std::vector<std::uint16_t> codes;
        double count;
    };
    std::vector<Word> words;
    unsigned long long total = 0;
    std::size_t line_no = 0;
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
        if (count == 0 || !han_only(word, chars) || chars > longest_word) continue;
        words.push_back({codes_of(word), static_cast<double>(count)});
    }
    if (words.size() < 100000) {
        std::cerr << dict_path << ": only " << words.size()
                  << " words of one to four characters; not jieba's dictionary?\n";
        ok = false;
    }

    // The confusion table: character<TAB>sound-alikes<TAB>shape-alikes[<TAB>same reading]; comments start with
    // '#'. Kinds: the alike_ bits of typo_table_layout.h; none of them for a substitution only seen in real text.
    // With each, how often the substitution was seen in real text.
    struct Alike {
        std::uint8_t kind = 0;
        unsigned long seen = 0;
    };
    std::vector<std::map<std::uint16_t, Alike>> alike(code_count);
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
        bool good = (f.size() == 3 || f.size() == 4) && han_only(f[0], n) && n == 1;
        for (std::size_t k = 1; good && k < f.size(); ++k)
            good = (f[k].empty() || han_only(f[k], n)) && f[k].find(f[0]) == std::string::npos;
        if (!good) {
            std::cerr << confusion_path << ":" << line_no
                      << ": not \"character<TAB>characters<TAB>characters[<TAB>characters]\" of CJK characters other "
                         "than the first\n";
            ok = false;
            continue;
        }
        const std::uint16_t of = codes_of(f[0]).front();
        for (const std::uint16_t c : codes_of(f[1])) alike[of][c].kind |= alike_sound;
        for (const std::uint16_t c : codes_of(f[2])) alike[of][c].kind |= alike_shape;
        if (f.size() == 4)
            for (const std::uint16_t c : codes_of(f[3])) alike[of][c].kind |= alike_reading;
        ++table_lines;
    }
    if (table_lines < 1000) {
        std::cerr << confusion_path << ": only " << table_lines << " characters\n";
        ok = false;
    }

    std::vector<std::uint8_t> surname(code_count, 0);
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
        surname[codes_of(line).front()] = 1;
    }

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
        alike[codes_of(f[0]).front()][codes_of(f[1]).front()].seen += std::stoul(f[2]);
    }
    if (!ok) return 1;

    const double log_total = std::log(static_cast<double>(total));

    // Words and their log probabilities.
    std::vector<std::uint64_t> word_keys;
    std::vector<float> word_logp;
    for (const auto& w : words) {
        word_keys.push_back(key_of(w.codes.data(), w.codes.size()));
        word_logp.push_back(static_cast<float>(std::log(w.count) - log_total));
    }
    const Hashed word_table = hash_keys(word_keys);
    std::vector<float> word_values;
    for (const std::size_t i : word_table.order) word_values.push_back(word_logp[i]);

    // Common words under each position masked: the fillers of one masked key ordered by code, with the log
    // probability of the likeliest word among them. Rarer words are never proposed: they are known, so the
    // written text is never flagged for forming one, but a candidate must make a common word.
    constexpr double least_candidate_count = 100;
    std::map<std::uint64_t, std::vector<std::pair<std::uint16_t, float>>> masked;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& w = words[i];
        if (w.codes.size() < 2 || w.count < least_candidate_count) continue;
        for (std::size_t k = 0; k < w.codes.size(); ++k)
            masked[word_keys[i] | (mask << (16 * k))].push_back({w.codes[k], word_logp[i]});
    }
    std::vector<std::uint64_t> masked_keys;
    std::vector<const std::vector<std::pair<std::uint16_t, float>>*> masked_lists;
    for (auto& [key, list] : masked) {
        std::sort(list.begin(), list.end());
        masked_keys.push_back(key);
        masked_lists.push_back(&list);
    }
    const Hashed masked_table = hash_keys(masked_keys);
    std::vector<std::uint32_t> filler_start{0};
    std::vector<float> masked_best;
    std::vector<std::uint16_t> filler_code;
    std::vector<float> filler_logp;
    for (const std::size_t i : masked_table.order) {
        float best = -1000;
        for (const auto& [code, logp] : *masked_lists[i]) {
            filler_code.push_back(code);
            filler_logp.push_back(logp);
            best = std::max(best, logp);
        }
        masked_best.push_back(best);
        filler_start.push_back(static_cast<std::uint32_t>(filler_code.size()));
    }

    std::vector<std::uint32_t> alike_start{0};
    std::vector<std::uint16_t> alike_code;
    std::vector<std::uint8_t> alike_kind;
    std::vector<std::uint8_t> alike_seen;
    for (std::size_t c = 0; c < code_count; ++c) {
        if (c > 0) alike_start.push_back(static_cast<std::uint32_t>(alike_code.size()));
        for (const auto& [code, a] : alike[c]) {
            alike_code.push_back(code);
            alike_kind.push_back(a.kind);
            alike_seen.push_back(static_cast<std::uint8_t>(std::min(a.seen, 255UL)));
        }
    }
    alike_start.push_back(static_cast<std::uint32_t>(alike_code.size()));

    std::ofstream out(argv[1], std::ios::binary);
    out << "// Generated by make_typo_tables from jieba's dictionary, typo_confusion.tsv, surnames.txt and "
           "typo_pairs.tsv. Do not edit.\n#include <cstddef>\nnamespace checker {\n";
    out << "extern const double typo_unknown_logp;\nconst double typo_unknown_logp = " << -log_total << ";\n";
    write_array(out, "typo_word_starts", word_table.starts);
    write_array(out, "typo_word_keys", word_table.keys);
    write_array(out, "typo_word_logp", word_values);
    write_array(out, "typo_masked_starts", masked_table.starts);
    write_array(out, "typo_masked_keys", masked_table.keys);
    write_array(out, "typo_masked_best", masked_best);
    write_array(out, "typo_filler_starts", filler_start);
    write_array(out, "typo_filler_code", filler_code);
    write_array(out, "typo_filler_logp", filler_logp);
    write_array(out, "typo_alike_starts", alike_start);
    write_array(out, "typo_alike_code", alike_code);
    write_array(out, "typo_alike_kind", alike_kind);
    write_array(out, "typo_alike_seen", alike_seen);
    write_array(out, "typo_surname", surname);
    out << "}  // namespace checker\n";
    out.close();
    if (!out) {
        std::cerr << argv[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
