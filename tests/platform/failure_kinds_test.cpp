// Which failures leave the input of a check unusable, and which only part of the work undone.
#include "platform/failure_kinds.h"
#include "platform/file_system.h"
#include "platform/status.h"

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

// A file or folder named in a message is written as the system writes paths: backslashes on Windows, where the
// program keeps forward slashes inside; elsewhere the path as it is (a backslash there is part of a name).
TEST(FailureKinds, aPathInAMessageIsShownInTheSystemsOwnForm)
{
    using platform::Failure;
    using platform::Status;
#ifdef _WIN32
    const std::string report = "C:/项目 资料/纪要_检测报告.docx", shown = "C:\\项目 资料\\纪要_检测报告.docx";
    EXPECT_EQ(platform::path_as_shown("//server/共享/纪要.docx"), "\\\\server\\共享\\纪要.docx");
#else
    const std::string report = "/home/张三/项目 资料/纪要\\初稿_检测报告.docx", shown = report;
#endif
    EXPECT_EQ(platform::path_as_shown(report), shown);
    for (const Status status : {Status::report_read_only, Status::report_is_folder, Status::review_read_only,
                                Status::review_edits_unknown, Status::document_is_report, Status::folder_not_created}) {
        const std::string message = platform::describe(Failure{status, report, 0, Status::ok});
        EXPECT_NE(message.find(shown), std::string::npos) << message;
    }
}
