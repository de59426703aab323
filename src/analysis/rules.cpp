/*
 * Turns entries of the checker's rule table into text for users: the citation attached to a
 * finding, the label naming where a finding came from, and an aligned listing of every rule. Each
 * function looks rules up through checker::find_rule, and an unknown id gives an empty citation
 * and a plain source label.
 */
#include "analysis/rules.h"

#include "checker/rules.h"

#include <algorithm>

namespace analysis {

std::string rule_citation(std::string_view id)
{
    const checker::RuleInfo* rule = checker::find_rule(id);
    if (!rule) return {};
    // A rule with a clause cites that clause with the rule's own reason; without one, the rule's
    // kind stands as the source.
    if (!rule->clause.empty()) return std::string(rule->clause) + "：" + std::string(rule->reason);
    return "来源：" + std::string(rule->kind) + "（" + std::string(rule->reason) + "）";
}

std::string rule_citation(std::string_view id, std::string_view reason)
{
    const checker::RuleInfo* rule = checker::find_rule(id);
    // An unknown rule or an empty reason falls back to the one-argument form, so an unknown id
    // still yields an empty string.
    if (!rule || reason.empty()) return rule_citation(id);
    return "来源：" + std::string(rule->kind) + "（" + std::string(reason) + "）";
}

std::vector<std::string> rule_listing()
{
    // Suggestion and official rules show the option that turns them on; standard and judged rules
    // show whether they are on by default.
    const auto when = [](const checker::RuleInfo& r) -> std::string_view {
        switch (r.set) {
        case checker::RuleSet::suggestion: return "--suggestions";
        case checker::RuleSet::official: return "--profile official";
        case checker::RuleSet::standard:
        case checker::RuleSet::judged: break;
        }
        return r.on_by_default ? "on" : "off";
    };
    // Columns padded by display width: a Chinese character takes two columns.
    const auto width = [](std::string_view s) {
        std::size_t w = 0;
        for (std::size_t i = 0; i < s.size();) {
            const auto lead = static_cast<unsigned char>(s[i]);
            // The UTF-8 lead byte gives the character's byte count, and three- or four-byte
            // characters take two columns: "中文" (6 bytes) has width 4, "ab" has width 2.
            const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            w += bytes >= 3 ? 2 : 1;
            i += bytes;
        }
        return w;
    };
    std::size_t columns[4] = {};
    for (const checker::RuleInfo& r : checker::all_rules()) {
        columns[0] = std::max(columns[0], width(r.id));
        columns[1] = std::max(columns[1], width(when(r)));
        columns[2] = std::max(columns[2], width(r.kind));
        columns[3] = std::max(columns[3], width(r.clause.empty() ? "-" : r.clause));
    }
    std::vector<std::string> lines;
    for (const checker::RuleInfo& r : checker::all_rules()) {
        std::string line;
        const std::string_view cells[4] = {r.id, when(r), r.kind, r.clause.empty() ? "-" : r.clause};
        for (std::size_t k = 0; k < 4; ++k) {
            line += cells[k];
            // Each cell is padded to its column's widest cell plus two spaces; the reason comes
            // last and is not padded.
            line.append(columns[k] - width(cells[k]) + 2, ' ');
        }
        line += r.reason;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string finding_source(std::string_view rule_id)
{
    // An empty rule id marks a finding that came from the online service.
    if (rule_id.empty()) return "在线服务";
    const checker::RuleInfo* rule = checker::find_rule(rule_id);
    return rule ? "内置检查·" + std::string(rule->kind) : "内置检查";
}

}  // namespace analysis
