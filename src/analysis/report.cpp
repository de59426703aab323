#include "analysis/report.h"

#include "analysis/text.h"
#include "char_offsets.h"
#include "docx/docx_reader.h"
#include "docx/docx_report.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

namespace analysis {

std::vector<platform::ReportRun> sentence_runs(const CorrectionReply& reply)
{
    std::vector<platform::ReportRun> runs;
    const auto& frags = reply.item.vec_fragment;
    if (frags.empty()) return runs;
    const CharOffsets chars(reply.text);
    // Offsets move off the middle of a character: a begin back to its start, an end on to its end. A gap of a
    // single GBK byte between stretches is left out of the entry, as it always was.
    auto begin = [&](std::int64_t byte) { return chars.char_at_begin(byte); };
    auto end = [&](std::int64_t byte) { return chars.char_at_end(byte); };
    auto gap = [&](std::size_t from, std::size_t to) { return to > from ? chars.gbk[to] - chars.gbk[from] : 0; };
    auto text = [&](std::size_t from, std::size_t to) { return std::string(chars.slice(from, to)); };
    const std::size_t a = begin(frags.front().begin_pos);
    runs.push_back({text(0, a), false});
    for (std::size_t i = 0; i < frags.size(); ++i) {
        const std::size_t end_i = end(frags[i].end_pos);
        runs.push_back({text(begin(frags[i].begin_pos), end_i), true});
        if (i + 1 < frags.size()) {
            const std::size_t next = begin(frags[i + 1].begin_pos);
            if (gap(end_i, next) > 1) runs.push_back({text(end_i, next), false});
        }
    }
    const std::size_t last = end(frags.back().end_pos);
    if (gap(last, chars.chars()) > 1) runs.push_back({text(last, chars.chars()), false});
    return runs;
}

std::vector<platform::ReportParagraph> entry_paragraphs(const CorrectionReply& reply)
{
    return {
        {true, {{"错误写法", false}}},
        {false, sentence_runs(reply)},
        {true, {{"正确写法", false}}},
        {false, {{reply.item.correct_query, false}}},
    };
}

namespace {

// A report .docx, appended to in place.
class ReportFile final : public Report {
public:
    explicit ReportFile(std::string path) : path_(std::move(path)) {}

    platform::Outcome append(const std::vector<CorrectionReply>& findings) override
    {
        if (findings.empty()) return {};
        if (const std::string folder = platform::utf8_from_path(platform::path_from_utf8(path_).parent_path());
            !folder.empty()) {
            // One level only: the folder sits in the working directory.
            if (const int error = platform::make_folder(folder, 0777); error != 0 && error != EEXIST)
                return platform::fail(platform::Status::folder_not_created, folder, error);
        }
        std::vector<platform::ReportParagraph> paragraphs;
        for (const auto& reply : findings) {
            auto entry = entry_paragraphs(reply);
            paragraphs.insert(paragraphs.end(), std::make_move_iterator(entry.begin()),
                              std::make_move_iterator(entry.end()));
        }
        return platform::append_to_report(path_, paragraphs);
    }

private:
    std::string path_;
};

// A report that is its own record. What it holds is read when first asked, and again only when the file is
// no longer the one this run read or wrote last (another writer's entries); the writer checks again under the
// report's lock.
class ReportRecord final : public Report {
public:
    explicit ReportRecord(std::filesystem::path path) : path_(std::move(path)) {}

    platform::Outcome append(const std::vector<CorrectionReply>& findings) override
    {
        const auto written = write(findings);
        if (!written) return written.failure();
        return {};
    }

    platform::Result<std::size_t> restore(const std::vector<CorrectionReply>& findings) override
    {
        return write(findings);
    }

