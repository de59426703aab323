// Material for the README's pictures: a report written by a real run against the local fake service, and the
// progress window held open so it can be captured.
//   docs_demo report FOLDER     writes FOLDER/第三季度会议纪要.docx and FOLDER/分析结果/第三季度会议.docx
//   docs_demo progress SECONDS  shows the progress window at 12 of 45 sentences for SECONDS
#include "analysis/text_ai_analyse.h"
#include "fakes/fake_ecnet.h"
#include "fixtures/docx_builder.h"
#include "frontend/progress_window.h"
#include "platform/gbk.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Mistake {
    std::string sentence, wrong, right;
};

// GBK byte offsets of the first occurrence of `wrong` in `sentence`, as the service reports them.
fakes::Answer answer_for(const Mistake& m)
{
    const std::string s = platform::gbk_encode(m.sentence).bytes;
    const std::string w = platform::gbk_encode(m.wrong).bytes;
    const auto at = static_cast<int>(s.find(w));
    std::string corrected = m.sentence;
    corrected.replace(m.sentence.find(m.wrong), m.wrong.size(), m.right);
    return {.fragments = {{at, at + static_cast<int>(w.size()), m.wrong, m.right}}, .correct_query = corrected};
}

int write_report(const std::filesystem::path& folder)
{
    const std::vector<Mistake> mistakes = {
        {"本次会议讨论了下一阶段的工作安排，大家一至认为需要加快进度。", "一至", "一致"},
        {"项目组要认真总结经验，在以后的工做中避免类似问题。", "工做", "工作"},
        {"会议还决定成立专门小组负责跟进，具体名单另行通之。", "通之", "通知"},
    };
    std::string body = fixtures::para("第三季度工作会议纪要", "Title");
    body += fixtures::para(mistakes[0].sentence + "请各部门在周五之前把材料交到办公室，逾期不候。");
    body += fixtures::para(mistakes[1].sentence + mistakes[2].sentence);
    std::filesystem::create_directories(folder);
    const auto doc = folder / "第三季度会议纪要.docx";
    fixtures::write_file(doc, fixtures::make_docx(body));

    fakes::FakeEcnet fake;
    for (const auto& m : mistakes) fake.script(m.sentence, answer_for(m));
    auto created =
        analysis::TextAIAnalyse::create(doc.string(), "12345678", "good-api-key", "good-secret-key",
                                        [&](const std::string& id, const std::string& key, const std::string& secret) {
                                            return analysis::make_ecnet_client(id, key, secret, fake.base());
                                        });
    if (!(*created)) {
        std::fprintf(stderr, "%s\n", created.message().c_str());
        return 1;
    }
    auto& analyser = **created;
    analyser.set_report_folder((folder / "分析结果").string());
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
    QApplication qt(argc, argv);
    frontend::ProgressWindow window;
    window.open(45);
    window.progress(12);
    QTimer::singleShot(seconds * 1000, &qt, &QApplication::quit);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string verb = argc > 2 ? argv[1] : "";
    if (verb == "report") return write_report(argv[2]);
    if (verb == "progress") return show_progress(argc, argv, std::stoi(argv[2]));
    std::fprintf(stderr, "usage: docs_demo report FOLDER | docs_demo progress SECONDS\n");
    return 2;
}
