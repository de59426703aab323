// The built-in checker's speed: sentences per second over the benchmark document with everything loaded (the
// lists, the language model and its judge's tables), its punctuation and number rules alone (no word lists;
// every rule, suggestions and the official profile included), the time the lists and the model take to load and
// the memory they hold, and `chengwenxia-cli check --engine local` on that document as a whole process against
// `chengwenxia-cli split`. Exits 1 when a budget is missed: at least 5,000 sentences a second (100,000 for the
// rules alone), loading within 100 ms, memory within 200 MB, the whole check within 20x split.
#include "analysis/local_checker.h"
#include "analysis/text_ai_analyse.h"
#include "bench_document.h"
#include "fixtures/docx_builder.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace bench;

namespace {

// The resident memory of this process now, in MB.
double resident_mb()
{
    std::ifstream status("/proc/self/statm");
    long pages = 0, resident = 0;
    status >> pages >> resident;
    return static_cast<double>(resident) * 4096 / (1024 * 1024);
}

}  // namespace

int main(int argc, char** argv)
{
    const int paragraphs = argc > 1 ? std::atoi(argv[1]) : 20000;
    fixtures::TempDir dir;
    const std::string path = (dir / "large.docx").string();
    // A doubled character every 40th paragraph: 500 findings in 20,000 paragraphs, each written to the report.
    fixtures::write_file(path, fixtures::make_docx(bench::generate_body(paragraphs, 40)));
    // `--write FILE`: only the document, for timing or profiling the command line on it by hand.
    if (argc > 3 && std::string(argv[2]) == "--write") {
        std::filesystem::copy_file(path, fixtures::u8path(argv[3]), std::filesystem::copy_options::overwrite_existing);
        return 0;
    }

    auto created = analysis::TextAIAnalyse::create(path, "", "", "", [](auto&&...) { return nullptr; });
    if (!created) {
        std::fprintf(stderr, "cannot open the generated document: %s\n", created.message().c_str());
        return 1;
    }
    const auto& document = (*created)->document;
    const auto sentences = (*created)->sentences(false);

    // Making the dictionary (with the typo finder's tables) is part of every run of the command line; it is
    // timed on its own, with the memory it adds.
    const double mb_before = resident_mb();
    const auto t_dict0 = clock_type::now();
    const auto dictionary = analysis::make_checker_dictionary(analysis::builtin_checker_words());
    const double t_dictionary = seconds_since(t_dict0);
    const double mb_tables = resident_mb() - mb_before;
    // The language model: mapped once per process, then a judge over it.
    const double mb_before_model = resident_mb();
    const auto t_model0 = clock_type::now();
    const bool have_model = analysis::language_model_available();
    { analysis::LocalChecker first(dictionary); }
    const double t_model = seconds_since(t_model0);
    const double mb_model = resident_mb() - mb_before_model;
    if (!have_model) std::printf("the language model is not installed: the word-frequency judge is measured\n");

    // Each sentence with its paragraph, as a run asks; a fresh checker per round, so no paragraph is remembered
    // from the round before.
    double best = 1e9;
    std::size_t findings = 0;
    for (int round = 0; round < 2; ++round) {
        analysis::LocalChecker checker(dictionary);
        findings = 0;
        const auto t0 = clock_type::now();
        for (const auto& s : sentences) {
            const auto& paragraph = document.paragraphs[s.origin.paragraph].text;
            findings += !checker.check(s.text, paragraph, s.origin).item.vec_fragment.empty();
        }
        best = std::min(best, seconds_since(t0));
    }
    // Each sentence on its own.
    double best_alone = 1e9;
    std::size_t findings_alone = 0;
    for (int round = 0; round < 1; ++round) {
        analysis::LocalChecker checker(dictionary);
        findings_alone = 0;
        const auto t0 = clock_type::now();
        for (const auto& s : sentences) findings_alone += !checker.check(s.text).item.vec_fragment.empty();
        best_alone = std::min(best_alone, seconds_since(t0));
    }

    // The punctuation and number rules alone: no word lists, no language model, every rule switched on, sentences
    // judged with their paragraphs.
    const auto no_words = analysis::make_checker_dictionary({});
    double best_rules = 1e9;
    std::size_t findings_rules = 0;
    for (int round = 0; round < 9; ++round) {
        analysis::LocalChecker checker(no_words,
                                       {.suggestions = true, .official_profile = true, .language_model = false});
        findings_rules = 0;
        const auto t0 = clock_type::now();
        for (const auto& s : sentences) {
            const auto& paragraph = document.paragraphs[s.origin.paragraph].text;
            findings_rules += !checker.check(s.text, paragraph, s.origin).item.vec_fragment.empty();
        }
        best_rules = std::min(best_rules, seconds_since(t0));
    }

    // Whole processes, alternating so both see the same conditions; the word files are looked for in an empty
    // folder, the report (if any) goes into the temporary one.
    const std::string env = "cd '" + dir.path().string() + "' && XDG_CONFIG_HOME='" + dir.path().string() + "/config' ";
    const std::string split_cmd = env + CLI_PATH + " split large.docx > /dev/null";
    const std::string check_cmd = env + CLI_PATH + " check --engine local large.docx > /dev/null 2>&1";
    double t_split = 1e9, t_check = 1e9;
    for (int round = 0; round < 2; ++round) {
        auto t0 = clock_type::now();
        if (std::system(split_cmd.c_str()) != 0) std::fprintf(stderr, "split failed\n");
        t_split = std::min(t_split, seconds_since(t0));
        // The report is its own record: a report left by the last round would take no entries at all.
        std::filesystem::remove_all(dir / "分析结果");
        t0 = clock_type::now();
        if (std::system(check_cmd.c_str()) != 0) std::fprintf(stderr, "check failed\n");
        t_check = std::min(t_check, seconds_since(t0));
    }

    const auto& words = analysis::builtin_checker_words();
    const double rate = static_cast<double>(sentences.size()) / best;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;
    std::printf("document: %d paragraphs, %zu sentences; dictionary: %zu misspellings, %zu doubled characters, "
                "%zu valid doublings; made in %.1f ms, holding %.1f MB\n",
                paragraphs, sentences.size(), words.misspellings.size(), words.doubled_slips.size(),
                words.valid_reduplications.size(), t_dictionary * 1000, mb_tables);
    std::printf("language model loaded and the first judge made in %.1f ms (budget <= 100), holding %.1f MB\n",
                t_model * 1000, mb_model);
    std::printf("built-in checker, sentences with their paragraphs: %8.1f ms = %9.0f sentences/s  (budget >= "
                "5000); %zu with findings\n",
                best * 1000, rate, findings);
    std::printf("built-in checker, each sentence on its own:        %8.1f ms = %9.0f sentences/s; %zu with findings\n",
                best_alone * 1000, static_cast<double>(sentences.size()) / best_alone, findings_alone);
    std::printf("punctuation and number rules alone (all of them):  %8.1f ms = %9.0f sentences/s  (budget >= "
                "100000); %zu with findings\n",
                best_rules * 1000, static_cast<double>(sentences.size()) / best_rules, findings_rules);
    std::printf("chengwenxia-cli split, whole process:              %8.1f ms\n", t_split * 1000);
    std::printf("chengwenxia-cli check --engine local, whole process: %6.1f ms = %.2f x split  (budget <= 20)\n",
                t_check * 1000, t_check / t_split);
    std::printf("peak memory of this benchmark: %.1f MB (budget <= 200)\n", peak_mb);
    const double rules_rate = static_cast<double>(sentences.size()) / best_rules;
    const bool met = rate >= 5000 && rules_rate >= 100000 && t_dictionary + t_model <= 0.1 && peak_mb <= 200 &&
                     t_check <= 20 * t_split;
    if (!met) std::printf("budget MISSED\n");
    return met ? 0 : 1;
}
