// Extraction speed and memory on a large generated document, against the raw floor of inflating and parsing it.
#include "analysis/text_ai_analyse.h"
#include "bench_document.h"
#include "docx/docx_reader.h"
#include "docx/zip_reader.h"
#include "fixtures/docx_builder.h"
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace bench;

namespace {

// Runs this program in another mode in a fresh process (a new address space) and reads the peak it prints.
long peak_kib_of(const char* self, const std::string& mode, const std::string& path)
{
    // The child prints only its peak on standard output, because the sentence count goes to
    // standard error, so the first integer read is the peak; if the command cannot be started or
    // prints no number, -1 is returned.
    const std::string cmd = std::string(self) + " " + mode + " " + path;
    FILE* p = popen(cmd.c_str(), "r");
    long kib = -1;
    if (p && std::fscanf(p, "%ld", &kib) != 1) kib = -1;
    if (p) pclose(p);
    return kib;
}

}  // namespace

int main(int argc, char** argv)
{
    // With exactly two arguments the program does one measured task and exits. "--write" makes the
    // document, and "--peak-floor" and "--peak-extract" each do one piece of work. Any other mode,
    // such as the "--peak-none" passed below, does nothing, so its peak is the bare process
    // baseline that the other peaks are measured against.
    if (argc == 3) {  // measuring modes, each in a fresh process
        const std::string mode = argv[1];
        const std::string path = argv[2];
        if (mode == "--write") {  // the generated document, for profiling by hand
            fixtures::write_file(path, fixtures::make_docx(bench::generate_body(20000)));
            return 0;
        }
        if (mode == "--peak-floor") {
            auto zip = platform::ZipReader::open_file(path);
            auto xml = zip->read("word/document.xml");
            pugi::xml_document doc;
            // The flags are the same as in the timed floor below, so the peak and the time measure
            // the same parse.
            doc.load_buffer_inplace(xml->data(), xml->size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
        } else if (mode == "--peak-extract") {
            auto created = analysis::TextAIAnalyse::create(path, "", "", "", [](auto&&...) { return nullptr; });
            const auto sentences = (*created)->split_text((*created)->text_list2);
            // The count goes to standard error so that standard output carries nothing but the
            // peak that peak_kib_of reads.
            std::fprintf(stderr, "%zu\n", sentences.size());
        }
        // VmHWM is a high-water mark, so it still counts the buffers of the branch above after
        // they have gone out of scope.
        std::printf("%ld\n", own_peak_kib());
        return 0;
    }
    const int paragraphs = argc > 1 ? std::atoi(argv[1]) : 20000;
    fixtures::TempDir dir;
    const std::string path = (dir / "large.docx").string();
    fixtures::write_file(path, fixtures::make_docx(bench::generate_body(paragraphs)));

    // The inflated size is the divisor of the memory ratios printed at the end, and the reader is
    // closed before any timing starts.
    std::size_t xml_size = 0;
    {
        auto zip = platform::ZipReader::open_file(path);
        xml_size = zip->read("word/document.xml")->size();
    }
    std::size_t sentences = 0;
    // The analyser and its sentences are returned, so best_of frees them only after the clock has
    // stopped; sentences is kept for the report line.
    auto extract = [&] {
        auto created = analysis::TextAIAnalyse::create(path, "", "", "", [](auto&&...) { return nullptr; });
        auto list = (*created)->split_text((*created)->text_list2);
        sentences = list.size();
        return std::make_pair(std::move(created), std::move(list));
    };
    // The buffer is returned with the document because an in-place parse points into it, and this
    // also keeps both releases out of the timed span.
    auto floor = [&] {
        auto zip = platform::ZipReader::open_file(path);
        auto xml = zip->read("word/document.xml");
        auto doc = std::make_unique<pugi::xml_document>();
        doc->load_buffer_inplace(xml->data(), xml->size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
        return std::make_pair(std::move(xml), std::move(doc));
    };
    // This machine's timings drift a lot between runs: extraction and floor alternate, and the best of many
    // runs of each is compared, so both see the same conditions.
    double t_extract = 1e9, t_floor = 1e9;
    // Each best_of(1, ...) is a single run, so this takes the minimum of 15 extraction runs and 15
    // floor runs, interleaved one by one.
    for (int round = 0; round < 15; ++round) {
        t_extract = std::min(t_extract, best_of(1, extract));
        t_floor = std::min(t_floor, best_of(1, floor));
    }
    // t_open and t_split break the extraction into its parts, and split_text is timed on a single
    // analyser made once outside the timing.
    const double t_open = best_of(9, [&] { return platform::open_docx(path); });
    auto created = analysis::TextAIAnalyse::create(path, "", "", "", [](auto&&...) { return nullptr; });
    const double t_split = best_of(9, [&] { return (*created)->split_text((*created)->text_list2); });
    // Each peak comes from a fresh process, because VmHWM never falls inside a process and this
    // one has already done all the work above.
    const long base_kib = peak_kib_of(argv[0], "--peak-none", path);
    const long extract_kib = peak_kib_of(argv[0], "--peak-extract", path);
    const long floor_kib = peak_kib_of(argv[0], "--peak-floor", path);
    const std::string cmd = std::string(CLI_PATH) + " split " + path + " > /dev/null";
    const double t_cli = best_of(3, [&] { return std::system(cmd.c_str()); });

    std::printf("document: %d paragraphs, %zu sentences, word/document.xml %.1f MiB inflated\n", paragraphs, sentences,
                xml_size / 1048576.0);
    std::printf("extraction (open + filter + split): %8.1f ms\n", t_extract * 1000);
    std::printf("  of which reading the document:    %8.1f ms, splitting: %.1f ms\n", t_open * 1000, t_split * 1000);
    std::printf("raw floor (inflate + pugixml parse): %8.1f ms\n", t_floor * 1000);
    std::printf("ratio extraction / floor:           %8.2f  (budget <= 2)\n", t_extract / t_floor);
    std::printf("chengwenxia-cli split, whole process: %6.1f ms  (%.2f x floor)\n", t_cli * 1000, t_cli / t_floor);
    // For example, a base of 4,096 KiB, an extraction peak of 65,536 KiB and 10 MiB of inflated
    // XML give (65,536 − 4,096) × 1024 / 10,485,760 = 6.0 x, which is exactly at the budget.
    std::printf("peak memory above the process baseline (%.1f MiB): extraction %.1f MiB = %.2f x inflated XML "
                "(budget <= 6); raw floor %.1f MiB = %.2f x\n",
                base_kib / 1024.0, (extract_kib - base_kib) / 1024.0,
                (extract_kib - base_kib) * 1024.0 / static_cast<double>(xml_size), (floor_kib - base_kib) / 1024.0,
                (floor_kib - base_kib) * 1024.0 / static_cast<double>(xml_size));
    // The budgets are only printed: this program exits 0 whatever the ratios.
    return 0;
}
