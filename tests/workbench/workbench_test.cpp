// The workbench's window on Qt's offscreen platform: documents added and checked on the worker thread with the
// built-in checker and with the fake service, its states, the findings, 停止, the status area; and the pieces
// it is made of (folders, the wrong stretch, word lists, settings).

#include "analysis/decisions.h"
#include "docx/docx_reader.h"
#include "fakes/fake_ecnet.h"
#include "fixtures/tracked_changes.h"
#include "fixtures/workbench_setup.h"
#include "settings/config_file.h"
#include "platform/results_store.h"
#include "workbench/dialogs.h"
#include "workbench/workbench_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>

#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using fixtures::make_docx;
using fixtures::para;
using fixtures::write_file;
using workbench::DocumentState;
using workbench::WorkbenchWindow;

namespace {

// Notes in the store at store_path that the service's change of `wrong` to `right` in `sentence` was turned
// down in each of the documents; false when the store did not open.
bool turn_down(const std::string& store_path, const std::string& sentence, const std::string& wrong,
               const std::string& right, std::initializer_list<const char*> documents)
{
    auto store = platform::ResultsStore::open(store_path);
    if (!store) return false;
    for (const char* document : documents)
        (*store)->record_decision({sentence, wrong, right, "service", document, platform::Decision::rejected});
    return true;
}

const std::string misspelt = "我们要再接再励，争取更大的胜利和新的成绩。";
const std::string clean = "今天我们讨论了项目的进度安排和下一步的工作。";
const std::string doubled = "请在会议前把项目文件的的目录整理好。";
const std::string misspelt_fixed = "我们要再接再厉，争取更大的胜利和新的成绩。";
const std::string doubled_fixed = "请在会议前把项目文件的目录整理好。";

// A reviewed copy as read back: its paragraphs with every change made and with every change undone, and what
// its comments say.
struct CopyText {
    std::vector<std::string> accepted;
    std::vector<std::string> rejected;
    std::string comments;
};

CopyText copy_text(const fs::path& copy)
{
    auto parts = fixtures::parts_of(fixtures::read_file(copy));
    const auto paragraphs = [](const platform::Result<platform::Document>& d) {
        std::vector<std::string> out;
        if (d)
            for (const auto& p : d->paragraphs) out.push_back(p.text);
        return out;
    };
    return {paragraphs(platform::parse_docx_xml(parts["word/document.xml"], "")),
            paragraphs(platform::parse_docx_xml(fixtures::rejected_xml(parts["word/document.xml"]), "")),
            parts["word/comments.xml"]};
}

// A path in the system's own form, every separator the preferred one: C:\项目 资料 on Windows.
QString native_text(fs::path path)
{
    path.make_preferred();
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QString::fromStdString(path.native());
#endif
}

struct Workbench : testing::Test {
    fixtures::TempDir dir;
    fakes::MemoryStore secrets;
    std::vector<QUrl> opened;
    bool opens = true;  // whether the system's default program takes what is opened
    std::unique_ptr<WorkbenchWindow> window = make_window();

    // The window's surroundings, all inside the test's folder.
    workbench::WorkbenchEnvironment environment()
    {
        workbench::WorkbenchEnvironment env = fixtures::window_environment(dir, secrets);
        env.open_url = [this](const QUrl& url) {
            opened.push_back(url);
            return opens;
        };
        return env;
    }

    std::unique_ptr<WorkbenchWindow> make_window()
    {
        workbench::WorkbenchEnvironment env = environment();
        // The reports go into the test's folder, not the home folder.
        workbench::WorkbenchSettings s = fixtures::reporting_into(dir.path());
        s.interval_seconds = 0;
        workbench::save_settings(env.settings_path, s);
        return std::make_unique<WorkbenchWindow>(std::move(env));
    }

    fs::path document(const std::string& name, const std::vector<std::string>& paragraphs)
    {
        std::string body;
        for (const auto& p : paragraphs) body += para(p);
        const fs::path path = dir / name;
        write_file(path, make_docx(body));
        return path;
    }

    void use_engine(const QString& label) { window->engine_box->setCurrentIndex(window->engine_box->findText(label)); }

    void use_service(const fakes::FakeEcnet& fake, const std::string& api_key, double interval)
    {
        workbench::WorkbenchSettings s = workbench::load_settings(fixtures::qpath(dir / "config" / "workbench.ini"));
        s.app_id = "1234";
        s.api_key = api_key;
        s.endpoint = fake.base();
        s.interval_seconds = interval;
        workbench::save_settings(fixtures::qpath(dir / "config" / "workbench.ini"), s);
        secrets.secret = "good-secret-key";
        window = make_window_keeping_settings();
        use_engine(QStringLiteral("在线服务"));
    }

    std::unique_ptr<WorkbenchWindow> make_window_keeping_settings()
    {
        return std::make_unique<WorkbenchWindow>(environment());
    }

    DocumentState state(int row) const { return window->documents.entry(row).state; }

