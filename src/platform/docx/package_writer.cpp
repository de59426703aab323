/*
 * Writes packages back out. XML parts are serialized raw, relationships and content-type overrides
 * are added to their parts, text is cleaned for XML, and a path to be replaced is followed through
 * a symbolic link. rebuild_package walks the read package's entries in archive order and passes
 * each to a ZipBuilder: copied as it was, replaced by new bytes, or given already deflated. Parts
 * the package lacked come after them. finish yields the whole archive in memory for the caller to
 * write.
 */
#include "package_writer.h"

#include "docx/zip_reader.h"
#include "platform/utf8.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

namespace platform {

namespace {

// Collects what pugixml writes into one string, so serialize needs no stream.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

std::string serialize(const pugi::xml_document& doc, std::size_t expected_size)
{
    StringWriter w;
    w.out.reserve(expected_size);
    // format_raw adds no indentation or line breaks, so text nodes kept by keep_all are written
    // back as they were parsed.
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

std::string prefix_of(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    // Example: "w:p" gives "w:" (length colon - name + 1 = 2), while "p" gives an empty string.
    return colon ? std::string(name, static_cast<std::size_t>(colon - name + 1)) : std::string();
}

std::string add_relationship(const std::string* rels_xml, const std::string& type, const std::string& target,
                             const std::string& id_stem)
{
    pugi::xml_document rels;
    // Missing, unparsable or rootless rels XML is replaced by an empty Relationships root, so a
    // broken part is overwritten rather than failed on.
    if (!rels_xml || !rels.load_buffer(rels_xml->data(), rels_xml->size(), keep_all) || !rels.document_element())
        rels.load_string(
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)",
            keep_all);
    pugi::xml_node root = rels.document_element();
    std::string id = id_stem;
    // Example: with rIdStyles and rIdStyles2 taken, the candidates are rIdStyles, rIdStyles2, then
    // rIdStyles3, which is used; the first suffix tried is 2.
    for (int n = 2;; ++n) {
        bool taken = false;
        for (auto r = root.first_child(); r; r = r.next_sibling()) taken |= id == r.attribute("Id").value();
        if (!taken) break;
        id = id_stem + std::to_string(n);
    }
    auto r = root.append_child("Relationship");
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = type.c_str();
    r.append_attribute("Target") = target.c_str();
    return serialize(rels);
}

std::optional<std::string> add_override(const std::string& types_xml, const std::string& part,
                                        const std::string& content_type)
{
    pugi::xml_document types;
    // Unlike add_relationship, a broken content types part is not rebuilt, because its defaults
    // for the other parts cannot be recreated.
    if (!types.load_buffer(types_xml.data(), types_xml.size(), keep_all) || !types.document_element())
        return std::nullopt;
    // Part names compare without regard to ASCII case; two overrides for one part make the package invalid.
    const std::string name = "/" + part;
    auto same_name = [&](std::string_view other) {
        if (other.size() != name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(other[i])) != std::tolower(static_cast<unsigned char>(name[i])))
                return false;
        return true;
    };
    // next is taken before o may be removed, so the walk goes on past a removed node.
    for (auto o = types.document_element().first_child(); o;) {
        const auto next = o.next_sibling();
        // Example: an Override with PartName "/word/Comments.xml" is removed for part
        // "word/comments.xml".
        if (o.type() == pugi::node_element && same_name(o.attribute("PartName").value()))
            types.document_element().remove_child(o);
        o = next;
    }
    auto o = types.document_element().append_child("Override");
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = content_type.c_str();
    return serialize(types);
}

std::string xml_text(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // next_code_point advances i, so the loop moves on even when a code point is dropped by
        // continue.
        const char32_t cp = next_code_point(utf8, i);
        // Example: NUL, U+0007 and U+FFFF are dropped, while tab, line feed and carriage return
        // are kept.
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF) continue;
        append_utf8(out, cp);
    }
    return out;
}

Result<std::string> followed_link(const std::string& path, Status broken_link)
{
    // Only a path that is itself a link is resolved; a missing path or any other kind is returned
    // unchanged for the caller to handle.
    if (const auto info = file_info(path, false); !info || info->kind != FileKind::link) return path;
    auto real = resolved_link(path);
    if (!real) return fail(broken_link, path);
    return std::move(*real);
}

Result<ReplacedFile> replaced_file(const std::string& path, Status broken_link)
{
    Result<std::string> target = followed_link(path, broken_link);
    if (!target) return target.failure();
    const auto slash = last_separator(*target);
    ReplacedFile f;
    // Example: "/r.docx" gives folder "/" and name "r.docx"; "r.docx" gives folder ".";
    // "a/b/r.docx" gives folder "a/b".
    f.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target->substr(0, slash);
    f.name = slash == std::string::npos ? *target : target->substr(slash + 1);
    f.target = std::move(*target);
    return f;
}

bool may_replace(const std::string& path)
{
    return may_replace_file(path);
}

namespace {

bool rebuild(const ZipReader& from, std::map<std::string, std::string> replaced, DeflatedPart* deflated,
             std::string& out)
{
    ZipBuilder builder;
    if (!builder.ok()) return false;
    std::set<std::string> added;
    for (std::size_t i = 0; i < from.names().size(); ++i) {
        const std::string& name = from.names()[i];
        // A name seen before is skipped, so of duplicate entries only the first in archive order
        // is written.
        if (!added.insert(name).second) continue;
        bool ok;
        // The deflated part takes its name's place in archive order and is then cleared, so it is
        // not added again at the end.
        if (deflated && name == deflated->name) {
            ok = builder.add_deflated(name, std::move(deflated->deflated), deflated->crc, deflated->size);
            deflated = nullptr;
        } else if (const auto it = replaced.find(name); it != replaced.end()) {
            ok = builder.add(name, std::move(it->second));
            // Erased once used, so the loop below adds only parts that from lacks, in the map's
            // sorted order.
            replaced.erase(it);
        } else {
            // The entry is copied by index from the open archive rather than read and added again.
            ok = builder.copy(from.handle(), i, name);
        }
        if (!ok) return false;
    }
    for (auto& [name, data] : replaced)
        if (!builder.add(name, std::move(data))) return false;
    // A deflated part whose name from lacks is added last, after every other part.
    if (deflated && !builder.add_deflated(deflated->name, std::move(deflated->deflated), deflated->crc, deflated->size))
        return false;
    return builder.finish(out);
}

}  // namespace

bool rebuild_package(const ZipReader& from, std::map<std::string, std::string> replaced, std::string& out)
{
    return rebuild(from, std::move(replaced), nullptr, out);
}

bool rebuild_package(const ZipReader& from, std::map<std::string, std::string> replaced, DeflatedPart deflated,
                     std::string& out)
{
    return rebuild(from, std::move(replaced), &deflated, out);
}

}  // namespace platform
