// The rules of the national standards in the built-in checker: for each rule what it flags, the correction it
// offers and what it must leave alone; suggestions and the official profile only when asked for; the listing;
// and the clean side of the shared training sentences as a check on false alarms.
#include "analysis/extraction.h"
#include "analysis/local_checker.h"
#include "analysis/rules.h"
#include "checker/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using analysis::LocalChecker;
using analysis::LocalCheckerOptions;

namespace {

struct Found {
    std::string ori, correct, rule;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f)
{
    return os << "{" << f.ori << " -> " << f.correct << " (" << f.rule << ")}";
}

struct Case {
    std::string text;
    std::vector<Found> expected;
};

// No misspellings, and the typo finder's findings left aside: only the punctuation and number rules speak.
std::shared_ptr<const analysis::CheckerDictionary> no_words()
{
    static const auto dictionary = analysis::make_checker_dictionary({});
    return dictionary;
}

// Everything found in one paragraph, each sentence judged within it as a check does.
std::vector<Found> found_in(const std::string& paragraph, LocalCheckerOptions options = {})
{
    LocalChecker checker(no_words(), options);
    platform::Document document;
    document.paragraphs.push_back({"", paragraph, platform::ParagraphPlace::body});
    std::vector<Found> out;
    for (const auto& s : analysis::checkable_sentences(document, false))
        for (const auto& f : checker.check(s.text, paragraph, s.origin).item.vec_fragment)
            if (!f.rule.starts_with("typo.")) out.push_back({f.ori_frag, f.correct_frag, f.rule});
    return out;
}

void expect_table(const std::vector<Case>& cases, LocalCheckerOptions options = {})
{
    for (const auto& c : cases) EXPECT_EQ(found_in(c.text, options), c.expected) << c.text;
}

// A table of rules that are off by default: as given with the options, and silent without them.
void expect_off_by_default(const std::vector<Case>& cases, LocalCheckerOptions options)
{
    expect_table(cases, options);
    for (const auto& c : cases)
        for (const auto& f : found_in(c.text))
            EXPECT_EQ(checker::find_rule(f.rule)->set, checker::RuleSet::standard) << c.text << " " << f;
}

}  // namespace

TEST(StandardRules, ellipsis)
{
    expect_table({
        {"他想了想...最后还是同意了这个方案。", {{"...", "……", "punct.ellipsis"}}},
        {"他反反复复地想了很久。。。最后还是同意了这个方案。", {{"。。。", "……", "punct.ellipsis"}}},
        {"他想了想···最后还是同意了这个方案。", {{"···", "……", "punct.ellipsis"}}},
        {"他想了想…最后还是同意了这个方案。", {{"…", "……", "punct.ellipsis"}}},
        {"他想了想……最后还是同意了这个方案。", {}},
        {"第一章 总则........................12", {}},  // a contents line's leader
        {"版本说明见 README... 和 LICENSE 文件，请先阅读。", {}},
        {"请运行 npm install... 然后重新启动服务器。", {}},
        {"他说“wait…”然后转身离开了会议室。", {}},
    });
}

TEST(StandardRules, ellipsisWithEtc)
{
    expect_table({
        {"会上讨论了人员、经费、设备……等问题。", {{"……", "", "punct.ellipsis-etc"}}},
        {"我们采购了苹果、香蕉、橘子……等等。", {{"……", "", "punct.ellipsis-etc"}}},
        {"会上讨论了人员、经费...等方面的安排。", {{"...", "", "punct.ellipsis-etc"}}},
        {"他说：“我……等一下再告诉你吧。”", {}},
        {"大家都在门口……等他来了再说吧。", {}},
    });
}

TEST(StandardRules, commaBeforeEtc)
{
    expect_table({
        {"参加会议的有医院、学校、企业、等单位的代表。", {{"、", "", "punct.comma-before-etc"}}},
        {"会上讨论了人员、经费、等等，最后形成决议。", {{"、", "", "punct.comma-before-etc"}}},
        {"参加会议的有医院、学校、企业等单位的代表。", {}},
        {"旅客需要买票、等车、上车，全程约一小时。", {}},
        {"完成设计、等待审批后，再开始施工准备。", {}},
        {"三、等保测评工作由信息中心负责组织实施。", {}},
    });
}

