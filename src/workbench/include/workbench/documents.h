#pragma once

// The workbench's list of documents: each with its state (等待, 检测中 n/N, 完成, 已停止, 失败, 跳过) and, once
// checked, what the check came to.

#include "analysis/check_session.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace workbench {

enum class DocumentState {
    waiting,   // 等待
    checking,  // 检测中 n/N
    done,      // 完成 (findings)
    stopped,   // 已停止: the user stopped it; the next check goes on where it left off
    failed,    // 失败, with the reason
    skipped,   // not a .docx: listed with the reason, never checked
};

struct FindingRow;

// What checking a document came to, as the workbench keeps it.
struct DocumentOutcome {
    analysis::CheckResult result;
    std::vector<std::string> lines;  // result_lines(result)
    // The rows of its findings for 检测结果, made on the worker (none dismissed); nothing: made when shown.
    std::shared_ptr<const std::vector<FindingRow>> rows;
};

struct DocumentEntry {
    std::filesystem::path path;
    DocumentState state = DocumentState::waiting;
    QString reason;  // why it failed or was skipped
    std::size_t done = 0;
    std::size_t total = 0;
    std::shared_ptr<const DocumentOutcome> outcome;  // the last check's
    // What the last finished check went by (options, word lists, decisions); a document checked by other
    // rules than the present ones is out of date.
    std::string checked_with;
};

// True for a name ending in .docx (any case).
bool is_docx(const std::filesystem::path& path);

// The files a user named: files as they are, folders replaced by the .docx files under them (recursively, in
// name order, hidden entries and Word's lock files "~$…" left out); with other_kinds, the .doc, .wps, .rtf and
// .odt files under them as well.
std::vector<std::filesystem::path> expand_paths(const std::vector<std::filesystem::path>& paths,
                                                bool other_kinds = false);

// The text of a state as the list shows it.
QString state_text(const DocumentEntry& entry);

// How long something took, as 状态 says it: 12 秒, 3 分 5 秒, 1 小时 2 分.
QString duration_text(double seconds);

// What 状态 says when a check is over: how many documents were checked and what became of them, the time it
// took, the findings by where they came from, and each failure with its reason.
QStringList summary_lines(const std::vector<const DocumentEntry*>& checked, double seconds);

// 文档列表: one row a document; columns 文档, 状态, 文件夹.
class DocumentModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Adds documents not listed yet (the same file twice is listed once); a name not ending in .docx is listed
    // as skipped with the reason, unless it is a kind LibreOffice converts and office_program is set. How many
    // rows were added.
    int add(const std::vector<std::filesystem::path>& paths);
    void remove_rows(std::vector<int> rows);
    // Removes the documents whose check is over (完成, 失败, 跳过).
    void clear_finished();

    const std::vector<DocumentEntry>& entries() const { return entries_; }
    const DocumentEntry& entry(int row) const { return entries_.at(static_cast<std::size_t>(row)); }
    // Changes a row and tells the views.
    void update(int row, const std::function<void(DocumentEntry&)>& change);

    // LibreOffice's program, which turns .doc, .wps, .rtf and .odt into .docx; empty: not installed.
    QString office_program;

private:
    std::vector<DocumentEntry> entries_;
};

}  // namespace workbench
