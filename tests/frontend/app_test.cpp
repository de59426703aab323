/*
 * Tests of the desktop front end, run in this process against a fake correction service. Each test
 * gets an App wired to a presenter that records message boxes, an in-memory credential store, a
 * trace stream and zero pacing, inside a fresh temporary folder that is also the current
 * directory. Most tests fill the window's entries, point the client factory at a FakeEcnet, and
 * call start_detection or run_loop. They then check the recorded messages, the progress values,
 * the requests the fake saw, the trace text and the report written under 分析结果. main selects Qt's
 * offscreen platform before QApplication exists, so the widgets work without a display.
 */
#include "analysis/correction_client.h"
#include "docx/docx_reader.h"
#include "fakes/fake_ecnet.h"
#include "fakes/recording_ui.h"
#include "fixtures/docx_builder.h"
#include "frontend/app.h"
#include "frontend/progress_window.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using fakes::Answer;
using fakes::FakeEcnet;
using fakes::MemoryStore;
using fakes::RecordingPresenter;
using frontend::App;
using frontend::Event;

namespace {

// Members are built in declaration order. dir must come before cwd, and messages, store and trace
// before app, because make_app binds the new App to them. They are destroyed in reverse, so app
// goes before the objects it refers to.
struct AppFixture : testing::Test {
    fixtures::TempDir dir;
    fixtures::ScopedCwd cwd{dir.path()};
    RecordingPresenter messages;
    MemoryStore store;
    std::ostringstream trace;
    std::unique_ptr<App> app = make_app();

    std::unique_ptr<App> make_app()
    {
        auto a = std::make_unique<App>(messages);
        a->set_credential_store(store);
        a->set_trace(trace);
        // Zero base and spread keep the pauses between sentences from slowing the tests; tests
        // that watch the pauses replace this with their own sleep hook.
        a->set_pacing({.base_seconds = 0, .spread_seconds = 0});
        return a;
    }

    // Only the base URL is captured, by value, so the factory holds no reference to the fake. Each
    // client is still built from the id and keys the App passes in.
    void use_service(const FakeEcnet& fake)
    {
        const std::string base = fake.base();
        app->set_client_factory([base](const std::string& id, const std::string& k, const std::string& s) {
            return analysis::make_ecnet_client(id, k, s, base);
        });
    }

    void fill(const QString& id, const QString& key, const QString& secret, const QString& file)
    {
        app->window().app_id->setText(id);
        app->window().api_key->setText(key);
        app->window().secret_key->setText(secret);
        app->window().file_name->setText(file);
    }

    // Each string becomes one paragraph of a new .docx in the temporary folder, which is the
    // current directory, so tests can name it by its bare file name.
    void document(const std::string& name, const std::vector<std::string>& paragraphs)
    {
        std::string body;
        for (const auto& p : paragraphs) body += fixtures::para(p);
        fixtures::write_file(dir / name, fixtures::make_docx(body));
    }
};

}  // namespace