TEST(StandardRules, commaBetweenTitlesAndQuotations)
{
    expect_table({
        {"请学习《民法典》、《刑法》的有关规定。", {{"、", "", "punct.comma-between-titles"}}},
        {"他们提出了“快”、“准”、“稳”的要求。",
         {{"、", "", "punct.comma-between-titles"}, {"、", "", "punct.comma-between-titles"}}},
        {"请学习《民法典》《刑法》的有关规定。", {}},
        // A note in brackets between them: the 顿号 is right.
        {"请学习《民法典》（2020年）、《刑法》的有关规定。", {}},
        {"李白的“白发三千丈”（《秋浦歌》）、“朝如青丝暮成雪”（《将进酒》）都是名句。", {}},
    });
}

TEST(StandardRules, nestedTitlesAndQuotations)
{
    expect_table({
        {"印发《关于贯彻《安全生产法》的通知》的说明。",
         {{"《", "〈", "punct.nested-title"}, {"》", "〉", "punct.nested-title"}}},
        {"他说：“大家都说“下课”不是好事。”然后走了。",
         {{"“", "‘", "punct.nested-quote"}, {"”", "’", "punct.nested-quote"}}},
        {"印发《关于贯彻〈安全生产法〉的通知》的说明。", {}},
        {"他说：“大家都说‘下课’不是好事。”然后走了。", {}},
        {"他说“好”，她说“行”，事情就定下来了。", {}},
        // Marks without partners: the nesting cannot be told (the unpaired mark is reported by its own rule).
        {"“第一段引文说到“下课”一词的来历", {}},
    });
}

TEST(StandardRules, halfWidthMarksBesideDigitsBracketsAndSpaces)
{
    expect_table({
        {"这一点很重要（见附件）,更应引起大家重视。", {{",", "，", "punct.half-width"}}},
        {"经研究，会议作出如下决定:　　", {{":", "：", "punct.half-width"}}},
        {"今年的主要工作:2017年完成了全部验收。", {{":", "：", "punct.half-width"}}},
        {"为什么没?80%的人都没有参加这次活动。", {{"?", "？", "punct.half-width"}}},
        {"他大声说:“我们明天开会。”然后离开了。", {{":", "：", "punct.half-width"}}},
        {"会议在上午10:30开始，比例尺为1:500。", {}},
        {"请访问网址http://example.com/a?b=1查看。", {}},
        {"联系邮箱zhang.san@example.com，电话见附件。", {}},
        {"调用 printf(\"%d,%d\", a, b) 输出两个数。", {}},
        {"The meeting starts at 9:30, see you there，谢谢。", {}},
    });
}

TEST(StandardRules, unmatchedMarks)
{
    expect_table({
        {"我们明天开会。”然后大家就各自散去了吧。", {{"”", "”", "punct.unpaired"}}},
        {"会议决定详见附件）由技术部负责实施。", {{"）", "）", "punct.unpaired"}}},
        {"请阅读安全评价导则》后提交你的意见。", {{"》", "》", "punct.unpaired"}}},
        // An opening quotation mark left open is a suggestion only: a quotation may run on.
        {"他说：“我们明天开会，然后大家就各自散去了。", {}},
        {"“引文跨越多个段落时，每段开头都用前引号", {}},
    });
    expect_off_by_default({{"他说：“我们明天开会，然后大家就各自散去了。", {{"“", "“", "punct.unpaired-open"}}}},
                          {.suggestions = true});
}

TEST(StandardRules, ordinals)
{
    expect_table({
        {"（一）、加强组织领导，明确工作责任。", {{"、", "", "punct.ordinal-bracketed"}}},
        {"(1)、加强组织领导，明确工作责任。", {{"、", "", "punct.ordinal-bracketed"}}},
        {"主要措施：（1）、加强领导；（2）、明确责任。",
         {{"、", "", "punct.ordinal-bracketed"}, {"、", "", "punct.ordinal-bracketed"}}},
        {"一，总体要求和工作目标如下所述。", {{"，", "、", "punct.ordinal-comma"}}},
        {"三．保障措施和工作要求如下所述。", {{"．", "、", "punct.ordinal-comma"}}},
        {"（一）加强组织领导，明确工作责任。", {}},
        {"按照本办法第（一）、（二）项的规定执行。", {}},
        {"一、总体要求和工作目标如下所述。", {}},
        {"一，二，三，大家一起数到三再出发。", {}},
    });
}

TEST(StandardRules, dashes)
{
    expect_table({
        {"这是最后的机会--我们必须抓住它才行。", {{"--", "——", "punct.dash"}}},
        {"这是最后的机会－－我们必须抓住它才行。", {{"－－", "——", "punct.dash"}}},
        {"这是最后的机会—―我们必须抓住它才行。", {{"—―", "——", "punct.dash"}}},
        {"这是最后的机会——我们必须抓住它才行。", {}},
        {"这是最后的机会――我们必须抓住它才行。", {}},
        {"开通了北京—上海的直达列车，每天两班。", {}},
        {"运行命令 make --jobs 4 编译整个项目。", {}},
    });
}

