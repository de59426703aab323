/*
 * Turns word-file text into entries and problems, and finds and reads the user's two word files.
 * Both parsers go through each_entry_line, which drops a byte order mark, line ends, blank lines
 * and comment lines; each then checks UTF-8 and trims entries with trim_entry before keeping or
 * refusing a line. read_word_file tells a missing file from an unreadable one. read_user_words
 * feeds each file's text, or empty text when there is none to use, to the matching parser and
 * records counts and problems, and find_user_words first picks the named or the default paths.
 */
#include "settings/word_lists.h"

#include "platform/file_system.h"
#include "platform/user_folders.h"

#include "platform/atomic_file.h"
#include "platform/utf8.h"

#include <cerrno>
#include <cstdlib>
#include <unordered_map>

namespace settings {

namespace {

using platform::fail;
using platform::Status;

// The spaces trimmed around an entry: ASCII white space, the no-break space and the ideographic space that
// Chinese input methods type.
constexpr std::string_view entry_spaces[] = {" ", "\t", "\r", "\v", "\f", "\u00A0", "\u3000"};

std::string_view trim_entry(std::string_view s)
{
    for (bool trimmed = true; trimmed && !s.empty();) {
        trimmed = false;
        for (const std::string_view space : entry_spaces) {
            if (s.starts_with(space)) {
                s.remove_prefix(space.size());
                trimmed = true;
            }
            if (s.ends_with(space)) {
                s.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return s;
}

// Calls each(line, number) for every line that is neither empty nor a comment, a leading byte order mark and
// line ends (LF or CRLF) removed.
template <typename Each>
void each_entry_line(std::string_view text, Each&& each)
{
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // With no newline left, nl is npos: substr takes the rest as the last line and the whole
        // text is consumed. A final "\n" leaves the text empty, so it adds no empty line.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Skipped blank and comment lines are counted too, so reported numbers match the line
        // numbers an editor shows.
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view content = trim_entry(line);
        // The trimmed content is used only for this test, so "  # note" is a comment as well.
        if (content.empty() || content.front() == '#') continue;
        // The line is passed untrimmed (only its CR removed), so the callers check UTF-8 over the
        // whole line and split on tabs before trimming each field.
        each(line, number);
    }
}

std::size_t code_points(std::string_view s)
{
    std::size_t n = 0;
    // Counts by stepping i with next_code_point until it is past the end; "的" is 3 bytes but
    // counts as 1.
    for (std::size_t i = 0; i < s.size();) {
        platform::next_code_point(s, i);
        ++n;
    }
    return n;
}

}  // namespace

WordPairList parse_word_pairs(std::string_view text, std::size_t fields)
{
    WordPairList out;
    std::unordered_map<std::string, std::size_t> index;  // wrong form -> position in out.pairs
    each_entry_line(text, [&](std::string_view line, std::size_t number) {
        const auto problem = [&](platform::Failure f) { out.problems.push_back({number, std::move(f)}); };
        if (!platform::is_valid_utf8(line)) return problem(fail(Status::word_line_bad_utf8));
        std::vector<std::string_view> parts;
        // Splits on every tab, keeping empty fields: "a\t\tb" gives three parts with an empty
        // middle one. For the last field the length is npos, which takes the rest.
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            parts.push_back(trim_entry(line.substr(start, tab == std::string_view::npos ? tab : tab - start)));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        // A line with no tab at all gets its own status rather than a field count of 1.
        if (parts.size() == 1 && fields > 1) return problem(fail(Status::word_line_no_tab));
        if (parts.size() != fields) {
            return problem(fail(Status::word_line_field_count, {}, static_cast<std::int64_t>(parts.size())));
        }
        const std::string wrong(parts[0]);
        const std::string right(parts[1]);
        if (wrong.empty() || right.empty()) return problem(fail(Status::word_empty_form));
        // Counted in code points, not bytes, so a single Chinese character is refused even though
        // it is several bytes.
        if (code_points(wrong) < 2) return problem(fail(Status::word_single_character, wrong));
        if (wrong == right) return problem(fail(Status::word_pair_unchanged, wrong));
        // Fields past the second go into more; with fields == 2 that range is empty.
        WordPairLine entry{wrong, right, {parts.begin() + 2, parts.end()}, number};
        const auto [at, fresh] = index.try_emplace(wrong, out.pairs.size());
        if (fresh) {
            out.pairs.push_back(std::move(entry));
            return;
        }
        WordPairLine& earlier = out.pairs[at->second];
        const auto earlier_line = static_cast<std::int64_t>(earlier.line);
        if (earlier.right == right)
            problem(fail(Status::word_duplicate, wrong + "\t" + right, earlier_line));
        else
            problem(fail(Status::word_conflict, wrong, earlier_line));
        earlier = std::move(entry);
    });
    return out;
}

WordList parse_word_list(std::string_view text)
{
    WordList out;
    std::unordered_map<std::string, std::size_t> seen;  // entry -> its line
    each_entry_line(text, [&](std::string_view line, std::size_t number) {
        if (!platform::is_valid_utf8(line)) {
            out.problems.push_back({number, fail(Status::word_line_bad_utf8)});
            return;
        }
        // Trimmed before the duplicate check, so "词 " and "词" are one entry. Unlike the pair
        // lists, the first line is kept and later repeats are only reported, naming that first
        // line.
        std::string word(trim_entry(line));
        const auto [at, fresh] = seen.try_emplace(word, number);
        if (!fresh) {
            out.problems.push_back({number, fail(Status::word_duplicate, word, static_cast<std::int64_t>(at->second))});
            return;
        }
        out.words.push_back({std::move(word), number});
    });
    return out;
}

std::string word_file_folder()
{
    const auto folder = platform::user_folder(platform::UserFolder::config);
    // An empty folder makes both default paths empty, which read_user_word_file treats as no file.
    return folder ? platform::utf8_from_path(*folder) : std::string();
}

std::string default_typos_path()
{
    const std::string folder = word_file_folder();
    return folder.empty() ? folder : folder + "/typos.txt";
}

std::string default_known_words_path()
{
    const std::string folder = word_file_folder();
    return folder.empty() ? folder : folder + "/known-words.txt";
}

WordFileText read_word_file(const std::string& path)
{
    WordFileText out;
    platform::Result<std::string> bytes = platform::read_file(path, max_word_file_bytes);
    if (bytes) {
        out.exists = true;
        out.text = std::move(*bytes);
        return out;
    }
    const platform::Failure& f = bytes.failure();
    // ENOENT, or ENOTDIR when a part of the path is not a folder, means nothing is there: exists
    // stays false and the failure ok. Any other failure means something is there that could not be
    // read, and too large is reported with the limit.
    if (f.status == Status::open_failed && (f.code == ENOENT || f.code == ENOTDIR)) return out;
    out.exists = true;
    out.failure = f.status == Status::file_too_large
                      ? fail(Status::word_file_too_large, {}, static_cast<std::int64_t>(max_word_file_bytes))
                      : f;
    return out;
}

namespace {

// The file at path as read, and its text when it could be.
UserWordFile read_user_word_file(const std::string& path, std::string& text)
{
    UserWordFile file;
    file.path = path;
    if (path.empty()) return file;
    WordFileText read = read_word_file(path);
    file.exists = read.exists;
    file.failure = read.failure;
    // text is left untouched when the file cannot be used, so the caller must pass it empty.
    if (read.exists && read.failure.ok()) text = std::move(read.text);
    return file;
}

}  // namespace

UserWords read_user_words(const std::string& typos_path, const std::string& known_words_path)
{
    UserWords words;
    std::string text;
    words.typos_file = read_user_word_file(typos_path, text);
    // Empty text yields no pairs and no problems, so a missing or unreadable file adds no entries.
    WordPairList pairs = parse_word_pairs(text);
    words.typos = std::move(pairs.pairs);
    words.typos_file.entries = words.typos.size();
    words.typos_file.problems = std::move(pairs.problems);

    // Without this, the typos file's text would be parsed as known words when the second file
    // cannot be used.
    text.clear();
    words.known_words_file = read_user_word_file(known_words_path, text);
    WordList list = parse_word_list(text);
    for (WordLine& w : list.words) words.known_words.push_back(std::move(w.word));
    words.known_words_file.entries = words.known_words.size();
    words.known_words_file.problems = std::move(list.problems);
    return words;
}

UserWords find_user_words(const std::string& named_typos_path, const std::string& named_known_words_path)
{
    const auto named_or_default = [](const std::string& named, std::string (*default_path)()) {
        return named.empty() ? default_path() : named;
    };
    UserWords words = read_user_words(named_or_default(named_typos_path, default_typos_path),
                                      named_or_default(named_known_words_path, default_known_words_path));
    // Set from whether the caller gave a path, not from the resolved path, which may be a default.
    words.typos_file.named = !named_typos_path.empty();
    words.known_words_file.named = !named_known_words_path.empty();
    return words;
}

}  // namespace settings
