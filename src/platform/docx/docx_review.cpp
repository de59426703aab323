// The reviewed copy (docx_review.h): the document's package with each finding marked in the main part, as a
// tracked change by the author (the stretch deleted, its replacement inserted) with a comment, or as a comment
// alone where a change cannot stand safely. reviewed_package locates the parts it changes (locate_parts), adds
// the marks to the paragraphs (Marker, add_marks) and rebuilds the package from the changed parts (changed_parts,
// rebuild_package); every other part is carried over as it is. The ids of the new changes and comments stay
// clear of every id the parts use (IdPool). save_reviewed_copy writes the package atomically under the copy's
// lock.
#include "docx/docx_review.h"

#include "docx/docx_reader.h"
#include "docx/zip_reader.h"
#include "ooxml.h"
#include "package_writer.h"
#include "paragraph_walk.h"
#include "platform/file_lock.h"
#include "platform/utf8.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

namespace platform {

namespace {

const char* const comments_relationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
const char* const comments_content_type = "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";

// An element's name without its prefix.
std::string_view local_name(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// New text as XML can carry it in one w:t: tabs and line breaks become spaces, whatever XML forbids goes.
std::string plain(std::string_view text)
{
    std::string out = xml_text(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// The next node after node in document order, not leaving `within`.
pugi::xml_node next_in_order(pugi::xml_node node, const pugi::xml_node& within)
{
    if (node.first_child()) return node.first_child();
    while (node && node != within) {
        if (node.next_sibling()) return node.next_sibling();
        node = node.parent();
    }
    return {};
}

// The prefix (with its colon) under which a part's root element sees the WordprocessingML namespace. When
// the root only has it as its default namespace, a prefix is declared for it there: attributes need one.
std::string main_prefix(pugi::xml_node root)
{
    std::string uri;
    for (auto a = root.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (name.rfind("xmlns", 0) != 0 || classify_namespace(a.value()) != Ns::w) continue;
        if (name.size() > 6 && name[5] == ':') return std::string(name.substr(6)) + ":";
        uri = a.value();
    }
    if (uri.empty()) uri = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    std::string prefix = "w";
    for (int n = 2; root.attribute(("xmlns:" + prefix).c_str()); ++n) prefix = "w" + std::to_string(n);
    root.append_attribute(("xmlns:" + prefix).c_str()) = uri.c_str();
    return prefix + ":";
}

// New w:id values for annotations and changes, clear of every id the parts use (annotations, bookmarks…).
// Ids stay within 32 bits, as word processors read them: they count on from the largest id in use, and once
// that reaches the top, go back to the smallest values no part uses.
class IdPool {
public:
    static constexpr long long top = std::numeric_limits<std::int32_t>::max();

    // Notes every w:id of a part; false when the part nests deeper than the walks may go.
    bool note_ids_of(pugi::xml_document& doc)
    {
        struct Ids : pugi::xml_tree_walker {
            IdPool* pool = nullptr;
            bool too_deep = false;
            bool for_each(pugi::xml_node& node) override
            {
                if (depth() > max_xml_depth) {
                    too_deep = true;
                    return false;
                }
                for (auto a = node.first_attribute(); a; a = a.next_attribute()) {
                    const std::string_view name = a.name();
                    if (name.size() < 3 || name.substr(name.size() - 3) != ":id") continue;
                    char* end = nullptr;
                    errno = 0;
                    const long long v = std::strtoll(a.value(), &end, 10);
                    // An id outside 0…top can never equal one of ours, whatever it is.
                    if (end != a.value() && *end == '\0' && errno == 0 && v >= 0 && v <= top) pool->note(v);
                }
                return true;
            }
        } ids;
        ids.pool = this;
        doc.traverse(ids);
        return !ids.too_deep;
    }

    long long take()
    {
        if (next_ <= top) return next_++;
        if (!sorted_) {
            std::sort(used_.begin(), used_.end());
            sorted_ = true;
            next_ = top + 1;
        }
        while (std::binary_search(used_.begin(), used_.end(), gap_)) ++gap_;
        return gap_++;
    }

private:
    void note(long long v)
    {
        used_.push_back(static_cast<std::int32_t>(v));
        next_ = std::max(next_, v + 1);
    }

    std::vector<std::int32_t> used_;
    long long next_ = 0;
    long long gap_ = 0;
    bool sorted_ = false;
};

// A piece of a paragraph's text: the element it comes from and the characters it covers.
struct Piece {
    pugi::xml_node node;  // a w:t, or the element standing for a tab or a line break
    std::size_t start = 0;
    std::size_t length = 0;
};

class Marker {
public:
    Marker(std::string prefix, const ReviewAuthor& author, IdPool& ids) : w_(std::move(prefix)), author_(author), ids_(ids)
    {
    }

    struct Comment {
        long long id;
        std::vector<std::string> lines;
    };

    // Marks one paragraph; marks holds this paragraph's marks.
    void mark_paragraph(pugi::xml_node p, const NsScope& scope, std::vector<const ReviewMark*> marks,
                        ReviewCounts& counts)
    {
        std::vector<Piece> pieces;
        std::string text;
        std::size_t at = 0;
        walk_paragraph_text(p, scope, [&](const pugi::xml_node& node, std::string_view piece) {
            const std::size_t n = char_count(piece);
            pieces.push_back({node, at, n});
            at += n;
            text += piece;
        });
        // Where each character starts, so that a stretch costs its own length however long the paragraph.
        std::vector<std::size_t> starts;
        starts.reserve(at + 1);
        for (std::size_t i = 0; i < text.size();) {
            starts.push_back(i);
            next_code_point(text, i);
        }
        starts.push_back(text.size());
        auto chars = [&](std::size_t from, std::size_t to) {
            const auto byte = [&](std::size_t k) { return k < starts.size() ? starts[k] : text.size(); };
            const std::size_t b = byte(from);
            return text.substr(b, std::max(b, byte(to)) - b);
        };

        // The marks that can be marked where they are, in reading order; of two that overlap, the first.
        std::stable_sort(marks.begin(), marks.end(), [](auto* a, auto* b) { return a->begin < b->begin; });
        std::vector<const ReviewMark*> on_paragraph;
        std::vector<Group> groups;
        std::size_t free_from = 0;
        for (const ReviewMark* m : marks) {
            const bool fits = !m->whole_paragraph && m->begin < m->end && m->begin >= free_from && m->end <= at &&
                              chars(m->begin, m->end) == m->expected && markable(p, pieces, m->begin, m->end);
            if (!fits) {
                on_paragraph.push_back(m);
                continue;
            }
            free_from = m->end;
            // Each change costs a word processor far more than its length: marks of one sentence, or close
            // together, share one change, as long as nothing lies between them that a change must not cross.
            if (!groups.empty()) {
                Group& g = groups.back();
                const ReviewMark* before = g.marks.back();
                const bool same_sentence = m->sentence && before->sentence && *m->sentence == *before->sentence;
                if ((same_sentence || m->begin - g.end <= close_together) && markable(p, pieces, g.begin, m->end)) {
                    g.marks.push_back(m);
                    g.end = m->end;
                    continue;
                }
            }
            groups.push_back({m->begin, m->end, {m}});
        }
        // Past a number of changes in one paragraph, word processors slow down sharply; the rest are listed in
        // the paragraph's comment, unchanged.
        std::vector<const ReviewMark*> over;
        const bool copy_full = groups.size() > max_changes - std::min(max_changes, changes_made_) &&
                               max_changes - std::min(max_changes, changes_made_) < max_changes_per_paragraph;
        const std::size_t room = std::min(max_changes_per_paragraph, max_changes - std::min(max_changes, changes_made_));
        while (groups.size() > room) {
            over.insert(over.begin(), groups.back().marks.begin(), groups.back().marks.end());
            groups.pop_back();
        }
        // From the end backwards: marking a stretch leaves every character before it where it was.
        Range range;
        std::vector<const ReviewMark*> marked;
        for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
            if (!mark_group(p, pieces, *g, chars, range)) {
                on_paragraph.insert(on_paragraph.end(), g->marks.begin(), g->marks.end());
                continue;
            }
            marked.insert(marked.begin(), g->marks.begin(), g->marks.end());
            for (const ReviewMark* m : g->marks)
                if (m->replacement) counts.changed[static_cast<std::size_t>(m - first_mark_)] = true;
            ++changes_made_;
            for (const ReviewMark* m : g->marks) ++(m->replacement ? counts.changes : counts.comments_only);
        }
        if (marked.empty() && on_paragraph.empty() && over.empty()) return;

        // One comment for the whole paragraph, from its first change to its last, listing every mark: word
        // processors take time for each comment in proportion to all the comments, so thousands of them make
        // a copy that takes many minutes to open.
        std::stable_sort(on_paragraph.begin(), on_paragraph.end(),
                         [](auto* a, auto* b) { return a->begin < b->begin; });
        const bool numbered = marked.size() + on_paragraph.size() + over.size() > 1;
        std::vector<std::string> lines;
        std::size_t k = 0;
        for (const ReviewMark* m : marked) list_mark(*m, numbered, ++k, lines);
        std::string note;
        for (const ReviewMark* m : on_paragraph) {
            list_mark(*m, numbered, ++k, lines);
            if (note.empty()) note = m->unplaced_note;
        }
        if (!note.empty()) lines.push_back(note);
        const std::size_t first_over = k + 1;
        for (const ReviewMark* m : over) list_mark(*m, numbered, ++k, lines);
        if (!over.empty()) {
            const std::string which = !numbered         ? std::string("这一处")
                                      : first_over == k ? "第" + std::to_string(k) + "处"
                                                        : "第" + std::to_string(first_over) + "至" + std::to_string(k) + "处";
            lines.push_back(copy_full ? "（全文已作 " + std::to_string(max_changes) + " 处修订，" + which +
                                            "只在此列出，原文未改）"
                                      : "（本段已作 " + std::to_string(max_changes_per_paragraph) + " 处修订，" +
                                            which + "只在此列出，原文未改）");
        }
        counts.on_paragraph += on_paragraph.size() + over.size();
        if (comments_.size() + 1 < max_comments) {
            if (range.first)
                anchor_comment(range.first, range.last, lines);
            else
                comment_on_paragraph(p, lines);
            return;
        }
        // Past that many comments, each paragraph's marks are listed briefly in one last comment, under the
        // paragraph's opening words; its changes stand as they are.
        // A comment of thousands of lines takes a word processor minutes to lay out, so past a number of lines
        // a paragraph's marks are only counted: the report lists every finding anyway.
        const auto listed = [](const ReviewMark* m) { return !m->comment.empty(); };
        const std::size_t lines_needed = 1 + std::count_if(marked.begin(), marked.end(), listed) +
                                         std::count_if(on_paragraph.begin(), on_paragraph.end(), listed) +
                                         std::count_if(over.begin(), over.end(), listed);
        if (overflow_.size() + lines_needed > max_overflow_lines) {
            overflow_unlisted_ += lines_needed - 1;
            overflow_paragraph_ = p;
            return;
        }
        const std::size_t shown = std::min<std::size_t>(at, 12);
        const std::string heading = "「" + chars(0, shown) + (at > shown ? "……」" : "」");
        overflow_.push_back(heading);
        k = 0;
        auto brief = [&](const ReviewMark& m, bool changed) {
            if (m.comment.empty()) return;
            overflow_.push_back((numbered ? "（" + std::to_string(++k) + "）" : std::string()) + m.comment.front() +
                                (changed ? "" : "（原文未改）"));
        };
        for (const ReviewMark* m : marked) brief(*m, true);
        for (const ReviewMark* m : on_paragraph) brief(*m, false);
        for (const ReviewMark* m : over) brief(*m, false);
        overflow_paragraph_ = p;
    }

    // Makes the last comment, listing the marks of the paragraphs past the number of comments a copy has.
    void finish()
    {
        if (overflow_.empty() && overflow_unlisted_ == 0) return;
        overflow_.insert(overflow_.begin(), "（本文批注已有 " + std::to_string(max_comments - 1) +
                                                " 条，以下各段的发现只在这里简要列出，修订照常）");
        if (overflow_unlisted_ > 0)
            overflow_.push_back("（另有 " + std::to_string(overflow_unlisted_) +
                                " 处发现未在此列出，检测报告中都有；修订照常）");
        comment_on_paragraph(overflow_paragraph_, overflow_);
        overflow_.clear();
    }

    const std::vector<Comment>& comments() const { return comments_; }
    // The first of the marks given, which counts.changed is indexed from.
    void number_marks_from(const ReviewMark* first) { first_mark_ = first; }
    const std::string& prefix() const { return w_; }

private:
    // Where a paragraph's comment starts and ends.
    struct Range {
        pugi::xml_node first;
        pugi::xml_node last;
    };

    // Marks of one paragraph that become one change: characters [begin, end) with every mark in them.
    struct Group {
        std::size_t begin;
        std::size_t end;
        std::vector<const ReviewMark*> marks;
    };

    // Marks of different sentences at most this many characters apart share a change.
    static constexpr std::size_t close_together = 8;
    // At most this many changes in one paragraph.
    static constexpr std::size_t max_changes_per_paragraph = 10;
    // At most this many changes in a copy: tracked changes in tables cost LibreOffice most of all.
    static constexpr std::size_t max_changes = 2000;
    // At most this many comments in a copy: each costs LibreOffice about 15 ms to open in a document of a
    // thousand paragraphs, more than anything else in a copy.
    static constexpr std::size_t max_comments = 200;
    // At most this many lines in the last comment.
    static constexpr std::size_t max_overflow_lines = 300;

    std::string n(const char* local) const { return w_ + local; }

    // A mark's comment lines, the first numbered when the comment lists several marks. A further line the
    // comment already has (the corrected sentence of several marks in it) is not repeated.
    static void list_mark(const ReviewMark& m, bool numbered, std::size_t k, std::vector<std::string>& lines)
    {
        for (std::size_t l = 0; l < m.comment.size(); ++l) {
            if (l > 0 && std::find(lines.begin(), lines.end(), m.comment[l]) != lines.end()) continue;
            lines.push_back(numbered && l == 0 ? "（" + std::to_string(k) + "）" + m.comment[l] : m.comment[l]);
        }
    }

    // Makes a group one change: the stretch from its first mark to its last is deleted, with its runs'
    // formatting, and the same stretch with every mark's replacement inserted; one comment lists every mark.
    template <typename Chars>
    bool mark_group(pugi::xml_node p, const std::vector<Piece>& pieces, const Group& g, const Chars& chars,
                    Range& range)
    {
        if (g.marks.size() == 1) return mark_stretch(p, pieces, *g.marks.front(), range);
        ReviewMark merged;
        merged.begin = g.begin;
        merged.end = g.end;
        std::string replacement;
        std::size_t at = g.begin;
        for (const ReviewMark* m : g.marks) {
            replacement += chars(at, m->begin);
            replacement += m->replacement ? *m->replacement : m->expected;
            if (m->replacement) merged.replacement.emplace();
            at = m->end;
        }
        if (merged.replacement) merged.replacement = std::move(replacement);
        return mark_stretch(p, pieces, merged, range);
    }

    // The pieces of a paragraph that characters [begin, end) touch, when a change may cover them: all plain
    // text of runs a change may wrap, with nothing between them that a change must not cross.
    static std::vector<const Piece*> touched_pieces(pugi::xml_node p, const std::vector<Piece>& pieces,
                                                    std::size_t begin, std::size_t end)
    {
        std::vector<const Piece*> touched;
        for (const Piece& piece : pieces)
            if (piece.length > 0 && piece.start < end && piece.start + piece.length > begin)
                touched.push_back(&piece);
        if (touched.empty()) return {};
        for (const Piece* piece : touched)
            if (!single_text(piece->node) || !plain_run(piece->node.parent(), p)) return {};
        const pugi::xml_node last_run = touched.back()->node.parent();
        for (auto node = touched.front()->node.parent(); node != last_run; node = next_in_order(node, p)) {
            if (!node) return {};
            const std::string_view name = local_name(node);
            if (name == "fldChar" || name == "instrText" || name == "del" || name == "ins" || name == "moveFrom" ||
                name == "moveTo" || name == "fldSimple")
                return {};
        }
        return touched;
    }

    static bool markable(pugi::xml_node p, const std::vector<Piece>& pieces, std::size_t begin, std::size_t end)
    {
        return !touched_pieces(p, pieces, begin, end).empty();
    }

    void stamp(pugi::xml_node change)
    {
        change.append_attribute(n("id").c_str()) = ids_.take();
        change.append_attribute(n("author").c_str()) = plain(author_.name).c_str();
        change.append_attribute(n("date").c_str()) = plain(author_.date).c_str();
    }

    // Whether a run may be split and wrapped: it sits in the paragraph, a hyperlink, a content control, a
    // smart tag or custom XML, never in an existing tracked change, a simple field or an alternate content.
    static bool plain_run(const pugi::xml_node& run, const pugi::xml_node& p)
    {
        if (local_name(run) != "r") return false;
        for (auto up = run.parent(); up && up != p; up = up.parent()) {
            const std::string_view name = local_name(up);
            if (name != "hyperlink" && name != "sdtContent" && name != "sdt" && name != "smartTag" &&
                name != "customXml")
                return false;
        }
        return true;
    }

    static bool single_text(const pugi::xml_node& t)
    {
        return local_name(t) == "t" && t.first_child() && t.first_child() == t.last_child() &&
               t.first_child().type() == pugi::node_pcdata;
    }

    // Splits the text of a w:t at character k: t keeps the characters before, a new w:t after it takes the rest.
    pugi::xml_node split_text(pugi::xml_node t, std::size_t k)
    {
        pugi::xml_node data = t.first_child();
        const std::string value = data.value();
        const std::size_t cut = byte_of_char(value, k);
        pugi::xml_node rest = t.parent().insert_child_after(t.name(), t);
        for (auto a = t.first_attribute(); a; a = a.next_attribute()) rest.append_attribute(a.name()) = a.value();
        keep_spaces(t);
        keep_spaces(rest);
        rest.append_child(pugi::node_pcdata).set_value(value.substr(cut).c_str());
        data.set_value(value.substr(0, cut).c_str());
        return rest;
    }

    static void keep_spaces(pugi::xml_node t)
    {
        if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
    }

    // Moves child and everything after it in run into a new run right after it, with the same properties.
    pugi::xml_node split_run_before(pugi::xml_node run, pugi::xml_node child)
    {
        pugi::xml_node rest = run.parent().insert_child_after(run.name(), run);
        for (auto a = run.first_attribute(); a; a = a.next_attribute()) rest.append_attribute(a.name()) = a.value();
        for (auto c = run.first_child(); c && c != child; c = c.next_sibling())
            if (c.type() == pugi::node_element && local_name(c) == "rPr") {
                rest.append_copy(c);
                break;
            }
        for (pugi::xml_node c = child; c;) {
            const pugi::xml_node next = c.next_sibling();
            rest.append_move(c);
            c = next;
        }
        return rest;
    }

    static bool has_content_before(const pugi::xml_node& run, const pugi::xml_node& child)
    {
        for (auto c = run.first_child(); c && c != child; c = c.next_sibling())
            if (c.type() == pugi::node_element && local_name(c) != "rPr") return true;
        return false;
    }

    // Gives characters [from, to) of the w:t a run of their own; returns that run.
    pugi::xml_node isolate(pugi::xml_node t, std::size_t from, std::size_t to, std::size_t length)
    {
        if (to < length) split_text(t, to);
        if (from > 0) t = split_text(t, from);
        pugi::xml_node run = t.parent();
        if (has_content_before(run, t)) run = split_run_before(run, t);
        for (auto after = t.next_sibling(); after; after = after.next_sibling())
            if (after.type() == pugi::node_element) {
                split_run_before(run, after);
                break;
            }
        return run;
    }

    // Marks characters [m.begin, m.end) as a change (or leaves them, for a comment only); the nodes a comment
    // on it starts and ends with go to range.
    bool mark_stretch(pugi::xml_node p, const std::vector<Piece>& pieces, const ReviewMark& m, Range& range)
    {
        const std::vector<const Piece*> touched = touched_pieces(p, pieces, m.begin, m.end);
        if (touched.empty()) return false;

        std::vector<pugi::xml_node> runs;
        for (auto it = touched.rbegin(); it != touched.rend(); ++it) {
            const Piece& piece = **it;
            const std::size_t from = std::max(m.begin, piece.start) - piece.start;
            const std::size_t to = std::min(m.end, piece.start + piece.length) - piece.start;
            runs.insert(runs.begin(), isolate(piece.node, from, to, piece.length));
        }

        pugi::xml_node first = runs.front();
        pugi::xml_node last = runs.back();
        if (m.replacement) {
            pugi::xml_node first_del;
            pugi::xml_node del;
            for (pugi::xml_node run : runs) {
                // Runs side by side share one deletion.
                if (!del || run.previous_sibling() != del) {
                    del = run.parent().insert_child_before(n("del").c_str(), run);
                    stamp(del);
                }
                del.append_move(run);
                for (auto c = run.first_child(); c; c = c.next_sibling())
                    if (c.type() == pugi::node_element && local_name(c) == "t") c.set_name(n("delText").c_str());
                if (!first_del) first_del = del;
                last = del;
            }
            first = first_del;
            if (const std::string added = plain(*m.replacement); !added.empty()) {
                pugi::xml_node ins = last.parent().insert_child_after(n("ins").c_str(), last);
                stamp(ins);
                pugi::xml_node run = ins.append_child(n("r").c_str());
                if (auto props = runs.front().child(n("rPr").c_str())) run.append_copy(props);
                pugi::xml_node t = run.append_child(n("t").c_str());
                t.append_attribute("xml:space") = "preserve";
                t.append_child(pugi::node_pcdata).set_value(added.c_str());
                last = ins;
            }
        }
        // Stretches are marked from the end backwards: the first one marked ends the range, the latest starts it.
        if (!range.last) range.last = last;
        range.first = first;
        return true;
    }

    // A comment over everything from first to last (siblings or not), with its reference run after it.
    void anchor_comment(pugi::xml_node first, pugi::xml_node last, const std::vector<std::string>& lines)
    {
        const long long id = ids_.take();
        first.parent().insert_child_before(n("commentRangeStart").c_str(), first).append_attribute(n("id").c_str()) =
            id;
        pugi::xml_node end = last.parent().insert_child_after(n("commentRangeEnd").c_str(), last);
        end.append_attribute(n("id").c_str()) = id;
        pugi::xml_node ref = end.parent().insert_child_after(n("r").c_str(), end);
        ref.append_child(n("commentReference").c_str()).append_attribute(n("id").c_str()) = id;
        comments_.push_back({id, lines});
    }

    void comment_on_paragraph(pugi::xml_node p, const std::vector<std::string>& lines)
    {
        const long long id = ids_.take();
        pugi::xml_node props;
        for (auto c = p.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && local_name(c) == "pPr") props = c;
        pugi::xml_node start = props ? p.insert_child_after(n("commentRangeStart").c_str(), props)
                                     : p.prepend_child(n("commentRangeStart").c_str());
        start.append_attribute(n("id").c_str()) = id;
        p.append_child(n("commentRangeEnd").c_str()).append_attribute(n("id").c_str()) = id;
        p.append_child(n("r").c_str()).append_child(n("commentReference").c_str()).append_attribute(n("id").c_str()) =
            id;
        comments_.push_back({id, lines});
    }

    std::string w_;
    const ReviewAuthor& author_;
    IdPool& ids_;
    std::vector<Comment> comments_;
    std::size_t changes_made_ = 0;
    std::vector<std::string> overflow_;
    std::size_t overflow_unlisted_ = 0;
    pugi::xml_node overflow_paragraph_;
    const ReviewMark* first_mark_ = nullptr;
};

// Appends the comments to a comments part's root, under the part's own prefix for the namespace.
void add_comments(pugi::xml_node root, const std::string& w, const std::vector<Marker::Comment>& comments,
                  const ReviewAuthor& author)
{
    for (const auto& c : comments) {
        pugi::xml_node comment = root.append_child((w + "comment").c_str());
        comment.append_attribute((w + "id").c_str()) = c.id;
        comment.append_attribute((w + "author").c_str()) = plain(author.name).c_str();
        comment.append_attribute((w + "date").c_str()) = plain(author.date).c_str();
        comment.append_attribute((w + "initials").c_str()) = plain(author.initials).c_str();
        for (const auto& line : c.lines) {
            pugi::xml_node t =
                comment.append_child((w + "p").c_str()).append_child((w + "r").c_str()).append_child((w + "t").c_str());
            t.append_attribute("xml:space") = "preserve";
            t.append_child(pugi::node_pcdata).set_value(plain(line).c_str());
        }
    }
}

// The parts of a package that a reviewed copy changes, as the package holds them.
struct ReviewParts {
    std::string main;  // the main document part's name
    std::string main_xml;
    pugi::xml_document doc;  // the main part, parsed in place in main_xml
    std::string rels_name;   // the main part's relationships; empty when it has none
    std::string rels_xml;
    pugi::xml_document rels;
    bool rels_readable = false;
    std::vector<pugi::xml_node> dangling;  // comments relationships to parts the package lacks
    std::string comments_name;             // the document's own comments part; empty when it has none
    std::string comments_xml;
    pugi::xml_document comments;  // parsed in place in comments_xml
};

// Locates and reads the parts the copy changes: the main part, its relationships and the document's own comments
// part (the first comments relationship whose part is there). A comments relationship to a part the package lacks
// is noted as dangling: kept beside a new comments part, it makes word processors refuse the copy. The ids every
// part read uses are noted in ids.
Outcome locate_parts(const ZipReader& zip, IdPool& ids, ReviewParts& parts)
{
    const auto main = find_main_part(zip);
    if (!main) return main.failure();
    parts.main = *main;
    auto main_xml = zip.read(parts.main);
    if (!main_xml) return main_xml.failure();
    parts.main_xml = std::move(*main_xml);
    if (!parts.doc.load_buffer_inplace(parts.main_xml.data(), parts.main_xml.size(), keep_all))
        return fail(Status::malformed_xml);
    if (!ids.note_ids_of(parts.doc)) return fail(Status::too_deep);  // checks the depth on the way
    const pugi::xml_node root = parts.doc.document_element();
    if (NsScope().enter(root).local(root) != "document") return fail(Status::no_main_part);

    parts.rels_name = zip.find(rels_part_name(parts.main));
    if (!parts.rels_name.empty()) {
        auto read = zip.read(parts.rels_name, 16 * 1024 * 1024);
        if (!read) return read.failure();
        parts.rels_xml = std::move(*read);
        parts.rels_readable = parts.rels.load_buffer(parts.rels_xml.data(), parts.rels_xml.size(), keep_all) &&
                              parts.rels.document_element();
        if (parts.rels_readable)
            for (auto rel = parts.rels.document_element().first_child(); rel; rel = rel.next_sibling()) {
                const std::string_view type = rel.attribute("Type").value();
                if (rel.type() != pugi::node_element || local_name(rel) != "Relationship" ||
                    std::string_view(rel.attribute("TargetMode").value()) == "External" ||
                    !type.ends_with("/comments"))
                    continue;
                const std::string found = zip.find(resolve_part_name(parts.main, rel.attribute("Target").value()));
                if (found.empty())
                    parts.dangling.push_back(rel);
                else if (parts.comments_name.empty())
                    parts.comments_name = found;
            }
    }
    if (!parts.comments_name.empty()) {
        auto read = zip.read(parts.comments_name);
        if (!read) return read.failure();
        parts.comments_xml = std::move(*read);
        if (!parts.comments.load_buffer_inplace(parts.comments_xml.data(), parts.comments_xml.size(), keep_all) ||
            !parts.comments.document_element())
            return fail(Status::malformed_xml);
        if (!ids.note_ids_of(parts.comments)) return fail(Status::too_deep);
    }
    return {};
}

// Adds the marks to the paragraphs of the main part's body they name (ReviewMark::paragraph counts them as
// walk_paragraphs meets them), and counts the marks whose paragraph is not there.
void add_marks(pugi::xml_node root, const std::vector<ReviewMark>& marks, Marker& marker, ReviewCounts& counts)
{
    marker.number_marks_from(marks.data());
    counts.changed.assign(marks.size(), false);
    std::map<std::size_t, std::vector<const ReviewMark*>> by_paragraph;
    for (const ReviewMark& m : marks) by_paragraph[m.paragraph].push_back(&m);

    const NsScope root_scope = NsScope().enter(root);
    std::size_t index = 0;
    for (auto child = root.first_child(); child; child = child.next_sibling()) {
        const NsScope body_scope = root_scope.enter(child);
        if (body_scope.local(child) != "body") continue;
        walk_paragraphs(child, body_scope, ParagraphPlace::body,
                        [&](const pugi::xml_node& p, const NsScope& s, ParagraphPlace) {
                            const auto found = by_paragraph.find(index++);
                            if (found == by_paragraph.end()) return;
                            marker.mark_paragraph(p, s, std::move(found->second), counts);
                            by_paragraph.erase(found);
                        });
        break;
    }
    marker.finish();
    for (const auto& [paragraph, left] : by_paragraph) counts.not_found += left.size();
}

// The parts the copy replaces or adds, by name: the main part as marked and, when there are comments, the
// comments part (the document's own, extended, or a new one beside the main part, with its relationship and its
// content type) and the relationships without the dangling ones.
Result<std::map<std::string, std::string>> changed_parts(const ZipReader& zip, ReviewParts& parts, const Marker& marker,
                                                         const ReviewAuthor& author)
{
    std::map<std::string, std::string> replaced;
    replaced[parts.main] = serialize(parts.doc, parts.main_xml.size() + parts.main_xml.size() / 8);
    if (marker.comments().empty()) return replaced;
    // Relationships that cannot be read cannot be extended without losing the others (pictures, styles…).
    if (!parts.rels_name.empty() && !parts.rels_readable) return fail(Status::review_package_damaged);
    for (auto& rel : parts.dangling) parts.rels.document_element().remove_child(rel);
    std::string rels_out = parts.rels_name.empty() ? std::string() : serialize(parts.rels);
    bool rels_changed = !parts.dangling.empty();
    if (parts.comments_name.empty()) {
        rels_changed = true;
        const auto slash = parts.main.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : parts.main.substr(0, slash + 1);
        parts.comments_name = dir + "comments.xml";
        for (int k = 2; !zip.find(parts.comments_name).empty(); ++k)
            parts.comments_name = dir + "comments" + std::to_string(k) + ".xml";
        // The same namespace (transitional or strict) as the main part.
        std::string uri = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
        const pugi::xml_node root = parts.doc.document_element();
        if (const auto a = root.attribute(("xmlns:" + marker.prefix().substr(0, marker.prefix().size() - 1)).c_str()))
            uri = a.value();
        const std::string fresh =
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:comments xmlns:w=")" + uri + R"("/>)";
        parts.comments.load_string(fresh.c_str(), keep_all);
        rels_out = add_relationship(parts.rels_name.empty() ? nullptr : &rels_out, comments_relationship,
                                    parts.comments_name.substr(dir.size()), "rIdComments");
        // Without its content type the new part is not read as comments.
        const std::string types_name = zip.find("[Content_Types].xml");
        if (types_name.empty()) return fail(Status::review_package_damaged);
        auto types = zip.read(types_name);
        if (!types) return types.failure();
        auto with_comments = add_override(*types, parts.comments_name, comments_content_type);
        if (!with_comments) return fail(Status::review_package_damaged);
        replaced[types_name] = std::move(*with_comments);
    }
    if (rels_changed)
        replaced[parts.rels_name.empty() ? rels_part_name(parts.main) : parts.rels_name] = std::move(rels_out);
    pugi::xml_node comments_root = parts.comments.document_element();
    add_comments(comments_root, main_prefix(comments_root), marker.comments(), author);
    replaced[parts.comments_name] = serialize(parts.comments);
    return replaced;
}

}  // namespace

Result<std::string> reviewed_package(std::string_view document, const std::vector<ReviewMark>& marks,
                                     const ReviewAuthor& author, ReviewCounts& counts)
{
    counts = {};
    auto zip = ZipReader::open_bytes(document);
    if (!zip) return zip.failure();
    IdPool ids;
    ReviewParts parts;
    if (const Outcome located = locate_parts(*zip, ids, parts); !located) return located.failure();
    Marker marker(main_prefix(parts.doc.document_element()), author, ids);
    add_marks(parts.doc.document_element(), marks, marker, counts);
    auto replaced = changed_parts(*zip, parts, marker, author);
    if (!replaced) return replaced.failure();
    std::string out;
    if (!rebuild_package(*zip, std::move(*replaced), out)) return fail(Status::review_not_built);
    return out;
}

std::string content_digest(std::string_view bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = digits[h & 15];
    return out;
}

Outcome save_reviewed_copy(const std::string& copy_path, std::string_view package, FileOps& ops,
                           std::chrono::milliseconds lock_wait)
{
    const Result<ReplacedFile> file = replaced_file(copy_path, Status::report_link_broken);
    if (!file) return file.failure();
    const std::string& folder = file->folder;
    const std::string& name = file->name;
    const std::string& target = file->target;

    // Under the copy's lock, as for reports: two runs reviewing one document take turns, and a temporary file
    // of this copy found now belongs to a save that was killed.
    const Result<FileLock> lock = FileLock::acquire(folder + "/" + lock_file_name_for(name), lock_wait);
    if (!lock) {
        if (lock.status() == Status::report_locked) return fail(Status::review_locked);
        return lock.failure();
    }
    remove_temporary_files_for(folder, name);
    if (const auto info = file_info(target)) {
        if (info->kind == FileKind::folder) return fail(Status::review_is_folder, copy_path);
        if (info->kind == FileKind::regular && !may_replace(target)) return fail(Status::review_read_only, copy_path);
    }
    return replace_file_atomically(target, package, ops);
}

Result<ReviewCounts> write_reviewed_copy(const std::string& document_path, const std::string& copy_path,
                                         const std::vector<ReviewMark>& marks, const ReviewAuthor& author, FileOps& ops)
{
    const auto bytes = read_file(document_path, 512u * 1024 * 1024);
    if (!bytes) return bytes.failure();
    return write_reviewed_copy_of(*bytes, copy_path, marks, author, ops);
}

Result<ReviewCounts> write_reviewed_copy_of(std::string_view document, const std::string& copy_path,
                                            const std::vector<ReviewMark>& marks, const ReviewAuthor& author,
                                            FileOps& ops)
{
    ReviewCounts counts;
    auto package = reviewed_package(document, marks, author, counts);
    if (!package) return package.failure();
    if (const Outcome written = save_reviewed_copy(copy_path, *package, ops); !written) return written.failure();
    counts.written_size = static_cast<std::int64_t>(package->size());
    counts.written_digest = content_digest(*package);
    return counts;
}

}  // namespace platform
