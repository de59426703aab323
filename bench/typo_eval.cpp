// How well the built-in checker finds typos, on the public CSC training sentences (law, medicine, official
// documents: "label<TAB>as written<TAB>corrected", one substituted character per error).
//
// Every fifth sentence of each file (the 5th, 10th, …) is held aside: the finder's margins were tuned on the
// others only, and the figures that count are those on the held-aside part. The substitutions seen in real text
// (typo_pairs.tsv) were counted on the others: when the finder alone is measured there, each sentence's own
// slips are left out of the counts (TypoSettings::not_counted), so that it is judged as text the counts never saw.
//
// Usage: typo_eval CSC_DIR [--part held|tuning|all] [--finder] [--sound M] [--shape M] [--both M] [--reading M]
//                 [--seen M] [--unlike N] [--word M] [--least L] [--show]
//   --finder judges the finder alone with the checker's settings (on the tuning part, the only fair measure);
//   --sound/--shape/--both/--reading/--seen/--unlike/--word/--least try other settings of the finder
//   (TypoSettings in typo_finder.h), judging the finder alone; --show prints every finding with its sentence.
//
// Prints, per domain and in all: the sentences with typos flagged at the right place (recall), the share of
// typo findings that lie on a real error (precision) and of those that also give the right character, and the
// clean sentences with any typo finding (false alarms). Exit status 1 when the held-aside part misses the
// targets: recall at least 25%, precision at least 90%, false alarms at most 1 in 100.

#include "analysis/local_checker.h"
#include "platform/gbk.h"
#include "platform/utf8.h"
#include "typo_finder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string wrong, right;
};

std::u32string decode(std::string_view s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) out.push_back(platform::next_code_point(s, i));
    return out;
}

struct Tally {
    std::size_t error_sentences = 0, found_sentences = 0, clean_sentences = 0, clean_flagged = 0;
    std::size_t findings = 0, on_error = 0, right_correction = 0;
    void add(const Tally& t)
    {
        error_sentences += t.error_sentences;
        found_sentences += t.found_sentences;
        clean_sentences += t.clean_sentences;
        clean_flagged += t.clean_flagged;
        findings += t.findings;
        on_error += t.on_error;
        right_correction += t.right_correction;
    }
    double recall() const { return error_sentences ? 100.0 * found_sentences / error_sentences : 0; }
    double precision() const { return findings ? 100.0 * on_error / findings : 100; }
    double false_alarms() const { return clean_sentences ? 100.0 * clean_flagged / clean_sentences : 0; }
    void print(const char* name) const
    {
        std::printf("%-6s recall %5.1f%% (%zu/%zu error sentences)  precision %5.1f%% (%zu/%zu findings, %zu with "
                    "the right character)  clean false alarms %4.2f%% (%zu/%zu)\n",
                    name, recall(), found_sentences, error_sentences, precision(), on_error, findings,
                    right_correction, false_alarms(), clean_flagged, clean_sentences);
    }
};

