// Whether a word processor can open the reviewed copies: every shared sample document is given findings spread
// as a hostile tester would (the most frequent characters, the start and the end of every sentence,
// insertions, deletions, stretches that overlap, sentences sent with characters replaced), and LibreOffice
// headless converts the original and the copy. Budget: every copy within 5x the time of its original. The
// "net" column takes off both sides the time LibreOffice needs to start and convert a small document, which a
// user opening the copy in a running LibreOffice does not wait for.
//
//   review_lo_bench [CORPUS_FOLDER [NAME_PART]]   (default: the shared corpus beside the project; only the
//                                                  documents whose name holds NAME_PART, or with
//                                                  "-NAME_PART" those whose name does not)
//
// Exits 1 when a copy misses the budget or is not converted at all, 2 when LibreOffice is not there.
#include "analysis/extraction.h"
#include "analysis/review.h"
#include "analysis/text.h"
#include "docx/docx_reader.h"
#include "docx/docx_review.h"
#include "platform/atomic_file.h"
#include "platform/gbk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using analysis::to_u32;
using analysis::to_utf8;

namespace {

constexpr double budget_ratio = 5.0;
constexpr int conversion_timeout_seconds = 900;

std::int64_t gbk_at(const std::u32string& text, std::size_t chars)
{
    return static_cast<std::int64_t>(platform::gbk_encode(to_utf8(text.substr(0, chars))).bytes.size());
}

// A fragment over characters [from, to) of the sentence, corrected to `right`.
analysis::ErrorFragment fragment(const std::u32string& text, std::size_t from, std::size_t to, const std::u32string& right)
{
    return {gbk_at(text, from), gbk_at(text, to), to_utf8(text.substr(from, to - from)), to_utf8(right)};
}

// What a hostile tester's service would answer for sentence number k.
analysis::PlacedFinding hostile_finding(const analysis::Sentence& sentence, std::size_t k)
{
    analysis::PlacedFinding f{sentence, {}, false};
    f.reply.text = sentence.text;
    const std::u32string text = to_u32(sentence.text);
    const std::size_t n = text.size();
    auto& frags = f.reply.item.vec_fragment;
    std::u32string query = text;
    if (n < 2) return f;
    if (k % 5 == 4) {
        // A deletion of two characters in the middle, worked out from the whole sentence.
        const std::size_t at = n / 2 > 0 ? n / 2 - 1 : 0;
        frags.push_back(fragment(text, at, std::min(n, at + 2), U""));
        query.erase(at, std::min<std::size_t>(2, n - at));
        f.reply.item.correct_query = to_utf8(query);
        return f;
    }
    // The sentence's start and its end (the "。" a check appends among them).
    frags.push_back(fragment(text, 0, std::min<std::size_t>(2, n), U"某某"));
    // Every frequent character.
    static const std::u32string frequent = U"的了是在和有一不这个我们中";
    for (std::size_t i = 2; i + 2 < n; ++i)
        if (frequent.find(text[i]) != std::u32string::npos) frags.push_back(fragment(text, i, i + 1, U"地"));
    // An insertion after the third character, and a stretch overlapping it.
    if (n > 6) {
        frags.push_back(fragment(text, 3, 4, text.substr(3, 1) + U"又"));
        frags.push_back(fragment(text, 2, 5, U"重叠处"));
    }
    frags.push_back(fragment(text, n - 2, n, U"！！"));
    std::sort(frags.begin(), frags.end(), [](const auto& a, const auto& b) { return a.begin_pos < b.begin_pos; });
    f.reply.item.correct_query = to_utf8(query);
    // Every seventh sentence was sent with characters replaced: nothing of it can be placed exactly.
    f.substituted_chars = k % 7 == 6;
    return f;
}

// Seconds LibreOffice takes to convert the file to ODF; negative when it failed or ran out of time.
double convert_seconds(const fs::path& file, const fs::path& work)
{
    const fs::path out = work / "out";
    fs::remove_all(out);
    const std::string cmd = "cd '" + work.string() + "' && HOME='" + work.string() + "' timeout " +
                            std::to_string(conversion_timeout_seconds) +
                            " soffice --headless --norestore -env:UserInstallation=file://" + work.string() +
                            "/profile --convert-to odt --outdir out '" + file.string() + "' > /dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(cmd.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const fs::path made = out / (file.stem().string() + ".odt");
    if (status != 0 || !fs::exists(made) || fs::file_size(made) == 0) return -1;
    return seconds;
}

// Whether a document's name is chosen by the filter: holding it, or, for "-PART", not holding PART.
bool holds(const std::string& name, const std::string& filter)
{
    if (filter.size() > 1 && filter[0] == '-') return name.find(filter.substr(1)) == std::string::npos;
    return name.find(filter) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::path(CORPUS_DIR);
    if (std::system("command -v soffice > /dev/null 2>&1") != 0) {
        std::fprintf(stderr, "review_lo_bench: LibreOffice (soffice) is not installed\n");
        return 2;
    }
    std::vector<fs::path> documents;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(corpus, ec))
        if (e.path().extension() == ".docx" && (argc < 3 || holds(e.path().filename().string(), argv[2])))
            documents.push_back(e.path());
    std::sort(documents.begin(), documents.end());
    if (documents.empty()) {
        std::fprintf(stderr, "review_lo_bench: no documents in %s\n", corpus.string().c_str());
        return 2;
    }