TEST_F(AppFixture, mainWindowElementsAsDesigned)
{
    auto& w = app->window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("澄文匣V1.1"));
    struct Element {
        const char* key;
        QWidget* widget;
    };
    for (const Element& e :
         {Element{"app_id", w.app_id}, Element{"api_key", w.api_key}, Element{"secret_key", w.secret_key},
          Element{"file_name", w.file_name}, Element{"split_type", w.split_type}}) {
        // findChild by object name shows that each widget carries the expected name, which other
        // code can use to look it up.
        EXPECT_EQ(w.findChild<QWidget*>(QLatin1String(e.key)), e.widget) << e.key;
        EXPECT_EQ(e.widget->font().family(), QStringLiteral("Deja_Vu_Sans_Mono.ttf")) << e.key;
        EXPECT_EQ(e.widget->font().pointSize(), 11) << e.key;
    }
    EXPECT_EQ(w.secret_key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.app_id->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(w.split_type->isChecked());
    EXPECT_EQ(w.split_type->text(), QStringLiteral("中文分号分句"));
    EXPECT_EQ(w.choose_file->text(), QStringLiteral("选择文件"));
    EXPECT_EQ(w.start_button->text(), QStringLiteral("开始检测"));
    EXPECT_EQ(w.quit_button->text(), QStringLiteral("退出"));
    for (auto* entry : {w.app_id, w.api_key, w.secret_key, w.file_name}) EXPECT_TRUE(entry->text().isEmpty());

    // Labels, in row order, each the buddy of its entry.
    const std::pair<QString, QWidget*> labels[] = {{QStringLiteral("APP_ID:"), w.app_id},
                                                   {QStringLiteral("API_KEY"), w.api_key},
                                                   {QStringLiteral("SECRET_KEY"), w.secret_key},
                                                   {QStringLiteral("文件位置"), w.file_name}};
    for (const auto& [text, buddy] : labels) {
        QLabel* found = nullptr;
        // The last label with a matching text wins; ASSERT_NE stops the test if no label has that
        // text.
        for (auto* l : w.findChildren<QLabel*>())
            if (l->text() == text) found = l;
        ASSERT_NE(found, nullptr) << text.toStdString();
        EXPECT_EQ(found->buddy(), buddy) << text.toStdString();
    }

    const auto menus = w.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&菜单"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&文件"));
    const QStringList items[] = {{QStringLiteral("使用说明"), QStringLiteral("更新记录")},
                                 {QStringLiteral("载入配置"), QStringLiteral("保存配置")}};
    for (int m = 0; m < 2; ++m) {
        QMenu* menu = menus[m]->menu();
        EXPECT_TRUE(menu->isTearOffEnabled());
        QStringList texts;
        for (auto* a : menu->actions()) texts << a->text();
        EXPECT_EQ(texts, items[m]);
    }

    // Keyboard order follows the rows.
    QWidget* order[] = {w.app_id,      w.api_key,      w.secret_key, w.file_name,
                        w.choose_file, w.start_button, w.split_type, w.quit_button};
    // Eight widgets give seven checks of each one against the next. Widgets without tab focus,
    // such as labels, are skipped in the focus chain, so only keyboard-reachable widgets are
    // compared.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << i;
    }
}

TEST_F(AppFixture, menuItemsQueueTheirEvents)
{
    const auto menus = app->window().menuBar()->actions();
    menus[0]->menu()->actions()[0]->trigger();
    menus[0]->menu()->actions()[1]->trigger();
    app->window().quit_button->click();
    // Events come back from wait_event in the order the actions fired: usage, then updates, then
    // quit.
    EXPECT_EQ(app->window().wait_event(), Event::usage);
    EXPECT_EQ(app->window().wait_event(), Event::updates);
    EXPECT_EQ(app->window().wait_event(), Event::quit);
}

TEST_F(AppFixture, loopEndsAfterTenEventsWithoutReadingAnEleventh)
{
    // Eleven usage events are queued; the loop handles ten, so the eleventh is still pending
    // afterwards.
    for (int i = 0; i < 11; ++i) app->window().post(Event::usage);
    EXPECT_EQ(app->run_loop(), 10);
    EXPECT_TRUE(app->window().has_event());
    // Each usage event shows one message box, so ten handled events give ten boxes of seven lines.
    ASSERT_EQ(messages.shown.size(), 10u);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("使用说明"));
    EXPECT_EQ(messages.shown[0].lines.size(), 7);
    EXPECT_EQ(messages.shown[0].lines[6], QStringLiteral("7.点击开始检测"));
}

