// The results store against the fake service on this machine: a first check of a generated document, the same
// check again with every answer recorded, the check after a tenth of its sentences changed, and what the store
// adds to each sentence of a check at --interval 0.
#include "analysis/detection_run.h"
#include "analysis/recorded_results.h"
#include "bench_document.h"
#include "fakes/fake_ecnet.h"
#include "fakes/run_fakes.h"
#include "fixtures/docx_builder.h"
#include "platform/results_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::clock_type;
using bench::seconds_since;

std::string sentence(int i, const std::string& tag = "")
{
    return tag + "这是报告的第" + std::to_string(i) + "句话，我们讨论了项目的进度安排和下一步的工作。";
}

void write_document(const fs::path& path, const std::vector<std::string>& sentences)
{
    std::string body;
    for (const auto& s : sentences) body += fixtures::para(s);
    fixtures::write_file(path, fixtures::make_docx(body));
}

// A check as a user runs it, in folder, with the store under data; its wall time.
double check(const fs::path& folder, const fs::path& data, const fakes::FakeEcnet& fake, const std::string& extra = "")
{
    const std::string cmd = "cd '" + folder.string() + "' && env XDG_DATA_HOME='" + data.string() +
                            "' CHENGWENXIA_APP_ID=1234 CHENGWENXIA_API_KEY=good-api-key "
                            "CHENGWENXIA_SECRET_KEY=good-secret-key " +
                            CLI_PATH + " check --interval 0 --endpoint " + fake.base() + " " + extra +
                            " 文档.docx > /dev/null 2> last-stderr.txt";
    const auto t0 = clock_type::now();
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "check failed:\n%s", fixtures::read_file(folder / "last-stderr.txt").c_str());
        std::exit(1);
    }
    return seconds_since(t0);
}

// Answers at once, without a network: what is left of a run's time is the run's own work.
class InstantClient final : public analysis::CorrectionClient {
public:
    analysis::EcnetResult ecnet(const std::string& sentence) override
    {
        analysis::CorrectionReply reply;
        reply.text = sentence;
        reply.item.correct_query = sentence;
        if (++count_ % 20 == 0) reply.item.vec_fragment.push_back({0, 4, "这是", "那是"});
        return {reply, false};
    }

private:
    int count_ = 0;
};

class NoReport final : public analysis::Report {
public:
    platform::Outcome append(const std::vector<analysis::CorrectionReply>&) override { return {}; }
};

double run_in_process(const std::vector<std::string>& sentences, analysis::RecordedResults* records)
{
    InstantClient client;
    NoReport report;
    fakes::SilentFrontEnd front;
    std::ostringstream trace;
    const auto t0 = clock_type::now();
    analysis::DetectionRun({.service = &client}, report, records, {.base_seconds = 0, .spread_seconds = 0}, trace)
        .run(sentences, front);
    return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    fakes::FakeEcnet fake;
    std::vector<std::string> sentences;
    for (int i = 0; i < n; ++i) {
        sentences.push_back(sentence(i));
        if (i % 20 == 0) fake.script(sentences.back(), fakes::Answer{.fragments = {{0, 4, "这是", "那是"}}});
    }
    fixtures::TempDir dir;
    const fs::path data = dir / "data";
    write_document(dir / "文档.docx", sentences);
    bool as_promised = true;

    const double t_first = check(dir.path(), data, fake);
    const std::size_t after_first = fake.ecnet_requests().size();
    std::printf("document: %d sentences, a finding in every 20th\n", n);
    std::printf("first check, empty store:          %8.1f ms, %zu requests\n", t_first * 1000, after_first);

    double t_again = 1e9;
    for (int round = 0; round < 5; ++round) t_again = std::min(t_again, check(dir.path(), data, fake));
    const std::size_t again_requests = fake.ecnet_requests().size() - after_first;
    std::printf("unchanged, every answer recorded:  %8.1f ms whole process (budget < 1000), %zu requests "
                "(budget 0), best of 5\n",
                t_again * 1000, again_requests);
    as_promised = as_promised && again_requests == 0 && t_again < 1.0;

    // Every tenth sentence changed.
    std::vector<std::string> revised = sentences, changed;
    for (int i = 0; i < n; i += 10) changed.push_back(revised[static_cast<std::size_t>(i)] = sentence(i, "修改后"));
    write_document(dir / "文档.docx", revised);
    const std::size_t before_revised = fake.ecnet_requests().size();
    const double t_revised = check(dir.path(), data, fake);
    std::vector<std::string> sent;
    const auto all = fake.ecnet_requests();
    for (std::size_t i = before_revised; i < all.size(); ++i) sent.push_back(all[i].text);
    std::printf("a tenth changed (%zu sentences):    %8.1f ms, %zu requests, %s\n", changed.size(), t_revised * 1000,
                sent.size(), sent == changed ? "exactly the changed ones" : "NOT the changed ones");
    as_promised = as_promised && sent == changed;

    // What the store adds to a check that sends everything: with a fresh store each time, against none (its
    // folder cannot be made). A document of its own, shorter, as the service's answers take most of the time;
    // its reports are removed between checks so that each writes the same.
    const int m = std::min(n, 300);
    const fs::path alone = dir / "overhead";
    fs::create_directories(alone);
    write_document(alone / "文档.docx", std::vector<std::string>(sentences.begin(), sentences.begin() + m));
    double t_with = 1e9, t_without = 1e9;
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(alone / "分析结果");
        t_with = std::min(t_with, check(alone, dir / ("fresh" + std::to_string(round)), fake));
        fs::remove_all(alone / "分析结果");
        t_without = std::min(t_without, check(alone, "/dev/null/none", fake));
    }
    const double per_sentence = (t_with - t_without) / m;
    std::printf("check of %d sentences:             %8.1f ms with a fresh store, %.1f ms without one: "
                "%.3f ms per sentence (budget < 1), best of 3\n",
                m, t_with * 1000, t_without * 1000, per_sentence * 1000);
    as_promised = as_promised && per_sentence < 0.001;

    // The same inside one process, without the network's noise: recording every answer, then finding them all.
    auto store = platform::ResultsStore::open((dir / "in-process" / "results.sqlite3").string());
    if (!store) {
        std::fprintf(stderr, "store: %s\n", store.message().c_str());
        return 1;
    }
    const double t_none = run_in_process(sentences, nullptr);
    auto records = analysis::recorded_results(**store, "https://bench.invalid");
    const double t_recording = run_in_process(sentences, records.get());
    const double t_finding = run_in_process(sentences, records.get());
    std::printf("in process, instant service:       %.3f ms per sentence without a store, %.3f recording each "
                "answer, %.3f finding it recorded\n",
                t_none * 1000 / n, t_recording * 1000 / n, t_finding * 1000 / n);
    return as_promised ? 0 : 1;
}
