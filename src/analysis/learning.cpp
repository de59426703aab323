#include "analysis/learning.h"

#include "analysis/decisions.h"
#include "char_offsets.h"
#include "docx/docx_reader.h"
#include "docx/docx_review.h"
#include "platform/file_system.h"
#include "platform/results_store.h"
#include "platform/time_text.h"
#include "platform/utf8.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace analysis {

namespace {

// Characters of the document's text kept on either side of a sentence.
constexpr std::size_t neighbour_chars = 10;
// Places a sentence's opening is looked for in one paragraph, in each view, when it has moved; a paragraph
// holding it more often than that cannot tell one place from another anyway.
constexpr std::size_t max_openings = 16;

constexpr std::string_view full_stop = "。";

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte k characters on from byte `at` of text.
std::size_t chars_on(std::string_view text, std::size_t at, std::size_t k)
{
    for (; at < text.size() && k > 0; --k) {
        ++at;
        while (at < text.size() && continuation(text[at])) ++at;
    }
    return at;
}

// The last n characters of the text before byte `at` of paragraph p, paragraphs joined by a line feed.
template <typename Text>
std::string text_before(const std::vector<Text>& paragraphs, std::size_t p, std::size_t at, std::size_t n)
{
    std::string out;
    std::string_view piece = std::string_view(paragraphs[p]).substr(0, at);
    for (;;) {
        std::size_t from = piece.size();
        while (from > 0 && n > 0) {
            --from;
            while (from > 0 && continuation(piece[from])) --from;
            --n;
        }
        out.insert(0, piece.substr(from));
        if (n == 0 || p == 0) break;
        out.insert(0, "\n");
        --n;
        piece = paragraphs[--p];
    }
    return out;
}

// The first n characters of the text from byte `at` of paragraph p on, paragraphs joined by a line feed.
template <typename Text>
std::string text_after(const std::vector<Text>& paragraphs, std::size_t p, std::size_t at, std::size_t n)
{
    std::string out;
    std::string_view piece = std::string_view(paragraphs[p]);
    piece = piece.substr(std::min(at, piece.size()));
    for (;;) {
        std::size_t to = 0;
        while (to < piece.size() && n > 0) {
            to = chars_on(piece, to, 1);
            --n;
        }
        out += piece.substr(0, to);
        if (n == 0 || p + 1 >= paragraphs.size()) break;
        out += '\n';
        --n;
        piece = paragraphs[++p];
    }
    return out;
}

bool has_at(std::string_view text, std::size_t at, std::string_view part)
{
    return at <= text.size() && text.substr(at).starts_with(part);
}

// The bytes of a sentence's text its place in the document covers: without the "。" a check appends, unless a
// change reaches into it (the stop is then the document's own).
std::size_t placed_length(const platform::CopySentence& s)
{
    if (!std::string_view(s.text).ends_with(full_stop)) return s.text.size();
    const std::size_t own = s.text.size() - full_stop.size();
    for (const auto& c : s.stretches)
        if (c.begin + c.ori.size() > own) return s.text.size();
    return own;
}

// A sentence found in both views: how each of its changes reads there, and where it ends in each.
struct Aligned {
    std::vector<FindingOutcome> outcomes;
    std::size_t end_a = 0;
    std::size_t end_r = 0;
};

// Whether the sentence stands at byte a of the accepted view's paragraph and r of the rejected one's: the
// text between its changes as it was, each change read as open (our change still there), accepted or rejected.
std::optional<Aligned> align(const platform::CopySentence& s, std::string_view acc, std::size_t a, std::string_view rej,
                             std::size_t r)
{
    const std::string_view text = std::string_view(s.text).substr(0, placed_length(s));
    Aligned out;
    out.outcomes.reserve(s.stretches.size());
    std::size_t at = 0;
    for (std::size_t k = 0; k < s.stretches.size(); ++k) {
        const platform::CopyStretch& c = s.stretches[k];
        if (c.begin < at || c.begin + c.ori.size() > text.size()) return std::nullopt;
        const std::string_view gap = text.substr(at, c.begin - at);
        if (!has_at(acc, a, gap) || !has_at(rej, r, gap)) return std::nullopt;
        a += gap.size();
        r += gap.size();
        at = c.begin + c.ori.size();
        // What follows the change up to the next one: the right reading is followed by it in both views.
        const std::size_t next = k + 1 < s.stretches.size() ? std::max(at, s.stretches[k + 1].begin) : text.size();
        const std::string_view follow = text.substr(at, std::min(next, text.size()) - at);
        struct Reading {
            FindingOutcome outcome;
            std::string_view in_acc, in_rej;
        };
        const Reading readings[] = {{FindingOutcome::open, c.fix, c.ori},
                                    {FindingOutcome::accepted, c.fix, c.fix},
                                    {FindingOutcome::rejected, c.ori, c.ori}};
        const Reading* found = nullptr;
        for (const Reading& w : readings) {
            if (has_at(acc, a, w.in_acc) && has_at(rej, r, w.in_rej) && has_at(acc, a + w.in_acc.size(), follow) &&
                has_at(rej, r + w.in_rej.size(), follow)) {
                found = &w;
                break;
            }
        }
        if (!found) return std::nullopt;
        out.outcomes.push_back(found->outcome);
        a += found->in_acc.size();
        r += found->in_rej.size();
    }
    const std::string_view tail = text.substr(at);
    if (!has_at(acc, a, tail) || !has_at(rej, r, tail)) return std::nullopt;
    out.end_a = a + tail.size();
    out.end_r = r + tail.size();
    return out;
}

// The copy's paragraphs in the two views, as texts.
struct Views {
    std::vector<std::string_view> acc;
    std::vector<std::string_view> rej;
};

// How much of the document's text around the sentence the copy still has around the place: characters of
// its neighbours matched, in the better of the two views.
std::size_t neighbours_kept(const platform::CopySentence& s, const Views& v, std::size_t p, std::size_t a,
                            std::size_t r, const Aligned& found)
{
    const auto common_tail = [](std::string_view x, std::string_view y) {
        std::size_t n = 0;
        while (n < x.size() && n < y.size() && x[x.size() - 1 - n] == y[y.size() - 1 - n]) ++n;
        return n;
    };
    const auto common_head = [](std::string_view x, std::string_view y) {
        std::size_t n = 0;
        while (n < x.size() && n < y.size() && x[n] == y[n]) ++n;
        return n;
    };
    const std::size_t before_chars = char_count(s.before);
    const std::size_t after_chars = char_count(s.after);
    const std::size_t before = std::max(common_tail(s.before, text_before(v.acc, p, a, before_chars)),
                                        common_tail(s.before, text_before(v.rej, p, r, before_chars)));
    const std::size_t after = std::max(common_head(s.after, text_after(v.acc, p, found.end_a, after_chars)),
                                       common_head(s.after, text_after(v.rej, p, found.end_r, after_chars)));
    return before + after;
}

// Where a sentence's opening stands in a paragraph: its text before the first change, or, when a change opens
// it, either reading of that change. Nothing when it stands there too often to tell.
std::optional<std::vector<std::size_t>> openings(const platform::CopySentence& s, std::string_view paragraph)
{
    std::vector<std::string_view> heads;
    const std::size_t first = s.stretches.empty() ? s.text.size() : s.stretches.front().begin;
    if (first > 0) {
        heads.push_back(std::string_view(s.text).substr(0, std::min(first, placed_length(s))));
    } else {
        heads.push_back(s.stretches.front().ori);
        heads.push_back(s.stretches.front().fix);
    }
    std::vector<std::size_t> out;
    for (const std::string_view head : heads) {
        if (head.empty()) continue;
        for (std::size_t at = paragraph.find(head); at != std::string_view::npos; at = paragraph.find(head, at + 1)) {
            if (out.size() == max_openings) return std::nullopt;
            out.push_back(at);
        }
    }
    return out;
}

struct Place {
    std::size_t paragraph;
    std::size_t a, r;
    Aligned found;
};

}  // namespace

