#pragma once

// Fakes of what a run works with: a checker answering from a script, a report that records its appends, a
// front end that records progress and can cancel, and records kept in memory. Shared by the run's, the
// session's and the workbench's tests.

#include "analysis/correction.h"
#include "analysis/detection_run.h"
#include "analysis/recorded_results.h"
#include "analysis/report.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

// A reply for sentence with one error fragment over its first character (two bytes of GBK), corrected to 正.
inline analysis::CorrectionReply finding(const std::string& sentence, std::string rule = {})
{
    analysis::CorrectionReply r;
    r.text = sentence;
    std::size_t first = 1;
    while (first < sentence.size() && (static_cast<unsigned char>(sentence[first]) & 0xC0) == 0x80) ++first;
    r.item.vec_fragment.push_back({0, 2, sentence.substr(0, first), "正", std::move(rule)});
    r.item.correct_query = "正" + sentence.substr(first);
    return r;
}

// Answers each sentence from a script: a finding, a clean reply, or a failure (the next ones given for it
// first, then its standing one). Sentences in `wrong` get finding(sentence, rule).
class ScriptedClient final : public analysis::CorrectionClient {
public:
    std::map<std::string, std::deque<platform::Status>> next_failures;
    std::map<std::string, platform::Status> failures;
    std::set<std::string> wrong;
    std::string rule;                 // the rule the findings name
    std::vector<std::string> asked;   // every request, in order
    std::vector<std::string>* events = nullptr;
    std::size_t documents = 0;        // begin_document calls

    analysis::EcnetResult ecnet(const std::string& sentence) override
    {
        asked.push_back(sentence);
        if (events) events->push_back("ask " + sentence);
        if (auto& next = next_failures[sentence]; !next.empty()) {
            const platform::Status s = next.front();
            next.pop_front();
            return {platform::fail(s), false};
        }
        if (const auto it = failures.find(sentence); it != failures.end()) return {platform::fail(it->second), false};
        analysis::CorrectionReply clean;
        clean.text = sentence;
        clean.item.correct_query = sentence;
        return {wrong.count(sentence) ? finding(sentence, rule) : clean, false};
    }
    void begin_document(const analysis::Document&) override { ++documents; }
};

// Records every batch it is given; the next `fail_next` appends fail. As its own record, it holds what it was
// given (and what `held` starts with); otherwise it holds nothing and takes every finding.
class RecordingReport final : public analysis::Report {
public:
    int fail_next = 0;
    bool own_record = false;
    std::chrono::milliseconds takes{0};  // how long each append takes
    std::set<std::string> held;          // texts of the findings it holds
    std::vector<std::vector<std::string>> batches;  // sentences of each successful append
    std::vector<std::string>* events = nullptr;

    platform::Outcome append(const std::vector<analysis::CorrectionReply>& findings) override
    {
        if (events) events->push_back("append " + std::to_string(findings.size()));
        if (takes.count() > 0) std::this_thread::sleep_for(takes);
        if (fail_next > 0) {
            --fail_next;
            return platform::fail(platform::Status::write_failed, {}, ENOSPC);
        }
        std::vector<std::string> texts;
        for (const auto& f : findings) {
            if (own_record && !held.insert(f.text).second) continue;
            texts.push_back(f.text);
        }
        batches.push_back(texts);
        return {};
    }
    bool holds(const analysis::CorrectionReply& finding) override
    {
        return own_record && held.count(finding.text) > 0;
    }
    std::size_t entries() const
    {
        std::size_t n = 0;
        for (const auto& b : batches) n += b.size();
        return n;
    }
};

// Shows nothing and never cancels: for runs nobody watches.
class SilentFrontEnd final : public analysis::RunFrontEnd {
public:
    void open(std::size_t) override {}
    bool poll_cancel(std::chrono::milliseconds) override { return false; }
    void progress(std::size_t) override {}
    void close() override {}
};

// Never cancels unless told to at a given poll; records progress and the findings passed on.
class ScriptedFrontEnd final : public analysis::RunFrontEnd {
public:
    std::size_t cancel_at_poll = SIZE_MAX;
    std::size_t polls = 0;
    std::size_t opened_with = 0;
    std::vector<std::size_t> progress_values;
    std::vector<std::size_t> found_at;  // sentence numbers of the findings passed on

    void open(std::size_t total) override { opened_with = total; }
    bool poll_cancel(std::chrono::milliseconds) override { return polls++ == cancel_at_poll; }
    void progress(std::size_t done) override { progress_values.push_back(done); }
    void close() override {}
    void found(std::size_t sentence, const analysis::CorrectionReply&, bool) override { found_at.push_back(sentence); }
};

// Records kept in memory, telling what happens to them.
class MemoryRecords final : public analysis::RecordedResults {
public:
    std::map<std::string, analysis::RecordedAnswer> answers;
    std::vector<std::string>* events = nullptr;

    std::optional<analysis::RecordedAnswer> find(const std::string& sentence) override
    {
        const auto it = answers.find(sentence);
        return it == answers.end() ? std::nullopt : std::optional(it->second);
    }
    void record_answer(const std::string& sentence, const std::optional<analysis::CorrectionReply>& finding,
                       bool substituted_chars) override
    {
        if (events) events->push_back("record " + sentence);
        answers[sentence] = {finding, substituted_chars};
    }
};

}  // namespace fakes
