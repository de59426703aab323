#include "analysis/check_session.h"

#include "analysis/decisions.h"
#include "analysis/engines.h"
#include "analysis/learning.h"
#include "analysis/recorded_results.h"
#include "analysis/report.h"
#include "analysis/rules.h"
#include "analysis/text.h"
#include "analysis/text_ai_analyse.h"
#include "docx/docx_reader.h"
#include "docx/docx_report.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/results_store.h"
#include "platform/time_text.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace analysis {

namespace {

// A document read once: its bytes, for the reviewed copy, and what they hold.
struct ReadDocument {
    std::string bytes;
    platform::Document document;
};

platform::Result<ReadDocument> read_document(const std::filesystem::path& path)
{
    platform::Result<std::string> bytes = platform::read_package_file(platform::utf8_from_path(path));
    if (!bytes) return bytes.failure();
    platform::Result<platform::Document> opened = platform::open_docx_bytes(*bytes);
    if (!opened) return opened.failure();
    return ReadDocument{std::move(*bytes), std::move(*opened)};
}


// What identifies a file's content cheaply: a document whose size or modification time changed was written
// to meanwhile.
struct Stamp {
    std::int64_t size = -1;
    std::int64_t modified_ns = -1;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    const auto modified = std::filesystem::last_write_time(path, ec);
    if (ec) return {};
    return {static_cast<std::int64_t>(size),
            std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()};
}

// The same file, by the system's account; false when either is missing.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

// Whether any paragraph holds hiragana or katakana: the built-in checker leaves Japanese text alone, and in a
// Japanese document a short heading without kana (第１章, 【様式１】) is Japanese text all the same.
bool japanese(const Document& document)
{
    for (const auto& p : document.paragraphs) {
        const std::u32string text = to_u32(p.text);
        for (const char32_t c : text)
            if ((c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA)) return true;
    }
    return false;
}

}  // namespace

CheckSession::CheckSession(CheckOptions options, CheckAdapters adapters)
    : options_(std::move(options)), adapters_(std::move(adapters))
{
    if (!adapters_.make_service) {
        adapters_.make_service = [](const ServiceCredentials& c, const std::string& endpoint) {
            return make_ecnet_client(c.app_id, c.api_key, c.secret_key, endpoint);
        };
    }
    if (!adapters_.now) adapters_.now = utc_now;
    if (!adapters_.local_time) adapters_.local_time = local_now;
    if (!options_.known_words.empty()) known_ = std::make_shared<const KnownWords>(options_.known_words);
}

CheckSession::~CheckSession() = default;

std::filesystem::path CheckSession::report_path(const std::filesystem::path& document) const
{
    const std::string doc = platform::utf8_from_path(document);
    const std::string folder = platform::utf8_from_path(options_.report_folder);
    return platform::path_from_utf8(full_report_path(options_.report_naming == ReportNaming::per_document
                                                         ? document_report_path_for(doc, folder)
                                                         : report_path_for(doc, folder)));
}

namespace {

// The folder a document's own report names in its heading.
std::string folder_of(const std::filesystem::path& document)
{
    return platform::utf8_from_path(std::filesystem::absolute(document).lexically_normal().parent_path());
}

}  // namespace

std::filesystem::path CheckSession::report_for(const std::filesystem::path& document)
{
    const std::filesystem::path first = report_path(document);
    if (options_.report_naming != ReportNaming::per_document) return first;
    const std::string folder = folder_of(document);
    const std::string stem = platform::utf8_from_path(first.stem());
    for (int n = 1;; ++n) {
        const std::filesystem::path report =
            n == 1 ? first : first.parent_path() / platform::path_from_utf8(stem + "(" + std::to_string(n) + ").docx");
        if (const auto taken = report_folders_.find(report); taken != report_folders_.end()) {
            if (taken->second == folder) return report;
            continue;
        }
        // A report without a heading (written by an older version, or not readable) is taken as this document's.
        std::error_code ec;
        const std::string named =
            std::filesystem::exists(report, ec) ? folder_in_heading(platform::utf8_from_path(report)) : std::string();
        if (named.empty() || named == folder) {
            report_folders_[report] = folder;
            return report;
        }
    }
}

