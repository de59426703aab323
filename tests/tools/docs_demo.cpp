// Material for the README's pictures: a report written by a real run against the local fake service, and the
// progress window held open so it can be captured.
//   docs_demo report FOLDER     writes FOLDER/第三季度会议纪要.docx and FOLDER/分析结果/第三季度会议.docx
//   docs_demo progress SECONDS  shows the progress window at 12 of 45 sentences for SECONDS
//   docs_demo workbench FOLDER SECONDS [dark]  the workbench after checking three documents in FOLDER with the
//                               built-in checker, a finding selected, for SECONDS (dark: Fusion with a dark palette)
#include "analysis/text_ai_analyse.h"
#include "fakes/fake_ecnet.h"
#include "fixtures/docx_builder.h"
#include "frontend/progress_window.h"
#include "fixtures/workbench_setup.h"
#include "platform/gbk.h"
#include "workbench/workbench_window.h"

#include <QComboBox>
#include <QPalette>
#include <QStyleFactory>
#include <QTableView>

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One misspelt sentence: wrong is the text as it appears in sentence and right is its correction,
// all in UTF-8.
struct Mistake {
    std::string sentence, wrong, right;
};

// GBK byte offsets of the first occurrence of `wrong` in `sentence`, as the service reports them.
fakes::Answer answer_for(const Mistake& m)
{
    // Offsets are taken in the GBK encodings to match the fake's byte positions; a two-character
    // word after 19 two-byte characters spans bytes 38 to 42.
    const std::string s = platform::gbk_encode(m.sentence).bytes;
    const std::string w = platform::gbk_encode(m.wrong).bytes;
    const auto at = static_cast<int>(s.find(w));
    // The correction is spliced into the UTF-8 sentence at its first occurrence, the same
    // occurrence the GBK offsets point to.
    std::string corrected = m.sentence;
    corrected.replace(m.sentence.find(m.wrong), m.wrong.size(), m.right);
    // Fragment texts stay UTF-8; the fake converts the whole reply to GBK when it sends it.
    return {.fragments = {{at, at + static_cast<int>(w.size()), m.wrong, m.right}}, .correct_query = corrected};
}

int write_report(const std::filesystem::path& folder)
{
    // Only these three exact sentences are scripted; every other sentence gets the fake's default
    // reply, which has no fragments.
    const std::vector<Mistake> mistakes = {
        {"本次会议讨论了下一阶段的工作安排，大家一至认为需要加快进度。", "一至", "一致"},
        {"项目组要认真总结经验，在以后的工做中避免类似问题。", "工做", "工作"},
        {"会议还决定成立专门小组负责跟进，具体名单另行通之。", "通之", "通知"},
    };
    std::string body = fixtures::para("第三季度工作会议纪要", "Title");
    // The first mistake shares a paragraph with a clean sentence and the other two share one, so
    // they only match their scripts once split_text splits the paragraphs into sentences.
    body += fixtures::para(mistakes[0].sentence + "请各部门在周五之前把材料交到办公室，逾期不候。");
    body += fixtures::para(mistakes[1].sentence + mistakes[2].sentence);
    std::filesystem::create_directories(folder);
    const auto doc = folder / "第三季度会议纪要.docx";
    fixtures::write_file(doc, fixtures::make_docx(body));

    // The fake lives only inside this function; the analyser reaches it through the client factory
    // passed to create, using the fake's default credentials.
    fakes::FakeEcnet fake;
    for (const auto& m : mistakes) fake.script(m.sentence, answer_for(m));
    auto created =
        analysis::TextAIAnalyse::create(doc.string(), "12345678", "good-api-key", "good-secret-key",
                                        [&](const std::string& id, const std::string& key, const std::string& secret) {
                                            return analysis::make_ecnet_client(id, key, secret, fake.base());
                                        });
    // On failure the reason is printed and the program exits with 1 before any report is written.
    if (!(*created)) {
        std::fprintf(stderr, "%s\n", created.message().c_str());
        return 1;
    }
    auto& analyser = **created;
    analyser.set_report_folder((folder / "分析结果").string());
    // Sentences without a reply are skipped; the first save that fails ends the program with 1.
    for (const auto& sentence : analysis::TextAIAnalyse::split_text(analyser.text_list2)) {
        if (const auto reply = analyser.ai_analyse(sentence)) {
            if (!analyser.save_analyse(*reply)) return 1;
        }
    }
    std::printf("%s\n", analyser.report_path().c_str());
    return 0;
}

