#pragma once

#include "platform/atomic_file.h"
#include "platform/report_content.h"
#include "platform/status.h"

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {

// The bytes of a new, blank report package: a default paragraph style, "heading 1", an empty body with a section.
std::string blank_report_package();

// How long a save waits for another writer of the same report before the finding is held back.
inline constexpr std::chrono::milliseconds report_lock_wait{30000};

// Appends the paragraphs at the end of the body of the report at path, creating a blank report when there is
// none. Parts other than the main document part (and the styles part, when it must gain "heading 1") are
// carried over unchanged. The file is replaced atomically, keeping its permissions; an existing file that is
// not a readable document, or may not be written, is never overwritten. A report that is a symbolic link is
// followed: its target is replaced in the target's own folder. Writers of one report take turns through the
// lock file ".<name>.lock" beside it, waiting at most lock_wait.
Outcome append_to_report(const std::string& path, const std::vector<ReportParagraph>& paragraphs,
                         FileOps& ops = real_file_ops(), std::chrono::milliseconds lock_wait = report_lock_wait);

// One entry of a report that is its own record: its paragraphs, the sentence with its wrong stretches
// second and the corrected sentence fourth. The report knows an entry by those two paragraphs' text: a
// sentence it holds with one correction is not held with another.
using ReportEntry = std::vector<ReportParagraph>;

// The text by which a report knows an entry: its sentence and its correction, each with its characters as the
// report reads them back (characters a document cannot carry left out).
std::string entry_key(const ReportEntry& entry);

// What appending entries did.
struct AppendedEntries {
    std::size_t written = 0;  // entries the report did not hold, now in it
    std::size_t held = 0;     // entries left out because the report held them already
};

// What one writer knows of a report it read or wrote last: the file as it then was (its identity, size and
// modification time), its package with the main part parsed, and the entries it holds. While the file stays
// the same, appending neither reads nor parses it again; once another writer (or anyone) changed it, it is
// read afresh. One writer's, not to be shared between threads.
class KnownReport {
public:
    KnownReport();
    ~KnownReport();
    KnownReport(KnownReport&&) noexcept;
    KnownReport& operator=(KnownReport&&) noexcept;

    // Reads the report at path again when it is not the file known (without its lock: the writer looks again
    // under it). A missing or empty file holds nothing. The failure when it cannot be read; nothing is known
    // then.
    Outcome refresh(const std::string& path);
    // Whether the report, as last read or written, holds the entry with this key.
    bool holds(const std::string& key) const;

    struct State;
    std::unique_ptr<State> state;  // the writer's own
};

// Appends the entries the report does not hold yet, the same way and with the same safety as
// append_to_report: under the report's lock it reads which entries the report holds, so two writers of one
// report never both add the same entry and an entry written before a crash is not written again. An empty
// file (0 bytes) is a report that holds nothing. Nothing is written when the report holds every entry, so a
// read-only report that holds them all is no failure. With known, what the writer knows of the report stands
// for reading it while the file is unchanged, and is kept up to date with what is written.
Result<AppendedEntries> append_new_entries(const std::string& path, const std::vector<ReportEntry>& entries,
                                           FileOps& ops = real_file_ops(),
                                           std::chrono::milliseconds lock_wait = report_lock_wait,
                                           KnownReport* known = nullptr);

// Replaces what stands before the report's first entry (its first "错误写法" heading) with the paragraphs of
// header, with the same safety as append_to_report. A missing or empty report is left as it is: a header alone
// makes no report.
Outcome set_report_header(const std::string& path, const std::vector<ReportParagraph>& header,
                          FileOps& ops = real_file_ops(), std::chrono::milliseconds lock_wait = report_lock_wait);

}  // namespace platform
