// Which failures leave the input of a check unusable, and which only part of the work undone.
#include "platform/failure_kinds.h"

#include <gtest/gtest.h>

TEST(FailureKinds, aDocumentOrKeysThatCannotBeUsedAreToldApartFromWorkLeftUndone)
{
    using platform::Status;
    const struct {
        Status status;
        bool unusable;
    } cases[] = {
        {Status::file_not_found, true},
        {Status::file_unreadable, true},
        {Status::file_too_large, true},
        {Status::not_zip, true},
        {Status::encrypted, true},
        {Status::no_main_part, true},
        {Status::malformed_xml, true},
        {Status::part_too_large, true},
        {Status::too_deep, true},
        {Status::document_is_report, true},
        {Status::keys_refused, true},
        {Status::daily_quota, false},
        {Status::network_timeout, false},
        {Status::write_failed, false},
        {Status::service_not_configured, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::leaves_input_unusable(c.status), c.unusable) << platform::describe(c.status);
}
