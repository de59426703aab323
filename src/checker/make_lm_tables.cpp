// Build step: reads the pinyin dictionary installed with libime (its words and their readings), the confusion
// table of shape-alike characters and the surnames, and writes them as C++ source defining the tables the judge
// reads in place (checker/table_layout.h). Refuses data it cannot use.
//
// Usage: make_lm_tables OUTPUT.cpp SC_DICT TYPO_CONFUSION.tsv SURNAMES.txt [MODEL]
//
// With the language model, the characters that complete a word are also listed likeliest word first (a few for
// each word), so that the judge tries the likeliest first; without it, in no particular order.

#include "checker/table_layout.h"

#include <libime/core/languagemodel.h>
#include <libime/core/lattice.h>
#include <libime/pinyin/pinyindictionary.h>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace checker::layout;

namespace {

std::u32string decode(const std::string& s)
{
    std::u32string out;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(u.char32At(i)));
    return out;
}

// A keyed table of values: its distinct keys hashed into buckets, each key's values in a run.
template <class V>
void write_keyed(std::ostream& out, const std::string& name, const std::map<std::uint64_t, std::vector<V>>& table)
{
    const int bits = bucket_bits(table.size());
    std::vector<std::pair<std::size_t, std::uint64_t>> order;
    for (const auto& [key, values] : table) order.push_back({bucket_of(key, bits), key});
    std::sort(order.begin(), order.end());
    std::vector<std::uint32_t> starts((std::size_t{1} << bits) + 1, 0);
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> at{0};
    std::vector<V> values;
    for (const auto& [bucket, key] : order) {
        ++starts[bucket + 1];
        keys.push_back(key);
        const auto& v = table.at(key);
        values.insert(values.end(), v.begin(), v.end());
        at.push_back(static_cast<std::uint32_t>(values.size()));
    }
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    write_array(out, (name + "_starts").c_str(), starts);
    write_array(out, (name + "_keys").c_str(), keys);
    write_array(out, (name + "_at").c_str(), at);
    write_array(out, (name + "_values").c_str(), values);
}

// Characters each followed by a list of characters, one array of starts by code.
void write_lists(std::ostream& out, const std::string& name, const std::vector<std::vector<std::uint16_t>>& lists)
{
    std::vector<std::uint32_t> at{0};
    std::vector<std::uint16_t> values;
    for (const auto& l : lists) {
        values.insert(values.end(), l.begin(), l.end());
        at.push_back(static_cast<std::uint32_t>(values.size()));
    }
    write_array(out, (name + "_at").c_str(), at);
    write_array(out, (name + "_values").c_str(), values);
}