// A finding: a stretch of code points and what should stand there.
struct Found {
    std::size_t begin, end;
    std::u32string replacement;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: typo_eval CSC_DIR [--part held|tuning|all] [--finder] [--sound M] [--shape M] [--both M] "
                     "[--reading M] [--seen M] [--unlike N] [--word M] [--least L] [--show]\n";
        return 2;
    }
    const std::string dir = argv[1];
    std::string part = "held";
    analysis::TypoSettings settings;
    bool finder_only = false, show = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&] { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
        if (a == "--part" && i + 1 < argc) {
            part = argv[++i];
        } else if (a == "--sound") {
            settings.sound_margin = value(), finder_only = true;
        } else if (a == "--shape") {
            settings.shape_margin = value(), finder_only = true;
        } else if (a == "--reading") {
            settings.reading_margin = value(), finder_only = true;
        } else if (a == "--word") {
            settings.word_margin = value(), finder_only = true;
        } else if (a == "--least") {
            settings.least_word_logp = value(), finder_only = true;
        } else if (a == "--seen") {
            settings.seen_margin = value(), finder_only = true;
        } else if (a == "--unlike") {
            settings.least_seen_unlike = static_cast<int>(value()), finder_only = true;
        } else if (a == "--finder") {
            finder_only = true;
        } else if (a == "--both") {
            settings.sound_and_shape_margin = value(), finder_only = true;
        } else if (a == "--show") {
            show = true;
        } else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }

    const auto t_load = std::chrono::steady_clock::now();
    const auto dictionary = analysis::make_checker_dictionary(analysis::builtin_checker_words());
    const auto tables = analysis::builtin_typo_tables();
    const double load_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_load).count();

    Tally all;
    std::size_t sentences = 0;
    double seconds = 0;
    for (const char* domain : {"law", "med", "odw"}) {
        std::ifstream in(dir + "/" + domain + ".train.tsv");
        if (!in) {
            std::cerr << dir << "/" << domain << ".train.tsv cannot be read\n";
            return 2;
        }
        std::vector<Case> cases;
        std::size_t line_no = 0;
        for (std::string line; std::getline(in, line);) {
            ++line_no;
            const bool held = line_no % 5 == 0;
            if ((part == "held" && !held) || (part == "tuning" && held)) continue;
            std::istringstream f(line);
            std::string label, wrong, right;
            if (!std::getline(f, label, '\t') || !std::getline(f, wrong, '\t') || !std::getline(f, right)) continue;
            if (!right.empty() && right.back() == '\r') right.pop_back();
            cases.push_back({wrong, right});
        }
        Tally tally;
        analysis::LocalChecker checker(dictionary);
        for (const auto& c : cases) {
            const std::u32string wrong = decode(c.wrong), right = decode(c.right);
            if (wrong.size() != right.size()) continue;
            std::vector<Found> found;
            const auto t0 = std::chrono::steady_clock::now();
            if (finder_only) {
                // On the tuning part the sentence's own slips were counted among the substitutions seen: leave
                // them out, so that it is judged as text the counts never saw.
                std::vector<std::pair<char32_t, char32_t>> own;
                if (part != "held")
                    for (std::size_t k = 0; k < wrong.size(); ++k)
                        if (wrong[k] != right[k]) own.push_back({wrong[k], right[k]});
                settings.not_counted = own;
                for (const auto& t : analysis::find_typos(wrong, *tables, settings, nullptr))
                    found.push_back({t.at, t.at + 1, std::u32string(1, t.replacement)});
            } else {
                const auto reply = checker.check(c.wrong);
                const auto starts = platform::gbk_encode(reply.text).starts;
                const auto char_at = [&](std::int64_t gbk) {
                    std::size_t k = 0;
                    while (k < starts.size() && static_cast<std::int64_t>(starts[k]) < gbk) ++k;
                    return k;
                };
                for (const auto& f : reply.item.vec_fragment)
                    if (f.rule.starts_with("typo.") || f.rule == "doubled")
                        found.push_back({char_at(f.begin_pos), char_at(f.end_pos), decode(f.correct_frag)});
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            ++sentences;
            const bool has_errors = wrong != right;
            bool hit = false;
            for (const auto& f : found) {
                ++tally.findings;
                bool on_error = false;
                for (std::size_t k = f.begin; k < f.end && k < wrong.size(); ++k) on_error |= wrong[k] != right[k];
                if (on_error) {
                    ++tally.on_error;
                    hit = true;
                    if (f.end - f.begin == f.replacement.size() &&
                        right.compare(f.begin, f.end - f.begin, f.replacement) == 0)
                        ++tally.right_correction;
                }
                if (show) {
                    std::string repl;
                    for (const char32_t ch : f.replacement) platform::append_utf8(repl, ch);
                    std::string ori;
                    for (std::size_t k = f.begin; k < f.end && k < wrong.size(); ++k) platform::append_utf8(ori, wrong[k]);
                    std::printf("%s %s→%s at %zu  %s\n", on_error ? "TRUE " : "FALSE", ori.c_str(), repl.c_str(),
                                f.begin, c.wrong.c_str());
                }
            }
            if (has_errors) {
                ++tally.error_sentences;
                tally.found_sentences += hit;
            } else {
                ++tally.clean_sentences;
                tally.clean_flagged += !found.empty();
            }
        }
        tally.print(domain);
        all.add(tally);
    }
    all.print("all");
    std::printf("part: %s; %s; tables loaded in %.0f ms; %zu sentences in %.3f s = %.0f sentences/s\n", part.c_str(),
                finder_only ? "the finder alone with the settings given" : "the built-in checker as shipped", load_ms,
                sentences, seconds, sentences / seconds);
    const bool met = all.recall() >= 25 && all.precision() >= 90 && all.false_alarms() <= 1;
    if (part == "held" && !finder_only) std::printf("targets (recall >= 25%%, precision >= 90%%, false alarms <= 1%%): %s\n", met ? "met" : "MISSED");
    return part == "held" && !finder_only && !met ? 1 : 0;
}
