#pragma once

// 检测结果: every error fragment of the shown documents, one row each, with the wrong stretch marked in its
// sentence, the suggestion, and where it came from.

#include "workbench/documents.h"

#include "analysis/finding_lines.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace workbench {

// One error fragment as the table shows it.
struct FindingRow {
    int document = 0;           // row in the document list
    std::size_t finding = 0;    // index into the outcome's findings
    std::size_t fragment = 0;   // index into that reply's fragments
    QString document_name;
    QString sentence;           // the sentence as checked
    int wrong_begin = 0;        // the wrong stretch in sentence (QString positions)
    int wrong_end = 0;
    QString wrong;              // the stretch as the checker quotes it
    QString suggestion;         // its correction; empty when there is none, or when the stretch is to go
    bool deletion = false;      // the correction deletes the stretch
    QString corrected;          // the sentence with this correction made; empty when no correction is known
    QString source;             // 在线服务, 内置检查·同音字, …
    QString citation;           // the rule's clause or source line; empty for the service
    QString paragraph;          // the paragraph it stands in
    int sentence_begin = 0;     // where the sentence stands in paragraph (QString positions)
    int sentence_end = 0;
};

// A stretch of text given in characters (code points), in QString positions.
std::pair<int, int> wrong_stretch(const QString& text, const analysis::CharRange& chars);

// What the 建议 column says of a row: 的的 → 的 reads 删除重复的「的」, a stretch to delete 删除「 」, no
// correction 「…」（无建议写法）.
QString suggestion_text(const FindingRow& row);

// The rows of a document's findings (the outcome's own when it has them). Fragments in `dismissed` (by
// dismissal_key) are left out.
std::vector<FindingRow> finding_rows(int document_row, const DocumentEntry& entry,
                                     const std::set<std::string>& dismissed = {});

// What identifies a fragment of a sentence for dismissing it.
using analysis::dismissal_key;

// Columns: 句子, 建议, 来源, 文档.
class FindingsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { sentence_column, suggestion_column, source_column, document_column, column_count };
    enum Role { wrong_begin_role = Qt::UserRole + 1, wrong_end_role };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void set_rows(std::vector<FindingRow> rows);
    // Adds rows after the last.
    void append_rows(std::vector<FindingRow> rows);
    void remove_row(int row);
    // Removes every row for which drop holds; how many went.
    int remove_rows_if(const std::function<bool(const FindingRow&)>& drop);
    const std::vector<FindingRow>& rows() const { return rows_; }
    const FindingRow& row(int r) const { return rows_.at(static_cast<std::size_t>(r)); }

private:
    std::vector<FindingRow> rows_;
};

// Draws a sentence with its wrong stretch on the palette's highlight colours (underlined and bold in a
// selected row, whose whole background is the highlight already).
class StretchDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace workbench
