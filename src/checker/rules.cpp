/*
 * Holds the table of every rule the checker reports, each with its id, a category, the standard
 * clause it cites (empty when none), a description, whether it is on by default and, for some, the
 * set it belongs to. all_rules hands out the whole table, find_rule looks one entry up by id, and
 * rule_enabled builds on find_rule to decide from the options whether a rule's findings count. All
 * three read the same constant table, so the only state involved is fixed at compile time.
 */
#include "checker/rules.h"

#include <algorithm>
#include <array>

namespace checker {

namespace {

// The order here is the order all_rules reports. The lookup stops at the first match, so if an id
// appeared twice the later entry would never be found.
constexpr std::array rules = {
    RuleInfo{"typo.list", "常见错别字", "", "词表中的常见错误写法", true},
    RuleInfo{"typo.user", "常见错别字", "", "自己的错别字表中的写法", true},
    RuleInfo{"typo.sound", "同音字", "", "读音相同或相近的字误用，换成候选字后句子通顺得多", true},
    RuleInfo{"typo.shape", "形近字", "", "字形相近的字误用，换成候选字后句子通顺得多", true},
    RuleInfo{"typo.pair", "同音词", "", "相邻两个字误打成读音相同的另一个词，换成后句子通顺得多", true},
    RuleInfo{"typo.function", "的地得", "", "“的、地、得”“在、再”“已、以”“那、哪”“做、作”用混，按前后文换成后通顺得多", true},
    // Off: the judge looks for a character left out only when its bar is set (JudgeSettings::missing).
    RuleInfo{"typo.missing", "漏字", "", "漏了一个字：补上后与前后文成词，句子通顺得多", false, RuleSet::judged},
    RuleInfo{"typo.extra", "多字", "", "多了一个字（误打两遍或误插）：去掉后前后成词，句子通顺得多", true},
    RuleInfo{"typo.habit", "常见错别字", "", "真实文本中常见的误用字，换成候选字后句子通顺得多", true},
    RuleInfo{"doubled", "叠字", "", "同一个字误打了两遍", true},
    // Punctuation: GB/T 15834—2011 标点符号用法.
    RuleInfo{"punct.half-width", "标点", "GB/T 15834—2011 5.1", "中文文本中的标点应占一个字的位置，用全角标点", true},
    RuleInfo{"punct.half-width-stop", "标点", "GB/T 15834—2011 4.1.2", "中文句末应使用句号“。”", true},
    RuleInfo{"punct.doubled", "标点", "", "同一个标点误打了两遍", true},
    RuleInfo{"punct.space", "标点", "", "汉字之间多了一个空格", true},
    RuleInfo{"punct.unpaired", "标点", "GB/T 15834—2011 4.8、4.9、4.15", "引号、括号或书名号没有配对", true},
    RuleInfo{"punct.ellipsis", "标点", "GB/T 15834—2011 4.11.2", "省略号的形式是“……”", true},
    RuleInfo{"punct.ellipsis-etc", "标点", "GB/T 15834—2011 A.9.2", "省略号与“等”“等等”不连用，保留其一", true},
    RuleInfo{"punct.comma-before-etc", "标点", "GB/T 15834—2011 B.1.2", "并列成分末尾的“等”“等等”之前不用顿号", true},
    RuleInfo{"punct.comma-between-titles", "标点", "GB/T 15834—2011 4.5.3.5",
             "标有引号或书名号的并列成分之间通常不用顿号", true},
    RuleInfo{"punct.nested-title", "标点", "GB/T 15834—2011 4.15.3.5", "书名号里边的书名号用单书名号“〈〉”", true},
    RuleInfo{"punct.nested-quote", "标点", "GB/T 15834—2011 4.8.3.4", "引号里面的引号用单引号“‘’”", true},
    RuleInfo{"punct.ordinal-bracketed", "标点", "GB/T 15834—2011 B.3.4", "带括号的序次语后面不用任何点号", true},
    RuleInfo{"punct.ordinal-comma", "标点", "GB/T 15834—2011 4.5.3.3、B.3.2", "不带括号的汉字数字序次语后用顿号", true},
    RuleInfo{"punct.dash", "标点", "GB/T 15834—2011 4.10.2", "破折号的形式是“——”", true},
    // Numbers: GB/T 15835—2011 出版物上数字用法.
    RuleInfo{"num.full-width", "数字", "GB/T 15835—2011 5.1.7.1", "阿拉伯数字应使用半角形式", true},
    RuleInfo{"num.decimal", "数字", "GB/T 15835—2011 5.1.2", "纯小数必须写出小数点前定位的“0”", true},
    RuleInfo{"num.year-zero", "数字", "GB/T 15835—2011 5.2.5", "用作编号的年份中“0”的汉字形式为“〇”", true},
    RuleInfo{"num.range-unit", "数字", "GB/T 15835—2011 5.1.3",
             "数值范围省略前一个数值的“万”“亿”或“%”会造成歧义，不应省略", true},
    // Suggestions: right more often than not, asked for with check --suggestions.
    RuleInfo{"punct.unpaired-open", "标点", "GB/T 15834—2011 4.8、4.8.3.5",
             "前引号没有配对的后引号（跨段引文除外）", false, RuleSet::suggestion},
    RuleInfo{"num.approximate", "数字", "GB/T 15834—2011 4.5.3.4", "相邻两数字连用表示概数，通常不用顿号", false,
             RuleSet::suggestion},
    RuleInfo{"punct.list-number", "标点", "GB/T 15834—2011 B.3.3", "不带括号的阿拉伯数字序次语后用下脚点“.”", false,
             RuleSet::suggestion},
    RuleInfo{"num.range-hyphen", "数字", "GB/T 15835—2011 5.1.3", "数值范围用浪纹式连接号“～”或一字线连接号“—”",
             false, RuleSet::suggestion},
    RuleInfo{"num.mixed", "数字", "GB/T 15835—2011 5.3", "一般数值不同时使用阿拉伯数字与汉字数字（“万”“亿”除外）",
             false, RuleSet::suggestion},
    RuleInfo{"num.short-year", "数字", "GB/T 15835—2011 5.1.4", "四位数字表示的年份不应简写为两位数字", false,
             RuleSet::suggestion},
    RuleInfo{"punct.colon-after-basis", "标点", "GB/T 15834—2011 A.6.1",
             "“根据……规定”之后没有提示下文的停顿，不用冒号", false, RuleSet::suggestion},
    // The official-document profile: GB/T 9704—2012 党政机关公文格式.
    RuleInfo{"official.date", "数字", "GB/T 9704—2012 7.3.5.4", "成文日期的月、日不编虚位（1不编为01）", false,
             RuleSet::official},
    RuleInfo{"official.doc-number", "标点", "GB/T 9704—2012 7.2.5", "发文字号中的年份用六角括号“〔〕”括入", false,
             RuleSet::official},
};

}  // namespace

// The table has static storage duration, so the returned span stays valid for the whole run.
std::span<const RuleInfo> all_rules()
{
    return rules;
}

const RuleInfo* find_rule(std::string_view id)
{
    // A linear scan over a few dozen entries that compares ids as whole strings: "punct" alone
    // matches nothing.
    const auto it = std::find_if(rules.begin(), rules.end(), [&](const RuleInfo& r) { return r.id == id; });
    // The pointer refers into the static table and is null when the id is unknown.
    return it == rules.end() ? nullptr : &*it;
}

bool rule_enabled(std::string_view id, const LocalCheckerOptions& options)
{
    const RuleInfo* rule = find_rule(id);
    // An id missing from the table counts as enabled, so its findings are never dropped here.
    if (!rule) return true;
    switch (rule->set) {
    // Suggestion and official rules follow only their option flag; their on_by_default of false
    // plays no part. For example, num.approximate is enabled exactly when options.suggestions is
    // set.
    case RuleSet::suggestion: return options.suggestions;
    case RuleSet::official: return options.official_profile;
    // This returns true even though typo.missing has on_by_default false.
    case RuleSet::judged: return true;  // its settings say whether it looks: a finding it makes stands
    case RuleSet::standard: break;
    }
    // Reached by the standard set, and also by any set value the switch does not name, since it
    // has no default case.
    return rule->on_by_default;
}

}  // namespace checker
