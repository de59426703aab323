/*
 * Holds the workbench's document list as a flat three-column Qt table model (file name, state,
 * folder), together with the text built from it. Paths come in through expand_paths, which walks
 * folders for checkable files, and then DocumentModel::add, which normalises them, drops
 * duplicates and marks kinds it cannot check as skipped. Later changes go through update, so
 * attached views are told. state_text, duration_text and summary_lines turn entries into the
 * Chinese status, tooltip and summary text.
 */
#include "workbench/documents.h"

#include "workbench/office_documents.h"

#include "platform_qt/ui_helpers.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace workbench {

using platform::qs;

// Case-insensitive, so "A.DOCX" counts; only the last extension is looked at.
bool is_docx(const std::filesystem::path& path)
{
    std::string ext = platform::utf8_from_path(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".docx";
}

namespace {

// Dot names, and "~$" names as used by Office lock files.
bool hidden_or_lock(const std::filesystem::path& p)
{
    const std::string name = platform::utf8_from_path(p.filename());
    return name.starts_with('.') || name.starts_with("~$");
}

}  // namespace

// Paths that are not folders, including missing ones, pass through unchanged for add to judge.
// Folders are walked recursively; hidden or lock entries are skipped, along with everything under
// hidden subfolders. The walk keeps .docx files and, when other_kinds is set, convertible ones.
// Each folder's finds are sorted on their own and appended in input order. A walk error ends that
// folder with what was found so far.
std::vector<std::filesystem::path> expand_paths(const std::vector<std::filesystem::path>& paths, bool other_kinds)
{
    std::vector<std::filesystem::path> out;
    for (const auto& p : paths) {
        std::error_code ec;
        if (!std::filesystem::is_directory(p, ec)) {
            out.push_back(p);
            continue;
        }
        std::vector<std::filesystem::path> found;
        auto it = std::filesystem::recursive_directory_iterator(
            p, std::filesystem::directory_options::skip_permission_denied, ec);
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (hidden_or_lock(it->path())) {
                if (it->is_directory(ec)) it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file(ec) && (is_docx(it->path()) || (other_kinds && is_convertible(it->path()))))
                found.push_back(it->path());
        }
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

QString state_text(const DocumentEntry& e)
{
    switch (e.state) {
    case DocumentState::waiting: return QStringLiteral("等待");
    case DocumentState::checking:
        // A total of 0 means progress is not known yet.
        if (e.total == 0) return QStringLiteral("检测中");
        return QStringLiteral("检测中 %1/%2").arg(e.done).arg(e.total);
    case DocumentState::done: {
        const std::size_t n = e.outcome ? e.outcome->result.findings.size() : 0;
        return n == 0 ? QStringLiteral("完成（无错误）") : QStringLiteral("完成（%1 处）").arg(n);
    }
    case DocumentState::stopped: return QStringLiteral("已停止");
    case DocumentState::failed: return QStringLiteral("失败：") + e.reason;
    case DocumentState::skipped: return QStringLiteral("跳过：") + e.reason;
    }
    return {};
}

// Rounded to whole seconds: 59.6 → "1 分 0 秒", and 3725 → "1 小时 2 分", since seconds are dropped
// past an hour.
QString duration_text(double seconds)
{
    const long s = std::lround(seconds);
    if (s < 60) return QStringLiteral("%1 秒").arg(s);
    if (s < 3600) return QStringLiteral("%1 分 %2 秒").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 小时 %2 分").arg(s / 3600).arg((s % 3600) / 60);
}

// The first line counts documents by state and adds the time taken. The second line totals error
// stretches by source, largest first, with equal counts kept in source-name order. Then comes one
// line per failed document.
QStringList summary_lines(const std::vector<const DocumentEntry*>& checked, double seconds)
{
    std::size_t done = 0, failed = 0, stopped = 0, with_findings = 0, stretches = 0;
    std::map<std::string, std::size_t> by_source;
    QStringList failures;
    for (const DocumentEntry* e : checked) {
        switch (e->state) {
        case DocumentState::done: ++done; break;
        case DocumentState::failed:
            ++failed;
            failures << QStringLiteral("失败：%1：%2").arg(qs(platform::utf8_from_path(e->path.filename())), e->reason);
            break;
        case DocumentState::stopped: ++stopped; break;
        default: break;
        }
        // Any entry with an outcome counts toward findings, whatever its state.
        if (!e->outcome) continue;
        const auto& findings = e->outcome->result.findings;
        if (!findings.empty()) ++with_findings;
        for (const auto& [source, n] : analysis::stretches_by_source(findings)) {
            by_source[source] += n;
            stretches += n;
        }
    }
    QString first = QStringLiteral("本次检测了 %1 份文档：完成 %2 份").arg(checked.size()).arg(done);
    if (failed > 0) first += QStringLiteral("，失败 %1 份").arg(failed);
    if (stopped > 0) first += QStringLiteral("，已停止 %1 份").arg(stopped);
    first += QStringLiteral("；用时 %1").arg(duration_text(seconds));
    QStringList lines{first};
    if (stretches == 0) {
        lines << QStringLiteral("没有发现错误");
    } else {
        std::vector<std::pair<std::string, std::size_t>> kinds(by_source.begin(), by_source.end());
        std::stable_sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        QStringList parts;
        for (const auto& [source, n] : kinds) parts << QStringLiteral("%1 %2 处").arg(qs(source)).arg(n);
        lines << QStringLiteral("发现 %1 处错误，在 %2 份文档中：%3")
                     .arg(stretches)
                     .arg(with_findings)
                     .arg(parts.join(QStringLiteral("；")));
    }
    return lines + failures;
}

int DocumentModel::rowCount(const QModelIndex& parent) const
{
    // Flat list: child indexes have no rows.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int DocumentModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant DocumentModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const DocumentEntry& e = entry(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case 0: return qs(platform::utf8_from_path(e.path.filename()));
        case 1: return state_text(e);
        case 2: return platform::shown_path(e.path.parent_path());
        }
    }
    if (role == Qt::ToolTipRole) {
        QStringList lines{platform::shown_path(e.path)};
        if (e.outcome)
            for (const auto& l : e.outcome->lines) lines << qs(l);
        return lines.join(QLatin1Char('\n'));
    }
    return {};
}

