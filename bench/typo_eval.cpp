// How well the built-in checker finds slips: on the public CSC training sentences (law, medicine, official
// documents: "label<TAB>as written<TAB>corrected", one substituted character per error), and on slips made in
// general text by scripts/make_slips.py ("kind<TAB>as written<TAB>correct<TAB>part": sound, shape, missing,
// extra or clean).
//
// A fifth of everything is held aside: every fifth CSC sentence (the 5th, 10th, …) and the slips marked "held".
// The judge's bars were tuned on the rest; the figures that count are those on the held-aside part. The
// substitutions seen in real text (typo_pairs.tsv, used by the word-frequency judge only) were counted on the
// CSC tuning part.
//
// Usage: typo_eval CSC_DIR [--slips FILE] [--part held|tune|all] [--old] [--with-old] [--show] [--misses]
//                 [--only SOURCE]
//                 [--sound G] [--shape G] [--pair G] [--function G] [--missing G] [--extra G] [--in-word G]
//                 [--radius N] [--common-word L] [--common-doubling L] [--extra-lone G] [--extra-margin G]
//                 [--common-char L] [--uncommon-char L] [--char-step G] [--name-more G] [--common-more G]
//                 [--rare L] [--extra-slipped G] [--extra-bound G] [--extra-bound-common G] [--extra-across G]
//                 [--extra-across-margin G] [--near G] [--tried N] [--fluent L]
//   --old judges with the word-frequency judge instead of the language model (as without the model);
//   --with-old adds the word-frequency judge's findings where the model's judge found nothing (named "old:…");
//   --sound … --radius try other settings of the language model's judge (checker/language_judge.h);
//   --show prints every finding with its sentence; --misses every sentence with a slip not flagged at its place;
//   --only law|med|odw|general measures one source.
//
// Prints, per source, per kind of slip made and per kind of finding: the sentences with a slip flagged at the
// right place (recall), the share of slip findings on a real slip (precision) and of those that also give the
// right correction, and the clean sentences with any slip finding (false alarms); an extra character also by
// recall apart as a doubling or one slipped in. Exit status 1 when the
// held-aside CSC sentences miss the targets: recall at least 45%, precision at least 95%, false alarms at most
// 1 in 100.

#include "analysis/local_checker.h"
#include "checker/language_judge.h"
#include "platform/gbk.h"
#include "platform/utf8.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string source;  // law, med, odw, general
    std::string kind;    // the slip made: csc, sound, shape, missing, extra, clean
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
    double recall() const { return error_sentences ? 100.0 * found_sentences / error_sentences : 0; }
    double precision() const { return findings ? 100.0 * on_error / findings : 100; }
    double false_alarms() const { return clean_sentences ? 100.0 * clean_flagged / clean_sentences : 0; }
    void print(const std::string& name) const
    {
        if (findings == 0 && clean_sentences == 0) {  // a part of a kind, counted by recall only
            std::printf("%-16s recall %5.1f%% (%zu/%zu)\n", name.c_str(), recall(), found_sentences, error_sentences);
            return;
        }
        std::printf("%-16s recall %5.1f%% (%zu/%zu)  precision %5.1f%% (%zu/%zu, %zu right correction)  "
                    "clean false alarms %4.2f%% (%zu/%zu)\n",
                    name.c_str(), recall(), found_sentences, error_sentences, precision(), on_error, findings,
                    right_correction, false_alarms(), clean_flagged, clean_sentences);
    }
};

struct Found {
    std::size_t begin, end;
    std::u32string replacement;
    std::string rule;
};

bool read_csc(const std::string& dir, const std::string& part, std::vector<Case>& cases)
{
    for (const char* domain : {"law", "med", "odw"}) {
        std::ifstream in(dir + "/" + domain + ".train.tsv");
        if (!in) {
            std::cerr << dir << "/" << domain << ".train.tsv cannot be read\n";
            return false;
        }
        std::size_t line_no = 0;
        for (std::string line; std::getline(in, line);) {
            ++line_no;
            const bool held = line_no % 5 == 0;
            if ((part == "held" && !held) || (part == "tune" && held)) continue;
            std::istringstream f(line);
            std::string label, wrong, right;
            if (!std::getline(f, label, '\t') || !std::getline(f, wrong, '\t') || !std::getline(f, right)) continue;
            if (!right.empty() && right.back() == '\r') right.pop_back();
            cases.push_back({domain, wrong == right ? "clean" : "csc", wrong, right});
        }
    }
    return true;
}

bool read_slips(const std::string& file, const std::string& part, std::vector<Case>& cases)
{
    std::ifstream in(file);
    if (!in) {
        std::cerr << file << " cannot be read\n";
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string kind, wrong, right, in_part;
        if (!std::getline(f, kind, '\t') || !std::getline(f, wrong, '\t') || !std::getline(f, right, '\t') ||
            !std::getline(f, in_part))
            continue;
        if ((part == "held" && in_part != "held") || (part == "tune" && in_part != "tune")) continue;
        cases.push_back({"general", kind, wrong, right});
    }
    return true;
}