std::filesystem::path CheckSession::copy_path_for(const std::filesystem::path& document, bool reserve)
{
    const std::filesystem::path first_report = report_path(document);
    const std::filesystem::path folder = first_report.parent_path();
    const std::filesystem::path first_copy =
        platform::path_from_utf8(review_copy_path_for(platform::utf8_from_path(document), platform::utf8_from_path(folder)));
    // A document whose report is 名称_检测报告(2).docx has 名称_校对(2).docx. A second document of the same name
    // in this session keeps the first one's copy, whatever the reports' names: 名称_校对(2).docx.
    const std::string report = platform::utf8_from_path(report_for(document).stem());
    const std::string stem = platform::utf8_from_path(first_copy.stem()) +
                             report.substr(platform::utf8_from_path(first_report.stem()).size());
    std::filesystem::path copy = folder / platform::path_from_utf8(stem + ".docx");
    for (int n = 2; copies_.count(copy) > 0; ++n) copy = folder / platform::path_from_utf8(stem + "(" + std::to_string(n) + ").docx");
    if (reserve) copies_.insert(copy);
    return copy;
}

CheckResult CheckSession::check(const std::filesystem::path& document, RunFrontEnd& front)
{
    CheckResult result;
    result.document = document;
    result.report = report_for(document);
    if (same_file(document, result.report)) {
        result.open_failure = platform::fail(platform::Status::document_is_report, platform::utf8_from_path(result.report));
        return result;
    }

    // The document is read once: its sentences and the reviewed copy come from the same bytes.
    const Stamp before = stamp_of(document);
    const platform::Result<ReadDocument> read = read_document(document);
    if (!read) {
        result.open_failure = read.failure();
        return result;
    }
    const std::string& bytes = read->bytes;
    const platform::Document& doc = read->document;
    // The service is paid by the sentence and is sent the sentences it always was; the built-in checker costs
    // nothing and reads everything a reader sees. With both, the service is asked about its own part only.
    // A Japanese document is read as it always was.
    std::vector<bool> for_service;
    if (options_.engine == Engine::service || japanese(doc)) {
        result.sentences = checkable_sentences(doc, options_.at_semicolon);
    } else {
        ReadableSentences readable = readable_sentences(doc, options_.at_semicolon);
        result.sentences = std::move(readable.sentences);
        if (options_.engine == Engine::both) for_service = std::move(readable.sent);
    }

    // A copy the user worked on is learned from before this check's findings are filtered, and kept.
    const bool store_in_use = adapters_.store && adapters_.store->in_use();
    if (options_.reviewed_copy && store_in_use)
        result.kept_copy = keep_edited_copy(*adapters_.store, copy_path_for(document, false));

    std::unique_ptr<CorrectionClient> service;
    std::unique_ptr<CorrectionClient> local;
    if (options_.engine != Engine::local) service = adapters_.make_service(options_.credentials, options_.endpoint);
    if (options_.engine != Engine::service) {
        // Made at the first check: a session that only makes copies again never needs it.
        if (!dictionary_) dictionary_ = make_checker_dictionary(builtin_checker_words(), options_.user_typos);
        local = std::make_unique<LocalChecker>(dictionary_, options_.local);
    }
    if (local) local->begin_document(doc);
    if (service) service->begin_document(doc);

    RunCheckers checkers;
    checkers.service = service.get();
    checkers.local = local.get();
    // Known words, then what the user turned down.
    std::shared_ptr<DismissedFindings> dismissed;
    if (adapters_.store && adapters_.store->in_use()) dismissed = std::make_shared<DismissedFindings>(*adapters_.store);
    if (known_ || dismissed) {
        checkers.filter = [known = known_, dismissed](const std::string& sentence, CorrectionReply& reply) {
            if (known) known->drop_known(reply);
            if (dismissed) dismissed->drop(sentence, reply);
        };
    }

    std::unique_ptr<RecordedResults> records;
    if (service && adapters_.store && adapters_.store->in_use())
        records = recorded_results(*adapters_.store, options_.endpoint, options_.fresh);

    // The pause keeps to the service's pace; the built-in checker alone runs at full speed.
    const double pause = service ? options_.interval_seconds : 0;
    RunPacing pacing{pause, pause / 5, adapters_.sleep, adapters_.random};
    std::ostream null_trace(nullptr);
    std::ostream& trace = adapters_.trace ? *adapters_.trace : null_trace;

    const std::unique_ptr<Report> report = report_record(result.report);
    DetectionRun run(std::move(checkers), *report, records.get(), std::move(pacing), trace);
    RunResult done = run.run(result.sentences, doc, front, for_service.empty() ? nullptr : &for_service);
    result.summary = std::move(done.summary);
    result.summary.report_path = platform::utf8_from_path(result.report);

    // The report is its own record: whatever it lost while the check ran (removed, emptied) is written again,
    // and said so. A report as the check left it is not read again for this.
    if (!done.findings.empty() && result.summary.unsaved == 0) {
        std::vector<CorrectionReply> findings;
        findings.reserve(done.findings.size());
        for (const auto& f : done.findings) findings.push_back(f.reply);
        const auto again = report->restore(findings);
        if (!again) {
            result.summary.unsaved = done.findings.size();
            result.summary.save_failure = again.failure();
        } else {
            result.summary.rewritten = *again;
        }
    }

    for (auto& f : done.findings) {
        const Sentence& sentence = result.sentences[f.sentence];
        if (const std::size_t p = sentence.origin.paragraph; p < doc.paragraphs.size())
            result.paragraphs.emplace(p, doc.paragraphs[p].text);
        std::vector<CharRange> stretches = wrong_stretches(f.reply);
        result.findings.push_back({sentence, std::move(f.reply), f.substituted_chars, std::move(stretches)});
    }

    // A document's own report opens with what it is the report of, counted again after every check.
    if (options_.report_naming == ReportNaming::per_document && !result.findings.empty()) {
        ReportHeading heading;
        heading.document = platform::utf8_from_path(document.filename());
        heading.folder = folder_of(document);
        heading.date = adapters_.local_time();
        heading.engine = engine_display_name(options_.engine);
        heading.sentences = result.summary.handled;
        heading.total = result.sentences.size();
        heading.findings = result.findings.size();
        for (const auto& f : result.findings) heading.stretches += f.stretches.size();
        heading.kinds = stretches_by_source(result.findings);
        if (const platform::Outcome written =
                platform::set_report_header(platform::utf8_from_path(result.report), heading_paragraphs(heading));
            !written)
            result.heading_failure = written.failure();
    }

    if (options_.reviewed_copy && !result.findings.empty()) {
        result.copy = write_copy(copy_path_for(document, true), document, bytes, doc, result.findings, result.kept_copy);
        result.copy->document_changed = stamp_of(document) != before;
    }
    return result;
}