platform::CopyRecord copy_record_for(const std::filesystem::path& document, const platform::Document& read,
                                     const std::vector<PlacedFinding>& findings, const platform::ReviewCounts& counts)
{
    platform::CopyRecord record;
    record.document = platform::utf8_from_path(document);
    record.paragraphs = read.paragraphs.size();
    record.written_size = counts.written_size;
    record.written_digest = counts.written_digest;
    std::vector<std::string_view> paragraphs;
    for (const auto& p : read.paragraphs) paragraphs.push_back(p.text);

    // Findings come in reading order, and the marks of a finding mostly do: a character's byte is found from
    // the last one looked up.
    struct Cursor {
        std::size_t paragraph = static_cast<std::size_t>(-1);
        std::size_t character = 0;
        std::size_t byte = 0;
    };
    const auto byte_of = [&](Cursor& cursor, std::size_t p, std::size_t character) {
        if (cursor.paragraph != p || cursor.character > character) cursor = {p, 0, 0};
        cursor.byte = chars_on(paragraphs[p], cursor.byte, character - cursor.character);
        cursor.character = character;
        return cursor.byte;
    };
    Cursor sentences_at;

    std::map<std::pair<std::size_t, std::size_t>, std::size_t> by_place;  // (paragraph, begin) → sentence
    std::size_t mark_index = 0;
    for (const PlacedFinding& f : findings) {
        const std::vector<platform::ReviewMark> marks = review_marks(f);
        const auto& fragments = f.reply.item.vec_fragment;
        const SentenceOrigin& origin = f.sentence.origin;
        std::optional<CharOffsets> chars;  // made for the first change of the sentence
        std::optional<std::size_t> begin;  // the sentence's first byte in its paragraph
        Cursor marks_at;
        for (std::size_t i = 0; i < marks.size(); ++i, ++mark_index) {
            const platform::ReviewMark& m = marks[i];
            if (!m.replacement || i >= fragments.size() || fragments[i].correct_frag.empty()) continue;
            const bool changed = mark_index < counts.changed.size() && counts.changed[mark_index];
            if (!changed || origin.paragraph >= paragraphs.size() || m.begin < origin.begin) {
                ++record.listed;
                continue;
            }
            const std::string_view paragraph = paragraphs[origin.paragraph];
            if (!begin) {
                begin = byte_of(sentences_at, origin.paragraph, origin.begin);
                marks_at = sentences_at;
            }
            const auto [at, added] = by_place.try_emplace({origin.paragraph, *begin}, record.sentences.size());
            if (added) {
                platform::CopySentence s;
                s.paragraph = origin.paragraph;
                s.begin = *begin;
                s.text = f.sentence.text;
                s.before = text_before(paragraphs, origin.paragraph, *begin, neighbour_chars);
                const std::size_t own_end =
                    chars_on(paragraph, *begin, origin.end - origin.begin + (origin.stop_in_text ? 1 : 0));
                s.after = text_after(paragraphs, origin.paragraph, own_end, neighbour_chars);
                record.sentences.push_back(std::move(s));
            }
            platform::CopySentence& s = record.sentences[at->second];
            const std::size_t stretch = byte_of(marks_at, origin.paragraph, m.begin);
            if (!has_at(paragraph, stretch, m.expected) || stretch - *begin + m.expected.size() > s.text.size()) {
                ++record.listed;
                continue;
            }
            // The characters of the finding's stretch in the sentence, as a decision on it is filed.
            if (!chars) chars.emplace(f.sentence.text);
            const std::size_t from = chars->char_at_begin(fragments[i].begin_pos);
            const std::size_t to = chars->char_at_end(fragments[i].end_pos);
            platform::CopyStretch c;
            c.begin = stretch - *begin;
            c.ori = m.expected;
            c.fix = *m.replacement;
            c.ori_frag = std::string(chars->slice(from, to));
            c.correct_frag = fragments[i].correct_frag;
            c.source = decision_source(fragments[i]);
            s.stretches.push_back(std::move(c));
        }
    }
    for (auto& s : record.sentences)
        std::stable_sort(s.stretches.begin(), s.stretches.end(),
                         [](const auto& x, const auto& y) { return x.begin < y.begin; });
    std::erase_if(record.sentences, [](const platform::CopySentence& s) { return s.stretches.empty(); });
    return record;
}

