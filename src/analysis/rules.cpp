#include "analysis/rules.h"

#include <algorithm>
#include <array>

namespace analysis {

namespace {

constexpr std::array rules = {
    RuleInfo{"typo.list", "常见错别字", "", "词表中的常见错误写法", true},
    RuleInfo{"typo.user", "常见错别字", "", "自己的错别字表中的写法", true},
    RuleInfo{"typo.sound", "同音字", "", "读音相同或相近的字误用，换成候选字后句子通顺得多", true},
    RuleInfo{"typo.shape", "形近字", "", "字形相近的字误用，换成候选字后句子通顺得多", true},
    RuleInfo{"doubled", "叠字", "", "同一个字误打了两遍", true},
    RuleInfo{"punct.half-width", "标点", "GB/T 15834—2011 3.1", "中文文本中应使用全角标点", true},
    RuleInfo{"punct.half-width-stop", "标点", "GB/T 15834—2011 4.1", "中文句末应使用句号“。”", true},
    RuleInfo{"punct.doubled", "标点", "", "同一个标点误打了两遍", true},
    RuleInfo{"punct.space", "标点", "", "汉字之间多了一个空格", true},
    RuleInfo{"punct.unpaired", "标点", "GB/T 15834—2011 4.3、4.8、4.9", "引号、括号或书名号没有配对", true},
};

}  // namespace

std::span<const RuleInfo> all_rules()
{
    return rules;
}

const RuleInfo* find_rule(std::string_view id)
{
    const auto it = std::find_if(rules.begin(), rules.end(), [&](const RuleInfo& r) { return r.id == id; });
    return it == rules.end() ? nullptr : &*it;
}

std::string rule_citation(std::string_view id)
{
    const RuleInfo* rule = find_rule(id);
    if (!rule) return {};
    if (!rule->clause.empty()) return std::string(rule->clause) + "：" + std::string(rule->reason);
    return "来源：" + std::string(rule->kind) + "（" + std::string(rule->reason) + "）";
}

std::string finding_source(std::string_view rule_id)
{
    if (rule_id.empty()) return "在线服务";
    const RuleInfo* rule = find_rule(rule_id);
    return rule ? "内置检查·" + std::string(rule->kind) : "内置检查";
}

}  // namespace analysis
