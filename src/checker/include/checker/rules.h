#pragma once

// The built-in checker's rules: each finding names the rule it rests on by a stable id, with its kind, the clause
// of a national standard behind it and a short reason; and which of them run under the options.

#include "checker/options.h"

#include <span>
#include <string_view>

namespace checker {

// When a rule runs.
enum class RuleSet {
    standard,    // always (its on_by_default is true)
    suggestion,  // only when suggestions are asked for (check --suggestions)
    official,    // only in the official-document profile (check --profile official)
    judged,      // whenever the judge's settings have it look for such slips; on_by_default says whether they do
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

// Whether a rule runs under the options: rules on by default always, suggestions and the official profile's
// rules when asked for. An unknown id runs.
bool rule_enabled(std::string_view id, const LocalCheckerOptions& options);

}  // namespace checker