Decided decide(const platform::CopyRecord& record, const platform::CopyViews& copy)
{
    Decided decided;
    Views v;
    for (const auto& p : copy.accepted.paragraphs) v.acc.push_back(p.text);
    for (const auto& p : copy.rejected.paragraphs) v.rej.push_back(p.text);

    // Each sentence's place once found, or the reason it has none.
    enum class Found { no, here, nowhere, ambiguous };
    std::vector<Found> state(record.sentences.size(), Found::no);
    std::vector<std::vector<FindingOutcome>> outcomes(record.sentences.size());
    std::set<std::pair<std::size_t, std::size_t>> taken;  // (paragraph, byte in the rejected view) of places found

    // Our changes never add or remove paragraphs: views that disagree on them are not read.
    const bool readable = v.acc.size() == v.rej.size();
    const bool same_paragraphs = readable && record.paragraphs == v.acc.size();

    // In reading order; a sentence whose place was not recorded comes last and is looked for.
    std::vector<std::size_t> order(record.sentences.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const auto& sx = record.sentences[x];
        const auto& sy = record.sentences[y];
        return std::tie(sx.paragraph, sx.begin) < std::tie(sy.paragraph, sy.begin);
    });

    // The last sentence found: its paragraph in the document and in the copy, and how far the changes before
    // it in its paragraph moved what follows, in each view.
    struct Last {
        bool found = false;
        std::size_t written = 0, now = 0;
        std::ptrdiff_t shift_a = 0, shift_r = 0;
    } last;

    // The sentence at its offset in paragraph q of the copy, moved as the last one found in it moved.
    const auto try_at = [&](const platform::CopySentence& s, std::size_t q) -> std::optional<Place> {
        if (!readable || q >= v.acc.size()) return std::nullopt;
        const bool same = last.found && last.written == s.paragraph && last.now == q;
        const std::ptrdiff_t a = static_cast<std::ptrdiff_t>(s.begin) + (same ? last.shift_a : 0);
        const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(s.begin) + (same ? last.shift_r : 0);
        if (a < 0 || r < 0) return std::nullopt;
        auto found = align(s, v.acc[q], static_cast<std::size_t>(a), v.rej[q], static_cast<std::size_t>(r));
        if (!found) return std::nullopt;
        return Place{q, static_cast<std::size_t>(a), static_cast<std::size_t>(r), std::move(*found)};
    };

    for (const std::size_t i : order) {
        const platform::CopySentence& s = record.sentences[i];
        std::optional<Place> place;
        if (s.paragraph != platform::CopySentence::unknown) {
            // Where it was written, while the copy has the document's paragraphs; else where the sentences
            // before it went, paragraph for paragraph.
            std::vector<std::size_t> tries;
            if (same_paragraphs) tries.push_back(s.paragraph);
            if (last.found) tries.push_back(s.paragraph - last.written + last.now);
            for (const std::size_t q : tries)
                if ((place = try_at(s, q))) break;
        }
        if (!place && readable) {
            // Moved: anywhere in the copy, where it stands once, or once with all the text around it as it was.
            std::vector<Place> places;
            bool too_many = false;
            for (std::size_t p = 0; p < v.acc.size() && !too_many; ++p) {
                const auto in_acc = openings(s, v.acc[p]);
                const auto in_rej = openings(s, v.rej[p]);
                if (!in_acc || !in_rej) {
                    too_many = true;
                    break;
                }
                for (const std::size_t a : *in_acc)
                    for (const std::size_t r : *in_rej) {
                        if (taken.count({p, r})) continue;
                        if (auto found = align(s, v.acc[p], a, v.rej[p], r)) {
                            const bool again = std::any_of(places.begin(), places.end(), [&](const Place& k) {
                                return k.paragraph == p && k.r == r;
                            });
                            if (!again) places.push_back({p, a, r, std::move(*found)});
                        }
                    }
            }
            if (!too_many && places.size() > 1) {
                // Told apart by the text around them: the one place that kept all of it.
                std::vector<std::size_t> kept;
                for (const Place& k : places) kept.push_back(neighbours_kept(s, v, k.paragraph, k.a, k.r, k.found));
                const std::size_t best = s.before.size() + s.after.size();
                if (std::count(kept.begin(), kept.end(), best) == 1) {
                    const auto at = static_cast<std::size_t>(std::find(kept.begin(), kept.end(), best) - kept.begin());
                    Place chosen = std::move(places[at]);
                    places.clear();
                    places.push_back(std::move(chosen));
                }
            }
            if (too_many || places.size() > 1) {
                state[i] = Found::ambiguous;
            } else if (places.empty()) {
                state[i] = Found::nowhere;
            } else {
                place = std::move(places[0]);
            }
        }
        if (!place) continue;
        const std::size_t end = s.begin + placed_length(s);
        last = {s.paragraph != platform::CopySentence::unknown, s.paragraph, place->paragraph,
                static_cast<std::ptrdiff_t>(place->found.end_a) - static_cast<std::ptrdiff_t>(end),
                static_cast<std::ptrdiff_t>(place->found.end_r) - static_cast<std::ptrdiff_t>(end)};
        taken.emplace(place->paragraph, place->r);
        outcomes[i] = std::move(place->found.outcomes);
        state[i] = Found::here;
    }

    for (std::size_t i = 0; i < record.sentences.size(); ++i) {
        const std::size_t n = record.sentences[i].stretches.size();
        switch (state[i]) {
        case Found::here:
            ++decided.sentences_found;
            decided.outcomes.insert(decided.outcomes.end(), outcomes[i].begin(), outcomes[i].end());
            break;
        case Found::nowhere: decided.outcomes.insert(decided.outcomes.end(), n, FindingOutcome::rewritten); break;
        case Found::no:
        case Found::ambiguous:
            decided.outcomes.insert(decided.outcomes.end(), n, FindingOutcome::open);
            decided.uncertain += n;
            break;
        }
    }
    return decided;
}