    const fs::path work = fs::temp_directory_path() / ("review_lo_bench." + std::to_string(::getpid()));
    fs::create_directories(work);
    // The first start of LibreOffice makes its profile; that is not the documents' time. Then the time of
    // starting and converting an almost empty document: what a user of a running LibreOffice does not wait
    // for, taken off both sides for the "net" ratio.
    (void)convert_seconds(documents.front(), work);
    const fs::path tiny = work / "tiny.docx";
    double startup = 1e9;
    for (const auto& e : fs::directory_iterator(corpus, ec)) {
        if (e.path().extension() != ".docx" || fs::file_size(e.path()) > 20000) continue;
        fs::copy_file(e.path(), tiny, fs::copy_options::overwrite_existing);
        for (int round = 0; round < 2; ++round)
            if (const double t = convert_seconds(tiny, work); t >= 0) startup = std::min(startup, t);
        if (startup < 1e9) break;
    }
    if (startup >= 1e9) startup = 0;
    std::printf("starting LibreOffice and converting a small document: %.2f s\n", startup);

    const platform::ReviewAuthor author{"澄文匣", "澄", "2026-12-15T00:00:00Z"};
    std::printf("%-48s %6s %6s %6s %8s %8s %6s %6s\n", "document", "marks", "placed", "on_par", "orig s", "copy s",
                "ratio", "net");
    std::fflush(stdout);
    double worst = 0;
    double worst_net = 0;
    std::string worst_name;
    bool missed = false;
    std::size_t measured = 0;
    for (const auto& path : documents) {
        const auto bytes = platform::read_file(path.string(), 512u * 1024 * 1024);
        if (!bytes) continue;
        const auto doc = platform::open_docx_bytes(*bytes);
        if (!doc) continue;  // the broken samples: no copy is ever made of them
        const auto sentences = analysis::checkable_sentences(*doc, false);
        if (sentences.empty()) continue;
        std::vector<platform::ReviewMark> marks;
        for (std::size_t k = 0; k < sentences.size(); ++k)
            for (auto& m : analysis::review_marks(hostile_finding(sentences[k], k))) marks.push_back(std::move(m));
        platform::ReviewCounts counts;
        const auto copy = platform::reviewed_package(*bytes, marks, author, counts);
        const std::string name = path.filename().string();
        if (!copy) {
            std::printf("%-48s no copy: %s\n", name.c_str(), copy.message().c_str());
            continue;
        }
        const fs::path original_file = work / "original.docx";
        const fs::path copy_file = work / "copy.docx";
        if (!platform::replace_file_atomically(original_file.string(), *bytes) ||
            !platform::replace_file_atomically(copy_file.string(), *copy))
            return 2;
        // Best of two for each, alternating, so a passing load on the machine weighs on neither side alone;
        // one round when the copy is clearly within the budget.
        double t_original = 1e9, t_copy = 1e9;
        for (int round = 0; round < 2 && (round == 0 || t_copy >= budget_ratio / 2 * t_original); ++round) {
            const double o = convert_seconds(original_file, work);
            const double c = convert_seconds(copy_file, work);
            if (o >= 0) t_original = std::min(t_original, o);
            t_copy = c < 0 ? -1 : std::min(t_copy, c);
            if (c < 0) break;
        }
        ++measured;
        if (t_original >= 1e9) {
            std::printf("%-48s LibreOffice cannot convert the original either; skipped\n", name.c_str());
            continue;
        }
        const std::size_t placed = counts.changes + counts.comments_only;
        if (t_copy < 0) {
            std::printf("%-48s %6zu %6zu %6zu %8.2f   FAILED (not converted within %d s)\n", name.c_str(),
                        marks.size(), placed, counts.on_paragraph, t_original, conversion_timeout_seconds);
            missed = true;
            continue;
        }
        const double ratio = t_copy / t_original;
        // The net ratio only where the original takes a few seconds beyond the start; below that it is noise.
        char net[16] = "-";
        if (t_original - startup >= 2.0) {
            const double n = (t_copy - startup) / (t_original - startup);
            std::snprintf(net, sizeof net, "%.2f", n);
            worst_net = std::max(worst_net, n);
        }
        std::printf("%-48s %6zu %6zu %6zu %8.2f %8.2f %6.2f %6s%s\n", name.c_str(), marks.size(), placed,
                    counts.on_paragraph, t_original, t_copy, ratio, net, ratio > budget_ratio ? "  OVER BUDGET" : "");
        std::fflush(stdout);
        if (ratio > worst) {
            worst = ratio;
            worst_name = name;
        }
        missed = missed || ratio > budget_ratio;
    }
    fs::remove_all(work, ec);
    std::printf("%zu documents; worst ratio %.2f (%s), worst net ratio %.2f; budget %.1fx: %s\n", measured, worst,
                worst_name.c_str(), worst_net, budget_ratio, missed ? "MISSED" : "met");
    return missed ? 1 : 0;
}
