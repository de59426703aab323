// Writing the reviewed copy of a large document with findings spread through it, against reading it.
#include "analysis/extraction.h"
#include "analysis/review.h"
#include "bench_document.h"
#include "docx/docx_reader.h"
#include "docx/docx_review.h"
#include "fixtures/docx_builder.h"
#include "platform/gbk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace bench;

namespace {

// Findings for `count` sentences spread evenly: the third and fourth characters of each replaced.
std::vector<platform::ReviewMark> marks_for(const std::string& package, std::size_t count)
{
    const auto doc = platform::open_docx_bytes(package);
    const auto sentences = analysis::checkable_sentences(*doc, false);
    std::vector<platform::ReviewMark> marks;
    // The step is the sentence count divided by count, and never less than 1. For example, 60,000
    // sentences and a count of 1,000 give a step of 60, which marks sentences 0, 60, 120 and so
    // on; with fewer sentences than count, every sentence is marked.
    const std::size_t step = std::max<std::size_t>(1, sentences.size() / count);
    for (std::size_t i = 0; i < sentences.size() && marks.size() < count; i += step) {
        analysis::PlacedFinding f{sentences[i], {}, false};
        f.reply.text = sentences[i].text;
        // The reply text and correct_query both stay the sentence itself, so only this fragment
        // tells review_marks what to change.
        f.reply.item.vec_fragment.push_back({4, 8, "", "改正"});
        f.reply.item.correct_query = sentences[i].text;
        // One finding may yield several marks, so the loop stops once marks.size() reaches count,
        // and the total may overshoot it by the last finding's extra marks.
        for (auto& m : analysis::review_marks(f)) marks.push_back(std::move(m));
    }
    return marks;
}

}  // namespace

int main(int argc, char** argv)
{
    // The package and the marks are built before the mode checks, so "--peak-base" measures a
    // process already holding them, and subtracting its peak from the "--peak-review" peak leaves
    // what reviewed_package added.
    const std::string package = fixtures::make_docx(generate_body(20000));
    const auto marks = marks_for(package, 1000);
    const platform::ReviewAuthor author{"澄文匣", "澄", "2026-12-15T00:00:00Z"};
    if (argc == 2 && std::string(argv[1]) == "--peak-review") {
        platform::ReviewCounts counts;
        (void)platform::reviewed_package(package, marks, author, counts);
        std::printf("%ld\n", own_peak_kib());
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--peak-base") {
        std::printf("%ld\n", own_peak_kib());
        return 0;
    }
    platform::ReviewCounts counts;
    double t_read = 1e9, t_review = 1e9;
    // Review and read runs alternate one at a time, and each keeps its minimum; the results are
    // freed after best_of stops its clock.
    for (int round = 0; round < 7; ++round) {
        t_read = std::min(t_read, best_of(1, [&] { return platform::open_docx_bytes(package); }));
        // counts is written on every run, so the figures printed below are those of the last run.
        t_review =
            std::min(t_review, best_of(1, [&] { return platform::reviewed_package(package, marks, author, counts); }));
    }
    auto peak_of = [&](const char* mode) {
        const std::string cmd = std::string(argv[0]) + " " + mode;
        FILE* p = popen(cmd.c_str(), "r");
        long kib = -1;
        if (p && std::fscanf(p, "%ld", &kib) != 1) kib = -1;
        if (p) pclose(p);
        return kib;
    };
    const long base = peak_of("--peak-base");
    const long review = peak_of("--peak-review");
    std::printf("document: 20000 paragraphs, %zu marks (%zu tracked changes, %zu on a paragraph)\n", marks.size(),
                counts.changes, counts.on_paragraph);
    std::printf("reading the document:        %8.1f ms\n", t_read * 1000);
    std::printf("writing the reviewed copy:   %8.1f ms  (%.2f x reading; budget <= 2)\n", t_review * 1000,
                t_review / t_read);
    std::printf("peak memory of the copy above the process with the document in memory: %.1f MiB\n",
                (review - base) / 1024.0);
    // Like the extraction benchmark, this one prints its budget but always exits 0.
    return 0;
}
