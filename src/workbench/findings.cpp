#include "workbench/findings.h"

#include "analysis/rules.h"
#include "platform/file_system.h"
#include "platform/gbk.h"
#include "platform_qt/ui_helpers.h"

#include <QApplication>
#include <QPainter>

namespace workbench {

using platform::qs;

namespace {

// The byte offsets where each UTF-8 character starts, then the size.
std::vector<std::size_t> utf8_starts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

// The QString length of a UTF-8 stretch.
int qlength(const std::string& text, std::size_t begin, std::size_t end)
{
    return static_cast<int>(qs(text.substr(begin, end - begin)).size());
}

// The UTF-8 byte offset of character number n (code points), clamped to the text.
std::size_t byte_of_char(const std::string& text, std::size_t n)
{
    const auto starts = utf8_starts(text);
    return starts[std::min(n, starts.size() - 1)];
}

}  // namespace

std::pair<int, int> wrong_stretch(const std::string& text, const analysis::ErrorFragment& f)
{
    const platform::GbkText gbk = platform::gbk_encode(text);
    const std::vector<std::size_t> chars = utf8_starts(text);
    if (gbk.starts.size() == chars.size() && f.begin_pos >= 0 && f.end_pos > f.begin_pos) {
        const auto b = std::find(gbk.starts.begin(), gbk.starts.end(), static_cast<std::size_t>(f.begin_pos));
        const auto e = std::find(gbk.starts.begin(), gbk.starts.end(), static_cast<std::size_t>(f.end_pos));
        if (b != gbk.starts.end() && e != gbk.starts.end()) {
            const std::size_t bb = chars[static_cast<std::size_t>(b - gbk.starts.begin())];
            const std::size_t eb = chars[static_cast<std::size_t>(e - gbk.starts.begin())];
            const int begin = qlength(text, 0, bb);
            return {begin, begin + qlength(text, bb, eb)};
        }
    }
    if (!f.ori_frag.empty()) {
        if (const std::size_t at = text.find(f.ori_frag); at != std::string::npos) {
            const int begin = qlength(text, 0, at);
            return {begin, begin + static_cast<int>(qs(f.ori_frag).size())};
        }
    }
    return {0, 0};
}

std::string dismissal_key(const std::string& sentence, const analysis::ErrorFragment& f)
{
    return sentence + '\x1f' + std::to_string(f.begin_pos) + '\x1f' + std::to_string(f.end_pos) + '\x1f' + f.rule;
}

std::vector<FindingRow> finding_rows(int document_row, const DocumentEntry& entry, const std::set<std::string>& dismissed)
{
    std::vector<FindingRow> rows;
    if (!entry.outcome) return rows;
    const auto& findings = entry.outcome->result.findings;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const analysis::PlacedFinding& pf = findings[i];
        QString paragraph;
        int sb = 0, se = 0;
        if (const auto it = entry.outcome->paragraphs.find(pf.sentence.origin.paragraph);
            it != entry.outcome->paragraphs.end()) {
            const std::string& p = it->second;
            const std::size_t b = byte_of_char(p, pf.sentence.origin.begin);
            const std::size_t e = byte_of_char(p, pf.sentence.origin.end);
            paragraph = qs(p);
            sb = qlength(p, 0, b);
            se = sb + qlength(p, b, e);
        }
        const auto& fragments = pf.reply.item.vec_fragment;
        for (std::size_t k = 0; k < fragments.size(); ++k) {
            const analysis::ErrorFragment& f = fragments[k];
            if (dismissed.count(dismissal_key(pf.reply.text, f))) continue;
            FindingRow r;
            r.document = document_row;
            r.finding = i;
            r.fragment = k;
            r.document_name = qs(platform::utf8_from_path(entry.path.filename()));
            r.sentence = qs(pf.reply.text);
            std::tie(r.wrong_begin, r.wrong_end) = wrong_stretch(pf.reply.text, f);
            r.wrong = qs(f.ori_frag);
            r.suggestion = qs(f.correct_frag);
            r.source = qs(analysis::finding_source(f.rule));
            r.citation = qs(analysis::rule_citation(f.rule, f.reason));
            r.paragraph = paragraph;
            r.sentence_begin = sb;
            r.sentence_end = se;
            rows.push_back(std::move(r));
        }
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
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FindingRow& r = row(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case sentence_column: return r.sentence;
        case suggestion_column:
            return r.suggestion.isEmpty() ? r.wrong + QStringLiteral("（无建议写法）")
                                          : r.wrong + QStringLiteral(" → ") + r.suggestion;
        case source_column: return r.source;
        case document_column: return r.document_name;
        }
    }
    if (role == Qt::ToolTipRole) {
        if (index.column() == source_column && !r.citation.isEmpty()) return r.citation;
        if (index.column() == sentence_column) return r.sentence;
    }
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

void FindingsModel::remove_row(int r)
{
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
    const int begin = std::clamp(index.data(FindingsModel::wrong_begin_role).toInt(), 0, static_cast<int>(text.size()));
    const int end = std::clamp(index.data(FindingsModel::wrong_end_role).toInt(), begin, static_cast<int>(text.size()));
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
    painter->save();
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
    draw(text.left(begin), plain, false);
    draw(text.mid(begin, end - begin), marked, true);
    draw(text.mid(end), plain, false);
    painter->restore();
}

}  // namespace workbench