CopyOutcome CheckSession::write_copy(const std::filesystem::path& path, const std::filesystem::path& document,
                                     std::string_view bytes, const platform::Document& read,
                                     const std::vector<PlacedFinding>& findings, const std::optional<KeptCopy>& kept)
{
    CopyOutcome copy;
    copy.path = path;
    std::error_code ec;
    std::filesystem::create_directories(copy.path.parent_path(), ec);
    if (kept && !kept->failure.ok()) {
        copy.failure = kept->failure;
    } else if (ec) {
        copy.failure =
            platform::fail(platform::Status::folder_not_created, platform::utf8_from_path(copy.path.parent_path()), ec.value());
    } else {
        const auto counts = write_review_copy(bytes, platform::utf8_from_path(copy.path), findings,
                                              {review_author, review_initials, adapters_.now()});
        if (counts) {
            copy.counts = *counts;
            // Kept so that what the user does with each change can be read back from the copy later.
            if (adapters_.store && adapters_.store->in_use())
                adapters_.store->record_copy(
                    platform::utf8_from_path(std::filesystem::absolute(copy.path).lexically_normal()),
                    copy_record_for(std::filesystem::absolute(document).lexically_normal(), read, findings, *counts));
        } else {
            copy.failure = counts.failure();
        }
    }
    return copy;
}

