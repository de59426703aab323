// .doc, .wps, .rtf and .odt documents in the workbench: checked through LibreOffice when it is installed, the
// content's kind checked before LibreOffice sees the file, its silent failures caught, and without it the list
// says what to install.

#include "fixtures/workbench_setup.h"
#include "workbench/office_documents.h"
#include "workbench/workbench_window.h"

#include <gtest/gtest.h>

#include <QTableView>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;
using workbench::DocumentState;

namespace {

// LibreOffice's first start can take minutes on a busy machine.
bool serve_until(const std::function<bool()>& done) { return fixtures::serve_until(done, 180000); }

const std::string ole_header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// An RTF document of these paragraphs, their Chinese text as \u escapes.
std::string rtf(const QStringList& paragraphs)
{
    std::string body;
    for (const QString& text : paragraphs) {
        for (const QChar c : text) body += "\\u" + std::to_string(static_cast<short>(c.unicode())) + "?";
        body += "\\par ";
    }
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Noto Serif CJK SC;}}\\f0 " + body + "}";
}

std::string rtf(const QString& text)
{
    return rtf(QStringList{text});
}

struct OfficeDocuments : testing::Test {
    fixtures::TempDir dir;
    fakes::MemoryStore secrets;

    std::unique_ptr<workbench::WorkbenchWindow> window(const QString& office)
    {
        workbench::WorkbenchEnvironment env = fixtures::window_environment(dir, secrets);
        env.office_program = office;
        workbench::WorkbenchSettings s = fixtures::reporting_into(dir.path());
        s.engine = analysis::Engine::local;
        workbench::save_settings(env.settings_path, s);
        return std::make_unique<workbench::WorkbenchWindow>(std::move(env));
    }

    // A stand-in for LibreOffice that notes its arguments, one a line, and ends with success without making
    // anything, as LibreOffice does when it cannot read a file.
    QString silent_office()
    {
#ifdef _WIN32
        // A program of its own (tools/fake_office_win.cpp), told where to write by its environment.
        qputenv("CWX_FAKE_OFFICE_ARGUMENTS", fixtures::qpath(dir / "arguments.txt").toUtf8());
        return QStringLiteral(FAKE_OFFICE);
#else
        const fs::path script = dir / "soffice";
        fixtures::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                         (dir / "arguments.txt").string() + "'\nexit 0\n");
        ::chmod(script.c_str(), 0755);
        return QString::fromStdString(script.string());
#endif
    }
};

}  // namespace

TEST(OfficeKinds, contentMustMatchTheKindBeforeLibreOfficeSeesIt)
{
    fixtures::TempDir dir;
    const std::vector<std::tuple<std::string, std::string, bool>> files = {
        {"a.doc", ole_header + "rest", true},          {"b.WPS", ole_header, true},
        {"c.wps", "random bytes that are no document", false},
        {"d.rtf", "{\\rtf1\\ansi hello}", true},       {"e.rtf", "hello", false},
        {"f.odt", std::string("PK\x03\x04", 4) + "x", true}, {"g.odt", ole_header, false},
        {"h.doc", "", false},
    };
    for (const auto& [name, bytes, fits] : files) {
        fixtures::write_file(dir / name, bytes);
        EXPECT_EQ(workbench::signature_problem(dir / name).isEmpty(), fits) << name;
        EXPECT_TRUE(workbench::is_convertible(dir / name)) << name;
    }
    EXPECT_FALSE(workbench::is_convertible("a.docx"));
    EXPECT_FALSE(workbench::is_convertible("a.txt"));
}

