// 导出 in the workbench: the selected documents' findings (all when none is selected), without the dismissed
// ones, written in the background, and a name it cannot write refused with the reason.

#include "fixtures/workbench_setup.h"
#include "workbench/workbench_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <filesystem>

namespace fs = std::filesystem;

using fixtures::serve_until;

namespace {

// Each test gets a temporary folder, an in-memory secret store and a window whose settings, saved
// before it is built, use the local engine and report into that folder.
struct Export : testing::Test {
    fixtures::TempDir dir;
    fakes::MemoryStore secrets;
    std::unique_ptr<workbench::WorkbenchWindow> window;

    Export()
    {
        workbench::WorkbenchEnvironment env = fixtures::window_environment(dir, secrets);
        workbench::WorkbenchSettings s = fixtures::reporting_into(dir.path());
        s.engine = analysis::Engine::local;
        workbench::save_settings(env.settings_path, s);
        window = std::make_unique<workbench::WorkbenchWindow>(std::move(env));
    }

    // Writes each document as a one-paragraph docx, adds them all, starts a check and serves the
    // event loop until the run ends; a failed ASSERT here returns only from this helper.
    void check(const std::vector<std::pair<std::string, std::string>>& documents)
    {
        std::vector<fs::path> paths;
        for (const auto& [name, text] : documents) {
            paths.push_back(dir / name);
            fixtures::write_file(paths.back(), fixtures::make_docx(fixtures::para(text)));
        }
        window->add_paths(paths);
        ASSERT_TRUE(window->start_check());
        ASSERT_TRUE(serve_until([&] { return !window->running(); }));
    }

    // Exports into file and serves the window until the status area tells the outcome.
    std::string exported(const std::string& file)
    {
        // Counts occurrences of the export notice rather than testing for one, so a later export
        // in the same test is seen only when the count grows.
        const auto told = [&] { return window->status_text().count(QStringLiteral("已导出")); };
        const qsizetype before = told();
        // A refused export returns an empty string at once, without serving the loop.
        if (!window->export_findings(fixtures::qpath(dir / file))) return {};
        EXPECT_TRUE(serve_until([&] { return told() > before; })) << window->status_text().toStdString();
        return fixtures::read_file(dir / file);
    }
};

}  // namespace

TEST_F(Export, selectedDocumentsOrAllAndNeverTheDismissed)
{
    EXPECT_FALSE(window->export_button->isEnabled());  // nothing checked yet
    check({{"一.docx", "我们要再接再励，争取更大的胜利和新的成绩。"}, {"二.docx", "大家一定要再接再励，把工作做好。"}});
    EXPECT_TRUE(window->export_button->isEnabled());

    const std::string all = exported("全部.csv");
    // Each name is matched right after a CRLF, so it has to begin a row rather than appear inside
    // another field.
    EXPECT_NE(all.find("\r\n一.docx,1,"), std::string::npos) << all;
    EXPECT_NE(all.find("\r\n二.docx,1,"), std::string::npos) << all;

    // Selecting the second document restricts the export to it.
    window->document_view->selectRow(1);
    const std::string second = exported("第二个.csv");
    EXPECT_EQ(second.find("一.docx"), std::string::npos) << second;
    EXPECT_NE(second.find("\r\n二.docx,1,"), std::string::npos) << second;

    // A finding dismissed in the table is not handed on.
    window->document_view->clearSelection();
    ASSERT_GE(window->findings.rowCount(), 2);
    const int before = window->findings.rowCount();
    window->findings_view->selectRow(0);
    const std::string dismissed_document = window->findings.row(0).document_name.toStdString();
    window->dismiss_selected();
    ASSERT_EQ(window->findings.rowCount(), before - 1);
    const std::string rest = exported("其余.csv");
    // The dismissed finding's document must not begin any row of the new export.
    EXPECT_EQ(rest.find("\r\n" + dismissed_document + ","), std::string::npos) << rest;
}

TEST_F(Export, aNameOfAnotherKindIsRefusedAndNothingIsWritten)
{
    check({{"一.docx", "我们要再接再励，争取更大的胜利和新的成绩。"}});
    // An unsupported extension is refused at once: the call returns false, the status names .xlsx,
    // and no file appears.
    EXPECT_FALSE(window->export_findings(fixtures::qpath(dir / "结果.txt")));
    EXPECT_TRUE(window->status_text().contains(QStringLiteral(".xlsx"))) << window->status_text().toStdString();
    EXPECT_FALSE(fs::exists(dir / "结果.txt"));
}

TEST_F(Export, aFolderThatCannotBeWrittenIsToldAndTheWindowGoesOn)
{
    check({{"一.docx", "我们要再接再励，争取更大的胜利和新的成绩。"}});
    // The name itself is accepted; the missing folder only shows up later from the background
    // write, so the test serves the loop until the failure notice appears.
    ASSERT_TRUE(window->export_findings(fixtures::qpath(dir / u8"没有这个文件夹" / u8"结果.xlsx")));
    ASSERT_TRUE(serve_until([&] { return window->status_text().contains(QStringLiteral("导出失败")); }))
        << window->status_text().toStdString();
    EXPECT_TRUE(window->status_text().contains(QStringLiteral("原有的文件没有改动")));
}
