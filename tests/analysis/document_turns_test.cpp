// Turns at writing a document's reviewed copy: one writer a document at a time, and the checks counted.
#include "analysis/document_turns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

TEST(DocumentTurns, aChecksTurnCountsWhenItEndsAndEachDocumentCountsApart)
{
    // Turns in each case are taken one after another. a_checks and b_checks are the counts
    // expected at the end.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> turns;  // document, whether a check took it
        std::uint64_t a_checks;
        std::uint64_t b_checks;
    };
    const Case cases[] = {
        {"nothing taken", {}, 0, 0},
        {"a copy made again", {{"a.docx", false}}, 0, 0},
        {"two checks of a", {{"a.docx", true}, {"a.docx", true}}, 2, 0},
        {"mixed", {{"a.docx", true}, {"b.docx", false}, {"b.docx", true}, {"a.docx", false}}, 1, 1},
    };
    for (const Case& c : cases) {
        analysis::DocumentTurns turns;
        for (const auto& [document, check] : c.turns) {
            // checks reads the count without taking a turn.
            const std::uint64_t before = turns.checks(document);
            {
                // The Turn holds the document until it is destroyed at the closing brace below.
                const analysis::DocumentTurns::Turn turn = turns.take(document, check);
                EXPECT_EQ(turns.checks(document), before) << c.name << ": counted while the turn lasts";
            }
            // The count rises by one only when a check's turn ends. A turn taken with false leaves
            // it unchanged.
            EXPECT_EQ(turns.checks(document), before + (check ? 1 : 0)) << c.name;
        }
        EXPECT_EQ(turns.checks("a.docx"), c.a_checks) << c.name;
        EXPECT_EQ(turns.checks("b.docx"), c.b_checks) << c.name;
    }
}

TEST(DocumentTurns, aSecondWriterOfTheSameDocumentWaitsAndAnotherDocumentDoesNot)
{
    analysis::DocumentTurns turns;
    // Held in an optional so the first turn can be ended at a chosen point with reset.
    std::optional<analysis::DocumentTurns::Turn> first(turns.take("a.docx", true));

    std::atomic<bool> other_taken{false};
    std::thread other([&] {
        const analysis::DocumentTurns::Turn turn = turns.take("b.docx", false);
        other_taken = true;
    });
    // The join returns while a.docx is still held, so another document does not wait.
    other.join();
    EXPECT_TRUE(other_taken);

    std::atomic<bool> second_taken{false};
    std::thread second([&] {
        const analysis::DocumentTurns::Turn turn = turns.take("a.docx", false);
        second_taken = true;
    });
    // Gives the second thread time to reach take, where it must be blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(second_taken) << "the document was taken twice at once";
    first.reset();
    // Ending the first turn lets the waiting thread take a.docx and finish.
    second.join();
    EXPECT_TRUE(second_taken);
    // Only the first turn on a.docx was a check, so the count is 1.
    EXPECT_EQ(turns.checks("a.docx"), 1U);
}