int show_progress(int argc, char** argv, int seconds)
{
    // The window is left partly filled at 12 of 45, and the timer quits the event loop after the
    // given number of seconds.
    QApplication qt(argc, argv);
    frontend::ProgressWindow window;
    window.open(45);
    window.progress(12);
    QTimer::singleShot(seconds * 1000, &qt, &QApplication::quit);
    return QApplication::exec();
}

// Fusion with a dark palette, as a desktop in dark mode gives it.
void use_dark_palette()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(55, 55, 60));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(61, 174, 233));
    p.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    // Disabled text roles get a dimmer grey so disabled controls stay distinguishable on the dark
    // background.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    QApplication::setPalette(p);
}

int show_workbench(int argc, char** argv, const std::filesystem::path& folder, int seconds, bool dark)
{
    QApplication qt(argc, argv);
    if (dark) use_dark_palette();
    // Alongside two top-level documents the tree holds one in a subfolder and a text file;
    // add_paths below gets both the folder and the text file.
    const std::filesystem::path docs = folder / "待校对";
    std::filesystem::create_directories(docs / "附件");
    const auto write = [&](const std::filesystem::path& path, const std::vector<std::string>& paragraphs) {
        std::string body;
        for (const auto& p : paragraphs) body += fixtures::para(p);
        fixtures::write_file(path, fixtures::make_docx(body));
    };
    write(docs / "第三季度工作总结.docx",
          {"本季度各部门再接再励，圆满完成了年初确定的各项目标任务。", "下一步要严格依照法津法规办事，进一步规范工作流程。",
           "会议指出,各单位要加强协调配合，确保按时完成任务。"});
    write(docs / "关于开展安全检查的通知.docx",
          {"各部门要高度重视安全生产工作，认真开展自查自纠。。", "检查时间为2026年01月05日至1月20日，请各单位提前做好准备。"});
    write(docs / "附件" / "会议纪要.docx", {"今天我们讨论了项目的进度安排，下周需要提交第一版报告。"});
    fixtures::write_file(docs / "说明.txt", "不是Word文档");

    // Secrets stay in memory; the settings are saved to env.settings_path before the window is
    // constructed from env.
    fakes::MemoryStore secrets;
    const workbench::WorkbenchEnvironment env = fixtures::window_environment(folder, folder, secrets);
    workbench::WorkbenchSettings settings = fixtures::reporting_into(folder);
    settings.official_profile = true;
    workbench::save_settings(env.settings_path, settings);

    workbench::WorkbenchWindow window(env);
    window.resize(1100, 760);
    window.show();
    window.add_paths({docs, docs / "说明.txt"});
    // The check starts after a short delay, once the event loop is running and the window is
    // shown.
    QTimer::singleShot(300, &window, [&] { window.start_check(); });
    // Once the run is over, the finding in the second row is selected, its paragraph below.
    QTimer watch;
    // Polled every 50 ms until the run has finished with at least two findings; it then selects
    // the second row once and stops polling.
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        if (window.running() || window.findings.rowCount() < 2) return;
        watch.stop();
        window.findings_view->selectRow(1);
    });
    watch.start(50);
    QTimer::singleShot(seconds * 1000, &qt, &QApplication::quit);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    // verb stays empty unless at least two arguments follow the program name, so any shorter
    // command line falls through to the usage message.
    const std::string verb = argc > 2 ? argv[1] : "";
    if (verb == "report") return write_report(argv[2]);
    if (verb == "progress") return show_progress(argc, argv, std::stoi(argv[2]));
    if (verb == "workbench" && argc > 3)
        return show_workbench(argc, argv, argv[2], std::stoi(argv[3]), argc > 4 && std::string(argv[4]) == "dark");
    std::fprintf(stderr, "usage: docs_demo report FOLDER | docs_demo progress SECONDS\n");
    return 2;
}