CopyRemake CheckSession::remake_copy(const CheckResult& checked,
                                     const std::function<platform::Result<std::filesystem::path>()>& source)
{
    CopyRemake out;
    if (!checked.copy || !checked.copy->failure.ok()) return out;
    platform::ResultsStore* store = adapters_.store && adapters_.store->in_use() ? adapters_.store : nullptr;

    // The check's findings less what is taken out now, as a check's filter takes it out.
    const auto remaining = [&](std::size_t& taken_out) {
        std::optional<DismissedFindings> dismissed;
        if (store) dismissed.emplace(*store);
        std::vector<PlacedFinding> kept;
        taken_out = 0;
        for (const PlacedFinding& f : checked.findings) {
            PlacedFinding g = f;
            if (known_) known_->drop_known(g.reply);
            if (dismissed) dismissed->drop(f.sentence.text, g.reply);
            taken_out += f.reply.item.vec_fragment.size() - g.reply.item.vec_fragment.size();
            if (g.reply.item.vec_fragment.empty()) continue;
            if (g.reply.item.vec_fragment.size() != f.reply.item.vec_fragment.size()) g.stretches = wrong_stretches(g.reply);
            kept.push_back(std::move(g));
        }
        return kept;
    };
    std::vector<PlacedFinding> findings = remaining(out.taken_out);
    if (out.taken_out == 0) return out;
    const std::filesystem::path& copy_path = checked.copy->path;
    std::error_code ec;
    if (!std::filesystem::exists(copy_path, ec)) return out;  // the user removed it: it stays removed
    if (!store) {
        out.failure = platform::fail(platform::Status::review_edits_unknown, platform::utf8_from_path(copy_path));
        return out;
    }

    // The document as it is now must hold every paragraph a finding stands in as it was checked.
    std::filesystem::path read_from = checked.document;
    if (source) {
        platform::Result<std::filesystem::path> given = source();
        if (!given) {
            out.failure = given.failure();
            return out;
        }
        read_from = std::move(*given);
    }
    const platform::Result<ReadDocument> read = read_document(read_from);
    if (!read) {
        out.failure = read.failure();
        return out;
    }
    const platform::Document& doc = read->document;
    for (const PlacedFinding& f : findings) {
        const std::size_t p = f.sentence.origin.paragraph;
        const auto as_checked = checked.paragraphs.find(p);
        if (p >= doc.paragraphs.size() || as_checked == checked.paragraphs.end() ||
            as_checked->second != doc.paragraphs[p].text) {
            out.failure = platform::fail(platform::Status::review_document_changed, platform::utf8_from_path(checked.document));
            return out;
        }
    }

    // As a check does: a copy the user worked on is learned from and kept before it is replaced; what they
    // turned down there is left out as well.
    out.kept_copy = keep_edited_copy(*store, copy_path);
    if (out.kept_copy && out.kept_copy->failure.ok()) {
        std::size_t taken_now = 0;
        findings = remaining(taken_now);
        out.taken_out = taken_now;
    }
    CopyOutcome copy = write_copy(copy_path, checked.document, read->bytes, doc, findings, out.kept_copy);
    if (!copy.failure.ok()) {
        out.failure = copy.failure;
        return out;
    }
    out.copy = std::move(copy);
    return out;
}

namespace {

std::string kept_copy_line(const KeptCopy& k)
{
    return "校对稿在上次生成后被编辑过：已从中学习（接受 " + std::to_string(k.learned.accepted) + " 处，拒绝 " +
           std::to_string(k.learned.rejected) + " 处），原文件另存为 " + platform::path_as_shown(platform::utf8_from_path(k.path));
}

}  // namespace