bool read_lines(const char* path, std::vector<std::string>& lines)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << path << ": cannot be read\n";
        return false;
    }
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: make_lm_tables OUTPUT.cpp SC_DICT TYPO_CONFUSION.tsv SURNAMES.txt [MODEL]\n";
        return 2;
    }
    std::unique_ptr<libime::LanguageModel> model;
    if (argc == 6) {
        try {
            model = std::make_unique<libime::LanguageModel>(argv[5]);
        } catch (const std::exception& e) {
            std::cerr << argv[5] << ": not a language model (" << e.what() << ")\n";
            return 1;
        }
    }
    libime::PinyinDictionary dict;
    try {
        dict.load(libime::PinyinDictionary::SystemDict, argv[2], libime::PinyinDictFormat::Binary);
    } catch (const std::exception& e) {
        std::cerr << argv[2] << ": not a pinyin dictionary (" << e.what() << ")\n";
        return 1;
    }
    // Word key -> readings (a reading: its syllables, each the encoded initial and final); reading -> words;
    // a word with one position masked -> the characters that fill it.
    std::map<std::uint64_t, std::vector<std::uint64_t>> readings_of, words_of;
    std::map<std::uint64_t, std::vector<std::uint16_t>> fillers;
    std::map<std::uint64_t, std::vector<std::pair<float, std::uint16_t>>> ranked;  // by the word's likelihood
    std::vector<bool> in_words(code_count, false);  // characters of words of two or more characters
    const auto& trie = *dict.trie(libime::PinyinDictionary::SystemDict);
    std::string entry;
    std::size_t entries = 0;
    trie.foreach([&](float, std::size_t len, libime::DATrie<float>::position_type pos) {
        trie.suffix(entry, len, pos);
        ++entries;
        const auto sep = entry.find('!');
        if (sep == std::string::npos || sep % 2) return true;
        const std::u32string word = decode(entry.substr(sep + 1));
        if (word.empty() || word.size() > longest_word || word.size() != sep / 2) return true;
        std::uint16_t codes[longest_word], syllables[longest_word];
        for (std::size_t k = 0; k < word.size(); ++k) {
            codes[k] = code_of(word[k]);
            if (!codes[k]) return true;
            syllables[k] = static_cast<std::uint16_t>(static_cast<unsigned char>(entry[2 * k]) << 8 |
                                                      static_cast<unsigned char>(entry[2 * k + 1]));
        }
        const std::uint64_t key = key_of(codes, word.size());
        const std::uint64_t reading = key_of(syllables, word.size());
        auto& r = readings_of[key];
        if (std::find(r.begin(), r.end(), reading) == r.end()) r.push_back(reading);
        if (word.size() <= 2) {
            auto& w = words_of[reading];
            if (std::find(w.begin(), w.end(), key) == w.end()) w.push_back(key);
        }
        float likelihood = 0;
        if (model && word.size() >= 2) {
            const std::string utf8 = entry.substr(sep + 1);
            libime::State out;
            likelihood = model->score(model->nullState(), libime::WordNode(utf8, model->index(utf8)), out);
        }
        if (word.size() >= 2)
            for (std::size_t k = 0; k < word.size(); ++k) {
                in_words[codes[k]] = true;
                auto& f = fillers[key | (mask << (16 * k))];
                if (std::find(f.begin(), f.end(), codes[k]) == f.end()) {
                    f.push_back(codes[k]);
                    ranked[key | (mask << (16 * k))].push_back({likelihood, codes[k]});
                }
            }
        return true;
    });
    if (readings_of.size() < 100000) {
        std::cerr << argv[2] << ": only " << readings_of.size() << " words of one to four characters\n";
        return 1;
    }
    for (auto& [key, f] : fillers) std::sort(f.begin(), f.end());
    constexpr std::size_t likeliest_kept = 8;
    std::map<std::uint64_t, std::vector<std::uint16_t>> likeliest;
    for (auto& [key, r] : ranked) {
        std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        auto& l = likeliest[key];
        for (std::size_t i = 0; i < r.size() && i < likeliest_kept; ++i) l.push_back(r[i].second);
    }

    // Shape-alike characters: the third column of the confusion table; sound-alike ones by the CSC sets: the second.
    std::vector<std::string> lines;
    if (!read_lines(argv[3], lines)) return 1;
    std::vector<std::vector<std::uint16_t>> shape(code_count), near(code_count);
    for (const auto& line : lines) {
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
        const std::u32string c = fields.empty() ? U"" : decode(fields[0]);
        if (fields.size() < 3 || c.size() != 1 || !code_of(c[0])) {
            std::cerr << argv[3] << ": not \"character<TAB>characters<TAB>characters…\": " << line << "\n";
            return 1;
        }
        for (const char32_t a : decode(fields[1]))
            if (code_of(a)) near[code_of(c[0])].push_back(code_of(a));
        for (const char32_t a : decode(fields[2]))
            if (code_of(a)) {
                shape[code_of(c[0])].push_back(code_of(a));
                shape[code_of(a)].push_back(code_of(c[0]));  // looking alike goes both ways
            }
    }
    for (auto& l : shape) {
        std::sort(l.begin(), l.end());
        l.erase(std::unique(l.begin(), l.end()), l.end());
    }
    for (auto& l : near) std::sort(l.begin(), l.end());

    lines.clear();
    if (!read_lines(argv[4], lines)) return 1;
    std::vector<std::uint8_t> surname(code_count, 0);
    for (const auto& line : lines) {
        const std::u32string c = decode(line);
        if (c.size() != 1 || !code_of(c[0])) {
            std::cerr << argv[4] << ": not a single character: " << line << "\n";
            return 1;
        }
        surname[code_of(c[0])] = 1;
    }

    // The simplified form of each traditional character: a traditional character is never a slip. A character
    // the dictionary's words use is taken as simplified whatever ICU says (俱 in 俱乐部 is not a form of 具).
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> hans(
        icu::Transliterator::createInstance("Hant-Hans", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        std::cerr << "ICU has no Hant-Hans transliterator\n";
        return 1;
    }
    std::vector<std::uint16_t> simplified(code_count, 0);
    for (std::uint16_t code = 1; code < code_count; ++code) {
        icu::UnicodeString u(static_cast<UChar32>(char_of(code)));
        hans->transliterate(u);
        if (!in_words[code] && u.countChar32() == 1 && static_cast<char32_t>(u.char32At(0)) != char_of(code))
            simplified[code] = code_of(static_cast<char32_t>(u.char32At(0)));
    }

    std::ofstream out(argv[1]);
    out << "// Generated by make_lm_tables from libime's pinyin dictionary, typo_confusion.tsv and surnames.txt.\n"
           "#include <cstddef>\nnamespace checker::lm_data {\n";
    write_keyed(out, "readings", readings_of);
    write_keyed(out, "words", words_of);
    write_keyed(out, "fillers", fillers);
    write_keyed(out, "likeliest", likeliest);
    write_lists(out, "shape", shape);
    write_lists(out, "near", near);
    write_array(out, "surname", surname);
    write_array(out, "simplified", simplified);
    out << "}  // namespace checker::lm_data\n";
    out.close();
    if (!out) {
        std::cerr << argv[1] << ": cannot be written\n";
        return 1;
    }
    std::cerr << "make_lm_tables: " << entries << " entries, " << readings_of.size() << " words, " << fillers.size()
              << " masked words\n";
    return 0;
}
