/*
 * Turns a checked document's findings into table rows, serves them to views through FindingsModel,
 * and paints the sentence column with its wrong stretch marked. finding_rows either copies the
 * rows stored with the outcome, dropping dismissed fragments and stamping the document row, or
 * builds each row from analysis::finding_lines, turning code-point ranges into QString positions
 * with wrong_stretch. The model carries the stretch bounds in two custom roles, which
 * StretchDelegate reads back when drawing. Every change to rows_ is wrapped in Qt's reset, insert
 * or remove notifications so attached views stay in step.
 */
#include "workbench/findings.h"

#include "platform/file_system.h"
#include "platform_qt/ui_helpers.h"

#include <QApplication>
#include <QPainter>

namespace workbench {

using platform::qs;

std::pair<int, int> wrong_stretch(const QString& text, const analysis::CharRange& chars)
{
    // Converts the range from code points to UTF-16 units; a character outside the Basic
    // Multilingual Plane counts as two QString positions, so the two can differ.
    const analysis::CharRange at = analysis::utf16_range(text.toStdString(), chars);
    return {static_cast<int>(at.begin), static_cast<int>(at.end)};
}

QString suggestion_text(const FindingRow& r)
{
    std::optional<std::string> correction;
    // An empty optional means no correction is known, while an empty string means delete the
    // stretch; the deletion flag is what tells the second apart from the first.
    if (r.deletion || !r.suggestion.isEmpty()) correction = r.suggestion.toStdString();
    return qs(analysis::suggestion_wording(r.wrong.toStdString(), correction));
}

std::vector<FindingRow> finding_rows(int document_row, const DocumentEntry& entry, const std::set<std::string>& dismissed)
{
    std::vector<FindingRow> rows;
    // A document not checked yet, or one whose check left no outcome, yields no rows.
    if (!entry.outcome) return rows;
    const analysis::CheckResult& result = entry.outcome->result;
    // leave_out is tested before each use, since it may be empty.
    const analysis::LeaveFragmentOut leave_out = analysis::leave_out_dismissed(dismissed);
    if (const auto& made = entry.outcome->rows) {
        rows.reserve(made->size());
        // The stored rows are shared and const, so each kept one is copied and given this call's
        // document row.
        for (const FindingRow& r : *made) {
            // at() throws when a stored row names a finding or fragment the result does not have.
            const analysis::PlacedFinding& pf = result.findings.at(r.finding);
            if (leave_out && leave_out(pf.reply.text, pf.reply.item.vec_fragment.at(r.fragment))) continue;
            rows.push_back(r);
            rows.back().document = document_row;
        }
        return rows;
    }
    const QString document_name = qs(platform::utf8_from_path(entry.path.filename()));
    for (const analysis::FindingLine& line : analysis::finding_lines(result, leave_out)) {
        // A finding's fragments share its sentence and paragraph.
        const bool same_finding = !rows.empty() && rows.back().finding == line.finding;
        FindingRow r;
        r.document = document_row;
        r.finding = line.finding;
        r.fragment = line.fragment;
        r.document_name = document_name;
        // Reuses the previous row's sentence instead of converting it again; this relies on
        // finding_lines giving a finding's fragments one after another.
        r.sentence = same_finding ? rows.back().sentence : qs(result.findings[line.finding].reply.text);
        std::tie(r.wrong_begin, r.wrong_end) = wrong_stretch(r.sentence, line.wrong);
        r.wrong = qs(line.wrong_text);
        if (line.correction) {
            r.suggestion = qs(*line.correction);
            // An empty correction string marks a deletion; suggestion then stays empty.
            r.deletion = line.correction->empty();
            r.corrected = qs(line.corrected);
        }
        r.source = qs(line.source);
        r.citation = qs(line.citation);
        r.paragraph = same_finding ? rows.back().paragraph : line.paragraph ? qs(*line.paragraph) : QString();
        std::tie(r.sentence_begin, r.sentence_end) = wrong_stretch(r.paragraph, line.in_paragraph);
        rows.push_back(std::move(r));
    }
    return rows;
}

int FindingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : column_count;
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end give an empty QVariant rather than reaching row()'s at().
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FindingRow& r = row(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case sentence_column: return r.sentence;
        case suggestion_column: return suggestion_text(r);
        case source_column: return r.source;
        case document_column: return r.document_name;
        }
    }
    if (role == Qt::ToolTipRole) {
        if (index.column() == source_column && !r.citation.isEmpty()) return r.citation;
        if (index.column() == sentence_column) return r.sentence;
    }
    // The stretch roles are answered for every column; only the delegate asks for them.
    if (role == wrong_begin_role) return r.wrong_begin;
    if (role == wrong_end_role) return r.wrong_end;
    return {};
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case sentence_column: return QStringLiteral("句子");
    case suggestion_column: return QStringLiteral("建议");
    case source_column: return QStringLiteral("来源");
    case document_column: return QStringLiteral("文档");
    }
    return {};
}