TEST(StandardRules, fullWidthDigits)
{
    expect_table({
        {"本项目于２０２６年完成，总投资３．５亿元。", {{"２０２６", "2026", "num.full-width"}, {"３．５", "3.5", "num.full-width"}}},
        {"本项目于2026年完成，总投资3.5亿元。", {}},
        {"设备编号为ＡＢ１２的机组已经停运检修。", {}},
    });
}

TEST(StandardRules, bareDecimals)
{
    expect_table({
        {"今年的增长率为.46个百分点，高于预期。", {{".46", "0.46", "num.decimal"}}},
        {"多喝水可以保持粘膜湿润,成为抵挡细菌的防线.80磅以下的孩子要多喝水。",
         {{",", "，", "punct.half-width"}}},
        {"今年的增长率为0.46个百分点，高于预期。", {}},
        {"请参见第3.2节的规定执行相关的程序。", {}},
        {"工作已经全部完成.5月份开始验收准备。", {}},
        {"文件格式为.docx，请勿上传其他格式。", {}},
    });
}

TEST(StandardRules, chineseYearZero)
{
    expect_table({
        {"本办法自二零二六年一月一日起施行。", {{"二零二六", "二〇二六", "num.year-zero"}}},
        {"本办法自二O二六年一月一日起施行。", {{"二O二六", "二〇二六", "num.year-zero"}}},
        {"本办法自二〇二六年一月一日起施行。", {}},
        {"该厂共有职工一千零五年前就已建成。", {}},
        {"本办法自2026年1月1日起施行，特此通知。", {}},
    });
}

TEST(StandardRules, rangesKeepTheirUnits)
{
    expect_table({
        {"预计投资9～16亿元，工期三年。", {{"9～16亿", "9亿～16亿", "num.range-unit"}}},
        {"合格率提高了15～30%，效果明显。", {{"15～30%", "15%～30%", "num.range-unit"}}},
        {"预计产量3-5万吨，工期两年。", {{"3-5万", "3万-5万", "num.range-unit"}}},
        {"预计投资9亿～16亿元，工期三年。", {}},
        {"合格率提高了15%～30%，效果明显。", {}},
        {"每袋重100～150kg，由仓库统一发放。", {}},
        {"执行GB/T 15835-2011中的规定，共5万字。", {}},
        {"统计日期为2023-12-31，金额为5万元。", {}},
    });
}

TEST(StandardRules, suggestionsOnlyWhenAskedFor)
{
    expect_off_by_default(
        {
            {"这项工作大约需要三、五天才能完成。", {{"、", "", "num.approximate"}}},
            {"他今年大约四十五、六岁，身体很好。", {}},
            {"农业是二、三产业发展的基础条件。", {}},
            {"一、二年级的学生下午提前放学回家。", {}},
            {"三、四个方面的问题需要重点研究。", {}},
            {"1、加强组织领导，明确工作责任。", {{"、", ".", "punct.list-number"}}},
            {"1.加强组织领导，明确工作责任。", {}},
            {"每人每天摄入25-30克即可，不宜过多。", {{"-", "～", "num.range-hyphen"}}},
            {"请拨打电话010-12345678进行咨询。", {}},
            {"全年共接待游客4千人次，同比增长。", {{"4千", "4000", "num.mixed"}}},
            {"全市常住人口约3百万，比去年增加。", {{"3百", "300", "num.mixed"}}},
            {"全程约5千米，步行需要一个小时。", {}},
            {"该项目计划于26年3月正式开工建设。", {{"26年", "26年", "num.short-year"}}},
            {"他在这个岗位上工作了26年，从未请假。", {}},
            {"根据《安全生产法》规定：生产经营单位应当建立制度。", {{"：", "，", "punct.colon-after-basis"}}},
            {"有关单位的职责规定：由技术部负责设计。", {}},
        },
        {.suggestions = true});
}

TEST(StandardRules, officialProfileOnlyWhenAskedFor)
{
    expect_off_by_default(
        {
            {"本通知自2026年01月05日起施行，请遵照执行。", {{"2026年01月05日", "2026年1月5日", "official.date"}}},
            {"本通知自2026年10月15日起施行，请遵照执行。", {}},
            {"现将国办发[2026]3号文件转发给你们，请遵照执行。", {{"[2026]", "〔2026〕", "official.doc-number"}}},
            {"现将国办发【2026】3号文件转发给你们，请遵照执行。", {{"【2026】", "〔2026〕", "official.doc-number"}}},
            {"现将国办发〔2026〕3号文件转发给你们，请遵照执行。", {}},
            {"参见文献[2026]中的有关论述和统计数据。", {}},
        },
        {.official_profile = true});
}

