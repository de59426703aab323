// Learning from a reviewed copy with thousands of changes, and what the reviewed copy adds to a check.
//
// 1. A copy with 16,000 tracked changes (one per paragraph), learned untouched, with half accepted and half
//    rejected, and the same after the user added a paragraph above: budget 5 s each.
// 2. A check with the built-in checker of one paragraph of 20,000 characters without a full stop holding 1,333
//    half-width commas, with and without the reviewed copy: the copy may cost at most 3 times the check
//    without it, in time and in peak memory (each run in a process of its own).
#include "analysis/check_session.h"
#include "analysis/learning.h"
#include "bench_document.h"
#include "fakes/run_fakes.h"
#include "fixtures/docx_builder.h"
#include "platform/file_system.h"
#include "platform/results_store.h"

#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace bench;
namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / ("cwx_learn_bench_" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

constexpr std::size_t changes = 16000;

std::string head_of(std::size_t i) { return "第" + std::to_string(i) + "项：甲方应当按时完成工作"; }
const std::string tail = "并提交书面报告。";

// The copy's body: in each paragraph our change of "," to "，", left open, or as the user decided it.
enum class Hand { leave, half };
std::string copy_body(Hand hand, bool added_above)
{
    std::string body = added_above ? fixtures::para("用户后来加在最前面的一段。") : "";
    for (std::size_t i = 0; i < changes; ++i) {
        body += "<w:p><w:r><w:t>" + head_of(i) + "</w:t></w:r>";
        if (hand == Hand::leave)
            body += R"(<w:del w:id=")" + std::to_string(2 * i + 1) +
                    R"(" w:author="澄文匣"><w:r><w:delText>,</w:delText></w:r></w:del><w:ins w:id=")" +
                    std::to_string(2 * i + 2) + R"(" w:author="澄文匣"><w:r><w:t>，</w:t></w:r></w:ins>)";
        else
            body += std::string("<w:r><w:t>") + (i % 2 ? "，" : ",") + "</w:t></w:r>";
        body += "<w:r><w:t>" + tail + "</w:t></w:r></w:p>";
    }
    return body;
}

platform::CopyRecord copy_record()
{
    platform::CopyRecord record;
    record.document = "/文档/通知.docx";
    record.paragraphs = changes;
    for (std::size_t i = 0; i < changes; ++i) {
        platform::CopySentence s;
        s.paragraph = i;
        s.text = head_of(i) + "," + tail;
        s.stretches.push_back({head_of(i).size(), ",", "，", ",", "，", "punctuation.halfwidth"});
        record.sentences.push_back(std::move(s));
    }
    return record;
}

double learn_once(Hand hand, bool added_above, analysis::LearnSummary& summary)
{
    const fs::path dir = scratch("learn");
    auto store = platform::ResultsStore::open(platform::utf8_from_path(dir / "results.sqlite3"));
    if (!store) return -1;
    const fs::path copy = dir / "通知_校对.docx";
    fixtures::write_file(copy, fixtures::make_docx(copy_body(hand, added_above)));
    (*store)->record_copy(platform::utf8_from_path(copy), copy_record());
    const auto t0 = clock_type::now();
    const auto learned = analysis::learn_from_copy(**store, copy);
    const double t = seconds_since(t0);
    if (learned) summary = *learned;
    return learned ? t : -1;
}

// One paragraph of 20,000 characters, no full stop, 1,333 half-width commas.
std::string one_paragraph()
{
    std::string text;
    for (int i = 0; i < 1333; ++i) text += "甲方应当按时完成工作,并提交";
    text += "报告书";
    return fixtures::make_docx(fixtures::para(text));
}

// Checks the one-paragraph document, with or without the reviewed copy; prints seconds and peak KiB.
int one_check(bool review)
{
    const fs::path dir = scratch(review ? "review" : "plain");
    fixtures::write_file(dir / "长段.docx", one_paragraph());
    auto store = platform::ResultsStore::open(platform::utf8_from_path(dir / "results.sqlite3"));
    if (!store) return 1;
    analysis::CheckOptions o;
    o.engine = analysis::Engine::local;
    o.reviewed_copy = review;
    o.report_folder = dir / "分析结果";
    analysis::CheckAdapters a;
    a.store = store->get();
    fakes::SilentFrontEnd front;
    const auto t0 = clock_type::now();
    const analysis::CheckResult r = analysis::CheckSession(o, a).check(dir / "长段.docx", front);
    const double t = seconds_since(t0);
    std::error_code ec;
    const auto store_size = fs::file_size(dir / "results.sqlite3", ec);
    std::printf("%f %ld %zu %zu\n", t, own_peak_kib(), r.findings.empty() ? 0 : r.findings[0].reply.item.vec_fragment.size(),
                static_cast<std::size_t>(ec ? 0 : store_size));
    fs::remove_all(dir.parent_path(), ec);
    return 0;
}

struct Measured {
    double seconds = -1;
    long kib = -1;
    std::size_t fragments = 0;
    std::size_t store_bytes = 0;
};

// The best of five runs, each in a process of its own.
Measured measured(const char* self, bool review)
{
    const std::string cmd = std::string(self) + (review ? " --one-paragraph review" : " --one-paragraph plain");
    Measured best;
    for (int round = 0; round < 5; ++round) {
        Measured m;
        FILE* p = popen(cmd.c_str(), "r");
        if (p && std::fscanf(p, "%lf %ld %zu %zu", &m.seconds, &m.kib, &m.fragments, &m.store_bytes) != 4) m = {};
        if (p) pclose(p);
        if (m.seconds < 0) return m;
        if (best.seconds < 0 || m.seconds < best.seconds) best = m;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--one-paragraph") return one_check(std::string(argv[2]) == "review");

    bool within = true;
    const struct {
        const char* name;
        Hand hand;
        bool added;
    } copies[] = {{"untouched", Hand::leave, false},
                  {"half accepted, half rejected", Hand::half, false},
                  {"untouched, a paragraph added above", Hand::leave, true},
                  {"half and half, a paragraph added above", Hand::half, true}};
    for (const auto& c : copies) {
        analysis::LearnSummary s;
        const double t = learn_once(c.hand, c.added, s);
        std::printf("learning %zu changes, %-40s %6.2f s  (accepted %zu, rejected %zu, open %zu; budget <= 5 s)\n",
                    changes, (std::string(c.name) + ":").c_str(), t, s.accepted, s.rejected, s.open);
        within = within && t >= 0 && t <= 5;
    }

    const Measured plain = measured(argv[0], false);
    const Measured review = measured(argv[0], true);
    std::printf("one paragraph of 20,000 characters, %zu findings:\n", review.fragments);
    std::printf("  check without the reviewed copy: %6.2f s, peak %6.1f MiB\n", plain.seconds, plain.kib / 1024.0);
    std::printf("  check with the reviewed copy:    %6.2f s, peak %6.1f MiB, store %.1f MiB\n", review.seconds,
                review.kib / 1024.0, review.store_bytes / 1048576.0);
    const double time_ratio = review.seconds / plain.seconds;
    const double memory_ratio = static_cast<double>(review.kib) / static_cast<double>(plain.kib);
    std::printf("  ratio: time %.2f x, memory %.2f x (budget <= 3 x each)\n", time_ratio, memory_ratio);
    within = within && plain.seconds > 0 && review.seconds > 0 && time_ratio <= 3 && memory_ratio <= 3;
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("cwx_learn_bench_" + std::to_string(::getpid())), ec);
    return within ? 0 : 1;
}