// Where the written sentence differs from the right one: [begin, end) of the written text, by their common
// start and end.
std::pair<std::size_t, std::size_t> difference(const std::u32string& wrong, const std::u32string& right)
{
    std::size_t p = 0;
    while (p < wrong.size() && p < right.size() && wrong[p] == right[p]) ++p;
    std::size_t s = 0;
    while (s < wrong.size() - p && s < right.size() - p && wrong[wrong.size() - 1 - s] == right[right.size() - 1 - s])
        ++s;
    return {p, wrong.size() - s};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: typo_eval CSC_DIR [--slips FILE] [--part held|tune|all] [--old] [--with-old] [--show] [--only SOURCE] "
                     "[--sound G] [--shape G] [--pair G] [--function G] [--missing G] [--extra G] [--in-word G] "
                     "[--radius N]\n";
        return 2;
    }
    const std::string dir = argv[1];
    std::string part = "held", slips, only;
    bool old = false, show = false, with_old = false, show_misses = false;
    checker::JudgeSettings settings;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&] { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
        if (a == "--part" && i + 1 < argc) {
            part = argv[++i];
            if (part == "tuning") part = "tune";
        } else if (a == "--slips" && i + 1 < argc) {
            slips = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--old") {
            old = true;
        } else if (a == "--with-old") {
            with_old = true;
        } else if (a == "--show") {
            show = true;
        } else if (a == "--misses") {
            show_misses = true;
        } else if (a == "--sound") {
            settings.sound = value();
        } else if (a == "--shape") {
            settings.shape = value();
        } else if (a == "--pair") {
            settings.pair = value();
        } else if (a == "--function") {
            settings.function = value();
        } else if (a == "--missing") {
            settings.missing = value();
        } else if (a == "--extra") {
            settings.extra = value();
        } else if (a == "--extra-across") {
            settings.extra_across = value();
        } else if (a == "--extra-across-margin") {
            settings.extra_across_margin = value();
        } else if (a == "--extra-bound") {
            settings.extra_bound = value();
        } else if (a == "--extra-bound-common") {
            settings.extra_bound_common = value();
        } else if (a == "--in-word") {
            settings.in_word = value();
        } else if (a == "--extra-joined") {
            settings.extra_joined = value();
        } else if (a == "--common-joined") {
            settings.common_joined = value();
        } else if (a == "--extra-slipped") {
            settings.extra_slipped = value();
        } else if (a == "--extra-lone") {
            settings.extra_slipped_lone = value();
        } else if (a == "--extra-margin") {
            settings.extra_margin = value();
        } else if (a == "--common-char") {
            settings.common_char = value();
        } else if (a == "--uncommon-char") {
            settings.uncommon_char = value();
        } else if (a == "--char-step") {
            settings.char_step = value();
        } else if (a == "--common-doubling") {
            settings.common_doubling = value();
        } else if (a == "--common-more") {
            settings.common_more = value();
        } else if (a == "--name-more") {
            settings.name_more = value();
        } else if (a == "--common-word") {
            settings.common_word = value();
        } else if (a == "--rare") {
            settings.rare = value();
        } else if (a == "--near") {
            settings.near = value();
        } else if (a == "--fluent") {
            settings.fluent = value();
        } else if (a == "--tried") {
            settings.missing_tried = static_cast<std::size_t>(value());
        } else if (a == "--radius") {
            settings.radius = static_cast<std::size_t>(value());
        } else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }

    std::vector<Case> cases;
    if (!read_csc(dir, part, cases)) return 2;
    if (!slips.empty() && !read_slips(slips, part, cases)) return 2;

    const auto t_load = std::chrono::steady_clock::now();
    const auto dictionary = analysis::make_checker_dictionary(analysis::builtin_checker_words());
    analysis::LocalCheckerOptions options;
    options.language_model = !old;
    analysis::LocalChecker checker(dictionary, options);
    const double load_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_load).count();
    if (checker.judge()) checker.judge()->set_settings(settings);
    analysis::LocalChecker old_checker(dictionary, {.language_model = false});
    if (!old && !checker.judge()) std::printf("the language model is not installed: the word-frequency judge stands in\n");

    std::map<std::string, Tally> by_source, by_kind, by_rule;
    Tally csc_all;
    std::size_t sentences = 0;
    double seconds = 0;
    for (const auto& c : cases) {
        if (!only.empty() && c.source != only) continue;
        const std::u32string wrong = decode(c.wrong), right = decode(c.right);
        if (c.kind == "csc" && wrong.size() != right.size()) continue;
        std::vector<Found> found;
        const auto t0 = std::chrono::steady_clock::now();
        const auto reply = checker.check(c.wrong);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++sentences;
        const auto starts = platform::gbk_encode(reply.text).starts;
        const auto char_at = [&](std::int64_t gbk) {
            std::size_t k = 0;
            while (k < starts.size() && static_cast<std::int64_t>(starts[k]) < gbk) ++k;
            return k;
        };
        for (const auto& f : reply.item.vec_fragment)
            if (f.rule.starts_with("typo.") || f.rule == "doubled")
                found.push_back({char_at(f.begin_pos), char_at(f.end_pos), decode(f.correct_frag), f.rule});
        if (with_old)
            for (const auto& f : old_checker.check(c.wrong).item.vec_fragment) {
                if (!f.rule.starts_with("typo.")) continue;
                Found o{char_at(f.begin_pos), char_at(f.end_pos), decode(f.correct_frag), "old:" + f.rule};
                if (std::none_of(found.begin(), found.end(), [&](const Found& n) { return n.begin < o.end && o.begin < n.end; }))
                    found.push_back(std::move(o));
            }
        const bool has_errors = wrong != right;
        const auto [db, de] = difference(wrong, right);
        bool hit = false;
        Tally one;
        for (const auto& f : found) {
            bool on_error = false, corrected = false;
            if (has_errors && wrong.size() == right.size()) {
                for (std::size_t k = f.begin; k < f.end && k < wrong.size(); ++k) on_error |= wrong[k] != right[k];
            } else if (has_errors) {
                on_error = f.begin <= de && f.end >= db;  // touching the place of a missing or extra character
            }
            if (on_error && wrong.size() == right.size()) {
                corrected = f.end - f.begin == f.replacement.size() &&
                            right.compare(f.begin, f.end - f.begin, f.replacement) == 0;
            } else if (on_error) {
                corrected = wrong.substr(0, f.begin) + f.replacement + wrong.substr(f.end) == right;
            }
            for (Tally* t : {&by_source[c.source], &by_kind[c.kind], &by_rule[f.rule]}) {
                ++t->findings;
                t->on_error += on_error;
                t->right_correction += corrected;
            }
            if (c.source != "general") {
                ++csc_all.findings;
                csc_all.on_error += on_error;
                csc_all.right_correction += corrected;
            }
            hit |= on_error;
            if (show)
                std::printf("%s %-13s %s→%s at %zu  %s\n", on_error ? "TRUE " : has_errors ? "FALSE" : "CLEAN", f.rule.c_str(),
                            platform::utf8_of(wrong.substr(f.begin, f.end - f.begin)).c_str(),
                            platform::utf8_of(f.replacement).c_str(), f.begin, c.wrong.c_str());
        }
        if (show_misses && has_errors && !hit)
            std::printf("MISS  %-13s %s  (right: %s)\n", c.kind.c_str(), c.wrong.c_str(), c.right.c_str());
        for (Tally* t : {&by_source[c.source], &by_kind[c.kind]}) {
            if (has_errors) {
                ++t->error_sentences;
                t->found_sentences += hit;
            } else {
                ++t->clean_sentences;
                t->clean_flagged += !found.empty();
            }
        }
        // An extra character is told apart further: a doubling, or one slipped in.
        if (c.kind == "extra" && has_errors && db < wrong.size()) {
            const bool doubled = (db > 0 && wrong[db] == wrong[db - 1]) || (db + 1 < wrong.size() && wrong[db] == wrong[db + 1]);
            Tally& t = by_kind[doubled ? "extra, doubled" : "extra, slipped in"];
            ++t.error_sentences;
            t.found_sentences += hit;
        }
        if (c.source != "general") {
            if (has_errors) {
                ++csc_all.error_sentences;
                csc_all.found_sentences += hit;
            } else {
                ++csc_all.clean_sentences;
                csc_all.clean_flagged += !found.empty();
            }
        }
    }
    std::printf("by source:\n");
    for (const auto& [name, t] : by_source) t.print(name);
    csc_all.print("csc (all three)");
    std::printf("by kind of slip made:\n");
    for (const auto& [name, t] : by_kind) t.print(name);
    std::printf("by kind of finding (precision only):\n");
    for (const auto& [name, t] : by_rule) t.print(name);
    std::printf("part: %s; %s; checker made in %.0f ms; %zu sentences in %.3f s = %.0f sentences/s\n", part.c_str(),
                checker.judge() ? "the language model's judge" : "the word-frequency judge", load_ms, sentences,
                seconds, sentences / seconds);
    const bool met = csc_all.recall() >= 45 && csc_all.precision() >= 95 && csc_all.false_alarms() <= 1;
    if (part == "held" && only.empty())
        std::printf("CSC targets (recall >= 45%%, precision >= 95%%, false alarms <= 1%%): %s\n", met ? "met" : "MISSED");
    return part == "held" && only.empty() && !met ? 1 : 0;
}
