#pragma once

// One check, for every front end: what a user chose (who checks, how sentences are cut, a reviewed copy or not,
// the word lists, the service's address and keys, the pace, where reports go) made once into a session that
// checks documents one after another. The command line and the workbench only choose options and present
// what a check returns.

#include "analysis/correction.h"
#include "analysis/detection_run.h"
#include "analysis/extraction.h"
#include "analysis/learning.h"
#include "analysis/local_checker.h"
#include "analysis/review.h"
#include "platform/file_system.h"
#include "platform/store_records.h"
#include "platform/review_marks.h"
#include "platform/status.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class ResultsStore;
}

namespace analysis {

class KnownWords;

// Who checks.
enum class Engine {
    service,  // the online correction service
    local,    // the built-in checker: no network, no credentials, no pause
    both,     // the service's findings with the built-in checker's merged in
};

// What a user calls each engine.
std::string engine_display_name(Engine engine);
// What settings and the command line call each engine: "service", "local", "both".
std::string engine_name(Engine engine);
// The engine of that name; nothing for another name.
std::optional<Engine> engine_named(std::string_view name);
// Every engine's name, in the order of the enumeration.
std::vector<std::string> engine_names();

// How reports are named.
enum class ReportNaming {
    first_six,     // <first six characters of the document's file name>.docx: documents alike in name share one
    per_document,  // <file name>_检测报告.docx, opening with which document, when, by whom and what was found
};

struct ServiceCredentials {
    std::string app_id;
    std::string api_key;
    std::string secret_key;
};

// What a user chooses.
struct CheckOptions {
    Engine engine = Engine::local;
    bool at_semicolon = false;   // cut sentences at "；" as well
    bool reviewed_copy = false;  // write a reviewed copy of each document with findings
    bool fresh = false;          // ask the service again about every sentence; the new answers replace the old
    std::string endpoint = default_service_base;
    ServiceCredentials credentials;
    double interval_seconds = default_interval_seconds;  // pause after each request to the service, plus up to a
                                                         // fifth at random
    std::filesystem::path report_folder = platform::path_from_utf8(default_report_folder);
    ReportNaming report_naming = ReportNaming::first_six;
    std::vector<WordPair> user_typos;      // the user's own wrong→right pairs
    std::vector<std::string> known_words;  // terms never flagged
    LocalCheckerOptions local;             // the built-in checker's suggestions and official-document profile
};

// What the session works with besides the options; each has the real one as its default.
struct CheckAdapters {
    // Where the service's answers are recorded and found again; nothing: not recorded.
    platform::ResultsStore* store = nullptr;
    // Makes the client of the service.
    std::function<std::unique_ptr<CorrectionClient>(const ServiceCredentials&, const std::string& endpoint)>
        make_service;
    std::function<void(double seconds)> sleep;  // the pauses
    std::function<double()> random;             // their random part, in [0, 1)
    std::ostream* trace = nullptr;              // every sentence asked about, and each finding; nothing: none
    std::function<std::string()> now;           // the reviewed copy's time stamp (ISO 8601)
    std::function<std::string()> local_time;    // when a document was checked, as its own report says it
};

// What became of a reviewed copy.
struct CopyOutcome {
    std::filesystem::path path;
    platform::Failure failure;  // ok when it was written
    platform::ReviewCounts counts;
    // The document changed on disk during the check: the copy is made from it as it was read at the start.
    bool document_changed = false;
};

// What checking one document came to.
// kept_copy: the reviewed copy the user had worked on since it was written, learned from and kept under a name
// of its own before the check wrote the copy again (the store must be in use to tell).
struct CheckResult {
    std::filesystem::path document;
    platform::Failure open_failure;  // ok unless the document could not be checked at all (nothing else is set)
    std::vector<Sentence> sentences;
    RunSummary summary;
    std::vector<PlacedFinding> findings;  // every finding of the document, earlier checks' included, in order
    // The text of each paragraph a finding stands in, by its index in the document, as read for the check.
    std::map<std::size_t, std::string> paragraphs;
    std::filesystem::path report;         // absolute
    platform::Failure heading_failure;    // why the report's heading could not be written; ok when it was
    std::optional<CopyOutcome> copy;      // asked for, and the document has findings
    std::optional<KeptCopy> kept_copy;    // see above