    bool holds(const CorrectionReply& finding) override
    {
        // A report that cannot be read holds nothing as far as this run knows; writing to it says why.
        (void)known_.refresh(platform::utf8_from_path(path_));
        return known_.holds(report_entry_key(finding));
    }

private:
    // Appends the entries of the findings the report does not hold: how many.
    platform::Result<std::size_t> write(const std::vector<CorrectionReply>& findings)
    {
        if (findings.empty()) return std::size_t{0};
        std::error_code ec;
        if (path_.has_parent_path()) {
            std::filesystem::create_directories(path_.parent_path(), ec);
            if (ec)
                return platform::fail(platform::Status::folder_not_created, platform::utf8_from_path(path_.parent_path()),
                                      ec.value());
        }
        std::vector<platform::ReportEntry> entries;
        entries.reserve(findings.size());
        for (const auto& reply : findings) entries.push_back(entry_paragraphs(reply));
        const auto appended = platform::append_new_entries(
            platform::utf8_from_path(path_), entries, platform::real_file_ops(), platform::report_lock_wait, &known_);
        if (!appended) return appended.failure();
        return appended->written;
    }

    std::filesystem::path path_;
    platform::KnownReport known_;
};

}  // namespace

std::unique_ptr<Report> report_file(std::string path)
{
    return std::make_unique<ReportFile>(std::move(path));
}

std::unique_ptr<Report> report_record(std::filesystem::path path)
{
    return std::make_unique<ReportRecord>(std::move(path));
}

std::string report_entry_key(const CorrectionReply& finding)
{
    return platform::entry_key(entry_paragraphs(finding));
}

std::string input_file_name(const std::string& doc_path)
{
    // Reports have always been named this way, Windows paths included; existing reports rely on it.
    std::string name = doc_path;
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // A bare drive-relative path such as "D:report.docx" keeps the drive out of the name.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name = name.substr(2);
    return name;
}

std::string report_path_for(const std::string& doc_path, const std::string& folder)
{
    return folder + "/" + first_chars(input_file_name(doc_path), 6) + ".docx";
}

std::string document_report_path_for(const std::string& doc_path, const std::string& folder)
{
    // The file's own name on this system, as the reviewed copy beside it is named.
    std::string name = platform::file_name_of(doc_path);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return folder + "/" + name + "_检测报告.docx";
}

namespace {
constexpr std::string_view folder_label = "所在文件夹：";
}  // namespace

std::vector<platform::ReportParagraph> heading_paragraphs(const ReportHeading& h)
{
    const auto line = [](std::string text) { return platform::ReportParagraph{false, {{std::move(text), false}}}; };
    std::vector<platform::ReportParagraph> out = {
        {true, {{"检测报告：" + h.document, false}}},
        line("文档：" + h.document),
        line(std::string(folder_label) + h.folder),
        line("检测时间：" + h.date),
        line("检测方式：" + h.engine),
        line("检测了 " + std::to_string(h.sentences) + " 句，其中 " + std::to_string(h.findings) + " 句有错误，共 " +
             std::to_string(h.stretches) + " 处"),
    };
    if (h.total > h.sentences)
        out.push_back(line("检测中途停止：全文 " + std::to_string(h.total) + " 句，还有 " +
                           std::to_string(h.total - h.sentences) + " 句没有检测"));
    if (!h.kinds.empty()) {
        std::string kinds = "按来源：";
        for (std::size_t i = 0; i < h.kinds.size(); ++i)
            kinds += (i ? "；" : "") + h.kinds[i].first + " " + std::to_string(h.kinds[i].second) + " 处";
        out.push_back(line(std::move(kinds)));
    }
    return out;
}

std::string folder_in_heading(const std::string& report_path)
{
    const platform::Result<platform::Document> report = platform::open_docx(report_path);
    if (!report) return {};
    // The heading opens the report: its third paragraph names the folder.
    for (std::size_t i = 0; i < report->paragraphs.size() && i < 4; ++i)
        if (const std::string& text = report->paragraphs[i].text; text.starts_with(folder_label))
            return text.substr(folder_label.size());
    return {};
}

std::string full_report_path(const std::string& path)
{
    std::error_code ec;
    const auto full = std::filesystem::absolute(platform::path_from_utf8(path), ec);
    return ec ? path : platform::utf8_from_path(full.lexically_normal());
}

}  // namespace analysis
