// The built-in checker: its dictionary against the data's own example sentences, doubled characters, the
// punctuation rules with the cases they must leave alone, replies in the service's terms, and the shared
// documents as a check on false alarms.
#include "analysis/extraction.h"
#include "analysis/local_checker.h"
#include "analysis/report.h"
#include "analysis/rules.h"
#include "checker/language_judge.h"
#include "docx/docx_reader.h"
#include "fixtures/corpus.h"
#include "fixtures/docx_builder.h"
#include "platform/gbk.h"
#include "settings/word_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using analysis::CorrectionReply;
using analysis::LocalChecker;

namespace {

using Fix = std::pair<std::string, std::string>;  // ori_frag -> correct_frag

std::vector<Fix> fixes(const CorrectionReply& reply)
{
    std::vector<Fix> out;
    for (const auto& f : reply.item.vec_fragment) out.emplace_back(f.ori_frag, f.correct_frag);
    return out;
}

const std::shared_ptr<const analysis::CheckerDictionary>& builtin_dictionary()
{
    static const auto dictionary = analysis::make_checker_dictionary(analysis::builtin_checker_words());
    return dictionary;
}

LocalChecker builtin_checker()
{
    return LocalChecker(builtin_dictionary());
}

// The checker as it runs without the language model: typos judged by word frequencies.
LocalChecker frequency_checker()
{
    analysis::LocalCheckerOptions options;
    options.language_model = false;
    return LocalChecker(builtin_dictionary(), options);
}

// Every sentence a check would send from one paragraph, each judged within the paragraph.
std::vector<CorrectionReply> check_paragraph(LocalChecker& checker, const std::string& paragraph)
{
    platform::Document document;
    document.paragraphs.push_back({"", paragraph, platform::ParagraphPlace::body});
    std::vector<CorrectionReply> replies;
    for (const auto& s : analysis::checkable_sentences(document, false))
        replies.push_back(checker.check(s.text, paragraph, s.origin));
    return replies;
}

std::vector<Fix> paragraph_fixes(const std::string& paragraph, bool language_model = true)
{
    LocalChecker checker = language_model ? builtin_checker() : frequency_checker();
    std::vector<Fix> out;
    for (const auto& r : check_paragraph(checker, paragraph))
        for (auto& f : fixes(r)) out.push_back(std::move(f));
    return out;
}

std::string data_file(const std::string& name)
{
    return fixtures::read_file(std::filesystem::path(CHECKER_DATA_DIR) / name);
}

}  // namespace

// Each entry of the dictionary: its flagged sentence shows exactly the wrong form corrected, its clean sentence
// (with the right form or a similar correct word) shows nothing.
TEST(LocalCheckerData, everyMisspellingIsFlaggedInItsSentenceAndItsCleanSentenceIsNot)
{
    const settings::WordPairList list = settings::parse_word_pairs(data_file("common_misspellings.tsv"), 4);
    ASSERT_TRUE(list.problems.empty()) << "line " << list.problems.front().line;
    ASSERT_FALSE(list.pairs.empty());
    LocalChecker checker = builtin_checker();
    for (const auto& entry : list.pairs) {
        SCOPED_TRACE("common_misspellings.tsv:" + std::to_string(entry.line) + " " + entry.wrong);
        const std::string& flagged = entry.more[0];
        const std::string& clean = entry.more[1];
        EXPECT_EQ(fixes(checker.check(flagged)), (std::vector<Fix>{{entry.wrong, entry.right}})) << flagged;
        EXPECT_EQ(fixes(checker.check(clean)), std::vector<Fix>{}) << clean;
    }
}

// The stretches in which a doubling is right are right on their own, and the slips are slips on their own.
TEST(LocalCheckerData, validDoublingsAreNotFlaggedAndEverySlipCharacterDoubledIs)
{
    LocalChecker checker = builtin_checker();
    const auto& words = analysis::builtin_checker_words();
    for (const auto& stretch : words.valid_reduplications)
        EXPECT_EQ(fixes(checker.check(stretch + "。")), std::vector<Fix>{}) << stretch;
    for (const auto& c : words.doubled_slips)
        EXPECT_EQ(fixes(checker.check("我们" + c + c + "讨论。")), (std::vector<Fix>{{c + c, c}})) << c;
}

