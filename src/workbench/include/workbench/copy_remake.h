#pragma once

// Reviewed copies made again after 忽略 or 加入已知词语 took findings out of them: on a worker, from what each
// document's check found, without asking any checker, the copy the user worked on learned from and kept first.

#include "workbench/check_runner.h"
#include "workbench/documents.h"
#include "workbench/office_documents.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace workbench {

// One document whose copy is to be made again.
struct CopyRemakeJob {
    std::filesystem::path document;                   // as listed
    std::shared_ptr<const DocumentOutcome> outcome;   // its check's
    std::uint64_t checks = 0;  // DocumentTurns::checks(document) when asked: a later check's copy is left alone
};

struct CopyRemakeRequest {
    std::vector<CopyRemakeJob> jobs;
    std::string store_path;        // the results store: the findings turned down, and what the copies were
    std::string known_words_path;  // empty: none
    std::shared_ptr<DocumentTurns> turns;
    DocxMaker prepare;  // for documents of other kinds; empty: every job is a .docx
};

// What became of one job.
struct RemadeCopy {
    std::filesystem::path document;
    std::shared_ptr<const DocumentOutcome> before;
    // The outcome with the copy written now (and the lines saying so); nothing when none was written.
    std::shared_ptr<const DocumentOutcome> after;
    std::vector<std::string> lines;  // analysis::remake_lines; empty when there is nothing to say
};

// Makes the copies again, one document after another (one result a job, in order), on the calling thread (a worker's: it reads and writes
// files and the results store, and may wait for a check to be done with a document).
std::vector<RemadeCopy> remake_copies(const CopyRemakeRequest& request);

}  // namespace workbench
