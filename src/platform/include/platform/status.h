#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// Every way an operation of this program can fail. The Chinese sentence shown for each is made in one place,
// describe(); callers decide by the status, never by the text.
enum class Status {
    ok,

    // Reading a file.
    file_not_found,    // no file at the path
    file_unreadable,   // exists but cannot be read (permissions, a folder, I/O error)
    open_failed,       // open() refused; code: errno
    not_regular_file,  // a folder, FIFO, device…
    file_too_large,
    read_failed,  // code: errno

    // Reading a .docx package.
    not_zip,         // not a zip package, or a damaged one
    encrypted,       // a password-protected document
    no_main_part,    // a zip without a WordprocessingML main document part
    malformed_xml,   // a part is not well-formed XML
    part_too_large,  // a part would inflate beyond the size limit
    too_deep,        // XML nested deeper than any real document

    // Replacing a file.
    temp_not_created,  // code: errno
    write_failed,      // code: errno
    replace_failed,    // code: errno

    // Writing a report.
    folder_not_created,  // detail: the folder; code: errno
    report_is_folder,    // detail: the path
    report_read_failed,  // the existing report could not be read; cause and code: why
    report_unreadable,   // the existing report is not a readable document; cause: why
    report_not_built,    // the new package could not be assembled
    report_copy_failed,  // a part of the existing report could not be carried over
    report_locked,       // another writer held the report's lock for longer than we wait
    report_lock_failed,  // the lock file could not be made; code: errno
    report_read_only,    // the existing report may not be written; detail: the path
    report_link_broken,  // the report is a symbolic link to nothing; detail: the path

    // Writing a reviewed copy.
    review_not_built,         // the copy's package could not be assembled
    review_package_damaged,   // the document's relationships or content types cannot be read, so no sound copy
    review_read_only,         // the existing copy may not be written; detail: the path
    review_is_folder,         // detail: the path
    review_locked,            // another run held the copy's lock for longer than we wait
    edited_copy_not_kept,     // the user's edited copy could not be kept under another name, so it is not
                              // replaced; detail: the path; code: errno
    review_edits_unknown,     // without the results store it cannot be told whether the user worked on the copy
                              // since it was written, so it is not made again; detail: the path
    review_document_changed,  // the document no longer reads as it did when checked, so its copy is not made
                              // again from that check's findings; detail: the document

    // Choosing what to check.
    document_is_report,  // the document is the report its findings would go to; detail: the path

    // Learning from a reviewed copy.
    copy_not_ours,  // the results store knows no findings of this file; detail: the path; code: 1 when the file
                    // still holds changes or comments by the program

    // The correction service.
    keys_refused,       // the token endpoint refused the API key / secret key
    auth_failed,        // detail: the service's description
    token_invalid,      // 110/111; detail: the service's message
    token_unparsable,   // the token answer was not JSON with a token
    token_http_status,  // code: HTTP status
    no_permission,      // 6: the application may not use the service
    qps_limit,          // 18
    daily_quota,        // 17
    total_quota,        // 19
    cluster_limit,      // 4
    bad_request,        // 282004; detail: the service's message
    service_internal,   // 282000: the service failed inside and asks to try again
    service_error,      // any other error code; code: it, detail: the service's message
    http_status,        // code: HTTP status
    reply_unparsable,   // not JSON
    reply_not_gbk,      // not GBK text
    reply_fragment_malformed,
    reply_position_invalid,
    reply_without_result,  // no item / vec_fragment
    network_init,
    network_timeout,
    network_connect,
    network_resolve,
    network_tls,
    network_dropped,
    network_reply_too_large,
    network_other,  // detail: the transport's own description

    // The settings file.
    config_bad_header,
    config_truncated,
    config_bad_structure,
    config_string_overflow,
    config_bad_utf8,
    config_unknown_opcode,
    config_key_not_text,
    config_missing_credentials,
    config_secret_not_text,
    config_missing_split,
    config_split_not_bool,

    // The system credential store.
    keyring_unavailable,
    keyring_denied,
    keyring_no_entry,
    keyring_unsupported,
    keyring_error,  // detail: the store's own description

    // The word files (the user's wrong→right pairs and known words) and the built-in checker's lists.
    word_file_too_large,    // code: the limit in bytes
    word_line_bad_utf8,     // the line is not valid UTF-8
    word_line_no_tab,       // a pair line without the tab between the wrong and the right form
    word_line_field_count,  // a line with more tab-separated fields than its file has; code: the fields found
    word_empty_form,        // the wrong or the right form is empty
    word_single_character,  // detail: the wrong form, a single character
    word_pair_unchanged,    // detail: the wrong form, the same as the right one
    word_duplicate,         // detail: the entry; code: the line it repeats
    word_conflict,          // detail: the wrong form; code: the earlier line this one replaces

    // The command line's choice of checker.
    service_not_configured,  // no credentials: only the built-in checker ran

    // The results store.
    store_no_folder,    // neither XDG_DATA_HOME nor HOME names a folder for it
    store_not_used,     // it cannot be written, so the run goes on without it; cause: why, with this detail and code
    store_moved_aside,  // it was not a results store, or a damaged one; detail: where it was moved
    store_from_newer,   // a newer version of the program wrote it; detail: where it was moved
    store_read_only,    // detail: the path
    store_disk_full,
    store_busy,    // another process held it for longer than we wait
    store_failed,  // code: SQLite's result code; detail: its message

    // Handing findings on as a table.
    export_format,  // the file name asks for neither .xlsx nor .csv; detail: the name
    export_failed,  // the workbook could not be made; detail: why

    // A document of another kind turned into .docx for checking.
    conversion_failed,  // detail: why (in Chinese)
};

// What went wrong: the status, and the particulars its sentence names.
struct Failure {
    Status status = Status::ok;
    std::string detail;         // a path, the service's message…; never a secret
    std::int64_t code = 0;      // errno, an HTTP status or a service error code
    Status cause = Status::ok;  // for statuses that wrap another failure

    bool ok() const { return status == Status::ok; }
};

inline Failure fail(Status status, std::string detail = {}, std::int64_t code = 0)
{
    return Failure{status, std::move(detail), code, Status::ok};
}

// The Chinese sentence for a failure, for message boxes and the command line.
std::string describe(const Failure& failure);
inline std::string describe(Status status)
{
    return describe(Failure{status, {}, 0, Status::ok});
}

// A value, or the failure that prevented it.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    Status status() const { return failure_.status; }
    const Failure& failure() const { return failure_; }
    std::string message() const { return describe(failure_); }

private:
    std::optional<T> value_;
    Failure failure_;
};

// Success, or the failure.
class [[nodiscard]] Outcome {
public:
    Outcome() = default;
    Outcome(Failure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return failure_.ok(); }
    Status status() const { return failure_.status; }
    const Failure& failure() const { return failure_; }
    std::string message() const { return describe(failure_); }

private:
    Failure failure_;
};

}  // namespace platform