std::vector<std::string> remake_lines(const CopyRemake& made)
{
    std::vector<std::string> lines;
    if (made.kept_copy && made.kept_copy->failure.ok()) lines.push_back(kept_copy_line(*made.kept_copy));
    if (made.copy) {
        const platform::ReviewCounts& c = made.copy->counts;
        lines.push_back("校对稿已重新生成，去掉了不再报告的 " + std::to_string(made.taken_out) + " 处（现有修订 " +
                        std::to_string(c.changes) + " 处，仅批注 " + std::to_string(c.comments_only) + " 处）：" +
                        platform::path_as_shown(platform::utf8_from_path(made.copy->path)));
    } else if (!made.failure.ok()) {
        // A copy kept under a name of its own is where the line above says; otherwise it is where it was.
        const bool moved = made.kept_copy && made.kept_copy->failure.ok();
        lines.push_back((moved ? "校对稿未能重新生成：" : "校对稿未能重新生成，原校对稿保持不变：") +
                        platform::describe(made.failure));
    }
    return lines;
}

std::vector<std::string> result_lines(const CheckResult& r)
{
    if (!r.opened()) return {platform::describe(r.open_failure)};
    std::vector<std::string> lines = r.summary.stopped() ? stopped_lines(r.summary) : closing_lines(r.summary);
    if (!r.heading_failure.ok()) lines.push_back("报告开头的说明未能更新：" + platform::describe(r.heading_failure));
    if (const auto& k = r.kept_copy) {
        if (k->failure.ok())
            lines.push_back(kept_copy_line(*k));
        else if (!r.copy)  // otherwise the copy's line says why it was not written
            lines.push_back(platform::describe(k->failure));
    }
    if (!r.copy) return lines;
    const CopyOutcome& c = *r.copy;
    if (!c.failure.ok()) {
        lines.push_back("校对稿未能写入：" + platform::describe(c.failure));
        return lines;
    }
    std::string line = "校对稿：" + platform::path_as_shown(platform::utf8_from_path(c.path)) + "（修订 " + std::to_string(c.counts.changes) + " 处，仅批注 " +
                       std::to_string(c.counts.comments_only) + " 处";
    if (const std::size_t unplaced = c.counts.on_paragraph + c.counts.not_found; unplaced > 0)
        line += "，未能准确标出、批注在所在段落上 " + std::to_string(unplaced) + " 处";
    lines.push_back(line + "）");
    if (c.document_changed) lines.push_back("文档在检测过程中被修改过，校对稿按检测开始时的内容生成");
    return lines;
}

std::string engine_display_name(Engine engine)
{
    switch (engine) {
    case Engine::service: return "在线服务";
    case Engine::local: return "内置检查";
    case Engine::both: return "在线服务和内置检查";
    }
    return {};
}

platform::Result<std::vector<std::string>> sentences_either_way(const std::filesystem::path& document)
{
    auto created =
        TextAIAnalyse::create(platform::utf8_from_path(document), "", "", "", [](auto&&...) { return nullptr; });
    if (!created) return created.failure();
    std::vector<std::string> sentences = texts_of((*created)->sentences(false));
    for (auto& s : texts_of((*created)->sentences(true))) sentences.push_back(std::move(s));
    return sentences;
}

std::string engine_name(Engine engine)
{
    switch (engine) {
    case Engine::service: return "service";
    case Engine::local: return "local";
    case Engine::both: return "both";
    }
    return "local";
}

std::optional<Engine> engine_named(std::string_view name)
{
    for (const Engine e : {Engine::service, Engine::local, Engine::both})
        if (engine_name(e) == name) return e;
    return std::nullopt;
}

std::vector<std::string> engine_names()
{
    return {engine_name(Engine::service), engine_name(Engine::local), engine_name(Engine::both)};
}

std::vector<std::pair<std::string, std::size_t>> stretches_by_source(const std::vector<PlacedFinding>& findings)
{
    std::map<std::string, std::size_t> counted;
    for (const auto& f : findings)
        for (const auto& frag : f.reply.item.vec_fragment) ++counted[finding_source(frag.rule)];
    std::vector<std::pair<std::string, std::size_t>> out(counted.begin(), counted.end());
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

std::string local_now()
{
    return platform::time_text(std::time(nullptr), "%Y-%m-%d %H:%M");
}

std::string utc_now()
{
    return platform::time_text(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ", platform::Clock::utc);
}

}  // namespace analysis
