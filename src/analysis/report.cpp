#include "analysis/report.h"

#include "analysis/text.h"
#include "docx/docx_report.h"
#include "platform/gbk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace analysis {

namespace {

// Byte offsets into the GBK form of a text, kept on character boundaries.
class GbkSlicer {
public:
    explicit GbkSlicer(const std::string& text) : gbk_(platform::gbk_encode(text)) {}

    std::int64_t size() const { return static_cast<std::int64_t>(gbk_.bytes.size()); }

    // A begin offset: clamped, and moved back to the start of the character it falls in.
    std::int64_t begin(std::int64_t x) const
    {
        x = clamp(x);
        const auto it = std::upper_bound(gbk_.starts.begin(), gbk_.starts.end(), static_cast<std::size_t>(x));
        return static_cast<std::int64_t>(*(it - 1));
    }
    // An end offset: clamped, and moved on to the end of the character it falls in.
    std::int64_t end(std::int64_t x) const
    {
        x = clamp(x);
        return static_cast<std::int64_t>(
            *std::lower_bound(gbk_.starts.begin(), gbk_.starts.end(), static_cast<std::size_t>(x)));
    }
    // The text of bytes [from, to); empty when the range is empty.
    std::string text(std::int64_t from, std::int64_t to) const
    {
        if (to <= from) return {};
        const auto slice =
            std::string_view(gbk_.bytes).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        // Both ends lie on character boundaries of text we encoded ourselves, so this always decodes.
        return platform::gbk_decode(slice).value_or(std::string());
    }

private:
    std::int64_t clamp(std::int64_t x) const { return std::clamp<std::int64_t>(x, 0, size()); }

    platform::GbkText gbk_;
};

}  // namespace

std::vector<platform::ReportRun> sentence_runs(const CorrectionReply& reply)
{
    std::vector<platform::ReportRun> runs;
    const auto& frags = reply.item.vec_fragment;
    if (frags.empty()) return runs;
    const GbkSlicer b(reply.text);
    const std::int64_t a = b.begin(frags.front().begin_pos);
    runs.push_back({b.text(0, a), false});
    for (std::size_t i = 0; i < frags.size(); ++i) {
        const std::int64_t end_i = b.end(frags[i].end_pos);
        runs.push_back({b.text(b.begin(frags[i].begin_pos), end_i), true});
        if (i + 1 < frags.size()) {
            const std::int64_t next = b.begin(frags[i + 1].begin_pos);
            if (next - end_i > 1) runs.push_back({b.text(end_i, next), false});
        }
    }
    const std::int64_t last = b.end(frags.back().end_pos);
    if (b.size() - last > 1) runs.push_back({b.text(last, b.size()), false});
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
        const auto slash = path_.rfind('/');
        if (slash != std::string::npos) {
            // One level only: the folder sits in the working directory.
            const std::string folder = path_.substr(0, slash);
            if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
                return platform::fail(platform::Status::folder_not_created, folder, errno);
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

// A report that is its own record. What it holds is read once, when first asked, and kept up to date with what
// this run writes; the writer checks again under the report's lock.
class ReportRecord final : public Report {
public:
    explicit ReportRecord(std::filesystem::path path) : path_(std::move(path)) {}

    platform::Outcome append(const std::vector<CorrectionReply>& findings) override
    {
        if (findings.empty()) return {};
        std::error_code ec;
        if (path_.has_parent_path()) {
            std::filesystem::create_directories(path_.parent_path(), ec);
            if (ec) return platform::fail(platform::Status::folder_not_created, path_.parent_path().string(), ec.value());
        }
        std::vector<platform::ReportEntry> entries;
        entries.reserve(findings.size());
        for (const auto& reply : findings) entries.push_back(entry_paragraphs(reply));
        const auto appended = platform::append_new_entries(path_.string(), entries);
        if (!appended) return appended.failure();
        if (held_) {
            for (const auto& entry : entries) held_->insert(platform::entry_key(entry));
        }
        return {};
    }

    bool holds(const CorrectionReply& finding) override
    {
        if (!held_) {
            auto keys = platform::report_entry_keys(path_.string());
            held_ = keys ? std::move(*keys) : std::set<std::string>{};
        }
        return held_->count(report_entry_key(finding)) > 0;
    }

private:
    std::filesystem::path path_;
    std::optional<std::set<std::string>> held_;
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

std::string full_report_path(const std::string& path)
{
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace analysis