    bool run_to_end()
    {
        if (!window->start_check()) return false;
        return fixtures::serve_until([&] { return !window->running(); });
    }
};

TEST_F(Workbench, builtInCheckListsFindingsAndWritesTheReviewedCopy)
{
    const fs::path bad = document("通知.docx", {misspelt, clean});
    write_file(dir / "笔记.txt", "不是文档");
    window->add_paths({bad, dir / "笔记.txt"});
    ASSERT_EQ(window->documents.rowCount(), 2);
    EXPECT_EQ(state(1), DocumentState::skipped);
    EXPECT_TRUE(workbench::state_text(window->documents.entry(1)).contains(QStringLiteral(".docx")));

    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(state(0), DocumentState::done);
    EXPECT_EQ(state(1), DocumentState::skipped);  // never checked

    ASSERT_GE(window->findings.rowCount(), 1);
    const workbench::FindingRow& f = window->findings.row(0);
    EXPECT_EQ(f.sentence.mid(f.wrong_begin, f.wrong_end - f.wrong_begin), f.wrong);
    EXPECT_TRUE(f.wrong.contains(QStringLiteral("励")));
    EXPECT_TRUE(f.suggestion.contains(QStringLiteral("厉")));
    EXPECT_TRUE(f.source.startsWith(QStringLiteral("内置检查")));
    EXPECT_TRUE(workbench::state_text(window->documents.entry(0)).startsWith(QStringLiteral("完成")));

    const auto& outcome = *window->documents.entry(0).outcome;
    ASSERT_TRUE(outcome.result.copy.has_value());
    EXPECT_TRUE(outcome.result.copy->failure.ok());
    EXPECT_TRUE(fs::exists(outcome.result.copy->path));
    EXPECT_EQ(outcome.result.copy->path.parent_path(), dir / "分析结果");
    EXPECT_TRUE(fs::exists(outcome.result.report));

    // Selecting the finding shows its paragraph; the actions open what the check wrote.
    window->findings_view->selectRow(0);
    EXPECT_TRUE(window->paragraph_view->toPlainText().contains(QString::fromStdString(misspelt)));
    ASSERT_TRUE(window->copy_suggestion_button->isEnabled());
    window->copy_selected_suggestion();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("我们要再接再厉，争取更大的胜利和新的成绩。"));
    window->open_copy();
    window->open_report();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(platform::path_of(opened[0].toLocalFile()), outcome.result.copy->path);
    EXPECT_EQ(platform::path_of(opened[1].toLocalFile()), outcome.result.report);
}

// Paths are shown as the system writes them (C:\项目 资料\项目说明 初稿.docx on Windows, never C:/项目 资料/…):
// the document's folder and its whole path in the list, and the status area's lines that name a file.
TEST_F(Workbench, pathsAreShownInTheSystemsOwnForm)
{
    const fs::path folder = dir / "项目 资料";
    fs::create_directories(folder);
    const fs::path doc = folder / u8"项目说明 初稿.docx";
    write_file(doc, make_docx(para(misspelt)));
    window->add_paths({doc});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    const auto outcome = window->documents.entry(0).outcome;
    ASSERT_TRUE(outcome->result.copy && outcome->result.copy->failure.ok());

    opens = false;
    window->open_copy();
    const fs::path exported = folder / u8"检测结果.csv";
    ASSERT_TRUE(window->export_findings(fixtures::qpath(exported)));
    ASSERT_TRUE(fixtures::serve_until([&] { return window->status_text().contains(QStringLiteral("已导出")); }))
        << window->status_text().toStdString();
    EXPECT_FALSE(window->export_findings(fixtures::qpath(folder / u8"检测结果.txt")));

    const QString status = window->status_text();
    const auto listed = [&](int column, int role) {
        return window->documents.data(window->documents.index(0, column), role).toString();
    };
    struct Case {
        const char* where;
        QString shown;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"folder column", listed(2, Qt::DisplayRole), native_text(folder)},
        {"tooltip", listed(0, Qt::ToolTipRole).section(QLatin1Char('\n'), 0, 0), native_text(doc)},
        {"copy that did not open", status,
         QStringLiteral("无法用默认程序打开：") + native_text(outcome->result.copy->path)},
        {"export", status, QStringLiteral("条检测结果到 ") + native_text(exported)},
        {"export refused", status, QStringLiteral("结尾：") + native_text(folder / u8"检测结果.txt")},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.shown.contains(c.expected))
            << c.where << ": " << c.expected.toStdString() << " not in\n" << c.shown.toStdString();
}

TEST_F(Workbench, documentThatCannotBeOpenedFailsWithTheReasonAndTheRestGoOn)
{
    write_file(dir / "坏.docx", "not a zip");
    const fs::path good = document("好.docx", {misspelt});
    window->add_paths({good, dir / "坏.docx"});
    EXPECT_EQ(window->progress->text(), QString()) << "before any check";
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(state(0), DocumentState::done);
    EXPECT_EQ(state(1), DocumentState::failed);
    EXPECT_FALSE(window->documents.entry(1).reason.isEmpty());
    // The last document had no sentences to count: the bar shows no figures rather than "0/1".
    EXPECT_EQ(window->progress->text(), QString()) << window->progress->text().toStdString();
}

TEST_F(Workbench, knownWordAddedFromAFindingIsNotFlaggedNextTime)
{
    window->add_paths({document("通知.docx", {misspelt})});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    ASSERT_GE(window->findings.rowCount(), 1);
    const std::string word = window->findings.row(0).wrong.toStdString();
    window->findings_view->selectRow(0);
    window->add_selected_to_known_words();
    // Gone from the list once the word is saved: the worker saves it, then tells the window.
    ASSERT_TRUE(fixtures::serve_until([&] { return window->saved() && window->findings.rowCount() == 0; }));
    const std::string known = fixtures::read_file(dir / "config" / "known-words.txt");
    EXPECT_NE(known.find(word), std::string::npos);

    ASSERT_TRUE(run_to_end());  // every document done: checked again
    EXPECT_EQ(state(0), DocumentState::done);
    EXPECT_EQ(window->findings.rowCount(), 0);
}

TEST_F(Workbench, dismissedFindingIsGoneFromTheTableAndFromLaterChecksAndCopies)
{
    window->add_paths({document("通知.docx", {misspelt})});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    ASSERT_EQ(window->findings.rowCount(), 1);
    const auto first = window->documents.entry(0).outcome;
    ASSERT_TRUE(first->result.copy.has_value());
    fs::remove(first->result.copy->path);
    window->findings_view->selectRow(0);
    window->dismiss_selected();
    EXPECT_EQ(window->findings.rowCount(), 0);
    ASSERT_TRUE(fixtures::serve_until([&] { return window->saved(); }));

    // A new window (nothing remembered but the store): the check leaves it out and writes no reviewed copy.
    window = make_window_keeping_settings();
    use_engine(QStringLiteral("内置检查"));
    window->add_paths({dir / "通知.docx"});
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(state(0), DocumentState::done);
    EXPECT_EQ(window->findings.rowCount(), 0);
    EXPECT_FALSE(window->documents.entry(0).outcome->result.copy.has_value());
    EXPECT_FALSE(fs::exists(first->result.copy->path));
}