TEST_F(AppFixture, quitAndCloseEndTheLoopAtOnce)
{
    app->window().post(Event::updates);
    app->window().post(Event::quit);
    app->window().post(Event::usage);
    // updates counts as the first event and quit as the second, which ends the loop; the usage
    // event queued after it is never handled, so only the update notes were shown.
    EXPECT_EQ(app->run_loop(), 2);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].lines, (QStringList{QStringLiteral("V1.1更新记录1.增加了分号分句功能"),
                                                    QStringLiteral("2.增加了导出word对比功能")}));

    // A second App, shown and then closed, returns after one event, so closing the window also
    // ends the loop.
    auto second = make_app();
    second->window().show();
    second->window().close();
    EXPECT_EQ(second->run_loop(), 1);
}

TEST_F(AppFixture, startAsTenthEventRunsToItsEnd)
{
    document("doc.docx", {"这一段文字足够长，所以会被送去检查一下。"});
    FakeEcnet fake;
    use_service(fake);
    fill(QStringLiteral("1234"), QStringLiteral("good-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("doc.docx"));
    // start is the tenth event and runs to completion before the loop stops: one sentence reaches
    // the fake and the completion message is shown. The eleventh usage event is not handled.
    for (int i = 0; i < 9; ++i) app->window().post(Event::usage);
    app->window().post(Event::start);
    app->window().post(Event::usage);
    EXPECT_EQ(app->run_loop(), 10);
    EXPECT_EQ(fake.ecnet_requests().size(), 1u);
    EXPECT_EQ(messages.shown.back().lines[0], QStringLiteral("已经检测完成"));
}

struct ValidationCase {
    const char* name;
    const char* app_id;
    const char* api_key;
    const char* secret_key;
    const char* file_name;
    const char* first_line;
    // gtest prints the case's name rather than its raw bytes when a parameterised case fails.
    friend void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }
};

class ValidationTest : public AppFixture, public testing::WithParamInterface<ValidationCase> {};

TEST_P(ValidationTest, startTellsWhatIsMissing)
{
    const auto& c = GetParam();
    fill(QString::fromUtf8(c.app_id), QString::fromUtf8(c.api_key), QString::fromUtf8(c.secret_key),
         QString::fromUtf8(c.file_name));
    // Validation happens inside start_detection, so one bad field gives exactly one message box,
    // and the entries keep what was typed.
    app->start_detection();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].lines[0], QString::fromUtf8(c.first_line));
    EXPECT_TRUE(messages.shown[0].title == QStringLiteral("提示") ||
                messages.shown[0].title == QStringLiteral("错误提示"));
    EXPECT_EQ(app->window().app_id->text(), QString::fromUtf8(c.app_id));  // entries untouched
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidationTest,
    testing::Values(ValidationCase{"shortAppIdShortPath", "123", "abcdef", "abcdef", "a.do", "亲！"},
                    ValidationCase{"shortAppIdLongerPath", "123", "abcdef", "abcdef", "a.doc", "请输入你的api信息"},
                    ValidationCase{"fiveCharacterApiKey", "1234", "abcde", "abcdef", "a.docx", "请输入你的api信息"},
                    ValidationCase{"fiveCharacterSecret", "1234", "abcdef", "abcde", "a.docx", "请输入你的api信息"},
                    ValidationCase{"chineseCharactersCountOnce", "一二三", "密钥六个字符", "密钥六个字符", "文件.docx",
                                   "请输入你的api信息"},
                    ValidationCase{"completeButEmptyPath", "1234", "abcdef", "abcdef", "", "亲！"},
                    ValidationCase{"completeButNoSuchDocument", "1234", "abcdef", "abcdef", "不存在的文件.docx",
                                   "无法打开这个文档：不存在的文件.docx"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppFixture, documentWithoutSentencesAnnouncesZeroAndEndsAtOnce)
{
    // 短句。 is too short to count as a sentence, so the run announces 0 sentences and 0 seconds,
    // sends nothing, and writes no results folder.
    document("x.docx", {"短句。"});
    FakeEcnet fake;
    use_service(fake);
    fill(QStringLiteral("1234"), QStringLiteral("abcdef"), QStringLiteral("abcdef"), QStringLiteral("x.docx"));
    app->start_detection();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].title, QString());
    EXPECT_EQ(messages.shown[0].lines,
              (QStringList{QStringLiteral("开始检测，共有0句"), QStringLiteral("预计用时0秒")}));
    EXPECT_FALSE(messages.shown[0].font.has_value());
    // The opening notice has no title and no font, and closes after 5.
    EXPECT_EQ(messages.shown[0].autoclose, 5);
    EXPECT_EQ(messages.shown[1].lines,
              (QStringList{QStringLiteral("已经检测完成"), QStringLiteral("没有发现错误，没有生成报告")}));
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_FALSE(fs::exists(u8"分析结果"));
}

