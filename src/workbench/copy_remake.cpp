/*
 * Rebuilds the reviewed copy of each finished document in a request, using one check session that
 * all jobs share. The session is set up once from the known-words file and the user store, when
 * their paths are given; a word file that cannot be read, or a store that does not open, is simply
 * left out. Each job yields one RemadeCopy, in job order. A job keeps a null after when it has no
 * outcome or its document was checked again since the job was made; otherwise the remade copy and
 * its lines go into a fresh copy of the outcome.
 */
#include "workbench/copy_remake.h"

#include "analysis/user_store.h"
#include "platform/file_system.h"
#include "settings/word_lists.h"

#include <functional>
#include <optional>

namespace workbench {

std::vector<RemadeCopy> remake_copies(const CopyRemakeRequest& request)
{
    analysis::CheckOptions options;
    options.reviewed_copy = true;
    // The known words as they are now; a file that cannot be read was said so at the check.
    if (!request.known_words_path.empty()) {
        const settings::WordFileText text = settings::read_word_file(request.known_words_path);
        if (text.exists && text.failure.ok())
            for (auto& w : settings::parse_word_list(text.text).words) options.known_words.push_back(std::move(w.word));
    }
    // Declared before the session, so it is destroyed after it; adapters.store only borrows from
    // it.
    std::unique_ptr<analysis::UserStore> store;
    if (!request.store_path.empty())
        if (auto opened = analysis::UserStore::open(request.store_path)) store = std::move(*opened);
    analysis::CheckAdapters adapters;
    adapters.store = store ? store->store() : nullptr;
    analysis::CheckSession session(std::move(options), std::move(adapters));

    std::vector<RemadeCopy> out;
    out.reserve(request.jobs.size());
    for (const CopyRemakeJob& job : request.jobs) {
        // The entry is added before any skip, so out matches request.jobs index for index; after
        // stays null unless a copy is made.
        RemadeCopy& done = out.emplace_back(RemadeCopy{job.document, job.outcome, nullptr, {}});
        if (!job.outcome) continue;
        std::optional<DocumentTurns::Turn> turn;
        if (request.turns) {
            turn.emplace(request.turns->take(job.document, false));
            // Checked again since it was asked for: that check wrote the copy.
            if (request.turns->checks(job.document) != job.checks) continue;
        }
        std::function<platform::Result<std::filesystem::path>()> source;
        // The lambda captures request and job by reference, so it is only valid during this
        // iteration's remake_copy call; it stays empty without a prepare callback or for a kind
        // that needs no conversion.
        if (request.prepare && is_convertible(job.document))
            source = [&request, &job] { return request.prepare(job.document); };
        analysis::CopyRemake made = session.remake_copy(job.outcome->result, source);
        done.lines = analysis::remake_lines(made);
        if (made.copy) {
            // A new outcome copied from the job's, so the shared one is left unchanged; its lines
            // are the result's own lines followed by the remake's.
            auto after = std::make_shared<DocumentOutcome>(*job.outcome);
            after->result.copy = std::move(made.copy);
            after->result.kept_copy = std::move(made.kept_copy);
            after->lines = analysis::result_lines(after->result);
            after->lines.insert(after->lines.end(), done.lines.begin(), done.lines.end());
            done.after = std::move(after);
        }
    }
    return out;
}

}  // namespace workbench
