#include "docx/docx_reader.h"
#include "docx/docx_review.h"
#include "docx/zip_reader.h"
#include "ooxml.h"
#include "package_writer.h"

#include <pugixml.hpp>

#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::string_view local_name(const pugi::xml_node& n)
{
    const char* name = n.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

std::string_view author_of(const pugi::xml_node& n)
{
    for (auto a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* colon = std::strchr(a.name(), ':');
        if (std::strcmp(colon ? colon + 1 : a.name(), "author") == 0) return a.value();
    }
    return {};
}

// The author's tracked changes, in document order, to be undone: every insertion not inside another one being
// removed, and every deletion not inside a removed insertion (which goes with it). Nothing is changed while
// the tree is walked, and nothing collected lies inside a node that goes before it is reached.
struct OwnChanges {
    std::vector<pugi::xml_node> insertions;
    std::vector<pugi::xml_node> deletions;
};

OwnChanges own_changes(pugi::xml_node root, std::string_view author)
{
    OwnChanges found;
    // Depth-first with an explicit stack: a node and whether it lies inside an insertion being removed.
    std::vector<std::pair<pugi::xml_node, bool>> stack;
    for (auto c = root.last_child(); c; c = c.previous_sibling()) stack.emplace_back(c, false);
    while (!stack.empty()) {
        auto [n, in_insertion] = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element) continue;
        const std::string_view local = local_name(n);
        if (!in_insertion && author_of(n) == author) {
            if (local == "ins") {
                found.insertions.push_back(n);
                in_insertion = true;
            } else if (local == "del") {
                found.deletions.push_back(n);
            }
        }
        for (auto c = n.last_child(); c; c = c.previous_sibling()) stack.emplace_back(c, in_insertion);
    }
    return found;
}

// How many elements with this local name by author the tree holds.
std::size_t count_by_author(pugi::xml_node root, std::string_view name, std::string_view author)
{
    struct Walker : pugi::xml_tree_walker {
        std::string_view name, author;
        std::size_t found = 0;
        bool for_each(pugi::xml_node& n) override
        {
            if (n.type() == pugi::node_element && local_name(n) == name && author_of(n) == author) ++found;
            return true;
        }
    } w;
    w.name = name;
    w.author = author;
    root.traverse(w);
    return w.found;
}

}  // namespace

Result<CopyViews> read_copy_views(std::string_view package, std::string_view author)
{
    auto zip = ZipReader::open_bytes(package);
    if (!zip) return zip.failure();
    const auto main = find_main_part(*zip);
    if (!main) return main.failure();
    auto xml = zip->read(*main);
    if (!xml) return xml.failure();

    CopyViews views;
    auto accepted = parse_docx_xml(*xml, "");
    if (!accepted) return accepted.failure();
    views.accepted = std::move(*accepted);

    pugi::xml_document doc;
    if (!doc.load_buffer(xml->data(), xml->size(), xml_parse_options)) return fail(Status::malformed_xml);
    if (!depth_within_limit(doc)) return fail(Status::too_deep);
    views.changes = count_by_author(doc, "ins", author) + count_by_author(doc, "del", author);
    const OwnChanges own = own_changes(doc, author);
    for (auto ins : own.insertions) ins.parent().remove_child(ins);
    for (auto del : own.deletions) {
        // Deleted text becomes text again where it stands.
        struct Renamer : pugi::xml_tree_walker {
            bool for_each(pugi::xml_node& n) override
            {
                if (n.type() != pugi::node_element) return true;
                const std::string_view local = local_name(n);
                if (local == "delText" || local == "delInstrText") {
                    const std::string name = std::string(n.name()).substr(0, std::strlen(n.name()) - local.size()) +
                                             (local == "delText" ? "t" : "instrText");
                    n.set_name(name.c_str());
                }
                return true;
            }
        } renamer;
        del.traverse(renamer);
        pugi::xml_node parent = del.parent();
        while (pugi::xml_node child = del.first_child()) parent.insert_move_before(child, del);
        parent.remove_child(del);
    }
    auto rejected = parse_docx_xml(serialize(doc), "");
    if (!rejected) return rejected.failure();
    views.rejected = std::move(*rejected);

    // Comments by author still in the copy.
    for (const auto& name : zip->names()) {
        if (name.find("comments") == std::string::npos || !name.ends_with(".xml") || name.find("_rels") != std::string::npos)
            continue;
        auto comments_xml = zip->read(name);
        if (!comments_xml) continue;
        pugi::xml_document comments;
        if (!comments.load_buffer(comments_xml->data(), comments_xml->size(), xml_parse_options)) continue;
        views.comments += count_by_author(comments, "comment", author);
    }
    return views;
}

}  // namespace platform