TEST_F(Workbench, stopEndsAPacedServiceRunAndTheNextRunGoesOnWhereItStopped)
{
    fakes::FakeEcnet fake;
    std::vector<std::string> sentences;
    for (int i = 0; i < 6; ++i) sentences.push_back("第" + std::to_string(i) + "段：" + clean);
    const fs::path doc = document("长文.docx", sentences);
    // A pause far longer than the test may take: the run ends only if 停止 cuts it short.
    use_service(fake, "good-api-key", 600);
    window->add_paths({doc});
    ASSERT_TRUE(window->start_check());
    ASSERT_TRUE(fixtures::serve_until([&] { return !fake.ecnet_requests().empty(); }));
    // The list and the bar follow the run; the time left is reckoned at the service's pace.
    ASSERT_TRUE(fixtures::serve_until([&] {
        return workbench::state_text(window->documents.entry(0)) == QStringLiteral("检测中 1/6");
    }));
    EXPECT_EQ(window->progress->value(), 1);
    EXPECT_EQ(window->progress->maximum(), 6);
    EXPECT_TRUE(window->time_left->text().startsWith(QStringLiteral("剩余约 "))) << window->time_left->text().toStdString();
    EXPECT_TRUE(window->stop_button->isEnabled());
    EXPECT_FALSE(window->start_button->isEnabled());
    window->stop_check();
    ASSERT_TRUE(fixtures::serve_until([&] { return !window->running(); }, 20000));
    EXPECT_EQ(state(0), DocumentState::stopped);
    const std::size_t sent = fake.ecnet_requests().size();
    EXPECT_LT(sent, sentences.size());

    // Again, at full pace: only what was not answered is sent.
    use_service(fake, "good-api-key", 0);
    window->add_paths({doc});
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(state(0), DocumentState::done);
    EXPECT_EQ(fake.ecnet_requests().size(), sentences.size());
}

TEST_F(Workbench, refusedKeysAreToldOnceAndTheOtherDocumentsWait)
{
    fakes::FakeEcnet fake;
    use_service(fake, "wrong-api-key", 0);
    window->add_paths({document("一.docx", {clean, misspelt}), document("二.docx", {clean})});
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(state(0), DocumentState::failed);
    EXPECT_EQ(state(1), DocumentState::waiting);
    const QString text = window->status_text();
    EXPECT_EQ(text.count(QStringLiteral("在线服务不再接受请求")), 1) << text.toStdString();
    EXPECT_EQ(fake.ecnet_requests().size(), 0u);
}

TEST_F(Workbench, serviceWithoutCredentialsDoesNotStartAndSaysWhatIsMissing)
{
    // Nothing configured: the built-in checker is preselected.
    EXPECT_EQ(window->engine(), analysis::Engine::local);
    use_engine(QStringLiteral("在线服务"));
    window->add_paths({document("通知.docx", {misspelt})});
    EXPECT_FALSE(window->start_check());
    EXPECT_TRUE(window->status_text().contains(QStringLiteral("SECRET_KEY")));
    EXPECT_EQ(state(0), DocumentState::waiting);
}

