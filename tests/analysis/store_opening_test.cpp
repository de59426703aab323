// Opening the results store at a place a front end names: a store, or nothing with the reason told once.
#include "analysis/user_store.h"
#include "fixtures/docx_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Each case opens the store at its path and gathers every failure the callback receives; it then
// checks whether a store came back and that either nothing or exactly one failure with the
// expected status was told.
TEST(UserStore, aStoreOpenedAtAPlaceIsThereOrItsFailureIsToldOnce)
{
    fixtures::TempDir dir;
    // A plain file named "file" means the second case would need a folder inside a file, which
    // cannot be created.
    fixtures::write_file(dir / "file", "x");
    // These bytes are not a database; the case expects a store to come back anyway, told once as
    // store_moved_aside.
    fixtures::write_file(dir / "damaged.sqlite3", "not a database at all, and long enough to be read as one");
    struct Case {
        const char* name;
        std::filesystem::path path;
        bool opened;
        std::optional<platform::Status> told;  // nothing: nothing told
    };
    const Case cases[] = {
        {"a new store", dir / "data" / "results.sqlite3", true, std::nullopt},
        {"its folder inside a file", dir / "file" / "results.sqlite3", false, platform::Status::store_not_used},
        {"a damaged store", dir / "damaged.sqlite3", true, platform::Status::store_moved_aside},
    };
    for (const Case& c : cases) {
        std::vector<platform::Failure> told;
        const auto store =
            analysis::UserStore::open_or_tell(c.path, [&told](const platform::Failure& f) { told.push_back(f); });
        EXPECT_EQ(store != nullptr, c.opened) << c.name;
        if (!c.told) {
            EXPECT_TRUE(told.empty()) << c.name;
            continue;
        }
        // ASSERT ends this case before told[0] is read when the count is not one.
        ASSERT_EQ(told.size(), 1u) << c.name;
        EXPECT_EQ(told[0].status, *c.told) << c.name;
    }
}