TEST_F(AppFixture, wholeRunWritesTraceReportAndProgress)
{
    const std::string s1 = "第一句话写得很好没有任何问题。";
    const std::string s2 = "我们明天上午在三楼会议室开会。";
    const std::string s3 = "第三句话也写得很好没有问题；并且很长。";
    // The first paragraph splits at 。 into s1 and s2. s3 keeps its ； because the semicolon option
    // is off, so there are 3 sentences, which are announced as taking 6 seconds.
    document("会议纪要终稿版本.docx", {s1 + s2, s3});
    FakeEcnet fake;
    // The fragment marks characters 8 to 12 of s2, 上午 to be replaced by 下午. This is the only
    // sentence with an answer, so it is the only one that appears in the report and is dumped to
    // the trace.
    fake.script(s2, Answer{.fragments = {{8, 12, "上午", "下午"}}, .correct_query = "我们明天下午在三楼会议室开会。"});
    use_service(fake);
    fill(QStringLiteral("1234"), QStringLiteral("good-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("会议纪要终稿版本.docx"));
    app->start_detection();

    EXPECT_EQ(messages.shown[0].lines[0], QStringLiteral("开始检测，共有3句"));
    EXPECT_EQ(messages.shown[0].lines[1], QStringLiteral("预计用时6秒"));
    EXPECT_EQ(app->progress_values(), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(fake.ecnet_requests().size(), 3u);
    const std::string t = trace.str();
    // The trace lists each sentence on its own line in order, and the dump of s2's answer falls
    // between s2 and s3.
    const auto p1 = t.find(s1 + "\n");
    const auto p2 = t.find(s2 + "\n");
    const auto dump = t.find("correct_query: 我们明天下午在三楼会议室开会。");
    const auto p3 = t.find(s3 + "\n");
    ASSERT_NE(p1, std::string::npos);
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, dump);
    EXPECT_LT(dump, p3);
    EXPECT_NE(p3, std::string::npos);
    EXPECT_EQ(t.find("correct_query", dump + 1), std::string::npos);  // one dump only

    // The report for 会议纪要终稿版本.docx is 分析结果/会议纪要终稿.docx, while later tests show d.docx giving
    // d.docx.docx. Its four paragraphs hold s2 at index 1.
    auto report = platform::open_docx("分析结果/会议纪要终稿.docx");
    ASSERT_TRUE(report) << report.message();
    ASSERT_EQ(report->paragraphs.size(), 4u);
    EXPECT_EQ(report->paragraphs[1].text, s2);
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("提示"));
    // The report is named by its full path, so a user who started the program from a menu finds it.
    const auto full = platform::utf8_from_path(fs::current_path() / u8"分析结果" / u8"会议纪要终稿.docx");
    EXPECT_EQ(messages.shown.back().lines,
              (QStringList{QStringLiteral("已经检测完成"), QStringLiteral("并且生成了一个“分析结果”文件夹到本地"),
                           QStringLiteral("报告：") + QString::fromStdString(platform::path_as_shown(full))}));
}

TEST_F(AppFixture, semicolonOptionSplitsAtSemicolons)
{
    document("d.docx", {"今天我们讨论了项目的进度安排；下周需要提交第一版报告。"});
    FakeEcnet fake;
    use_service(fake);
    fill(QStringLiteral("1234"), QStringLiteral("good-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("d.docx"));
    // With the option checked, ； ends a sentence: one paragraph gives two requests, and the first
    // is sent ending in 。 instead of ；.
    app->window().split_type->setChecked(true);
    app->start_detection();
    ASSERT_EQ(fake.ecnet_requests().size(), 2u);
    EXPECT_EQ(fake.ecnet_requests()[0].text, "今天我们讨论了项目的进度安排。");
}

TEST_F(AppFixture, cancelBeforeFirstPollSendsNothing)
{
    document("d.docx", {"第一句话写得很好没有任何问题。第二句话写得很好没有任何问题。"});
    FakeEcnet fake;
    use_service(fake);
    fill(QStringLiteral("1234"), QStringLiteral("good-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("d.docx"));
    // The hook receives the progress window before any request is sent. A cancel clicked there
    // leaves zero requests, no progress values, and a notice of 0 of 2 done.
    app->on_run_started([](frontend::ProgressWindow& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("进度条"));
        EXPECT_EQ(w.bar->maximum(), 2);
        EXPECT_EQ(w.bar->objectName(), QStringLiteral("bar"));
        EXPECT_EQ(w.bar->height(), 20);
        w.cancel_button->click();
    });
    app->start_detection();
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(app->progress_values().empty());
    EXPECT_TRUE(messages.shown.back().lines.contains(QStringLiteral("检测已取消，完成了0/2句")));
}

TEST_F(AppFixture, failingRequestsReportedNotClaimedAsSuccess)
{
    document("d.docx", {"第一句话写得很好没有任何问题。第二句话写得很好没有任何问题。"});
    FakeEcnet fake;
    fake.default_answer(
        Answer{.kind = Answer::Kind::error_code, .code = 18, .msg = "Open api qps request limit reached"});
    use_service(fake);
    fill(QStringLiteral("1234"), QStringLiteral("good-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("d.docx"));
    std::vector<double> waits;
    app->set_pacing({.base_seconds = 0, .spread_seconds = 0, .sleep = [&](double s) { waits.push_back(s); }});
    app->start_detection();
    EXPECT_EQ(fake.ecnet_requests().size(), 6u);  // each sentence tried three times
    // With zero pacing only the retry waits are recorded: 1 s and then 2 s for each sentence.
    // Failed sentences still advance the progress.
    EXPECT_EQ(waits, (std::vector<double>{1.0, 2.0, 1.0, 2.0}));
    EXPECT_EQ(app->progress_values(), (std::vector<int>{1, 2}));
    EXPECT_EQ(messages.shown.back().lines,
              (QStringList{QStringLiteral("已经检测完成"), QStringLiteral("没有得到任何检测结果，没有生成报告"),
                           QStringLiteral("有2句检测失败，最后一次的原因：请求过于频繁（QPS超限）")}));
    EXPECT_FALSE(fs::exists(u8"分析结果"));
}

TEST_F(AppFixture, refusedKeysStopTheRunAtOnce)
{
    document("d.docx", {"第一句话写得很好没有任何问题。第二句话写得很好没有任何问题。第三句话写得很好没有任何问题。"});
    FakeEcnet fake;
    use_service(fake);
    fill(QStringLiteral("1234"), QStringLiteral("wrong-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("d.docx"));
    // A refused key fails at the token request, so no sentence is sent and the run ends with 错误提示.
    app->start_detection();
    EXPECT_EQ(fake.token_requests(), 1);
    EXPECT_TRUE(fake.ecnet_requests().empty());
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(messages.shown.back().lines[0], QStringLiteral("鉴权失败：API Key或Secret Key不正确"));
}

TEST_F(AppFixture, usedUpQuotaStopsTheRunWithAnErrorNoticeAndKeepsTheReport)
{
    const std::string s1 = "第一句话里面有一个错误的地方。";
    const std::string s2 = "第二句话发出时今天的额度用完。";
    const std::string s3 = "第三句话写得很好没有任何问题。";
    document("d.docx", {s1 + s2 + s3});
    FakeEcnet fake;
    fake.script(s1, Answer{.fragments = {{0, 4}}});
    // Code 17, the daily limit, stops the run at s2, so s3 is never sent. Only s1 counts as
    // progress, and the report already holding s1 stays on disk and is named in the notice.
    fake.script(s2,
                Answer{.kind = Answer::Kind::error_code, .code = 17, .msg = "Open api daily request limit reached"});
    use_service(fake);
    fill(QStringLiteral("1234"), QStringLiteral("good-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("d.docx"));
    app->start_detection();
    std::vector<std::string> sent;
    for (const auto& r : fake.ecnet_requests()) sent.push_back(r.text);
    EXPECT_EQ(sent, (std::vector<std::string>{s1, s2}));
    EXPECT_EQ(app->progress_values(), (std::vector<int>{1}));
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    const auto full = platform::utf8_from_path(fs::current_path() / u8"分析结果" / "d.docx.docx");
    EXPECT_EQ(messages.shown.back().lines, (QStringList{QStringLiteral("今日调用次数已用完（日配额超限）"),
                                                        QStringLiteral("检测已停止，还有2句没有检测"),
                                                        QStringLiteral("已写入报告的结果保留在“分析结果”文件夹中"),
                                                        QStringLiteral("报告：") + QString::fromStdString(platform::path_as_shown(full))}));
    auto report = platform::open_docx("分析结果/d.docx.docx");
    ASSERT_TRUE(report) << report.message();
    ASSERT_EQ(report->paragraphs.size(), 4u);
    EXPECT_EQ(report->paragraphs[1].text, s1);
}

TEST_F(AppFixture, serviceDyingHalfwayKeepsWhatWasWritten)
{
    const std::string s1 = "第一句话里面有一个错误的地方。";
    document("d.docx", {s1 + "第二句话写得很好没有任何问题。第三句话写得很好没有任何问题。"});
    // The fake sits behind a pointer so the sleep hook can stop it midway. base_seconds of 0.001
    // makes the hook run after every sentence, and the first call, after s1, takes the service
    // away.
    auto fake = std::make_unique<FakeEcnet>();
    fake->script(s1, Answer{.fragments = {{0, 4}}});
    use_service(*fake);
    fill(QStringLiteral("1234"), QStringLiteral("good-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("d.docx"));
    int polls = 0;
    app->set_pacing({.base_seconds = 0.001, .spread_seconds = 0, .sleep = [&](double) {
                         if (++polls == 1) fake->stop();  // the service goes away after the first sentence
                     }});
    app->start_detection();
    // The two sentences sent after the stop fail with a network error but still advance the
    // progress. The report keeps s1, written before the service went away.
    EXPECT_EQ(app->progress_values(), (std::vector<int>{1, 2, 3}));
    const auto& last = messages.shown.back().lines;
    EXPECT_EQ(last[1], QStringLiteral("并且生成了一个“分析结果”文件夹到本地"));
    EXPECT_TRUE(last[3].startsWith(QStringLiteral("有2句检测失败，最后一次的原因：网络错误"))) << last[3].toStdString();
    auto report = platform::open_docx("分析结果/d.docx.docx");
    ASSERT_TRUE(report) << report.message();
    EXPECT_EQ(report->paragraphs.size(), 4u);
}

TEST_F(AppFixture, slowServiceEndsTheRunWithTheTimeoutsCountedAndTold)
{
    const std::string s1 = "第一句话里面有一个错误的地方。";
    const std::string s2 = "第二句话回答得太慢没有结果。";
    document("d.docx", {s1 + s2});
    FakeEcnet fake;
    fake.script(s1, Answer{.fragments = {{0, 4}}});
    fake.script(s2, Answer{.kind = Answer::Kind::slow, .delay = std::chrono::milliseconds(1500)});
    // The real client with short time limits, so waiting out the slow answer takes a moment, not 30 s.
    const std::string base = fake.base();
    // The 400 ms total limit runs out long before the 1500 ms slow answer, so s2 times out. Its
    // failure is counted and named in the last line of the notice.
    app->set_client_factory([base](const std::string&, const std::string& k, const std::string& s) {
        return std::make_unique<analysis::EcnetClient>(
            k, s, base, platform::make_curl_transport({.connect_ms = 1000, .total_ms = 400}));
    });
    fill(QStringLiteral("1234"), QStringLiteral("good-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("d.docx"));
    app->start_detection();
    EXPECT_EQ(app->progress_values(), (std::vector<int>{1, 2}));
    const auto& last = messages.shown.back().lines;
    ASSERT_EQ(last.size(), 4);
    EXPECT_EQ(last[1], QStringLiteral("并且生成了一个“分析结果”文件夹到本地"));
    EXPECT_EQ(last[3], QStringLiteral("有1句检测失败，最后一次的原因：网络错误：连接超时"));
    auto report = platform::open_docx("分析结果/d.docx.docx");
    ASSERT_TRUE(report) << report.message();
    EXPECT_EQ(report->paragraphs.size(), 4u);
}

TEST_F(AppFixture, everySentenceIsFollowedByTheConfiguredPause)
{
    document("d.docx", {"第一句话写得很好没有任何问题。第二句话写得很好没有任何问题。第三句话写得很好没有任何问题。"});
    FakeEcnet fake;
    use_service(fake);
    fill(QStringLiteral("1234"), QStringLiteral("good-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("d.docx"));
    std::vector<double> pauses;
    // With random fixed at 0.5 and the default base and spread, each pause is 0.55 s, and one
    // follows every sentence, the last included.
    app->set_pacing({.sleep = [&](double s) { pauses.push_back(s); }, .random = [] { return 0.5; }});
    app->start_detection();
    EXPECT_EQ(fake.ecnet_requests().size(), 3u);
    EXPECT_EQ(pauses, (std::vector<double>{0.55, 0.55, 0.55}));
}

TEST_F(AppFixture, progressWindowIsServedDuringThePauseAndACancelThereStopsAtTheNextSentence)
{
    document("d.docx", {"第一句话写得很好没有任何问题。第二句话写得很好没有任何问题。第三句话写得很好没有任何问题。"});
    FakeEcnet fake;
    use_service(fake);
    fill(QStringLiteral("1234"), QStringLiteral("good-api-key"), QStringLiteral("good-secret-key"),
         QStringLiteral("d.docx"));
    app->set_pacing({.base_seconds = 0.3, .spread_seconds = 0});  // the window's own pause
    // A click that arrives while the first pause runs: only a pause that serves the window delivers it.
    app->on_run_started(
        [](frontend::ProgressWindow& w) { QTimer::singleShot(100, &w, [&w] { w.cancel_button->click(); }); });
    app->start_detection();
    EXPECT_EQ(fake.ecnet_requests().size(), 1u);
    EXPECT_EQ(app->progress_values(), (std::vector<int>{1}));
    EXPECT_EQ(messages.shown.back().lines.filter(QStringLiteral("检测已取消")).size(), 1);
}

TEST_F(AppFixture, screenReadersNameEachEntryByItsLabel)
{
    auto& w = app->window();
    const std::pair<QWidget*, QString> entries[] = {{w.app_id, QStringLiteral("APP_ID:")},
                                                    {w.api_key, QStringLiteral("API_KEY")},
                                                    {w.secret_key, QStringLiteral("SECRET_KEY")},
                                                    {w.file_name, QStringLiteral("文件位置")}};
    for (const auto& [entry, label] : entries) {
        // The accessible name of each entry is expected to come from its buddy label, so a screen
        // reader reads the same text a sighted user sees.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(entry);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), label) << entry->objectName().toStdString();
    }
}

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which reads the platform choice at startup.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