TEST_F(Workbench, controlsAreAnnouncedByTheirLabels)
{
    const std::vector<std::pair<QWidget*, QString>> controls = {
        {window->add_files_button, QStringLiteral("添加文件")}, {window->add_folder_button, QStringLiteral("添加文件夹")},
        {window->start_button, QStringLiteral("开始检测")},     {window->stop_button, QStringLiteral("停止")},
        {window->settings_button, QStringLiteral("设置")},      {window->open_report_button, QStringLiteral("打开报告")},
        {window->open_copy_button, QStringLiteral("打开校对稿")}, {window->engine_box, QStringLiteral("检测方式")},
        {window->semicolon_box, QStringLiteral("中文分号分句")}, {window->copy_box, QStringLiteral("生成校对稿")},
        {window->fresh_box, QStringLiteral("重新检测全部")},     {window->document_view, QStringLiteral("文档列表")},
        {window->findings_view, QStringLiteral("检测结果")},     {window->status, QStringLiteral("状态")},
    };
    for (const auto& [w, label] : controls) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), label);
    }
    EXPECT_EQ(window->windowTitle(), QStringLiteral("澄文匣工作台"));
    EXPECT_EQ(window->add_files_button->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(window->start_button->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(window->stop_button->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(window->copy_box->isChecked());
}

TEST_F(Workbench, remembersTheEngineAndTheOptions)
{
    use_engine(QStringLiteral("两者"));
    window->semicolon_box->setChecked(true);
    window->close();
    const auto s = workbench::load_settings(fixtures::qpath(dir / "config" / "workbench.ini"));
    ASSERT_TRUE(s.engine.has_value());
    EXPECT_EQ(*s.engine, analysis::Engine::both);
    EXPECT_TRUE(s.at_semicolon);
    EXPECT_FALSE(s.geometry.isEmpty());
}

// Ctrl+Q closes the window as the close button does: the choices are remembered.
TEST_F(Workbench, controlQClosesTheWindowAndRemembersTheChoices)
{
    use_engine(QStringLiteral("两者"));
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q"));
    QApplication::sendEvent(focused, &press);
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    const auto s = workbench::load_settings(fixtures::qpath(dir / "config" / "workbench.ini"));
    ASSERT_TRUE(s.engine.has_value());
    EXPECT_EQ(*s.engine, analysis::Engine::both);
}

TEST(WorkbenchPieces, foldersBringTheirDocxFilesRecursively)
{
    fixtures::TempDir dir;
    fs::create_directories(dir / "a" / "b");
    fs::create_directories(dir / ".hidden");
    for (const char* f : {"a/一.docx", "a/b/二.DOCX", "a/笔记.txt", "a/~$一.docx", ".hidden/三.docx"})
        write_file(dir / f, "x");
    const auto found = workbench::expand_paths({dir.path(), dir / "a" / u8"笔记.txt"});
    const std::vector<fs::path> expected = {dir / "a" / "b" / u8"二.DOCX", dir / "a" / u8"一.docx", dir / "a" / u8"笔记.txt"};
    EXPECT_EQ(found, expected);
}

TEST(WorkbenchPieces, wrongStretchFollowsTheGbkOffsets)
{
    struct Case {
        const char* name;
        std::string text;
        analysis::ErrorFragment fragment;
        std::pair<int, int> expected;
    };
    const std::vector<Case> cases = {
        {"chinese", "我们要再接再励。", {6, 14, "再接再励", "再接再厉", ""}, {3, 7}},
        {"after latin", "ab的的c。", {2, 6, "的的", "的", ""}, {2, 4}},
        // An emoji GBK lacks is one byte as sent, one character, and two QString positions.
        {"after a character beyond the BMP", "😀的的。", {1, 5, "的的", "的", ""}, {2, 4}},
        {"offsets off the text, quoted stretch found", "再接再励。", {90, 99, "接再", "", ""}, {1, 3}},
        {"neither", "再接再励。", {90, 99, "没有", "", ""}, {5, 5}},
    };
    for (const auto& c : cases) {
        analysis::CorrectionReply reply;
        reply.text = c.text;
        reply.item.vec_fragment = {c.fragment};
        const auto chars = analysis::wrong_stretches(reply);
        ASSERT_EQ(chars.size(), 1u) << c.name;
        EXPECT_EQ(workbench::wrong_stretch(QString::fromStdString(c.text), chars[0]), c.expected) << c.name;
    }
}

// What the 建议 column says and what 复制建议 copies: a deletion says what goes, the doubled character says so,
// and the corrected sentence is the sentence with the change made.
TEST(WorkbenchPieces, deletionsSaySoAndTheCorrectedSentenceIsCopied)
{
    struct Case {
        const char* name;
        std::string text;
        std::string query;  // the whole sentence as corrected
        analysis::ErrorFragment fragment;
        QString shown;
        QString corrected;  // empty: nothing to copy
    };
    const std::vector<Case> cases = {
        {"stray space", "我们 要开会。", "我们要开会。", {4, 5, " ", "", "space"}, QStringLiteral("删除「 」"),
         QStringLiteral("我们要开会。")},
        {"doubled", "文件的的目录。", "文件的目录。", {4, 8, "的的", "的", "doubled"}, QStringLiteral("删除重复的「的」"),
         QStringLiteral("文件的目录。")},
        {"replaced", "要再接再励。", "要再接再厉。", {2, 10, "再接再励", "再接再厉", ""},
         QStringLiteral("再接再励 → 再接再厉"), QStringLiteral("要再接再厉。")},
        {"from the whole sentence", "要再接再励。", "要再接再厉。", {2, 10, "再接再励", "", ""},
         QStringLiteral("再接再励 → 再接再厉"), QStringLiteral("要再接再厉。")},
        {"no correction known", "要再接再励。", "完全不同的一句。", {2, 10, "再接再励", "", ""},
         QStringLiteral("再接再励（无建议写法）"), QString()},
    };
    for (const auto& c : cases) {
        workbench::DocumentEntry entry;
        entry.path = "/tmp/通知.docx";
        auto outcome = std::make_shared<workbench::DocumentOutcome>();
        analysis::PlacedFinding f;
        f.sentence.text = c.text;
        f.reply.text = c.text;
        f.reply.item.correct_query = c.query;
        f.reply.item.vec_fragment = {c.fragment};
        outcome->result.findings = {f};
        entry.outcome = outcome;
        const auto rows = workbench::finding_rows(0, entry);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(workbench::suggestion_text(rows[0]), c.shown) << c.name;
        EXPECT_EQ(rows[0].corrected, c.corrected) << c.name;
    }
}

TEST(WorkbenchPieces, preselectedEngineNeedsCredentialsForTheService)
{
    struct Case {
        std::optional<analysis::Engine> remembered;
        bool credentials;
        analysis::Engine expected;
    };
    using E = analysis::Engine;
    const std::vector<Case> cases = {
        {std::nullopt, false, E::local}, {std::nullopt, true, E::service}, {E::both, false, E::local},
        {E::both, true, E::both},        {E::local, true, E::local},
    };
    for (const auto& c : cases) {
        workbench::WorkbenchSettings s;
        s.engine = c.remembered;
        if (c.credentials) s.app_id = s.api_key = "x";
        EXPECT_EQ(workbench::preselected_engine(s), c.expected);
    }
}

TEST(WorkbenchPieces, wordListsDialogNamesTheLinesItCannotUseAndSavesBoth)
{
    fixtures::TempDir dir;
    const fs::path typos = dir / "cfg" / "typos.txt";
    const fs::path known = dir / "cfg" / "known-words.txt";
    workbench::WordListsDialog dialog(platform::utf8_from_path(typos), platform::utf8_from_path(known));
    dialog.typos->setPlainText(QStringLiteral("# 我的对照\n帐号\t账号\n励\t厉\n只有一列\n"));
    dialog.known_words->setPlainText(QStringLiteral("澄文匣\n澄文匣\n"));
    const QStringList problems = dialog.check();
    ASSERT_EQ(problems.size(), 3) << problems.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("错别字对照 第 3 行：")));
    EXPECT_TRUE(problems[1].startsWith(QStringLiteral("错别字对照 第 4 行：")));
    EXPECT_TRUE(problems[2].startsWith(QStringLiteral("已知词语 第 2 行：")));
    ASSERT_TRUE(dialog.save());
    EXPECT_EQ(fixtures::read_file(typos), "# 我的对照\n帐号\t账号\n励\t厉\n只有一列\n");
    EXPECT_EQ(fixtures::read_file(known), "澄文匣\n澄文匣\n");
}