QVariant DocumentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case 0: return QStringLiteral("文档");
    case 1: return QStringLiteral("状态");
    case 2: return QStringLiteral("文件夹");
    }
    return {};
}

// Returns how many entries were added. Paths already listed, or repeated within paths, are added
// once; skipped kinds are still listed, with their reason.
int DocumentModel::add(const std::vector<std::filesystem::path>& paths)
{
    std::set<std::filesystem::path> listed;
    for (const auto& e : entries_) listed.insert(e.path);
    std::vector<DocumentEntry> added;
    for (const auto& p : paths) {
        std::error_code ec;
        // Normalised absolute paths make "x/../b.docx" and "b.docx" in the same folder a single
        // entry; if absolute fails, the path is kept as given.
        std::filesystem::path full = std::filesystem::absolute(p, ec).lexically_normal();
        if (ec) full = p;
        if (!listed.insert(full).second) continue;
        DocumentEntry e;
        e.path = full;
        // Convertible kinds need an office program and are skipped with its message when none is
        // set; anything neither .docx nor convertible is skipped as well.
        if (is_convertible(full) && office_program.isEmpty()) {
            e.state = DocumentState::skipped;
            e.reason = office_missing_text();
        } else if (!is_docx(full) && !is_convertible(full)) {
            e.state = DocumentState::skipped;
            e.reason = QStringLiteral("不是 .docx 文档（只能检测 Word 2007 及以后的 .docx 文件）");
        }
        added.push_back(std::move(e));
    }
    if (added.empty()) return 0;
    const int first = rowCount();
    // A single insert notice covers the whole batch at the end of the list.
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    for (auto& e : added) entries_.push_back(std::move(e));
    endInsertRows();
    return static_cast<int>(added.size());
}

void DocumentModel::remove_rows(std::vector<int> rows)
{
    // Removing the highest rows first keeps the lower row numbers valid; duplicate rows are
    // dropped and out-of-range rows ignored.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int r : rows) {
        if (r < 0 || r >= rowCount()) continue;
        beginRemoveRows({}, r, r);
        entries_.erase(entries_.begin() + r);
        endRemoveRows();
    }
}

// Waiting, checking and stopped entries stay.
void DocumentModel::clear_finished()
{
    std::vector<int> rows;
    for (int r = 0; r < rowCount(); ++r) {
        const DocumentState s = entry(r).state;
        if (s == DocumentState::done || s == DocumentState::failed || s == DocumentState::skipped) rows.push_back(r);
    }
    remove_rows(std::move(rows));
}

// Out-of-range rows are ignored. Every column of the row is reported changed, because the state
// text and the tooltip both come from the entry.
void DocumentModel::update(int row, const std::function<void(DocumentEntry&)>& change)
{
    if (row < 0 || row >= rowCount()) return;
    change(entries_[static_cast<std::size_t>(row)]);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

}  // namespace workbench