// Every rule is listed once, with when it runs and its clause.
TEST(StandardRules, theListingNamesEveryRuleWithItsClause)
{
    const auto lines = analysis::rule_listing();
    ASSERT_EQ(lines.size(), checker::all_rules().size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto& rule = checker::all_rules()[k];
        const std::string& line = lines[k];
        EXPECT_TRUE(line.starts_with(std::string(rule.id) + " ")) << line;
        EXPECT_NE(line.find(rule.clause.empty() ? std::string_view("-") : rule.clause), std::string::npos) << line;
        const std::string_view when = rule.set == checker::RuleSet::suggestion ? "--suggestions"
                                      : rule.set == checker::RuleSet::official ? "--profile official"
                                      : rule.on_by_default                      ? "on"
                                                                                : "off";
        EXPECT_NE(line.find(when), std::string::npos) << line;
    }
    // The judge does not look for a character left out unless asked: the listing must not say it runs.
    const auto missing = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("typo.missing "); });
    ASSERT_NE(missing, lines.end());
    EXPECT_NE(missing->find(" off "), std::string::npos) << *missing;
    EXPECT_EQ(analysis::rule_citation("punct.comma-between-titles"),
              "GB/T 15834—2011 4.5.3.5：标有引号或书名号的并列成分之间通常不用顿号");
}

// The clauses the rules rest on, where a nearby clause is easily cited instead.
TEST(StandardRules, rulesCiteTheClauseThatStatesThem)
{
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"punct.ellipsis-etc", "GB/T 15834—2011 A.9.2"},
        {"punct.nested-title", "GB/T 15834—2011 4.15.3.5"},
        {"punct.colon-after-basis", "GB/T 15834—2011 A.6.1"},
        {"punct.unpaired-open", "GB/T 15834—2011 4.8、4.8.3.5"},
    };
    for (const auto& [id, clause] : cases) {
        const checker::RuleInfo* rule = checker::find_rule(id);
        ASSERT_NE(rule, nullptr) << id;
        EXPECT_EQ(rule->clause, clause) << id;
    }
}

// The shared training sentences' clean side (sentences labelled clean, and every corrected sentence): clean of
// misspellings, but written partly with the writers' own punctuation (half-width marks typed in medical answers,
// 《》、《 in official texts, "..." for an ellipsis). Every finding of the rules on by default there was reviewed
// and is listed in data/csc_clean_side_faults.tsv (file, line, rule); anything else is a false alarm, and a
// listed fault no longer found is a miss.
TEST(StandardRulesData, theCleanTrainingSentencesRaiseOnlyTheirReviewedFaults)
{
    if (!std::filesystem::is_directory(CSC_DIR))
        GTEST_SKIP() << "shared training sentences absent (" << CSC_DIR << "): test skipped";
    std::set<std::string> reviewed;
    {
        std::ifstream in(std::filesystem::path(TEST_DATA_DIR) / "csc_clean_side_faults.tsv");
        ASSERT_TRUE(in) << "csc_clean_side_faults.tsv missing";
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') reviewed.insert(line);
    }
    std::set<std::string> found;
    std::size_t sentences = 0;
    for (const std::string name : {"law", "med", "odw"}) {
        std::ifstream in(std::filesystem::path(CSC_DIR) / (name + ".train.tsv"));
        ASSERT_TRUE(in) << name;
        std::size_t number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            const auto tab1 = line.find('\t');
            const auto tab2 = line.find('\t', tab1 + 1);
            if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
            std::vector<std::string> clean = {line.substr(tab2 + 1)};
            if (line.substr(0, tab1) == "0") clean.push_back(line.substr(tab1 + 1, tab2 - tab1 - 1));
            for (const auto& text : clean) {
                ++sentences;
                for (const auto& f : found_in(text)) {
                    const std::string key = name + "\t" + std::to_string(number) + "\t" + f.rule;
                    found.insert(key);
                    EXPECT_TRUE(reviewed.count(key)) << "false alarm " << name << ":" << number << " " << f << " in " << text;
                }
            }
        }
    }
    EXPECT_GT(sentences, 0u);
    for (const auto& key : reviewed) EXPECT_TRUE(found.count(key)) << "no longer found: " << key;
}