namespace {

struct Known {
    platform::CopyRecord record;
    bool by_name = false;  // found by the file's name only
};

std::optional<Known> known_copy(platform::ResultsStore& store, const std::filesystem::path& full)
{
    if (auto record = store.copy_record(platform::utf8_from_path(full))) return Known{std::move(*record), false};
    // Moved or saved under another folder: a copy of the same name the store knows.
    for (const auto& known : store.copies())
        if (platform::path_from_utf8(known).filename() == full.filename())
            if (auto record = store.copy_record(known)) return Known{std::move(*record), true};
    return std::nullopt;
}

std::filesystem::path absolute_path(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::absolute(path, ec).lexically_normal();
}

// When the file was last saved.
std::optional<std::time_t> saved_time(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
}

}  // namespace

platform::Result<LearnSummary> learn_from_copy(platform::ResultsStore& store, const std::filesystem::path& copy)
{
    const std::filesystem::path full = absolute_path(copy);
    const std::optional<Known> known = known_copy(store, full);
    const platform::Result<std::string> bytes = platform::read_package_file(platform::utf8_from_path(full));
    if (!bytes) return bytes.failure();
    const platform::Result<platform::CopyViews> views = platform::read_copy_views(*bytes, review_author);
    if (!views) return views.failure();
    const auto not_ours = [&] {
        return platform::fail(platform::Status::copy_not_ours, platform::utf8_from_path(full),
                              views->changes + views->comments > 0 ? 1 : 0);
    };
    if (!known) return not_ours();
    const platform::CopyRecord& record = known->record;
    const Decided decided = decide(record, *views);
    // Another document's copy under a known copy's name holds few of its sentences, if any.
    if (known->by_name && !record.sentences.empty() && decided.sentences_found * 2 <= record.sentences.size())
        return not_ours();

    std::set<std::tuple<std::string, std::string, std::string>> known_before;
    for (const auto& e : learned_exceptions(store))
        known_before.emplace(e.pair.ori_frag, e.pair.correct_frag, e.pair.source);

    // The user decided in the copy when they last saved it: a decision taken in a window after that stands.
    const std::int64_t saved_at = saved_time(full).value_or(0);

    LearnSummary summary;
    summary.listed = record.listed;
    summary.open = record.listed;
    summary.uncertain = decided.uncertain;
    std::size_t k = 0;
    for (const platform::CopySentence& s : record.sentences) {
        for (const platform::CopyStretch& c : s.stretches) {
            const FindingOutcome outcome = decided.outcomes[k++];
            switch (outcome) {
            case FindingOutcome::accepted: ++summary.accepted; break;
            case FindingOutcome::rejected: ++summary.rejected; break;
            case FindingOutcome::open: ++summary.open; break;
            case FindingOutcome::rewritten: ++summary.rewritten; break;
            }
            if (outcome == FindingOutcome::accepted || outcome == FindingOutcome::rejected)
                store.record_decision({s.text, c.ori_frag, c.correct_frag, c.source, record.document,
                                       outcome == FindingOutcome::accepted ? platform::Decision::accepted
                                                                           : platform::Decision::rejected,
                                       saved_at});
        }
    }
    for (auto& e : learned_exceptions(store))
        if (!known_before.count({e.pair.ori_frag, e.pair.correct_frag, e.pair.source}))
            summary.new_exceptions.push_back(std::move(e));
    return summary;
}