TEST(WorkbenchPieces, wordListsDialogListsTheLearnedExceptionsAndForgetsThem)
{
    fixtures::TempDir dir;
    const std::string store_path = platform::utf8_from_path(dir / "data" / "results.sqlite3");
    // Turned down in two documents: learned. In one only: not yet.
    ASSERT_TRUE(turn_down(store_path, "我们的帐号已经开通。", "帐号", "账号", {"/甲/合同.docx", "/乙/纪要.docx"}));
    ASSERT_TRUE(turn_down(store_path, "再接再励。", "再接再励", "再接再厉", {"/甲/合同.docx"}));
    workbench::WordListsDialog dialog(platform::utf8_from_path(dir / "cfg" / "typos.txt"),
                                      platform::utf8_from_path(dir / "cfg" / "known.txt"), store_path);
    ASSERT_EQ(dialog.learned->count(), 1);
    const QString line = dialog.learned->item(0)->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("帐号 → 账号（在线服务），拒绝于："))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("合同.docx")) && line.contains(QStringLiteral("纪要.docx")));
    ASSERT_TRUE(dialog.forget_button->isEnabled());

    dialog.forget_button->click();
    EXPECT_FALSE(dialog.forget_button->isEnabled());
    ASSERT_EQ(dialog.learned->count(), 2);
    EXPECT_EQ(dialog.learned->item(1)->text(), QStringLiteral("已忘记 1 条学到的例外。"));
    auto store = platform::ResultsStore::open(store_path);
    ASSERT_TRUE(store);
    EXPECT_TRUE(analysis::learned_exceptions(**store).empty());
    // Each sentence's own rejection stays.
    EXPECT_EQ(analysis::dismissed_in(**store, "我们的帐号已经开通。").size(), 1u);

    // Without a store (none made yet) the tab says so and offers nothing to forget.
    workbench::WordListsDialog fresh(platform::utf8_from_path(dir / "cfg" / "typos.txt"),
                                     platform::utf8_from_path(dir / "cfg" / "known.txt"),
                                     platform::utf8_from_path(dir / "none" / "results.sqlite3"));
    ASSERT_EQ(fresh.learned->count(), 1);
    EXPECT_EQ(fresh.learned->item(0)->text(), QStringLiteral("还没有学到的例外。"));
    EXPECT_FALSE(fresh.forget_button->isEnabled());
    EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST(WorkbenchPieces, knownWordIsAppendedOnce)
{
    fixtures::TempDir dir;
    const fs::path known = dir / "cfg" / "known-words.txt";
    EXPECT_TRUE(workbench::add_known_word(platform::utf8_from_path(known), "澄文匣").isEmpty());
    write_file(known, fixtures::read_file(known) + "# 产品\n甲方乙");  // a last line without its newline
    EXPECT_TRUE(workbench::add_known_word(platform::utf8_from_path(known), "澄文匣").isEmpty());
    EXPECT_TRUE(workbench::add_known_word(platform::utf8_from_path(known), "丙丁").isEmpty());
    EXPECT_EQ(fixtures::read_file(known), "澄文匣\n# 产品\n甲方乙\n丙丁\n");
}

