/*
 * Tells WordprocessingML, markup-compatibility and relationship names apart by the namespace their
 * prefix is bound to, not by the prefix itself, and holds parsing helpers the reader and the
 * writers share. A walk enters an NsScope at each element on the way down, and each scope carries
 * the bindings in force there. resolve, local and attr then look a name's prefix up among those
 * bindings. depth_within_limit must pass before any recursive walk, relationship_targets reads
 * .rels parts by the end of the type, and on_off reads WordprocessingML truth values.
 */
#include "ooxml.h"

#include <cstring>

namespace platform {

Ns classify_namespace(std::string_view uri)
{
    // The transitional and the strict URI of the main namespace both map to w, so a strict
    // document reads like a transitional one; every unknown URI is other.
    if (uri == "http://schemas.openxmlformats.org/wordprocessingml/2006/main" ||
        uri == "http://purl.oclc.org/ooxml/wordprocessingml/main")
        return Ns::w;
    if (uri == "http://schemas.openxmlformats.org/markup-compatibility/2006") return Ns::mc;
    if (uri == "http://schemas.openxmlformats.org/package/2006/relationships") return Ns::rels;
    return Ns::other;
}

NsScope NsScope::enter(const pugi::xml_node& node) const
{
    // changed stays null until the first xmlns attribute, so an element without declarations
    // returns this scope and shares its vector.
    std::shared_ptr<std::vector<Binding>> changed;
    for (auto a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (std::strncmp(name, "xmlns", 5) != 0) continue;
        // Only "xmlns" itself or "xmlns:" followed by a prefix count; an attribute such as
        // "xmlnsx" is skipped by the check on the sixth character.
        if (name[5] != '\0' && name[5] != ':') continue;
        // The outer vector is copied, never edited, because other scopes still point at it.
        if (!changed)
            changed = bindings_ ? std::make_shared<std::vector<Binding>>(*bindings_)
                                : std::make_shared<std::vector<Binding>>();
        const std::string prefix = name[5] == ':' ? std::string(name + 6) : std::string();
        std::erase_if(*changed, [&](const Binding& b) { return b.prefix == prefix; });
        // Example: xmlns:w bound to an unknown URI erases the outer w binding and adds nothing, so
        // w:p inside then resolves to other.
        const Ns ns = classify_namespace(a.value());
        // A default namespace we don't know must still hide an outer default binding, so keep it as `other`.
        if (ns != Ns::other || prefix.empty()) changed->push_back({prefix, ns});
    }
    if (!changed) return *this;
    NsScope scope;
    scope.bindings_ = std::move(changed);
    return scope;
}

std::string_view NsScope::resolve(const char* qname, Ns& ns) const
{
    // Element names are short: a plain scan beats library calls here, and this runs for every element read.
    std::size_t colon = 0;
    while (qname[colon] != '\0' && qname[colon] != ':') ++colon;
    // Example: "w:p" gives colon 1, prefix "w" and local "p"; "body" gives colon 4 with an empty
    // prefix, so the default binding is looked up.
    const bool prefixed = qname[colon] == ':';
    const std::size_t prefix_len = prefixed ? colon : 0;
    ns = Ns::other;
    if (bindings_) {
        // The first binding whose prefix equals the name's prefix decides; with no match ns stays
        // other.
        for (auto it = bindings_->rbegin(); it != bindings_->rend(); ++it) {
            if (it->prefix.size() != prefix_len) continue;
            std::size_t k = 0;
            while (k < prefix_len && it->prefix[k] == qname[k]) ++k;
            if (k == prefix_len) {
                ns = it->ns;
                break;
            }
        }
    }
    return prefixed ? std::string_view(qname + colon + 1) : std::string_view(qname, colon);
}

std::string_view NsScope::local(const pugi::xml_node& node, Ns ns) const
{
    // Text, comment and other non-element nodes never match.
    if (node.type() != pugi::node_element) return {};
    Ns found;
    const std::string_view name = resolve(node.name(), found);
    return found == ns ? name : std::string_view();
}

pugi::xml_attribute NsScope::attr(const pugi::xml_node& node, std::string_view local_name, Ns ns) const
{
    for (auto a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* colon = std::strchr(name, ':');
        // An attribute without a prefix is in no namespace, even under a default binding, so it is
        // skipped.
        if (!colon || std::string_view(colon + 1) != local_name) continue;
        const std::string_view prefix(name, static_cast<std::size_t>(colon - name));
        if (!bindings_) return {};
        for (auto it = bindings_->rbegin(); it != bindings_->rend(); ++it) {
            if (it->prefix == prefix) {
                // The binding of this prefix decides: a prefix bound to another namespace ends the
                // search for this attribute, and the next attribute is tried.
                if (it->ns == ns) return a;
                break;
            }
        }
    }
    return {};
}

bool depth_within_limit(pugi::xml_document& doc)
{
    // pugixml's own traversal keeps its stack on the heap and counts the depth for us.
    struct DepthCheck : pugi::xml_tree_walker {
        bool too_deep = false;
        bool for_each(pugi::xml_node&) override
        {
            // The walk stops at the first node whose depth passes max_xml_depth.
            too_deep = depth() > max_xml_depth;
            return !too_deep;
        }
    } check;
    doc.traverse(check);
    return !check.too_deep;
}

std::vector<std::string> relationship_targets(const pugi::xml_document& rels, std::string_view type_suffix)
{
    std::vector<std::string> out;
    // Any top-level element is taken as the root, and its children named Relationship under any
    // prefix are read; targets come back as written, not resolved.
    for (auto root = rels.first_child(); root; root = root.next_sibling()) {
        if (root.type() != pugi::node_element) continue;
        for (auto rel = root.first_child(); rel; rel = rel.next_sibling()) {
            const char* name = rel.name();
            const char* colon = std::strchr(name, ':');
            if (std::string_view(colon ? colon + 1 : name) != "Relationship") continue;
            const std::string_view type = rel.attribute("Type").value();
            // External targets lie outside the package and are never returned.
            if (std::string_view(rel.attribute("TargetMode").value()) == "External") continue;
            // The size check comes first so substr is never asked to start before the beginning of
            // type.
            if (type.size() >= type_suffix.size() && type.substr(type.size() - type_suffix.size()) == type_suffix)
                out.emplace_back(rel.attribute("Target").value());
        }
    }
    return out;
}

bool on_off(const pugi::xml_attribute& attr)
{
    // An absent value, as in <w:b/>, means on; any other value, "0" and "false" among them, is
    // off.
    if (!attr) return true;
    const std::string_view v = attr.value();
    return v == "1" || v == "true" || v == "on";
}

}  // namespace platform