TEST(LocalChecker, doubledCharactersInRunningText)
{
    const std::vector<std::pair<std::string, std::vector<Fix>>> cases = {
        {"项目管理文件的的编制由项目组负责。", {{"的的", "的"}}},
        {"我们已经完成了了这项工作的准备。", {{"了了", "了"}}},
        {"他说的的确是实情，大家都认可。", {}},
        {"这件事他的的确确做得很好。", {}},
        {"我们先去现场为了了解情况而来。", {}},
        {"我现在在会议室等候各位的到来。", {}},
        {"大家看看这份文件还有没有问题。", {}},
        {"公众参与与社会监督是这项制度的基础。", {}},
        {"该公司与与其有业务往来的企业签订了协议。", {}},
        {"领导同志与与会代表合影留念后离开了。", {}},
        {"这件事没完没了了，大家都很烦。", {}},
        {"了了心头牵挂，他终于安心了。", {}},
        {"了了是我的好朋友，住在隔壁。", {}},
        {"是是是，我马上就去办理这件事。", {}},
        {"这个问题存在在很多单位里。", {}},
        {"这些问题正在在逐步解决之中。", {{"在在", "在"}}},
        {"请大家多多关照，有问题随时联系。", {}},
        {"他们度过了许许多多个不眠之夜。", {}},
        {"原告张某某诉称，被告李某某向其借款二十万元。", {}},  // names written out of a judgment
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(paragraph_fixes(text), expected) << text;
}

// Without the language model: characters that sound or look like the right one, flagged with the right one when
// the sentence reads much better with it by word frequencies; names, book titles and text beside Latin letters or
// digits left alone.
TEST(LocalChecker, soundAndShapeAlikeTyposByWordFrequencies)
{
    const std::vector<std::pair<std::string, std::vector<Fix>>> cases = {
        {"政务公开是依法行政的心然要求。", {{"心", "必"}}},
        {"法院允许被告改变俱体行政行为。", {{"俱", "具"}}},
        {"法治要求法津得到普遍遵守。", {{"津", "律"}}},
        {"这个问题需要进一步研究解决。", {}},
        {"张心然同志负责这项工作，请大家配合。", {}},      // a name: a surname, then no word
        {"他在《依法行政的心然要求》中阐述了观点。", {}},  // a book title
        {"版本V心然要求已经发布，请大家注意。", {}},       // beside a Latin letter
        {"第3俱体行政行为的规定，请大家注意。", {}},       // beside a digit
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(paragraph_fixes(text, false), expected) << text;
}

// Without the language model, each suspected typo names where it came from: a character that sounds alike (by the
// confusion sets or by a common reading), one that looks alike, or a substitution often seen in real text though
// alike by neither.
TEST(LocalChecker, eachTypoSaysWhereItCameFromByWordFrequencies)
{
    using Found = std::tuple<std::string, std::string, std::string>;  // written, right, rule
    const std::vector<std::pair<std::string, std::vector<Found>>> cases = {
        {"法院允许被告改变俱体行政行为。", {{"俱", "具", "typo.sound"}}},  // sounds and looks alike
        {"有关部门正在调察事故原因。", {{"察", "查", "typo.sound"}}},     // a common reading, chá
        {"政务公开是依法行政的心然要求。", {{"心", "必", "typo.shape"}}},
        {"公司主要从事房地彦开发业务。", {{"彦", "产", "typo.habit"}}},
    };
    LocalChecker checker = frequency_checker();
    for (const auto& [text, expected] : cases) {
        std::vector<Found> found;
        for (const auto& f : checker.check(text).item.vec_fragment)
            found.emplace_back(f.ori_frag, f.correct_frag, f.rule);
        EXPECT_EQ(found, expected) << text;
    }
}

// What the finder leaves alone besides names and titles: a candidate that would only double its neighbour, a
// stretch written the same way twice in a paragraph, a traditional character beside its simplified form, and
// the neighbours of a listed misspelling (掂记着 is not 记者).
TEST(LocalChecker, typoFinderLeavesAlone)
{
    const std::vector<std::pair<std::string, std::vector<Fix>>> cases = {
        {"这种检查一般不会有太大的痛苦。", {}},
        {"他是市医院特诊科主治医师，也兼任部队医院特诊科主任。", {}},
        {"看一下刀口有沒有发炎，请大家注意。", {}},
        {"出门在外，他总是掂记着家里的老人。", {{"掂记", "惦记"}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(paragraph_fixes(text), expected) << text;
        EXPECT_EQ(paragraph_fixes(text, false), expected) << text << " (by word frequencies)";
    }
}

// A stretch the document repeats several times is its own term, not a slip; a document that uses it once is
// still told.
TEST(LocalChecker, aStretchRepeatedThroughTheDocumentIsAHouseTerm)
{
    const std::vector<std::tuple<bool, std::string, Fix>> cases = {
        {false, "法治要求法津得到普遍遵守。", {"津", "律"}},
        {true, "这个问题需要进一部研究。", {"部", "步"}},
        {true, "我们将竭尽拳利完成任务。", {"拳利", "全力"}},
        {true, "这份报告的结结果需要再核对一遍。", {"结", ""}},
    };
    for (const auto& [needs_model, sentence, fix] : cases) {
        if (needs_model && !analysis::language_model_available()) continue;
        platform::Document document;
        for (int i = 0; i < 3; ++i) document.paragraphs.push_back({"", sentence, platform::ParagraphPlace::body});
        LocalChecker checker = needs_model ? builtin_checker() : frequency_checker();
        checker.begin_document(document);
        EXPECT_EQ(fixes(checker.check(sentence)), std::vector<Fix>{}) << sentence;
        document.paragraphs.resize(1);
        checker.begin_document(document);
        EXPECT_EQ(fixes(checker.check(sentence)), (std::vector<Fix>{fix})) << sentence;
    }
}

// On Linux the model is a package of its own, which may be missing; on Windows it travels with the program (the
// build puts it beside the tests too), so there a missing model is a fault.
#ifdef _WIN32
#define SKIP_WITHOUT_MODEL()                                                                               \
    do {                                                                                                   \
        std::string why;                                                                                   \
        ASSERT_TRUE(analysis::language_model_available(&why)) << "no model beside the program: " << why;    \
    } while (false)
#else
#define SKIP_WITHOUT_MODEL()                                                                              \
    do {                                                                                                  \
        std::string why;                                                                                  \
        if (!analysis::language_model_available(&why)) GTEST_SKIP() << "no language model: " << why;      \
    } while (false)
#endif

// Each kind of slip the language model judges: flagged with its rule, its correction and a reason that names
// the stretch as written and as it reads corrected.
TEST(LocalCheckerModel, eachKindOfSlipIsFlaggedWithItsRuleAndReason)
{
    SKIP_WITHOUT_MODEL();
    struct Case {
        std::string text, wrong, right, rule, reason;
    };
    const std::vector<Case> cases = {
        {"这个问题需要进一部研究。", "部", "步", "typo.sound", "「进一部」不成词，「进一步」常见得多"},
        {"法院允许被告改变俱体行政行为。", "俱", "具", "typo.sound", "「俱体」不成词，「具体」常见得多"},
        {"政务公开是依法行政的心然要求。", "心", "必", "typo.shape", "「心然要求」不成词，「必然要求」常见得多"},
        {"我们将竭尽拳利完成任务。", "拳利", "全力", "typo.pair", "「拳利」不成词，「全力」常见得多"},
        {"我们在次强调安全生产的重要性。", "在", "再", "typo.function", "「在次」不通，「再次」常见得多"},
        {"如进果没有，它返回一个空串。", "进", "", "typo.extra", "「如进果」似多了「进」，「如果」常见得多"},
        {"按照所指示的精确度显示日期期和时间。", "期", "", "typo.extra", "「期期」似把「期」打了两遍"},
    };
    LocalChecker checker = builtin_checker();
    const auto check = [](LocalChecker& checker, const Case& c) {
        const auto reply = checker.check(c.text);
        ASSERT_EQ(reply.item.vec_fragment.size(), 1u) << c.text;
        const auto& f = reply.item.vec_fragment[0];
        EXPECT_EQ(std::tie(f.ori_frag, f.correct_frag, f.rule), std::tie(c.wrong, c.right, c.rule)) << c.text;
        EXPECT_EQ(f.reason, c.reason) << c.text;
    };
    for (const auto& c : cases) check(checker, c);

    // A character left out is looked for only when asked (its bar set): by default the sentence is left alone.
    const Case missing = {"请大家积极参这次活动。", "参", "参与", "typo.missing", "似漏了「与」：「参与」常见得多"};
    EXPECT_EQ(fixes(checker.check(missing.text)), std::vector<Fix>{});
    LocalChecker asked = builtin_checker();
    checker::JudgeSettings settings;
    settings.missing = 4.5;
    asked.judge()->set_settings(settings);
    check(asked, missing);
}

// What the judge leaves alone: names of people and places, titles, quotations, text beside Latin letters or
// digits, traditional characters, accepted variants, reduplications, and a stretch the paragraph writes twice.
TEST(LocalCheckerModel, namesTitlesQuotationsVariantsAndTermsAreLeftAlone)
{
    SKIP_WITHOUT_MODEL();
    const std::vector<std::string> cases = {
        "张心然同志负责这项工作，请大家配合。",                // a surname, then characters that make no word
        "名单上有迈克尔·德怀尔和弗朗西·希金斯。",             // the parts of a foreign name, joined by a dot
        "请市住建局牵头负责此项工作。",                        // a body's abbreviated name, with its level
        "请县教体局牵头负责此项工作。",
        "他在《依法行政的心然要求》中阐述了观点。",            // a book title
        "他说“依法行政的心然要求”是对的。",                    // a quotation
        "版本V心然要求已经发布，请大家注意。",                 // beside a Latin letter
        "第3俱体行政行为的规定，请大家注意。",                 // beside a digit
        "看一下刀口有沒有发炎，请大家注意。",                  // a traditional character
        "其它问题另行讨论，请大家注意。",                      // an accepted variant
        "这笔帐要算清楚，请大家注意。",
        "再就是配合中药薰洗，效果也很好。",
        "用开窍定痫、活血化淤的中药进行治疗。",
        "项目选址位于芜湖县湾沚镇附近。",                      // places: the two characters before 镇, 街, 区
        "社区党委设在武汉市洪山区珞南街。",
        "会议由开州区教育委员会主办。",
        "这条路坎坎坷坷，很不好走。",                          // reduplications
        "我们研究研究再说，请大家注意。",
        "进一部研究和进一部讨论都很必要。",                    // written twice in the paragraph: meant so
        "目的是确保核电厂在整个使用寿期内具有高的安全水平。",  // a term the model does not know
        "他是市医院特诊科主治医师，也兼任部队医院特诊科主任。",
        "审查调查组可以依照党章党规和监察法进行谈话。",        // a parallel stretch repeats a character
    };
    for (const auto& text : cases) EXPECT_EQ(paragraph_fixes(text), std::vector<Fix>{}) << text;
}

// A character that can be a surname (程, 高, 吴, 周) does not make its neighbours a name when a slip among them
// reads as a common word corrected; a real name, whose characters make no word, stays. Nor does a name hide a slip
// past its own characters.
TEST(LocalCheckerModel, aSlipBesideACharacterThatCanBeASurnameIsStillFound)
{
    SKIP_WITHOUT_MODEL();
    const std::vector<std::pair<std::string, std::vector<Fix>>> cases = {
        {"请在提交之前先检查一遍程予的输出。", {{"予", "序"}}},
        {"我们正在研究如何提高兔疫力。", {{"兔", "免"}}},
        {"这些药吴可以坚持服用一段时间。", {{"吴", "物"}}},
        {"各部门要按照新的要求周整工作安排。", {{"周", "调"}}},
        {"会上，李进步和周心然分别发言。", {}},
        {"张心然同志负责这项工作，王俱体同志协助。", {}},
        {"那天约·哈因斯拐近了巴尼的酒店。", {{"近", "进"}}},  // a foreign name's part ends three characters on
        {"这么的，俺们拐近了巴尼・基尔南酒店。", {{"近", "进"}}},  // the katakana middle dot makes no Japanese text
        {"农业部、商务部、国家林烨局等部门负责。", {{"烨", "业"}}},  // a body's name: substitutions are judged
        {"请市住住建局牵头负责此项工作。", {{"住", ""}}},            // and doublings
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(paragraph_fixes(text), expected) << text;
}

// Two neighbours read alike as another word, and the one-character words told apart by their neighbours: flagged
// where the sentence reads clearly better, left alone where it reads well as written or in a name.
TEST(LocalCheckerModel, pairsAndFunctionWordsAreJudgedByTheirNeighbours)
{
    SKIP_WITHOUT_MODEL();
    const std::vector<std::pair<std::string, std::vector<Fix>>> cases = {
        {"这批设备由政府菜狗中心统一办理。", {{"菜狗", "采购"}}},
        {"请在次确认您的密码是否正确。", {{"在", "再"}}},
        {"他跑得很快，大家都追不上他。", {}},
        {"我们都在家里等你回来一起吃饭。", {}},
        {"大家对这个问题已经认真讨论过了。", {}},
        {"王在次同志负责这项工作，请大家配合。", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(paragraph_fixes(text), expected) << text;
}

// A common character written in place of another is a slip more often than an uncommon one, which more often
// writes a term the model does not know: the first needs a little less gain, the second a little more.
TEST(LocalCheckerModel, howCommonTheWrittenCharacterIsMovesTheBar)
{
    SKIP_WITHOUT_MODEL();
    const std::vector<std::pair<std::string, std::vector<Fix>>> cases = {
        {"因此，入果重置，可能会丢失数据。", {{"入", "如"}}},
        {"请指定日值消息的默认等级。", {{"值", "志"}}},
        {"各地要加强秧田管理，抓紧培育壮秧。", {}},
        {"他去年参加了援鄂抗疫医疗队。", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(paragraph_fixes(text), expected) << text;
}

// A number before a measure word is a count, which no finder can tell right or wrong; a numeral slipped for
// another elsewhere is still found (唯二 → 唯一, 二部分 → 一部分: 部分 measures nothing).
TEST(LocalCheckerModel, aCountBeforeAMeasureWordIsLeftAlone)
{
    SKIP_WITHOUT_MODEL();
    const std::vector<std::pair<std::string, std::vector<Fix>>> cases = {
        {"可以晚上服用二片安定片治疗。", {}},
        {"这样，如果把继承和唯二约束组合在一起会导致无法运转。", {{"二", "一"}}},
        {"读取，列表中活动的二部分也保存在内核共享表中。", {{"二", "一"}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(paragraph_fixes(text), expected) << text;
        EXPECT_EQ(paragraph_fixes(text, false), expected) << text << " (without the model)";
    }
}

// A character typed twice, or one slipped in between two that make a word, is taken out wherever it stands,
// also a rare character, a surname, and a doubling the model hardly knows as a word (设设) or knows only elsewhere
// (户户 of 家家户户); so is one slipped in that makes no word with its neighbours, when taking it out clearly
// beats taking out either neighbour. Doublings that are common words of their own, names, measure words counted
// one by one and reduplications stay.
TEST(LocalCheckerModel, aCharacterTypedTwiceOrSlippedInIsTakenOut)
{
    SKIP_WITHOUT_MODEL();
    const std::vector<std::pair<std::string, std::vector<Fix>>> cases = {
        {"我们会在下周继继续讨论这个方案。", {{"继", ""}}},
        {"这份报告的结结果需要再核对一遍。", {{"结", ""}}},
        {"对于递归归调用的次数没有限制。", {{"归", ""}}},
        {"处理一个文件，但但是认为它不包含匹配的内容。", {{"但", ""}}},
        {"请在设设置页面中修改密码。", {{"设", ""}}},
        {"程序退出之前要关闭打开的文件描描述符。", {{"描", ""}}},
        {"这些登录记录都写在系统的用户户日志里。", {{"户", ""}}},
        {"您确果定要删除这些记录吗？", {{"果", ""}}},
        {"我们假定这于个目录是空的。", {{"于", ""}}},      // makes no word with its neighbours
        {"首先，你不元能去掉这个文件的读权限。", {{"元", ""}}},
        {"请把标题文字的颜颜色改成红色。", {{"颜", ""}}},  // a surname typed twice
        {"颜颜同学负责这项工作，大家配合。", {}},
        {"这些信息适用于整个数日据库的访问权限。", {{"日", ""}}},
        // One of the two makes a word with its other neighbour: even a doubling that is a word of its own
        // reads as a slip there (超时 + 时, 打 + 打开, 原有 + 有).
        {"无法在已设置超时时的套接字上使用数据报操作。", {{"时", ""}}},
        {"文件必须用读模式来打打开。", {{"打", ""}}},
        {"覆盖历史文件的原有有内容。", {{"有", ""}}},
        {"合并失败时，工作区区文件被留了下来。", {{"区", ""}}},  // 区区 reads well in a narrow window only
        {"更进一步步，在许多系统上都能这样做。", {{"步", ""}}},  // 一 of 进一步 counts nothing
        {"运行这个程序时会显示一些些奇怪的信息。", {{"些", ""}}},  // nor does 一些
        {"这种形式为一个字段段设置存储模式。", {{"段", ""}}},   // 段 of 字段 starts no name
        {"它可用于将一个按键序列与对特定的程这序有用的功能相关联。", {{"这", ""}}},  // no given name begins with 这
        // Beside characters rare on their own that then make a word (服务, 字符).
        {"如果服就务器需要口令认证，那么这个动作应该自动发生。", {{"就", ""}}},
        {"对于与您使用不同字更符编码的翻译者来说，这些字符可能造成障碍。", {{"更", ""}}},
        // A character seldom standing alone counts as rare, yet writes no term where leaving one out restores a
        // common word (消息, 参数, 项目); terms the model does not know stay (苯胺, 保康, 贝尔 are no words there).
        {"允许在屏幕锁定时显示会话状态消启息。", {{"启", ""}}},
        {"这些函数的指针作为它们的参示数传入。", {{"示", ""}}},
        {"这里列出各项示目的当前值。", {{"示", ""}}},
        {"调节内分泌可以使用三苯氧胺。", {}},
        {"阴道塞药保妇康栓治疗看看。", {}},
        {"可以用拉贝洛尔控制血压。", {}},
        {"局部涂抹竹红菌素乳膏。", {}},
        // Its neighbours join no word, but the words either side read well side by side (在命令行, 文件的内容).
        {"分支默认的远程仓库，您必须在删命令行中指定一个分支名。", {{"删", ""}}},
        {"在运行时修改此文件的置内容以及主机名。", {{"置", ""}}},
        // One that makes a word with a neighbour (转置, 如用), where leaving it out restores a common word (配置, 应用).
        {"这个命令会修改系统的网络配转置。", {{"转", ""}}},
        {"请将这些设置分别应如用于各个窗口。", {{"如", ""}}},
        {"他读起信来，眉头越皱越紧。", {}},                    // 读起……来: the object between 起 and 来
        {"我们常常讨论这个问题，请大家注意。", {}},
        {"大家天天都来上班，请大家注意。", {}},
        {"人人都有责任保护环境，请大家注意。", {}},
        {"城市中心矗立着一座座摩天大楼。", {}},
        {"一个个鲜活的生命就这样消失了。", {}},
        {"估计是髌腱腱病，最好拍片看看。", {}},           // a term the model does not know, then a word
        // Across a word boundary: the first copy closes a word the model does not know, the second opens one.
        {"该药药费不高，适合长期服用。", {}},
        {"多囊肾肾功能衰竭的病人需要透析。", {}},
        {"请在任何需需要的地方签字。", {{"需", ""}}},        // 何需 begins inside 任何
        {"这只能在相应的服务务器上进行。", {{"务", ""}}},    // 服务 is a word the model knows
        {"而是滴虫感染的特征，不适合用口服的杀滴虫药。", {}},  // 滴虫 written again: a word of the text
        {"平时应该多吃新鲜水果跟蔬菜，适当吃一些维生素。", {}},  // 蔬 of 蔬菜: rare, but in a word as written
        {"尖锐性湿疣病变处可见到均匀的变白。", {}},
        {"债务人对未届清偿期的债务的履行。", {}},        // 未清偿 reads better, but not by the margin asked
        {"这是手册页的第一段，后面应紧跟对该命令的简单描述。", {}},
        {"过年时家家户户都贴上了春联。", {}},
        {"王欢欢负责这项工作，请大家配合。", {}},
        {"他们把屋子打扫得干干净净。", {}},
        {"各地区可制定灵活的引才引智政策。", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(paragraph_fixes(text), expected) << text;
}

// A model that is not there, or not a model, is told, never thrown: the checker then goes on without it.
TEST(LocalCheckerModel, aMissingOrDamagedModelIsToldNotThrown)
{
    const auto dir = std::filesystem::temp_directory_path() / "cwx_lm_test";
    std::filesystem::create_directories(dir);
    const auto garbage = dir / "zh_CN.lm";
    fixtures::write_file(garbage, "not a language model at all");
    for (const auto& file : {dir / "absent.lm", garbage}) {
        std::string why;
        EXPECT_EQ(checker::load_model(file, &why), nullptr) << file;
        EXPECT_NE(why.find(file.string()), std::string::npos) << why;
    }
    std::filesystem::remove_all(dir);
}

// The model is opened by its name whatever its folder is called: a copy in a folder with a Chinese name and a
// space loads and judges as the installed one does.
TEST(LocalCheckerModel, aModelInAFolderWithAChineseNameLoadsAndJudges)
{
    const std::filesystem::path installed = LM_MODEL_FILE;
    if (installed.empty() || !std::filesystem::is_regular_file(installed))
        GTEST_SKIP() << "no language model installed at build time";
    const auto dir = std::filesystem::temp_directory_path() / std::filesystem::path(u8"cwx 语言模型 副本");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(installed, dir / "zh_CN.lm");
    {
        std::string why;
        auto model = checker::load_model(dir / "zh_CN.lm", &why);
        ASSERT_NE(model, nullptr) << why;
        checker::LanguageJudge judge(std::move(model));
        const auto slips = judge.find(U"这个问题需要进一部研究。");
        ASSERT_EQ(slips.size(), 1u);
        EXPECT_EQ(std::tie(slips[0].begin, slips[0].replacement),
                  std::make_tuple(std::size_t{8}, std::u32string(U"步")));
        EXPECT_EQ(slips[0].reason, "「进一部」不成词，「进一步」常见得多");
    }
    // Let go of once the judge is gone (Windows keeps a file that is still mapped).
    std::filesystem::remove_all(dir);
}

// The reviewed copy's comment and the workbench cite a finding's own reason when it has one.
TEST(LocalCheckerModel, aFindingsReasonIsWhatItsCitationSays)
{
    EXPECT_EQ(analysis::rule_citation("typo.sound", "「进一部」不成词，「进一步」常见得多"),
              "来源：同音字（「进一部」不成词，「进一步」常见得多）");
    EXPECT_EQ(analysis::rule_citation("typo.sound", ""), analysis::rule_citation("typo.sound"));
}

TEST(LocalChecker, punctuationRulesAndWhatTheyLeaveAlone)
{
    const std::vector<std::pair<std::string, std::vector<Fix>>> cases = {
        // Half-width marks between Chinese characters; a space typed after the mark goes with it.
        {"我们讨论了方案,下周提交报告。", {{",", "，"}}},
        {"我们讨论了方案, 下周提交报告。", {{", ", "，"}}},
        {"会议决定如下:由技术部负责设计。", {{":", "："}}},
        {"会议的时间是否定在了下周?请确认。", {{"?", "？"}}},
        {"会议在上午9:30开始，地点在三楼。", {}},
        {"项目预算为1,000万元，由财务部管理。", {}},
        {"请参阅说明书,see page 12 for details。", {}},
        // Parentheses: around Chinese text next to Chinese text, both halves.
        {"本公司(以下简称甲方)负责项目实施。", {{"(", "（"}, {")", "）"}}},
        {"微型固态硬盘电路图(PCB Layout/CAD文件)已经提交。", {}},
        {"按照要求(1)完成设计工作并提交审查。", {}},
        // Doubled marks; an ellipsis and a dash are doubled by rule.
        {"我们讨论了方案，，下周提交报告。", {{"，，", "，"}}},
        {"需要准备的材料有图纸、、说明书和合同。", {{"、、", "、"}}},
        {"他想了想……最后还是同意了这个方案。", {}},
        {"这是最后的机会——我们必须抓住它才行。", {}},
        // A space between Chinese characters in running text.
        {"有必要在修订版中增加关于 差异项分析的规定。", {{" ", ""}}},
        {"核电厂定期安全评价 第1部分：通用要求的说明。", {}},
        {"第一章 总则，本规定适用于全体员工的管理。", {}},
        {"签约日期：年   月   日，双方代表签字后生效。", {}},
        {"姓 名：张三，联系电话请见附件的登记表。", {}},
        {"本标准参照《核电厂定期安全评价 第1部分》编写而成。", {}},
        {"项目 计划 进度 预算 人员 安排", {}},  // no punctuation: a list, not running text
        {"通信地址：北京市 海淀区 中关村大街一号", {}},  // a form line
        {"新华社北京12月15日电 国务院总理主持召开常务会议，部署有关工作。", {}},  // a news dateline
        {"本报讯 记者昨日获悉，全市今年新增绿地三百公顷。", {}},
        {"记者昨日获悉，会议于12月15日电 话通知各单位。", {{" ", ""}}},  // no dateline after a sentence began
        // Reference entries keep the half-width marks of their own standard.
        {"[1] 陈登原. 国史旧闻: 第1卷[M]. 北京: 中华书局, 2000: 29.", {}},
        {"张三, 李四. 核电厂安全评价方法[J]. 核安全, 2020, 19(3): 1-8.", {}},
        // A half-width full stop closing Chinese text.
        {"我们完成了这项工作.然后开始下一项工作。", {{".", "。"}}},
        {"一.总则，本规定适用于全体员工的管理。", {}},
        {"请参见第3.2节的规定执行相关的程序。", {}},
        {"他说了很多话...最后还是同意了方案。", {{"...", "……"}}},  // an ellipsis, not a full stop
        // Japanese text follows its own rules.
        {"全国農業高等学校長協会 事務局に、電子メールにて提出すること。", {}},
        {"ジョン・スミス氏が事務局に提出すること。", {}},
        {"这是我の日记本，里面记路了很多事情。", {{"路", "录"}}},  // one kana in passing: Chinese
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(paragraph_fixes(text), expected) << text;
}

TEST(LocalChecker, marksArePairedOverTheWholeParagraph)
{
    const std::vector<std::pair<std::string, std::vector<Fix>>> cases = {
        // A quotation over two sentences is paired: judged sentence by sentence it would be two alarms.
        {"他说：“我们明天开会。”然后大家就各自散去了。", {}},
        {"他说：“我们明天开会，然后大家就各自散去了。", {}},  // an open quotation: a suggestion only
        {"我们明天开会。”然后大家就各自散去了吧。", {{"”", "”"}}},
        {"请阅读《安全评价导则，然后提交你的意见。", {{"《", "《"}}},
        {"会议决定（详见附件，由技术部负责实施。", {{"（", "（"}}},
        {"“引文跨越多个段落时，每段开头都用前引号", {}},
        {"主要内容包括：1）安全要求；2）设计要求。", {}},
        {"a）设计文件应由技术部负责审查和批准。", {}},
        {"下文引自英文原著：“it’s a fine day”，意思是天气很好。", {}},
        // German quotations open with „ and close with “: not Chinese text, not judged.
        {"„Ich sehe dieses Elendes kein Ende als das Grab“ sagte er.", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(paragraph_fixes(text), expected) << text;

    // The same spanning quotation judged one sentence at a time raises both alarms (the opening one among the
    // suggestions).
    LocalChecker checker(builtin_dictionary(), {.suggestions = true});
    EXPECT_EQ(fixes(checker.check("他说：“我们明天开会。")), (std::vector<Fix>{{"“", "“"}}));
    EXPECT_EQ(fixes(checker.check("”然后大家就各自散去了。")), (std::vector<Fix>{{"”", "”"}}));
}

// Offsets count GBK bytes of the reply's text, and correct_query applies every correction.
TEST(LocalChecker, repliesSpeakTheServicesOffsets)
{
    LocalChecker checker = builtin_checker();
    const CorrectionReply reply = checker.check("PSR项目文件的的编制,由项目组负责。");
    ASSERT_EQ(reply.item.vec_fragment.size(), 2u);
    EXPECT_EQ(reply.item.vec_fragment[0].begin_pos, 11);  // "PSR" one byte each, 项目文件 two each
    EXPECT_EQ(reply.item.vec_fragment[0].end_pos, 15);
    EXPECT_EQ(reply.item.vec_fragment[1].begin_pos, 19);
    EXPECT_EQ(reply.item.vec_fragment[1].end_pos, 20);
    EXPECT_EQ(reply.item.correct_query, "PSR项目文件的编制，由项目组负责。");
    // The report marks exactly those stretches.
    std::vector<std::string> red;
    for (const auto& run : analysis::sentence_runs(reply))
        if (run.red) red.push_back(run.text);
    EXPECT_EQ(red, (std::vector<std::string>{"的的", ","}));

    // A character GBK lacks is sent as one byte; the offsets count it so.
    const CorrectionReply emoji = checker.check("😀项目文件的的编制由项目组负责。");
    ASSERT_EQ(emoji.item.vec_fragment.size(), 1u);
    EXPECT_EQ(emoji.item.vec_fragment[0].begin_pos, 9);
    EXPECT_EQ(emoji.item.vec_fragment[0].end_pos, 13);
    // Bytes that are not UTF-8 neither stop the check nor move what it finds out of the text.
    const CorrectionReply broken = checker.check("项目\xE5\xAD文件的的编制由项目组负责。");
    ASSERT_EQ(broken.item.vec_fragment.size(), 1u);
    EXPECT_EQ(broken.item.vec_fragment[0].ori_frag, "的的");
    EXPECT_LE(broken.item.vec_fragment[0].end_pos,
              static_cast<std::int64_t>(platform::gbk_encode(broken.text).bytes.size()));
}

TEST(LocalChecker, theSentencesClosingMarkIsPartOfWhatIsShown)
{
    LocalChecker checker = builtin_checker();
    // A paragraph ending in a half-width full stop: the sentence sent ends in ".。", corrected to "。".
    auto replies = check_paragraph(checker, "我们今天已经完成了这项工作.");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].text, "我们今天已经完成了这项工作.。");
    EXPECT_EQ(fixes(replies[0]), (std::vector<Fix>{{".。", "。"}}));
    EXPECT_EQ(replies[0].item.correct_query, "我们今天已经完成了这项工作。");

    // A doubled "。": the sentence is cut at the first, so the reply's text shows the second as well.
    replies = check_paragraph(checker, "我们已经完成了这项工作。。下一步是准备验收材料。");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].text, "我们已经完成了这项工作。。");
    EXPECT_EQ(fixes(replies[0]), (std::vector<Fix>{{"。。", "。"}}));
    EXPECT_EQ(replies[0].item.correct_query, "我们已经完成了这项工作。");
    EXPECT_TRUE(replies[1].item.vec_fragment.empty());
}

TEST(LocalChecker, theUsersPairsJoinTheDictionaryAndWin)
{
    const auto dictionary = analysis::make_checker_dictionary(
        analysis::builtin_checker_words(), {{"再接再励", "再接再厉吧"}, {"澄文盒", "澄文匣"}, {"盒", "匣"},
                                            {"澄文盒子", "澄文匣子"}});
    LocalChecker checker(dictionary);
    EXPECT_EQ(fixes(checker.check("大家再接再励，把澄文盒用好。")),
              (std::vector<Fix>{{"再接再励", "再接再厉吧"}, {"澄文盒", "澄文匣"}}));
    // Longest first; a single character is never a wrong form.
    EXPECT_EQ(fixes(checker.check("这个澄文盒子里的盒很好看。")), (std::vector<Fix>{{"澄文盒子", "澄文匣子"}}));
}

// Only places where a form's first two characters stand are looked up: forms opening with a Latin letter, a
// character beyond the basic plane or an invalid byte are found like any other.
TEST(LocalChecker, aUserFormIsFoundWhateverItsFirstCharacter)
{
    struct Case {
        std::string wrong, right, sentence;
    };
    const std::vector<Case> cases = {
        {"Wifi密码", "Wi-Fi密码", "请把Wifi密码告诉大家。"},
        {"\U00020BB7家饭店", "吉家饭店", "我们在\U00020BB7家饭店开会。"},
        {"\xBE\x88很", "很", "他\xBE\x88很好。"},
        {"很\xBE\x88", "很", "他很\xBE\x88好。"},
        {"的的", "的", "项目文件的的编制。"},
    };
    for (const auto& c : cases) {
        const auto dictionary = analysis::make_checker_dictionary({}, {{c.wrong, c.right}});
        LocalChecker checker(dictionary);
        EXPECT_EQ(fixes(checker.check(c.sentence)), (std::vector<Fix>{{c.wrong, c.right}})) << c.sentence;
    }
}

TEST(LocalChecker, aSentenceThatIsNotWhereItsOriginSaysIsJudgedOnItsOwn)
{
    LocalChecker checker = builtin_checker();
    const std::string paragraph = "他说：“我们明天开会。”然后大家散了。";
    const analysis::SentenceOrigin wrong_place{0, platform::ParagraphPlace::body, 0, 3, true};
    EXPECT_EQ(fixes(checker.check("项目文件的的编制。", paragraph, wrong_place)),
              (std::vector<Fix>{{"的的", "的"}}));
}

// The shared documents are professionally written: every finding in them must be one judged right.
TEST(LocalCheckerCorpus, findsOnlyRealErrorsInTheSharedDocuments)
{
    SKIP_WITHOUT_CORPUS();
    const std::set<std::pair<std::string, std::string>> judged_right = {
        {"chatchat-zh-psr-guide-part1-draft-wps.docx", "的的"},
        {"chatchat-zh-psr-part12-explanation-wps.docx", " "},
        {"poi-zh-ssd-design-stress009.docx", "......"},  // 导航设备......。: an ellipsis is written ……
    };
    LocalChecker checker = builtin_checker();
    std::set<std::pair<std::string, std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR)) {
        if (entry.path().extension() != ".docx") continue;
        const auto document = platform::open_docx(entry.path().string());
        if (!document) continue;  // the damaged ones
        checker.begin_document(*document);
        for (const auto& s : analysis::checkable_sentences(*document, false)) {
            const auto& paragraph = document->paragraphs[s.origin.paragraph].text;
            for (const auto& f : checker.check(s.text, paragraph, s.origin).item.vec_fragment) {
                found.emplace(entry.path().filename().string(), f.ori_frag);
                EXPECT_TRUE(judged_right.count({entry.path().filename().string(), f.ori_frag}))
                    << entry.path().filename() << ": " << f.ori_frag << " in " << s.text;
            }
        }
    }
    EXPECT_EQ(found, judged_right);
}
