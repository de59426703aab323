// 导出: the findings the table shows, handed on as an Excel workbook or a CSV file, written off the window's
// thread.
#include "workbench/workbench_window.h"

#include "export/findings_export.h"
#include "platform/file_system.h"
#include "platform_qt/ui_helpers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace workbench {

using platform::qs;
using platform::u8;

// Returns false, with the reason in the status pane, when the file ending is not a known one or
// when no chosen document has been checked. True only means the write was queued, not that it
// succeeded. Selected rows are exported, or every row when none is selected, in row order.
bool WorkbenchWindow::export_findings(const QString& file)
{
    const std::filesystem::path target = platform::path_from_utf8(u8(file));
    if (!findings_export::format_for(target)) {
        status->appendPlainText(QStringLiteral("未导出：文件名应以 .xlsx（Excel 表格）或 .csv 结尾：") +
                                platform::shown_path(file));
        return false;
    }
    std::vector<int> rows;
    for (const QModelIndex& i : document_view->selectionModel()->selectedRows()) rows.push_back(i.row());
    if (rows.empty())
        for (int r = 0; r < documents.rowCount(); ++r) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    // What the window holds is taken as it is now; the rows are made from it and written on the worker.
    std::vector<std::pair<std::string, std::shared_ptr<const DocumentOutcome>>> checked;
    for (const int r : rows) {
        const DocumentEntry& e = documents.entry(r);
        if (e.outcome) checked.emplace_back(platform::utf8_from_path(e.path.filename()), e.outcome);
    }
    if (checked.empty()) {
        status->appendPlainText(QStringLiteral("未导出：所选文档还没有检测过，没有可导出的结果。"));
        return false;
    }
    // The outcomes are shared pointers and the dismissal set is a copy, so the worker never reads
    // the window's members while the user goes on working.
    background_.push([this, target, file, checked = std::move(checked), dismissed = dismissed_] {
        std::vector<findings_export::Row> table;
        for (const auto& [name, outcome] : checked)
            findings_export::append_rows(table, name, outcome->result,
                                         [&dismissed](const std::string& sentence, const analysis::ErrorFragment& f) {
                                             return dismissed.count(dismissal_key(sentence, f)) > 0;
                                         });
        const platform::Outcome written = findings_export::write_rows(target, table);
        const QString line =
            written ? QStringLiteral("已导出 %1 个文档的 %2 条检测结果到 %3")
                          .arg(checked.size())
                          .arg(table.size())
                          .arg(platform::shown_path(file))
                    : QStringLiteral("导出失败（%1）：%2。原有的文件没有改动。")
                          .arg(platform::shown_path(file), qs(written.message()));
        // The result line is queued back to the window's thread, so status is only touched from
        // there.
        QMetaObject::invokeMethod(this, [this, line] { status->appendPlainText(line); }, Qt::QueuedConnection);
    });
    return true;
}

void WorkbenchWindow::choose_export_file()
{
    const QString xlsx = QStringLiteral("Excel 表格 (*.xlsx)");
    const QString csv = QStringLiteral("CSV 文件，UTF-8 (*.csv)");
    // xlsx is offered first when it is available, and the suggested file name takes that filter's
    // ending.
    QString filter = findings_export::xlsx_available() ? xlsx : csv;
    const QString folder = settings_.last_folder.isEmpty() ? report_folder(settings_) : settings_.last_folder;
    const QString suggested = QDir(folder).filePath(QStringLiteral("检测结果") +
                                                    (filter == xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv")));
    const QString filters = findings_export::xlsx_available() ? xlsx + QStringLiteral(";;") + csv : csv;
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("导出检测结果"), suggested, filters, &filter);
    if (file.isEmpty()) return;
    // A name typed without its ending gets the one of the chosen kind.
    if (!findings_export::format_for(platform::path_from_utf8(u8(file))))
        file += filter == xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    // Whatever the chosen filter, the ending of the name decides the format written.
    export_findings(file);
}

}  // namespace workbench
