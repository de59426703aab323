#pragma once

// The built-in checker's rules as a user reads them (checker/rules.h): for the reviewed copy's comment, the
// command line's listing and the workbench's table. A fragment names its rule by id (ErrorFragment::rule).

#include <string>
#include <string_view>
#include <vector>

namespace analysis {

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