TEST(WorkbenchPieces, settingsImportReadsTheWindowsInfoPkl)
{
    fixtures::TempDir dir;
    settings::ConfigRecord record{"5678", "api-key-from-pkl", std::nullopt, true};
    write_file(dir / "info.pkl", settings::encode_config(record));
    workbench::SettingsDialog dialog({}, QStringLiteral("kept-secret"));
    EXPECT_TRUE(dialog.import_config(fixtures::qpath(dir / "info.pkl")).isEmpty());
    workbench::WorkbenchSettings s;
    dialog.apply_to(s);
    EXPECT_EQ(s.app_id, "5678");
    EXPECT_EQ(s.api_key, "api-key-from-pkl");
    EXPECT_EQ(dialog.secret(), QStringLiteral("kept-secret"));
    EXPECT_FALSE(dialog.import_config(fixtures::qpath(dir / "missing.pkl")).isEmpty());
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// 从校对稿学习: the copy as the user left it (the change rejected) is read back, and the finding is not reported
// again.
TEST_F(Workbench, learningFromTheCopyKeepsARejectedFindingOut)
{
    window->add_paths({document("通知.docx", {misspelt})});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    ASSERT_EQ(window->findings.rowCount(), 1);
    const auto outcome = window->documents.entry(0).outcome;
    ASSERT_TRUE(outcome->result.copy.has_value());
    write_file(outcome->result.copy->path, make_docx(para(misspelt)));  // every change rejected
    window->document_view->selectRow(0);
    ASSERT_TRUE(window->learn_button->isEnabled());
    EXPECT_EQ(window->learn_button->accessibleName(), QStringLiteral("从校对稿学习"));
    window->learn_from_copy();
    ASSERT_TRUE(fixtures::serve_until([&] { return window->status_text().contains(QStringLiteral("拒绝 1 处")); }))
        << window->status_text().toStdString();

    // The about box counts the decision under its rule.
    EXPECT_TRUE(window->about_text().contains(QStringLiteral("拒绝 1"))) << window->about_text().toStdString();

    window = make_window_keeping_settings();
    use_engine(QStringLiteral("内置检查"));
    window->add_paths({dir / "通知.docx"});
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(window->findings.rowCount(), 0);
}

// A reviewed copy the user worked on is not overwritten by the next check: what they decided is learned, their
// file is kept under a name of its own, and 状态 says so.
TEST_F(Workbench, aCopyTheUserEditedIsLearnedFromAndKeptAndStatusSaysSo)
{
    window->add_paths({document("通知.docx", {misspelt})});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    const auto outcome = window->documents.entry(0).outcome;
    ASSERT_TRUE(outcome->result.copy.has_value());
    const auto copy = outcome->result.copy->path;
    write_file(copy, make_docx(para(misspelt)));  // every change rejected, then saved

    window = make_window_keeping_settings();
    use_engine(QStringLiteral("内置检查"));
    window->add_paths({dir / "通知.docx"});
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(window->status_text().contains(QStringLiteral("校对稿在上次生成后被编辑过，已从中学习（接受 0 处，拒绝 1 处）")))
        << window->status_text().toStdString();
    EXPECT_EQ(window->findings.rowCount(), 0);
    std::size_t kept = 0;
    for (const auto& e : fs::directory_iterator(copy.parent_path()))
        if (platform::utf8_from_path(e.path().filename()).find("_校对（已编辑") != std::string::npos) ++kept;
    EXPECT_EQ(kept, 1u);
}

// When a check is over, 状态 sums it up: documents and what became of them, the time taken, the findings by
// where they came from, each failure with its reason. The bar shows the batch as well as the sentences.
TEST_F(Workbench, aCheckEndsWithASummaryAndTheBarShowsTheBatch)
{
    const fs::path bad = document("通知.docx", {misspelt, clean});
    const fs::path fine = document("纪要.docx", {clean});
    write_file(dir / "坏.docx", "不是Word文档");
    window->add_paths({bad, fine, dir / "坏.docx"});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(window->progress->format().startsWith(QStringLiteral("文档 3/3"))) << window->progress->format().toStdString();
    const QString text = window->status_text();
    EXPECT_TRUE(text.contains(QStringLiteral("本次检测了 3 份文档：完成 2 份，失败 1 份；用时 "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("发现 1 处错误，在 1 份文档中：内置检查"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("失败：坏.docx：") + window->documents.entry(2).reason)) << text.toStdString();
}

// Each document's report is its own, named after the whole file name: two names alike in their first six
// characters no longer share one, and 打开报告 opens the right one.
TEST_F(Workbench, eachDocumentHasAReportOfItsOwn)
{
    window->add_paths({document("项目总结报告初稿.docx", {misspelt}), document("项目总结报告终稿.docx", {misspelt})});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(window->documents.entry(0).outcome->result.report, dir / "分析结果" / u8"项目总结报告初稿_检测报告.docx");
    EXPECT_EQ(window->documents.entry(1).outcome->result.report, dir / "分析结果" / u8"项目总结报告终稿_检测报告.docx");
    window->document_view->selectRow(1);
    window->open_report();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(platform::path_of(opened[0].toLocalFile()), dir / "分析结果" / u8"项目总结报告终稿_检测报告.docx");
}

// 开始检测 checks again what was checked by other rules than now's: a word file changed on disk, an option
// changed, a decision taken; what is up to date is left alone. 重新检测所选 checks the selection whatever it is.
TEST_F(Workbench, outOfDateDocumentsAreCheckedAgainAndTheSelectionOnDemand)
{
    window->add_paths({document("甲.docx", {misspelt})});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    const auto checked_again = [&](int row, const std::shared_ptr<const workbench::DocumentOutcome>& before) {
        return window->documents.entry(row).outcome != before;
    };
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"known words changed on disk", [&] { write_file(dir / "config" / "known-words.txt", "项目\n"); }},
        {"option", [&] { window->suggestions_box->setChecked(!window->suggestions_box->isChecked()); }},
        {"dismissed", [&] {
             window->findings_view->selectRow(0);
             window->dismiss_selected();
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        window->add_paths({document(std::string("乙") + c.name + ".docx", {clean})});
        const int added = window->documents.rowCount() - 1;
        const auto first = window->documents.entry(0).outcome;
        ASSERT_TRUE(run_to_end());  // the new document only
        EXPECT_FALSE(checked_again(0, first));
        EXPECT_EQ(state(added), DocumentState::done);

        c.make();
        ASSERT_TRUE(fixtures::serve_until([&] { return window->saved(); }));
        const auto before = window->documents.entry(0).outcome;
        const auto added_before = window->documents.entry(added).outcome;
        ASSERT_TRUE(run_to_end());
        EXPECT_TRUE(checked_again(0, before));
        EXPECT_TRUE(checked_again(added, added_before));
        EXPECT_TRUE(window->status_text().contains(QStringLiteral("重新检测"))) << window->status_text().toStdString();
    }

    const auto first = window->documents.entry(0).outcome;
    const auto second = window->documents.entry(1).outcome;
    window->document_view->selectRow(1);
    ASSERT_TRUE(window->recheck_button->isEnabled());
    ASSERT_TRUE(window->check_selected());
    ASSERT_TRUE(fixtures::serve_until([&] { return !window->running(); }));
    EXPECT_FALSE(checked_again(0, first));
    EXPECT_TRUE(checked_again(1, second));
}

// 忽略 makes the document's reviewed copy again at once, without the change and its comment and with the other
// findings as they were, and 状态 says so; the next 开始检测 makes the same copy.
TEST_F(Workbench, aDismissedFindingIsTakenOutOfTheReviewedCopyAtOnce)
{
    window->add_paths({document("通知.docx", {misspelt, doubled})});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    const auto first = window->documents.entry(0).outcome;
    ASSERT_TRUE(first->result.copy && first->result.copy->failure.ok());
    EXPECT_EQ(first->result.copy->counts.changes, 2u);
    EXPECT_NE(copy_text(first->result.copy->path).comments.find(misspelt_fixed), std::string::npos);
    ASSERT_EQ(window->findings.rowCount(), 2);
    window->findings_view->selectRow(0);
    ASSERT_TRUE(window->findings.row(0).wrong.contains(QStringLiteral("励")));
    window->dismiss_selected();
    ASSERT_TRUE(fixtures::serve_until([&] { return window->status_text().contains(QStringLiteral("通知.docx：校对稿已重新生成")); }))
        << window->status_text().toStdString();

    const CopyText copy = copy_text(first->result.copy->path);
    EXPECT_EQ(copy.accepted, (std::vector<std::string>{misspelt, doubled_fixed}));
    EXPECT_EQ(copy.rejected, (std::vector<std::string>{misspelt, doubled}));
    EXPECT_EQ(copy.comments.find(misspelt_fixed), std::string::npos);
    EXPECT_NE(copy.comments.find(doubled_fixed), std::string::npos);
    // The list knows the new copy; the findings shown stay as they were.
    const auto remade = window->documents.entry(0).outcome;
    ASSERT_TRUE(remade->result.copy);
    EXPECT_EQ(remade->result.copy->counts.changes, 1u);
    EXPECT_EQ(remade->result.findings.size(), first->result.findings.size());
    EXPECT_EQ(window->findings.rowCount(), 1);
    EXPECT_TRUE(window->documents.data(window->documents.index(0, 0), Qt::ToolTipRole).toString().contains(QStringLiteral("校对稿已重新生成")));

    ASSERT_TRUE(fixtures::serve_until([&] { return window->saved(); }));
    ASSERT_TRUE(run_to_end());
    const auto again = window->documents.entry(0).outcome;
    ASSERT_NE(again, remade);
    ASSERT_EQ(again->result.findings.size(), 1u);
    ASSERT_TRUE(again->result.copy && again->result.copy->failure.ok());
    EXPECT_EQ(again->result.copy->path, first->result.copy->path);
    EXPECT_EQ(again->result.copy->counts.changes, 1u);
}

// 加入已知词语 takes the word out of every document's copy that has it: a copy left without findings has no
// marks, another keeps its other finding, and a copy without the word is not touched.
TEST_F(Workbench, aKnownWordIsTakenOutOfEveryCopyWithIt)
{
    window->add_paths({document("甲.docx", {misspelt, clean}), document("乙.docx", {doubled, misspelt}),
                       document("丙.docx", {doubled})});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    std::vector<fs::path> copies;
    for (int row = 0; row < 3; ++row) {
        const auto& o = window->documents.entry(row).outcome;
        ASSERT_TRUE(o->result.copy && o->result.copy->failure.ok());
        copies.push_back(o->result.copy->path);
    }
    const std::string untouched = fixtures::read_file(copies[2]);
    const auto rows_with = [&](const QString& what) {
        int n = 0;
        for (const workbench::FindingRow& r : window->findings.rows()) n += r.wrong.contains(what) ? 1 : 0;
        return n;
    };
    const int others = window->findings.rowCount() - rows_with(QStringLiteral("励"));
    ASSERT_GT(others, 0);
    int row = 0;
    while (row < window->findings.rowCount() && !window->findings.row(row).wrong.contains(QStringLiteral("励"))) ++row;
    ASSERT_LT(row, window->findings.rowCount());
    window->findings_view->selectRow(row);
    window->add_selected_to_known_words();
    ASSERT_TRUE(fixtures::serve_until([&] {
        const QString text = window->status_text();
        return text.contains(QStringLiteral("甲.docx：校对稿已重新生成")) && text.contains(QStringLiteral("乙.docx：校对稿已重新生成"));
    })) << window->status_text().toStdString();
    ASSERT_TRUE(fixtures::serve_until([&] { return window->saved(); }));
    // The list says what the next check will say: the word's findings are gone from it, the others stay.
    EXPECT_EQ(rows_with(QStringLiteral("励")), 0);
    EXPECT_EQ(window->findings.rowCount(), others);

    const CopyText first = copy_text(copies[0]);
    EXPECT_EQ(first.accepted, (std::vector<std::string>{misspelt, clean}));
    EXPECT_EQ(first.rejected, first.accepted);
    EXPECT_EQ(first.comments.find(misspelt_fixed), std::string::npos);
    const CopyText second = copy_text(copies[1]);
    EXPECT_EQ(second.accepted, (std::vector<std::string>{doubled_fixed, misspelt}));
    EXPECT_EQ(second.rejected, (std::vector<std::string>{doubled, misspelt}));
    EXPECT_EQ(fixtures::read_file(copies[2]), untouched);
    EXPECT_FALSE(window->status_text().contains(QStringLiteral("丙.docx"))) << window->status_text().toStdString();
}

// A copy the user worked on since it was written is learned from and kept under a name of its own, byte for
// byte, before the copy is made again: what they turned down there goes out of the new copy with what was
// dismissed here, and what they took stays marked.
TEST_F(Workbench, aCopyTheUserEditedIsLearnedFromAndKeptBeforeItIsMadeAgain)
{
    const std::string another = "会议的的记录要保存好。";
    window->add_paths({document("通知.docx", {misspelt, doubled, another})});
    use_engine(QStringLiteral("内置检查"));
    ASSERT_TRUE(run_to_end());
    ASSERT_EQ(window->findings.rowCount(), 3);
    const auto outcome = window->documents.entry(0).outcome;
    ASSERT_TRUE(outcome->result.copy && outcome->result.copy->failure.ok());
    const fs::path copy = outcome->result.copy->path;
    // The first change rejected, the second accepted, the third rejected, and a line of the user's own.
    const std::string edited = make_docx(para(misspelt) + para(doubled_fixed) + para(another) + para("用户自己加的一段。"));
    write_file(copy, edited);

    window->findings_view->selectRow(2);
    window->dismiss_selected();
    ASSERT_TRUE(fixtures::serve_until([&] { return window->status_text().contains(QStringLiteral("校对稿已重新生成")); }))
        << window->status_text().toStdString();
    EXPECT_TRUE(window->status_text().contains(QStringLiteral("通知.docx：校对稿在上次生成后被编辑过：已从中学习（接受 1 处，拒绝 2 处）")))
        << window->status_text().toStdString();

    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(copy.parent_path()))
        if (platform::utf8_from_path(e.path().filename()).find("_校对（已编辑") != std::string::npos) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fixtures::read_file(kept[0]), edited);
    const auto remade = window->documents.entry(0).outcome;
    ASSERT_TRUE(remade->result.kept_copy);
    EXPECT_EQ(remade->result.kept_copy->path, kept[0]);
    const CopyText now = copy_text(copy);
    EXPECT_EQ(now.accepted, (std::vector<std::string>{misspelt, doubled_fixed, another}));
    EXPECT_EQ(now.rejected, (std::vector<std::string>{misspelt, doubled, another}));
}

// With the online service, the copy is made again from what the check found: the service is not asked again.
TEST_F(Workbench, aCopyMadeAgainAsksTheServiceNothing)
{
    fakes::FakeEcnet fake;
    fakes::Answer misspelt_answer;
    misspelt_answer.fragments = {{6, 14, "再接再励", "再接再厉"}};
    fake.script(misspelt, misspelt_answer);
    fakes::Answer doubled_answer;
    doubled_answer.fragments = {{20, 24, "的的", "的"}};
    fake.script(doubled, doubled_answer);
    use_service(fake, "good-api-key", 0);
    window->add_paths({document("通知.docx", {misspelt, doubled})});
    ASSERT_TRUE(run_to_end());
    ASSERT_EQ(window->findings.rowCount(), 2);
    const auto outcome = window->documents.entry(0).outcome;
    ASSERT_TRUE(outcome->result.copy && outcome->result.copy->failure.ok());
    const std::size_t requests = fake.requests().size();
    ASSERT_EQ(fake.ecnet_requests().size(), 2u);

    window->findings_view->selectRow(1);
    window->dismiss_selected();
    ASSERT_TRUE(fixtures::serve_until([&] { return window->status_text().contains(QStringLiteral("校对稿已重新生成")); }))
        << window->status_text().toStdString();
    EXPECT_EQ(fake.requests().size(), requests);
    const CopyText copy = copy_text(outcome->result.copy->path);
    EXPECT_EQ(copy.accepted, (std::vector<std::string>{misspelt_fixed, doubled}));
    EXPECT_EQ(copy.rejected, (std::vector<std::string>{misspelt, doubled}));
}

// 忽略 while a run goes on: a document the run has yet to finish (here, one whose sentence with the change was
// answered already) gets a copy without it once its check is done.
TEST_F(Workbench, aDismissalWhileARunGoesOnReachesTheCopiesOfThatRun)
{
    fakes::FakeEcnet fake;
    fakes::Answer misspelt_answer;
    misspelt_answer.fragments = {{6, 14, "再接再励", "再接再厉"}};
    fake.script(misspelt, misspelt_answer);
    fakes::Answer slow_doubled;
    slow_doubled.kind = fakes::Answer::Kind::slow;
    slow_doubled.delay = std::chrono::milliseconds(1500);
    slow_doubled.fragments = {{20, 24, "的的", "的"}};
    fake.script(doubled, slow_doubled);
    use_service(fake, "good-api-key", 0);
    window->add_paths({document("甲.docx", {misspelt}), document("乙.docx", {misspelt, doubled})});
    ASSERT_TRUE(window->start_check());
    // The second document's check has begun (its slow answer keeps it going) by the time the first one's finding
    // is listed, or soon after: the worker posts that it started once it is done with the first.
    ASSERT_TRUE(fixtures::serve_until([&] {
        return state(0) == DocumentState::done && window->findings.rowCount() == 1 &&
               state(1) != DocumentState::waiting;
    }));
    ASSERT_EQ(state(1), DocumentState::checking);
    window->findings_view->selectRow(0);
    window->dismiss_selected();
    ASSERT_TRUE(fixtures::serve_until([&] { return !window->running(); }));
    ASSERT_TRUE(fixtures::serve_until([&] {
        return window->status_text().contains(QStringLiteral("甲.docx：校对稿已重新生成")) &&
               window->status_text().contains(QStringLiteral("乙.docx：校对稿已重新生成"));
    })) << window->status_text().toStdString();
    const auto& second = window->documents.entry(1).outcome;
    ASSERT_TRUE(second->result.copy && second->result.copy->failure.ok());
    const CopyText copy = copy_text(second->result.copy->path);
    EXPECT_EQ(copy.accepted, (std::vector<std::string>{misspelt, doubled_fixed}));
    EXPECT_EQ(copy.rejected, (std::vector<std::string>{misspelt, doubled}));
}

// A finished document adds its rows to 检测结果; the rows shown already stay as they are (never a reset of the
// whole table while a check runs).
TEST_F(Workbench, findingsAreAddedDocumentByDocumentWithoutRebuildingTheTable)
{
    std::vector<fs::path> docs;
    for (int i = 0; i < 4; ++i) docs.push_back(document("文档" + std::to_string(i) + ".docx", {misspelt, clean}));
    window->add_paths(docs);
    use_engine(QStringLiteral("内置检查"));
    int resets = 0;
    int inserted = 0;
    QObject::connect(&window->findings, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&window->findings, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserted, 4);
    ASSERT_EQ(window->findings.rowCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(window->findings.row(i).document, i);

    // Checked again, each document's rows are replaced, not added twice.
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(window->findings.rowCount(), 4);
    EXPECT_EQ(resets, 0);
}

// Given a worker, the dialog reads and forgets the learned exceptions there, never on the window's thread, and
// shows what it read when it comes back.
TEST(WorkbenchPieces, wordListsDialogUsesTheStoreOnTheWorker)
{
    fixtures::TempDir dir;
    const std::string store_path = platform::utf8_from_path(dir / "data" / "results.sqlite3");
    ASSERT_TRUE(turn_down(store_path, "我们的帐号已经开通。", "帐号", "账号", {"/甲/合同.docx", "/乙/纪要.docx"}));
    std::vector<std::thread::id> used_on;
    std::mutex used_on_lock;
    workbench::TaskQueue queue;  // after what its jobs use: it finishes them first
    const workbench::StoreWorker worker = [&](std::function<std::function<void()>()> work) {
        queue.push([&, work] {
            {
                std::lock_guard lock(used_on_lock);
                used_on.push_back(std::this_thread::get_id());
            }
            QMetaObject::invokeMethod(qApp, work(), Qt::QueuedConnection);
        });
    };
    workbench::WordListsDialog dialog(platform::utf8_from_path(dir / "cfg" / "typos.txt"),
                                      platform::utf8_from_path(dir / "cfg" / "known.txt"), store_path, nullptr, worker);
    ASSERT_TRUE(fixtures::serve_until([&] { return dialog.forget_button->isEnabled(); }));
    ASSERT_EQ(dialog.learned->count(), 1);
    EXPECT_TRUE(dialog.learned->item(0)->text().startsWith(QStringLiteral("帐号 → 账号"))) << dialog.learned->item(0)->text().toStdString();

    dialog.forget_button->click();
    ASSERT_TRUE(fixtures::serve_until([&] { return dialog.learned->count() == 2; }));
    EXPECT_EQ(dialog.learned->item(1)->text(), QStringLiteral("已忘记 1 条学到的例外。"));
    EXPECT_FALSE(dialog.forget_button->isEnabled());
    std::lock_guard lock(used_on_lock);
    ASSERT_EQ(used_on.size(), 2u);
    for (const auto id : used_on) EXPECT_NE(id, std::this_thread::get_id());
}
