#pragma once

// The built-in checker's rules: what each finding rests on, for the reviewed copy's comment, the command
// line's listing and the workbench's table. A fragment names its rule by id (ErrorFragment::rule).

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// When a rule runs.
enum class RuleSet {
    standard,    // always (its on_by_default is true)
    suggestion,  // only when suggestions are asked for (check --suggestions)
    official,    // only in the official-document profile (check --profile official)
};

struct RuleInfo {
    std::string_view id;      // stable: recorded in the results store and in learned exceptions
    std::string_view kind;    // what the user sees as its source: 常见错别字, 同音字, 形近字, 叠字, 标点, 数字
    std::string_view clause;  // the clause of a national standard it rests on; empty when none
    std::string_view reason;  // a short reason in Chinese
    bool on_by_default = true;
    RuleSet set = RuleSet::standard;
};

// Every rule, in the order the listing shows them.
std::span<const RuleInfo> all_rules();

// The rule with this id; nothing for an unknown id (a service finding has none).
const RuleInfo* find_rule(std::string_view id);

// The line a comment cites for a fragment's rule: "GB/T 15834—2011 4.5.3.5：标有书名号的…" when it rests on a
// clause, "来源：常见错别字（…）" otherwise; empty for no rule or an unknown one.
std::string rule_citation(std::string_view id);
// The same with the finding's own reason in place of the rule's, when it has one: "来源：同音字（「进一部」不成词，
// 「进一步」常见得多）".
std::string rule_citation(std::string_view id, std::string_view reason);

// The listing of every rule for `chengwenxia-cli rules`, one line a rule: id, when it runs ("on",
// "--suggestions", "--profile official"), kind, clause (or "-"), reason; columns separated by two spaces and
// padded so they line up.
std::vector<std::string> rule_listing();

// Where a finding came from, for a user: the rule's kind for the built-in checker, 在线服务 for the service.
std::string finding_source(std::string_view rule_id);

}  // namespace analysis
