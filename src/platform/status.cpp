/*
 * Turns platform failures into Chinese messages for the user. describe maps the Status of a
 * Failure to a fixed text, and some messages add more: the error code turned into words by
 * system_error, the free-text detail, a number from the code, or the detail shown as a path. A few
 * statuses wrap another failure and describe it inside their own message by calling describe
 * again. leaves_input_unusable sorts statuses into those about the input document itself and all
 * others.
 */
#include "platform/status.h"

#include "platform/failure_kinds.h"
#include "platform/file_system.h"

#include <cerrno>
#include <string>

namespace platform {

namespace {

// What the system said, in the user's language: the C library's own texts are English (and on Windows in
// the ANSI code page), and would sit inside a Chinese message.
std::string system_error(std::int64_t code)
{
    // Only the codes listed get their own wording. Any other value falls to the default and shows
    // the raw number, so a code of 999 gives "系统错误（错误码999）".
    switch (code) {
    case EBUSY: return "文件正被其他程序（例如 Word 或 WPS）打开，请先关闭该文件再试";
    case EACCES: return "没有权限（文件可能是只读的，或正被其他程序使用）";
    case EPERM: return "操作不被允许（没有权限）";
    case ENOENT: return "找不到该文件或文件夹";
    case ENOTDIR: return "路径中有一部分不是文件夹";
    case EISDIR: return "这是一个文件夹";
    case EEXIST: return "已有同名的文件";
    case ENOSPC: return "磁盘空间不足";
    case ENAMETOOLONG: return "文件名或路径太长";
    case ENOMEM: return "内存不足";
    case EROFS: return "所在的磁盘是只读的";
    case EIO: return "磁盘读写出错";
    // EMFILE and ENFILE share one message, so the user is not told which limit was reached.
    case EMFILE:
    case ENFILE: return "打开的文件太多";
#ifdef ELOOP
    case ELOOP: return "路径中的链接太多（可能是循环链接）";
#endif
    case EXDEV: return "不能跨磁盘移动文件";
    case EINVAL: return "文件名或参数无效";
#ifdef EDQUOT
    case EDQUOT: return "磁盘配额已用完";
#endif
#ifdef ETXTBSY
    case ETXTBSY: return "文件正被使用";
#endif
    default: return "系统错误（错误码" + std::to_string(code) + "）";
    }
}

}  // namespace

// Returns true for the listed statuses: the file could not be found or read, was too large, or was
// not an acceptable, readable document, or the keys were refused. Every other status returns
// false, including ok and every status this switch does not name.
bool leaves_input_unusable(Status status)
{
    switch (status) {
    case Status::file_not_found:
    case Status::file_unreadable:
    case Status::file_too_large:
    case Status::not_zip:
    case Status::encrypted:
    case Status::no_main_part:
    case Status::malformed_xml:
    case Status::part_too_large:
    case Status::too_deep:
    case Status::document_is_report:
    case Status::keys_refused: return true;
    default: return false;
    }
}

std::string describe(const Failure& f)
{
    // d is an alias for the raw detail, used where the detail is free text such as a service
    // message. path is computed once for every status, even the many that never show it.
    const std::string& d = f.detail;
    // A detail that names a file or a folder, shown as the system shows paths.
    const std::string path = path_as_shown(f.detail);
    // The switch has no default, so each status is handled by its own case. A value that matches
    // no case leaves the switch and reaches the fallback at the end.
    switch (f.status) {
    case Status::ok: return "没有错误";

    case Status::file_not_found: return "文件不存在";
    case Status::file_unreadable: return "文件无法读取（可能没有权限，或者这是一个文件夹）";
    case Status::open_failed: return "无法打开文件：" + system_error(f.code);
    case Status::not_regular_file: return "这不是一个普通文件";
    case Status::file_too_large: return "文件过大";
    case Status::read_failed: return "读取文件失败：" + system_error(f.code);

    case Status::not_zip: return "这不是Word文档（.docx），或者文件已经损坏";
    case Status::encrypted: return "文档设置了密码保护，请先去掉密码再检测";
    case Status::no_main_part: return "文档里没有正文部分，可能不是Word文档";
    case Status::malformed_xml: return "文档内容的格式有误（XML损坏）";
    case Status::part_too_large: return "文档解压后过大（超过256MiB），不予处理";
    case Status::too_deep: return "文档结构嵌套过深，不予处理";

    case Status::temp_not_created: return "无法在目标文件夹中创建临时文件：" + system_error(f.code);
    case Status::write_failed: return "写入文件失败：" + system_error(f.code);
    case Status::replace_failed:
        return "无法替换文件（可能正被其他程序占用，或者同名的是一个文件夹）：" + system_error(f.code);

    case Status::folder_not_created: return "无法创建文件夹“" + path + "”：" + system_error(f.code);
    case Status::report_is_folder: return "报告文件的位置上有一个同名文件夹：" + path;
    case Status::report_read_failed:
        // Builds a new Failure from the cause, with an empty detail and the same code, and
        // Status::ok in its last place. Describing that Failure with the same code gives the
        // cause's own wording. For example, a read_failed cause produces "读取文件失败：" followed by the
        // system_error text. Because the inner Failure carries ok as its cause, the recursion
        // stops after one level.
        return "无法读取已有的报告文件：" + describe(Failure{f.cause, {}, f.code, Status::ok});
    case Status::report_unreadable:
        // The cause is described whole and shown in brackets, so the message explains why the
        // existing report could not be read as a document.
        return "已有的报告文件不是可读的Word文档，为避免损坏不会覆盖它（" + describe(f.cause) + "）";
    case Status::report_not_built: return "生成报告文档失败";
    case Status::report_copy_failed: return "复制报告文档内容失败";
    case Status::report_locked: return "报告文件正被另一个检测任务写入，等待超时";
    case Status::report_lock_failed: return "无法为报告文件加锁：" + system_error(f.code);
    case Status::report_read_only: return "报告文件是只读的，不会覆盖它：" + path;
    case Status::review_not_built: return "生成校对稿失败（文档的某些部分无法复制）";
    case Status::copy_not_ours:
        // A code of 1 means the check record has no result for this copy. Any other code gets the
        // wider message that the file may not be a generated copy at all.
        return f.code == 1 ? "检测记录里没有这份校对稿的结果（可能是在不使用检测记录时生成的），无法从中学习：" + path
                           : "这份文件不是澄文匣生成的校对稿，或者检测记录里没有它，无法从中学习：" + path;
    case Status::document_is_report:
        return "这个文档就是它的检测结果要写入的报告（" + path + "），不能检测：请把它复制到别处再检测";
    case Status::review_package_damaged:
        return "生成校对稿失败：文档的关系部分或内容类型部分已损坏，无法生成可以打开的校对稿";
    case Status::review_read_only: return "校对稿文件是只读的，不会覆盖它：" + path;
    case Status::review_is_folder: return "校对稿文件的位置上有一个同名文件夹：" + path;
    case Status::review_locked: return "校对稿正被另一个检测任务写入，等待超时";
    case Status::edited_copy_not_kept:
        return "校对稿被编辑过，但未能把它另存一份，为免丢失不会覆盖它：" + path + "（" + system_error(f.code) + "）";
    case Status::review_edits_unknown:
        return "检测记录无法使用，无法确认校对稿在生成后是否被编辑过，为免丢失修改不会重新生成它：" + path;
    case Status::review_document_changed:
        return "文档在检测之后被修改过，不能按那次检测的结果重新生成校对稿：" + path + "（重新检测即可）";
    case Status::report_link_broken: return "报告文件是一个链接，但它指向的文件不存在：" + path;

    case Status::keys_refused: return "鉴权失败：API Key或Secret Key不正确";
    case Status::auth_failed: return "鉴权失败：" + d;
    case Status::token_invalid: return "鉴权失败：访问令牌无效或已过期（" + d + "）";
    case Status::token_unparsable: return "获取访问令牌失败：服务返回的内容无法解析";
    // The code here is the HTTP status number, so a code of 503 shows "HTTP 503".
    case Status::token_http_status: return "获取访问令牌失败：服务器返回HTTP " + std::to_string(f.code);
    case Status::no_permission: return "没有调用权限：请在控制台为应用开通文本纠错服务";
    case Status::qps_limit: return "请求过于频繁（QPS超限）";
    case Status::daily_quota: return "今日调用次数已用完（日配额超限）";
    case Status::total_quota: return "调用总次数已用完";
    case Status::cluster_limit: return "服务的调用总量已达上限";
    case Status::bad_request: return "请求参数有误（" + d + "）";
    case Status::service_internal: return "服务内部错误，请稍后再试";
    // The message shows both the service's numeric error code and the service's text from the
    // detail.
    case Status::service_error: return "服务返回错误（错误码" + std::to_string(f.code) + "）：" + d;
    case Status::http_status: return "服务器返回HTTP " + std::to_string(f.code);
    case Status::reply_unparsable: return "服务返回的内容无法解析";
    case Status::reply_not_gbk: return "服务返回的内容不是有效的GBK编码";
    case Status::reply_fragment_malformed: return "服务返回的纠错结果格式有误";
    case Status::reply_position_invalid: return "服务返回的纠错位置无效";
    case Status::reply_without_result: return "服务返回的结果中没有纠错信息";
    case Status::network_init: return "网络错误：无法初始化网络连接";
    case Status::network_timeout: return "网络错误：连接超时";
    case Status::network_connect: return "网络错误：无法连接到服务器";
    case Status::network_resolve: return "网络错误：无法解析服务器地址，请检查网络连接";
    case Status::network_tls: return "网络错误：安全连接失败（证书校验未通过）";
    case Status::network_dropped: return "网络错误：连接被服务器中断";
    case Status::network_reply_too_large: return "网络错误：服务器返回的内容过大";
    case Status::network_other: return "网络错误：" + d;

    case Status::config_bad_header: return "文件开头不是配置文件的格式";
    case Status::config_truncated: return "文件不完整";
    case Status::config_bad_structure: return "文件结构有误";
    case Status::config_string_overflow: return "文件中的字符串长度超出了文件末尾";
    case Status::config_bad_utf8: return "文件中的文字不是有效的UTF-8编码";
    case Status::config_unknown_opcode: return "文件中含有不认识的内容";
    case Status::config_key_not_text: return "配置项的名称不是文字";
    case Status::config_missing_credentials: return "缺少app_id或api_key，或者它们不是文字";
    case Status::config_secret_not_text: return "secret_key不是文字";
    case Status::config_missing_split: return "缺少split_type";
    case Status::config_split_not_bool: return "split_type不是真假值";

    case Status::keyring_unavailable: return "系统密钥环不可用（没有可用的密钥服务）";
    case Status::keyring_denied: return "系统密钥环拒绝了访问";
    case Status::keyring_no_entry: return "系统密钥环中没有保存SECRET_KEY";
    case Status::keyring_unsupported: return "这个系统不支持密钥环";
    case Status::keyring_error: return "系统密钥环出错：" + d;

    // The code holds a byte limit, shown in whole MiB by integer division. For example, 8388608
    // becomes "8MiB", and a limit under 1 MiB would show as 0.
    case Status::word_file_too_large: return "词表文件超过" + std::to_string(f.code / (1024 * 1024)) + "MiB，不予读取";
    case Status::word_line_bad_utf8: return "这一行不是有效的UTF-8文字，已跳过";
    case Status::word_line_no_tab: return "这一行没有制表符，应写作“错误写法<Tab>正确写法”，已跳过";
    case Status::word_line_field_count:
        // The code is the number of tab-separated columns found on the line.
        return "这一行有" + std::to_string(f.code) + "列（以制表符分隔），列数不对，已跳过";
    case Status::word_empty_form: return "这一行的错误写法或正确写法是空的，已跳过";
    case Status::word_single_character: return "错误写法“" + d + "”只有一个字，会到处误报，不予采用";
    case Status::word_pair_unchanged: return "错误写法“" + d + "”与正确写法相同，已跳过";
    // Here the code is the earlier line number and d is the duplicated entry. A code of 12 gives
    // "…与第12行重复".
    case Status::word_duplicate: return "“" + d + "”与第" + std::to_string(f.code) + "行重复";
    case Status::word_conflict:
        return "错误写法“" + d + "”在第" + std::to_string(f.code) + "行已有另一种改法，以这一行为准";

    case Status::service_not_configured:
        return "没有配置在线纠错服务的凭据，只运行了内置检查；要同时使用在线服务，请在窗口中保存配置，"
               "或者设置环境变量CHENGWENXIA_APP_ID、CHENGWENXIA_API_KEY和CHENGWENXIA_SECRET_KEY";

    case Status::store_no_folder: return "找不到存放检测记录的文件夹（XDG_DATA_HOME和HOME都没有设置）";
    case Status::store_not_used:
        // Unlike the report_read_failed case above, this keeps the detail as well as the code, so
        // the wrapped cause can still quote it. An example is store_failed, which shows
        // "数据库出错（d）".
        return "检测记录无法写入，本次检测不使用检测记录：" + describe(Failure{f.cause, d, f.code, Status::ok});
    case Status::store_moved_aside: return "检测记录文件已损坏或不是检测记录，已改名为“" + path + "”，重新开始记录";
    case Status::store_from_newer: return "检测记录文件来自更新版本的澄文匣，已改名为“" + path + "”，重新开始记录";
    case Status::store_read_only: return "检测记录文件是只读的：" + path;
    case Status::store_disk_full: return "磁盘已满";
    case Status::store_busy: return "检测记录正被另一个检测任务长时间占用";
    case Status::store_failed: return "数据库出错（" + d + "）";

    case Status::export_format: return "只能导出为 .xlsx 或 .csv 文件：" + d;
    case Status::export_failed: return "无法写出 Excel 工作簿：" + d;
    case Status::conversion_failed: return "无法转换为 .docx：" + d;
    }
    // Reached only when the status holds a value that none of the cases names.
    return "未知错误";
}

}  // namespace platform