    bool opened() const { return open_failure.ok(); }
};

// What making a reviewed copy again came to.
struct CopyRemake {
    std::size_t taken_out = 0;         // error fragments of the check's findings left out now
    std::optional<CopyOutcome> copy;   // the copy written again; nothing when none was
    std::optional<KeptCopy> kept_copy;  // the copy the user had worked on, learned from and kept first
    // Why the copy was not made again although something was taken out of it; ok otherwise.
    platform::Failure failure;
};

class CheckSession {
public:
    explicit CheckSession(CheckOptions options, CheckAdapters adapters = {});
    ~CheckSession();
    CheckSession(const CheckSession&) = delete;
    CheckSession& operator=(const CheckSession&) = delete;

    const CheckOptions& options() const { return options_; }

    // Checks one document: its findings go to its report (which is its own record: a sentence it holds
    // already is not written again), and, when asked for, to a reviewed copy made from the document as read.
    CheckResult check(const std::filesystem::path& document, RunFrontEnd& front);

    // Makes the reviewed copy a check wrote again from that check's findings, less what has been taken out
    // since: the known words of these options and the findings turned down in the results store. No checker is
    // asked. The document is read again (from what source gives when given, asked only when the copy is to be
    // written: the .docx made of a document of another kind) and must still hold the findings' paragraphs as
    // checked. The copy goes as a check writes it: a copy
    // the user worked on is learned from and kept under a name of its own first, then the copy is replaced
    // atomically and recorded; one left without findings has no marks. Nothing is written when nothing was
    // taken out, when the copy was not written or is gone, or when the results store is not in use (it cannot
    // then be told whether the user worked on the copy).
    CopyRemake remake_copy(const CheckResult& checked,
                           const std::function<platform::Result<std::filesystem::path>()>& source = {});

    // Where the document's report and reviewed copy go. Two documents of one session with the same name get
    // copies of their own.
    std::filesystem::path report_path(const std::filesystem::path& document) const;

private:
    // The report a check of the document writes to. A document's own report belongs to the document its heading
    // names: another document of the same name, in another folder, gets a report of its own (名称_检测报告(2).docx).
    std::filesystem::path report_for(const std::filesystem::path& document);
    // The copy's path; taken for this session's own when reserve is set.
    std::filesystem::path copy_path_for(const std::filesystem::path& document, bool reserve);
    // Writes the reviewed copy at path from the document as read (bytes, read) with findings, and records it in
    // the store; not when the user's edited copy there could not be kept.
    CopyOutcome write_copy(const std::filesystem::path& path, const std::filesystem::path& document,
                           std::string_view bytes, const platform::Document& read,
                           const std::vector<PlacedFinding>& findings, const std::optional<KeptCopy>& kept);

    CheckOptions options_;
    CheckAdapters adapters_;
    std::shared_ptr<const CheckerDictionary> dictionary_;
    std::shared_ptr<const KnownWords> known_;
    std::set<std::filesystem::path> copies_;  // written by this session
    std::map<std::filesystem::path, std::string> report_folders_;  // this session's reports, by their document's folder
};

// The sentences a check of the document may send, cut either way (at "；" and not): what forgetting the
// document's recorded answers forgets. Fails as reading the document fails.
platform::Result<std::vector<std::string>> sentences_either_way(const std::filesystem::path& document);

// The lines a front end shows for a result: the closing message (or the stopped one), then the reviewed copy.
std::vector<std::string> result_lines(const CheckResult& result);

// The lines a front end shows for a copy made again: the copy the user had worked on and what was learned from
// it, then the copy written, or why it was not. None when nothing was taken out or there was no copy to make.
std::vector<std::string> remake_lines(const CopyRemake& made);

// The time now as ISO 8601 in UTC, as tracked changes and comments are dated.
std::string utc_now();

// The time now on this machine's clock, as a user reads it: 2026-03-05 14:07.
std::string local_now();

// The wrong stretches of findings by where they came from (在线服务, 内置检查·…), most first, then by name.
std::vector<std::pair<std::string, std::size_t>> stretches_by_source(const std::vector<PlacedFinding>& findings);

}  // namespace analysis