#ifdef _WIN32
// On Windows LibreOffice is not on the search path: its installer puts it under Program Files.
TEST(OfficeKinds, libreOfficeUnderProgramFilesIsFound)
{
    fixtures::TempDir dir;
    const fs::path program = dir / "Program Files" / "LibreOffice" / "program" / "soffice.exe";
    fs::create_directories(program.parent_path());
    fixtures::write_file(program, "MZ");
    const char* variables[] = {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"};
    std::vector<QByteArray> saved;
    for (const char* v : variables) saved.push_back(qgetenv(v));
    for (const char* v : variables) qputenv(v, fixtures::qpath(dir / "empty").toUtf8());
    EXPECT_TRUE(workbench::find_office_program().isEmpty());
    qputenv("ProgramFiles", fixtures::qpath(dir / "Program Files").toUtf8());
    const QString found = workbench::find_office_program();
    for (std::size_t i = 0; i < saved.size(); ++i) qputenv(variables[i], saved[i]);
    ASSERT_FALSE(found.isEmpty());
    EXPECT_TRUE(fs::equivalent(platform::path_of(found), program)) << found.toStdString();
}
#endif

TEST_F(OfficeDocuments, withoutLibreOfficeTheListSaysWhatToInstall)
{
    fixtures::write_file(dir / "旧.doc", ole_header);
    auto w = window(QString());
    w->add_paths({dir / "旧.doc"});
    ASSERT_EQ(w->documents.rowCount(), 1);
    EXPECT_EQ(w->documents.entry(0).state, DocumentState::skipped);
    const QString reason = w->documents.entry(0).reason;
#ifdef _WIN32
    // No apt there: the text says where LibreOffice is had.
    const QString where = QStringLiteral("libreoffice.org");
    EXPECT_FALSE(reason.contains(QStringLiteral("apt"))) << reason.toStdString();
#else
    const QString where = QStringLiteral("apt install");
#endif
    EXPECT_TRUE(reason.contains(QStringLiteral("LibreOffice")) && reason.contains(where)) << reason.toStdString();
}

TEST_F(OfficeDocuments, aDocumentLibreOfficeMakesNothingOfFailsWithTheReason)
{
    const QString office = silent_office();
    fs::create_directories(dir / "带 空格");
    const fs::path doc = dir / "带 空格" / u8"会议 纪要.doc";
    fixtures::write_file(doc, ole_header + "the rest of a damaged document");
    fixtures::write_file(dir / "假的.wps", "random bytes that are no document");
    auto w = window(office);
    w->add_paths({doc, dir / "假的.wps"});
    ASSERT_EQ(w->documents.rowCount(), 2);
    EXPECT_EQ(w->documents.entry(0).state, DocumentState::waiting);
    ASSERT_TRUE(w->start_check());
    ASSERT_TRUE(serve_until([&] { return !w->running(); }));

    EXPECT_EQ(w->documents.entry(0).state, DocumentState::failed);
    EXPECT_TRUE(w->documents.entry(0).reason.contains(QStringLiteral("没有生成 .docx")))
        << w->documents.entry(0).reason.toStdString();
    EXPECT_EQ(w->documents.entry(1).state, DocumentState::failed);
    EXPECT_TRUE(w->documents.entry(1).reason.contains(QStringLiteral("不是 Word 97–2003 或 WPS 文档")))
        << w->documents.entry(1).reason.toStdString();

    // LibreOffice was asked once, for the document whose content fits, headless with a profile of its own;
    // the name went as one argument, spaces and all.
    const std::string said = fixtures::read_file(dir / "arguments.txt");
    EXPECT_NE(said.find("\n--headless\n"), std::string::npos) << said;
    EXPECT_EQ(said.rfind("-env:UserInstallation=file:///", 0), 0u) << said;
    EXPECT_EQ(said.find(platform::utf8_from_path(dir.path()) + "/config"), std::string::npos) << said;
    EXPECT_NE(said.find("\n" + platform::utf8_from_path(doc) + "\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("假的"), std::string::npos) << said;
}

TEST_F(OfficeDocuments, anRtfDocumentIsCheckedThroughLibreOffice)
{
    const QString office = workbench::find_office_program();
    if (office.isEmpty()) GTEST_SKIP() << "LibreOffice not installed";
    fixtures::write_file(dir / "通知.rtf", rtf(QStringLiteral("我们要再接再励，争取更大的胜利和新的成绩。")));
    auto w = window(office);
    w->add_paths({dir / "通知.rtf"});
    ASSERT_TRUE(w->start_check());
    ASSERT_TRUE(serve_until([&] { return !w->running(); }));
    ASSERT_EQ(w->documents.entry(0).state, DocumentState::done) << w->documents.entry(0).reason.toStdString();
    ASSERT_GE(w->findings.rowCount(), 1);
    EXPECT_TRUE(w->findings.row(0).wrong.contains(QStringLiteral("励")));
    const auto& result = w->documents.entry(0).outcome->result;
    ASSERT_TRUE(result.copy.has_value());
    EXPECT_TRUE(result.copy->failure.ok()) << platform::describe(result.copy->failure);
    // The reviewed copy is a .docx beside the report, named after the document.
    EXPECT_EQ(result.copy->path.parent_path(), result.report.parent_path());
    EXPECT_EQ(result.copy->path.extension(), ".docx");
    EXPECT_NE(platform::utf8_from_path(result.copy->path.filename()).find("通知"), std::string::npos);
    EXPECT_TRUE(fs::exists(result.copy->path));
    // The converted .docx was in a temporary folder, gone once the run was over.
    EXPECT_FALSE(fs::exists(result.document));
}

// 忽略 on a document LibreOffice converted: the copy is made again from the document converted once more.
TEST_F(OfficeDocuments, theCopyOfAConvertedDocumentIsMadeAgainAfterADismissal)
{
    const QString office = workbench::find_office_program();
    if (office.isEmpty()) GTEST_SKIP() << "LibreOffice not installed";
    const QString misspelt = QStringLiteral("我们要再接再励，争取更大的胜利和新的成绩。");
    const QString doubled = QStringLiteral("请在会议前把项目文件的的目录整理好。");
    fixtures::write_file(dir / "通知.rtf", rtf({misspelt, doubled}));
    auto w = window(office);
    w->add_paths({dir / "通知.rtf"});
    ASSERT_TRUE(w->start_check());
    ASSERT_TRUE(serve_until([&] { return !w->running(); }));
    ASSERT_EQ(w->documents.entry(0).state, DocumentState::done) << w->documents.entry(0).reason.toStdString();
    ASSERT_EQ(w->findings.rowCount(), 2);
    const auto& result = w->documents.entry(0).outcome->result;
    ASSERT_TRUE(result.copy && result.copy->failure.ok());
    EXPECT_EQ(result.copy->counts.changes, 2u);
    const fs::path copy = result.copy->path;

    w->findings_view->selectRow(0);
    w->dismiss_selected();
    ASSERT_TRUE(serve_until([&] { return w->status_text().contains(QStringLiteral("通知.rtf：校对稿")); }))
        << w->status_text().toStdString();
    EXPECT_TRUE(w->status_text().contains(QStringLiteral("校对稿已重新生成"))) << w->status_text().toStdString();
    const auto& remade = w->documents.entry(0).outcome->result;
    ASSERT_TRUE(remade.copy && remade.copy->failure.ok());
    EXPECT_EQ(remade.copy->path, copy);
    EXPECT_EQ(remade.copy->counts.changes, 1u);
    const std::string comments = fixtures::parts_of(fixtures::read_file(copy))["word/comments.xml"];
    EXPECT_EQ(comments.find("再接再厉"), std::string::npos);
    EXPECT_NE(comments.find("项目文件的目录"), std::string::npos);
}