namespace {

// When the file was last saved, local time, as a file name may hold it: "2026-12-16 09时14分05秒".
std::string saved_stamp(const std::filesystem::path& file)
{
    return platform::time_text(saved_time(file).value_or(std::time(nullptr)), "%Y-%m-%d %H时%M分%S秒");
}

}  // namespace

std::optional<KeptCopy> keep_edited_copy(platform::ResultsStore& store, const std::filesystem::path& copy)
{
    const std::filesystem::path full = absolute_path(copy);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
    const std::optional<platform::CopyRecord> record = store.copy_record(platform::utf8_from_path(full));
    if (!record) return std::nullopt;
    const platform::Result<std::string> bytes = platform::read_package_file(platform::utf8_from_path(full));
    if (record->written_size >= 0) {
        if (bytes && static_cast<std::int64_t>(bytes->size()) == record->written_size &&
            platform::content_digest(*bytes) == record->written_digest)
            return std::nullopt;
    } else {
        // Recorded without its size: changed when the user decided any of its changes.
        if (!bytes) return std::nullopt;
        const auto views = platform::read_copy_views(*bytes, review_author);
        if (!views) return std::nullopt;
        const Decided decided = decide(*record, *views);
        if (std::none_of(decided.outcomes.begin(), decided.outcomes.end(), [](FindingOutcome o) {
                return o == FindingOutcome::accepted || o == FindingOutcome::rejected;
            }))
            return std::nullopt;
    }

    KeptCopy kept;
    if (auto learned = learn_from_copy(store, full)) kept.learned = std::move(*learned);
    const std::string stem = platform::utf8_from_path(full.stem());
    const std::string stamp = saved_stamp(full);
    kept.path = full.parent_path() / platform::path_from_utf8(stem + "（已编辑 " + stamp + "）.docx");
    for (int n = 2; std::filesystem::exists(kept.path, ec); ++n)
        kept.path = full.parent_path() /
                    platform::path_from_utf8(stem + "（已编辑 " + stamp + "）(" + std::to_string(n) + ").docx");
    std::filesystem::rename(full, kept.path, ec);
    if (ec) kept.failure = platform::fail(platform::Status::edited_copy_not_kept, platform::utf8_from_path(full), ec.value());
    return kept;
}

}  // namespace analysis