void FindingsModel::set_rows(std::vector<FindingRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void FindingsModel::append_rows(std::vector<FindingRow> rows)
{
    if (rows.empty()) return;
    const int first = rowCount();
    // The last index is inclusive: appending 3 rows to 5 announces rows 5 to 7.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

int FindingsModel::remove_rows_if(const std::function<bool(const FindingRow&)>& drop)
{
    int removed = 0;
    // From the end, a run of neighbouring rows at a time.
    for (int r = rowCount() - 1; r >= 0;) {
        if (!drop(rows_[static_cast<std::size_t>(r)])) {
            --r;
            continue;
        }
        // Widens the run downwards so that a whole run of dropped rows costs one remove
        // notification.
        int first = r;
        while (first > 0 && drop(rows_[static_cast<std::size_t>(first - 1)])) --first;
        // With rows 2 to 4 dropped and r at 4, first walks to 2, three rows go at once, and the
        // scan goes on at row 1; going from the end leaves the indices below untouched. drop may
        // be called twice on a row, so it must give the same answer each time.
        beginRemoveRows({}, first, r);
        rows_.erase(rows_.begin() + first, rows_.begin() + r + 1);
        endRemoveRows();
        removed += r - first + 1;
        r = first - 1;
    }
    return removed;
}

void FindingsModel::remove_row(int r)
{
    // An index out of range is ignored.
    if (r < 0 || r >= rowCount()) return;
    beginRemoveRows({}, r, r);
    rows_.erase(rows_.begin() + r);
    endRemoveRows();
}

void StretchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Clamping keeps 0 ≤ begin ≤ end ≤ length: for text of length 4 with begin 6 and end 2, both
    // become 4 and nothing is marked.
    const int begin = std::clamp(index.data(FindingsModel::wrong_begin_role).toInt(), 0, static_cast<int>(text.size()));
    const int end = std::clamp(index.data(FindingsModel::wrong_end_role).toInt(), begin, static_cast<int>(text.size()));
    // The style then draws background, selection and focus but no text; the text is drawn by hand
    // below.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
    painter->save();
    // Clipping cuts off a sentence too wide for the cell.
    painter->setClipRect(area);
    QFont plain = opt.font;
    QFont marked = opt.font;
    if (selected) {
        marked.setBold(true);
        marked.setUnderline(true);
    }
    const QColor text_color = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    int x = area.left();
    const auto draw = [&](const QString& part, const QFont& font, bool mark) {
        if (part.isEmpty()) return;
        const QFontMetrics fm(font);
        const int w = fm.horizontalAdvance(part);
        const QRect r(x, area.top(), w, area.height());
        // A selected row's background is already the highlight, so there the mark is the bold,
        // underlined font instead of a fill.
        if (mark && !selected) {
            painter->fillRect(r.adjusted(0, 2, 0, -2), opt.palette.color(group, QPalette::Highlight));
            painter->setPen(opt.palette.color(group, QPalette::HighlightedText));
        } else {
            painter->setPen(text_color);
        }
        painter->setFont(font);
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, part);
        x += w;
    };
    // The three pieces are drawn left to right, x moving on by each piece's measured width.
    draw(text.left(begin), plain, false);
    draw(text.mid(begin, end - begin), marked, true);
    draw(text.mid(end), plain, false);
    // Puts back the pen, font and clip changed above, so later painting is unaffected.
    painter->restore();
}

}  // namespace workbench
