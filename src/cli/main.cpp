// chengwenxia-cli: the command-line companion of the window program. It parses options and prints; the checks
// themselves are the analysis library's.
#include "analysis/check_session.h"
#include "analysis/decisions.h"
#include "analysis/learning.h"
#include "analysis/local_checker.h"
#include "analysis/rules.h"
#include "analysis/text.h"
#include "analysis/text_ai_analyse.h"
#include "analysis/user_store.h"
#include "export/findings_export.h"
#include "platform/atomic_file.h"
#include "platform/failure_kinds.h"
#include "platform/file_system.h"
#include "settings/config_file.h"
#include "settings/credentials.h"
#include "terminal_run.h"
#include "word_files.h"

#ifdef CHENGWENXIA_HAVE_KEYCHAIN
#include "platform_qt/credential_store.h"

#include <QCoreApplication>
#endif

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The process's exit codes, as the usage text lists them; exit_code_for and worse decide which of
// 1 and 3 a run ends with.
constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;
constexpr int exit_requests_failed = 3;
// 130 is 128 plus 2, the number of SIGINT.
constexpr int exit_interrupted = 130;  // the shell's number for a run ended by Ctrl-C

// Printed whole to stdout for help and to stderr after every usage error; each entry is given in
// Chinese and English, and the exit codes it lists must match the constants above.
const char* usage_text =
    "用法 / Usage:\n"
    "  chengwenxia-cli split [--semicolon] FILE.docx\n"
    "      列出检测时会发送的句子，每行一句。\n"
    "      Print the sentences a check would send, one per line.\n"
    "  chengwenxia-cli check [--engine service|local|both] [--semicolon] [--review] [--fresh] [--endpoint URL]\n"
    "                        [--interval SECONDS] [--typos FILE] [--known-words FILE] [--suggestions]\n"
    "                        [--profile official] [--report-name short|full] [--export FILE.xlsx|FILE.csv]\n"
    "                        FILE.docx...\n"
    "      检测文档，把结果写入 ./分析结果/ 下的报告；Ctrl-C 取消并保留已写入的结果。\n"
    "      Check documents and append findings to reports under ./分析结果/; Ctrl-C cancels, keeping what was "
    "written.\n"
    "      报告里已有的句子（改法也相同时）不会重复写入。服务的每个回答都记录在\n"
    "      $XDG_DATA_HOME/chengwenxia/results.sqlite3（默认 ~/.local/share/...）：检测过的句子不再发送，\n"
    "      沿用记录的结果。\n"
    "      A sentence the report holds with the same correction is not written again. Every answer of the\n"
    "      service is recorded in $XDG_DATA_HOME/chengwenxia/results.sqlite3 (default ~/.local/share/...): a\n"
    "      sentence answered before is not sent again; the recorded answer is used.\n"
    "      凭据依次取自环境变量 CHENGWENXIA_APP_ID、CHENGWENXIA_API_KEY、CHENGWENXIA_SECRET_KEY，\n"
    "      工作台的设置（$XDG_CONFIG_HOME/chengwenxia/workbench.ini），当前目录的 info.pkl，系统密钥环。\n"
    "      Credentials come from those environment variables, then the workbench's settings, then info.pkl\n"
    "      in the working directory, then the system keyring (the secret key is never kept in a file).\n"
    "  chengwenxia-cli words [--typos FILE] [--known-words FILE]\n"
    "      显示两个词表文件的位置、是否存在、条目数和有误的行 / where the word files are looked for, whether\n"
    "      they exist, how many entries each holds, and every line that is not used\n"
    "  chengwenxia-cli forget FILE.docx...\n"
    "      忘记文档各句已记录的检测结果；下次检测重新向服务发送这些句子。\n"
    "      Forget the recorded answers for the document's sentences; the next check sends them to the service\n"
    "      again.\n"
    "  chengwenxia-cli learn FILE_校对.docx...\n"
    "      读取处理过的校对稿，记下每处修订被接受还是被拒绝：被拒绝的结果在这一句不再报告；同一对错误写法→\n"
    "      建议在两份文档中都被拒绝后，任何地方都不再报告。/ read reviewed copies after you worked on them:\n"
    "      a rejected finding is not reported again for its sentence; a pair rejected in two documents nowhere\n"
    "  chengwenxia-cli learn --forget\n"
    "      忘记学到的例外（每句的决定保留）/ forget the learned exceptions (each sentence's decision stays)\n"
    "  chengwenxia-cli stats\n"
    "      每条规则和在线服务的结果被接受、拒绝、忽略了多少次 / how often each rule's findings were accepted,\n"
    "      rejected or ignored\n"
    "  chengwenxia-cli rules\n"
    "      列出内置检查的规则：编号、依据的标准条款、是否默认启用 / the built-in checker's rules: id, the clause\n"
    "      of the standard it rests on, whether it is on by default\n"
    "  chengwenxia-cli config\n"
    "      显示 info.pkl 中保存的配置 / show the saved settings (the secret key is never printed)\n"
    "  chengwenxia-cli --version | --help\n"
    "\n"
    "选项 / Options:\n"
    "  --engine ENGINE     service：在线纠错服务；local：内置检查，不联网、不需要凭据、不停顿；both：两者合并\n"
    "                      service: the online service; local: the built-in checker (no network, no\n"
    "                      credentials, no pause); both: the service's findings and the built-in checker's.\n"
    "                      默认：有凭据时为 service，否则为 local / default: service with credentials, else local\n"
    "  --typos FILE        自己的错别字表，每行“错误写法<Tab>正确写法” / your own wrong<Tab>right pairs\n"
    "                      (default $XDG_CONFIG_HOME/chengwenxia/typos.txt, ~/.config/chengwenxia/typos.txt)\n"
    "  --known-words FILE  从不报错的词，每行一个 / terms never flagged, one a line\n"
    "                      (default $XDG_CONFIG_HOME/chengwenxia/known-words.txt)\n"
    "  --suggestions       也报告默认不启用的建议类规则（如“三、五天”“25-30克”）/ also the suggestion rules,\n"
    "                      off by default\n"
    "  --profile official  加用党政机关公文格式（GB/T 9704—2012）的规则 / also the official-document rules\n"
    "  --semicolon         同时在中文分号（；）处分句 / also cut sentences at the Chinese semicolon\n"
    "  --report-name full  每份文档一份报告 ./分析结果/<文件名>_检测报告.docx，开头写明文档、时间、检测方式和\n"
    "                      结果数 / one report per document, named after its whole file name, opening with the\n"
    "                      document, the date, the engine and the counts (short, the default: the first six\n"
    "                      characters of the file name, <前六个字>.docx)\n"
    "  --export FILE       另把所有文档的检测结果写成一张表（.xlsx 或 .csv）：文档、段落序号、句子、错误写法、\n"
    "                      建议写法、来源、依据 / also write every document's findings as one table\n"
    "  --review            另存一份校对稿 ./分析结果/<文件名>_校对.docx：每处错误是一条修订和一条批注 /\n"
    "                      also write a reviewed copy, each finding a tracked change with a comment\n"
    "  --fresh             不使用已记录的结果，每句都重新发送，新的结果替换记录 / ignore the recorded answers:\n"
    "                      send every sentence again and record the new answers in their place\n"
    "  --endpoint URL      服务地址 / service address (default https://aip.baidubce.com)\n"
    "  --interval SECONDS  每次请求服务之后的停顿，另加至多五分之一的随机值 / pause after each request to the\n"
    "                      service, plus up to a fifth of it at random (default 0.5)\n"
    "\n"
    "退出码 / Exit codes:\n"
    "  0  成功 / success\n"
    "  1  文档无法打开，或凭据缺失、被拒绝，或指定的词表文件无法读取，或导出文件无法写入 / a document cannot be\n"
    "     opened, credentials are missing or refused, a word file named cannot be read, or the export cannot be\n"
    "     written (words: a word file has lines not used)\n"
    "  2  用法错误 / usage error\n"
    "  3  部分请求失败，或调用额度已用完（检测就此停止）/ some requests failed, or the quota is used up (checking\n"
    "     stops there)\n"
    "  130  已按 Ctrl-C 取消（已写入的结果保留）/ cancelled with Ctrl-C (what was written is kept)\n"
    "\n"
    "-- 之后的参数都当作文件名 / arguments after -- are file names, even when they start with -\n";

// What a failure means for the exit code: the document or the credentials are unusable (1), or some of the
// work could not be done (3; a used-up quota, which ends the check, is one of these).
int exit_code_for(platform::Status status)
{
    if (status == platform::Status::ok) return exit_ok;
    // Any status but ok is split only by leaves_input_unusable: true maps to 1, false to 3.
    return platform::leaves_input_unusable(status) ? exit_failure : exit_requests_failed;
}

// Of two exit codes, the one to report: an unusable document or credentials outweigh failed requests.
int worse(int a, int b)
{
    // 1 outweighs everything; otherwise the first non-zero code stands, so worse(0, 3) and
    // worse(3, 0) both give 3, and worse(3, 1) gives 1.
    if (a == exit_failure || b == exit_failure) return exit_failure;
    return a != exit_ok ? a : b;
}

// Prints the reason and then the full usage to stderr, and gives 2 for main to return.
int usage_error(const std::string& why)
{
    std::cerr << "chengwenxia-cli: " << why << "\n\n" << usage_text;
    return exit_usage;
}

// Prints the sentences of one document as analysis::sentence_listing formats them, with 1 when the
// document cannot be read or stdout cannot be flushed.
int run_split(const std::string& file, bool semicolon)
{
    const platform::Result<std::string> listing = analysis::sentence_listing(platform::path_from_utf8(file), semicolon);
    if (!listing) {
        std::cerr << "chengwenxia-cli: " << file << ": " << listing.message() << "\n";
        return exit_failure;
    }
    // The listing goes out as one block of bytes; the flush result is checked because buffered
    // output may only fail when it is flushed, for example into a closed pipe.
    std::fwrite(listing->data(), 1, listing->size(), stdout);
    return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
}

// Loads info.pkl like the window's "载入配置"; the secret comes from the file or the credential store.
platform::Result<settings::ConfigRecord> load_settings()
{
    // The keyring is asked only when info.pkl was read and holds no secret key; if the keyring has
    // none either, the record is returned without one, not as a failure.
    platform::Result<settings::ConfigRecord> record = settings::load_config(settings::config_file_name);
#ifdef CHENGWENXIA_HAVE_KEYCHAIN
    if (record && !record->secret_key) {
        // A QCoreApplication lives only for this block, around the keyring call; argc and argv are
        // locals of the same block because Qt keeps referring to them for the application's
        // lifetime.
        int argc = 1;
        char name[] = "chengwenxia-cli";
        char* argv[] = {name, nullptr};
        QCoreApplication qt(argc, argv);
        if (const platform::Result<std::string> stored = platform::KeychainStore().load()) record->secret_key = *stored;
    }
#endif
    return record;
}

int run_config()
{
    const auto record = load_settings();
    if (!record) {
        std::cerr << "chengwenxia-cli: info.pkl: " << record.message() << "\n";
        return exit_failure;
    }
    std::cout << "app_id: " << record->app_id << "\napi_key: " << record->api_key << "\nsecret_key: ";
    // Only the secret's length, counted in characters by analysis::char_count, is printed; an
    // empty secret reads as not set, the same as a missing one.
    if (record->secret_key && !record->secret_key->empty())
        std::cout << "set (" << analysis::char_count(*record->secret_key) << " characters)\n";
    else
        std::cout << "not set\n";
    std::cout << "split_type: " << (record->split_type ? "true" : "false") << "\n";
    return exit_ok;
}

// The credentials for the service, looked for as every program of the package looks: the environment, the
// workbench's settings, info.pkl in the working directory, the keyring. Nothing, with the reason in error,
// when they cannot be had; configured is then false when nothing was ever set up, true when a set-up is there
// but unusable.
std::optional<analysis::ServiceCredentials> find_credentials(std::string& error, bool& configured)
{
    // The places handed to settings::find_credentials: the workbench path and the info.pkl name
    // are set every time, the keyring only in builds with CHENGWENXIA_HAVE_KEYCHAIN.
    settings::CredentialPlaces places;
    places.workbench_settings = settings::workbench_settings_path();
    places.info_pkl = settings::config_file_name;
#ifdef CHENGWENXIA_HAVE_KEYCHAIN
    // Given as a function, so the keyring and its Qt application are reached only if
    // find_credentials calls it.
    places.keyring = [] {
        int argc = 1;
        char name[] = "chengwenxia-cli";
        char* argv[] = {name, nullptr};
        QCoreApplication qt(argc, argv);
        return platform::KeychainStore().load();
    };
#endif
    const settings::CredentialSearch search = settings::find_credentials(places);
    // configured is copied before the outcome is known, so the caller gets it on success and on
    // failure alike.
    configured = search.configured;
    if (search.found) return analysis::ServiceCredentials{search.found->app_id, search.found->api_key, search.found->secret_key};
    // A set-up without a secret gets its own message; any other failure is described, prefixed
    // with "info.pkl: " unless its status is service_not_configured.
    if (search.no_secret)
        error = "系统密钥环中没有SECRET_KEY / no secret key in the keyring";
    else
        error = (search.failure.status == platform::Status::service_not_configured ? "" : "info.pkl: ") +
                platform::describe(search.failure);
    return std::nullopt;
}

// A notice of the results store, once each: what describe() says, then the same in English.
void tell_about_store(const platform::Failure& f)
{
    // The English half defaults to the write failure; the two moved-aside statuses get their own
    // text, and any other status keeps the default.
    const char* english = "results store cannot be written; going on without it";
    if (f.status == platform::Status::store_moved_aside)
        english = "results store damaged or not a results store; moved aside, starting afresh";
    else if (f.status == platform::Status::store_from_newer)
        english = "results store written by a newer version; moved aside, starting afresh";
    std::cerr << "chengwenxia-cli: " << platform::describe(f) << " / " << english << "\n";
}

// Prints one user word file's place and state to stdout, and its unused lines to stderr through
// cli::print_problems.
void print_word_file(const char* what, const settings::UserWordFile& file)
{
    std::cout << what << ": ";
    // An empty path means no place could be derived at all, so nothing else is printed and no
    // problems are listed.
    if (file.path.empty()) {
        std::cout << "没有可查找的位置（XDG_CONFIG_HOME和HOME都未设置）/ nowhere to look (neither XDG_CONFIG_HOME "
                     "nor HOME is set)\n";
        return;
    }
    std::cout << platform::path_as_shown(file.path) << (file.named ? "" : " (默认位置 default place)") << "\n  ";
    // The states are tested in this order, so a missing file is reported as missing even if a
    // failure is also set.
    if (!file.exists)
        std::cout << "不存在 missing\n";
    else if (!file.failure.ok())
        std::cout << "无法读取 unreadable\n";
    else
        std::cout << "存在 exists, " << file.entries << " 条 entries, " << file.problems.size()
                  << " 行有误 lines not used\n";
    cli::print_problems(file, std::cerr);
}

// Reports the built-in list sizes, both user word files and the learned exceptions; it gives 1
// when either user file has unused lines or was named but cannot be used, whatever the store
// holds.
int run_words(const std::string& typos_path, const std::string& known_path)
{
    const settings::UserWords words = settings::find_user_words(typos_path, known_path);
    const analysis::CheckerWords& builtin = analysis::builtin_checker_words();
    std::cout << "内置词表 built-in lists: " << builtin.misspellings.size() << " 条错别字 misspellings, "
              << builtin.doubled_slips.size() << " 个易叠打的字 characters doubled by slips, "
              << builtin.valid_reduplications.size() << " 条合法叠用 valid doublings\n";
    print_word_file("错别字对 typos (错误写法<Tab>正确写法 wrong<Tab>right)", words.typos_file);
    print_word_file("不报的词 known words", words.known_words_file);
    // When the store cannot be opened the learned exceptions are left out and the exit code is
    // unaffected; tell_about_store is handed in for the store's notices.
    if (const auto store = analysis::UserStore::open_default(tell_about_store)) {
        const auto learned = store->learned_exceptions();
        std::cout << "从校对稿学到的例外 learned exceptions: " << learned.size() << "\n";
        for (const auto& e : learned) {
            std::cout << "  " << e.pair.ori_frag << " → " << e.pair.correct_frag << " (" << e.pair.source
                      << ")，拒绝于 rejected in:";
            for (const auto& d : e.documents) std::cout << " " << d;
            std::cout << "\n";
        }
    }
    const auto clean = [](const settings::UserWordFile& f) { return !f.has_problems() && !f.named_but_unusable(); };
    return clean(words.typos_file) && clean(words.known_words_file) ? exit_ok : exit_failure;
}

// Forgets the recorded service answers for each document's sentences; a document that cannot be
// read gives 1 while the others still go on, but a store that cannot open or forget stops
// everything with 1.
int run_forget(const std::vector<std::string>& files)
{
    const auto store = analysis::UserStore::open_default(tell_about_store);
    if (!store) return exit_failure;
    int code = exit_ok;
    for (const auto& file : files) {
        // Both ways of cutting: the sentences a check sends with and without --semicolon.
        const auto sentences = analysis::sentences_either_way(platform::path_from_utf8(file));
        if (!sentences) {
            std::cerr << "chengwenxia-cli: " << file << ": " << sentences.message() << "\n";
            code = exit_failure;
            continue;
        }
        const platform::Result<std::size_t> forgotten = store->forget_answers(*sentences);
        if (!forgotten) return exit_failure;  // the store has said why
        std::cout << file << ": 已忘记 " << *forgotten << " 条记录的检测结果 / forgot " << *forgotten
                  << " recorded answers\n";
    }
    return code;
}

// Either forgets all learned exceptions, or reads each reviewed copy into the store and prints its
// counts; main makes sure exactly one of the two was asked for.
int run_learn(const std::vector<std::string>& copies, bool forget)
{
    const auto store = analysis::UserStore::open_default(tell_about_store);
    if (!store) return exit_failure;
    if (forget) {
        const auto forgotten = store->forget_learned_exceptions();
        if (!forgotten) return exit_failure;  // the store has said why
        std::cout << "已忘记 " << *forgotten << " 条学到的例外 / forgot " << *forgotten << " learned exceptions\n";
        return exit_ok;
    }
    int code = exit_ok;
    // A copy that cannot be read sets 1 and is skipped; the remaining copies are still learned
    // from.
    for (const auto& copy : copies) {
        const auto learned = store->learn_from_copy(platform::path_from_utf8(copy));
        if (!learned) {
            std::cerr << "chengwenxia-cli: " << copy << ": " << learned.message() << "\n";
            code = exit_failure;
            continue;
        }
        std::cout << copy << ": 接受 " << learned->accepted << "，拒绝 " << learned->rejected << "，未处理 "
                  << learned->open << "，已改写 " << learned->rewritten << " / accepted " << learned->accepted
                  << ", rejected " << learned->rejected << ", open " << learned->open << ", rewritten "
                  << learned->rewritten << "\n";
        // Printed only when non-zero; these counts are part of the open ones, as the message says.
        if (learned->uncertain > 0)
            std::cout << "  其中 " << learned->uncertain
                      << " 处所在的句子在校对稿中出现不止一处、无法确定是哪一处，按未处理计 / of the open, "
                      << learned->uncertain << " could not be placed for certain\n";
        if (learned->listed > 0)
            std::cout << "  其中 " << learned->listed
                      << " 处校对稿只在批注中列出、原文未改，按未处理计 / of the open, " << learned->listed
                      << " were only listed in a comment\n";
        // The pairs this copy turned into exceptions, no longer reported anywhere.
        for (const auto& e : learned->new_exceptions)
            std::cout << "  不再报告 no longer reported: " << e.pair.ori_frag << " → " << e.pair.correct_frag << " ("
                      << e.pair.source << ")\n";
    }
    return code;
}

// Prints the accepted, rejected and ignored counts per decision source, tab-separated; it fails
// only when the store cannot be opened.
int run_stats()
{
    const auto store = analysis::UserStore::open_default(tell_about_store);
    if (!store) return exit_failure;
    const auto counts = store->decision_counts();
    if (counts.empty()) std::cout << "还没有任何决定 / no decisions yet\n";
    for (const auto& c : counts) {
        // Each row shows the stored source id and its readable name from
        // analysis::decision_source_name.
        const std::string source = analysis::decision_source_name(c.source);
        std::cout << c.source << "\t" << source << "\t接受 accepted " << c.accepted << "\t拒绝 rejected " << c.rejected
                  << "\t忽略 ignored " << c.ignored << "\n";
    }
    return exit_ok;
}

// main's parser fills these for the check subcommand and run_check turns them into CheckOptions;
// each default here is what a left-out option means.
struct CheckArgs {
    bool semicolon = false;
    bool review = false;
    bool fresh = false;
    std::string endpoint = analysis::default_service_base;
    double interval = analysis::default_interval_seconds;
    std::string engine;  // empty: chosen by whether credentials are configured
    std::string typos_path, known_path;
    bool suggestions = false;
    std::string profile;  // empty or "official"
    std::string report_name = "short";  // or "full"
    std::string export_file;  // empty: no table
    std::vector<std::string> files;
};

// Checks each document in turn through one CheckSession, prints per-document lines and totals to
// stderr, optionally writes one findings table, and returns the worst exit code met, or 130 after
// Ctrl-C.
int run_check(const CheckArgs& args)
{
    analysis::CheckOptions options;
    options.at_semicolon = args.semicolon;
    options.reviewed_copy = args.review;
    options.fresh = args.fresh;
    options.endpoint = args.endpoint;
    options.interval_seconds = args.interval;
    // The profile validator admits only "official", so any other value here is the empty default.
    options.local = {.suggestions = args.suggestions, .official_profile = args.profile == "official"};
    options.report_naming =
        args.report_name == "full" ? analysis::ReportNaming::per_document : analysis::ReportNaming::first_six;
    // Local is the starting choice when engine_named gives nothing; with no --engine given, it is
    // raised to service below once credentials turn up.
    options.engine = analysis::engine_named(args.engine).value_or(analysis::Engine::local);

    // The built-in checker needs no credentials: they are looked for only when the service may be asked.
    bool only_builtin_note = false;
    // Three outcomes: credentials found are used; none found, with no --engine and nothing ever
    // set up, means a local-only run with a note at the end; anything else, such as --engine both
    // with a broken set-up or no credentials, ends with 1 before any document is opened.
    if (args.engine != "local") {
        std::string error;
        bool configured = false;
        if (const auto found = find_credentials(error, configured)) {
            options.credentials = *found;
            if (args.engine.empty()) options.engine = analysis::Engine::service;
        } else if (args.engine.empty() && !configured) {
            only_builtin_note = true;
        } else {
            std::cerr << "chengwenxia-cli: 没有凭据 / no credentials: " << error << "\n";
            return exit_failure;
        }
    }

    // Problems in either word file are printed before checking, whether or not they stop it.
    settings::UserWords words = settings::find_user_words(args.typos_path, args.known_path);
    cli::print_problems(words.typos_file, std::cerr);
    cli::print_problems(words.known_words_file, std::cerr);
    // A file asked for by name that cannot be read would leave the check doing less than it was told to.
    if (words.typos_file.named_but_unusable() || words.known_words_file.named_but_unusable()) return exit_failure;
    // Each user pair is moved into options as wrong then right; words is not used after this.
    for (auto& p : words.typos) options.user_typos.push_back({std::move(p.wrong), std::move(p.right)});
    options.known_words = std::move(words.known_words);

    // cli::interrupted, tested before each document and after the totals, is what stops the loop
    // early and makes the exit 130.
    cli::install_interrupt_handler();
    platform::remove_temporary_file_on_termination(false);
    // The service's answers are recorded there, and the user's decisions on findings read from it.
    const auto store = analysis::UserStore::open_default(tell_about_store);
    analysis::CheckAdapters adapters;
    // A store that failed to open is passed as null, and the check still runs.
    adapters.store = store ? store->store() : nullptr;
    // Pauses between requests go through cli::sleep_unless_interrupted; the session's trace lines
    // go to stdout, apart from the stderr summaries.
    adapters.sleep = cli::sleep_unless_interrupted;
    adapters.trace = &std::cout;
    analysis::CheckSession session(std::move(options), std::move(adapters));

    int code = exit_ok;
    analysis::RunSummary total;
    std::vector<findings_export::Row> table;
    // The index f is kept so a stop can tell how many documents remain.
    for (std::size_t f = 0; f < args.files.size(); ++f) {
        const std::string& file = args.files[f];
        if (cli::interrupted) break;
        cli::TerminalFrontEnd front(file);
        const analysis::CheckResult r = session.check(platform::path_from_utf8(file), front);
        // A document that cannot be opened adds its code, and the loop moves on to the next file.
        if (!r.opened()) {
            std::cerr << "chengwenxia-cli: " << file << ": " << platform::describe(r.open_failure) << "\n";
            code = worse(code, exit_code_for(r.open_failure.status));
            continue;
        }
        // Rows are only gathered here; the table is written once, after the loop.
        if (!args.export_file.empty()) findings_export::append_rows(table, platform::file_name_of(file), r);
        // The same lines the window's closing message shows, then the reviewed copy's.
        for (const auto& line : analysis::result_lines(r)) std::cerr << file << ": " << line << "\n";
        const analysis::RunSummary& s = r.summary;
        total += s;
        // A reviewed copy that failed to be written counts as failed work, 3, not as an unusable
        // document.
        if (r.copy && !r.copy->failure.ok()) code = worse(code, exit_requests_failed);
        // Refused keys end the run at once, before the totals, the export table and the local-only
        // note are written.
        if (s.stopped_by.status == platform::Status::keys_refused) return exit_code_for(platform::Status::keys_refused);
        // Failed requests and unsaved entries take their code from the last failure of each kind.
        if (s.failed_requests > 0) code = worse(code, exit_code_for(s.last_failure.status));
        if (s.unsaved > 0) code = worse(code, exit_code_for(s.save_failure.status));
        if (s.stopped()) {
            // The quota is used up: the documents after this one would fail sentence by sentence.
            code = worse(code, exit_code_for(s.stopped_by.status));
            // With 5 files and the quota running out at f = 1, 5 - 1 - 1 = 3 documents are named
            // as not checked.
            if (f + 1 < args.files.size())
                std::cerr << "还有" << args.files.size() - f - 1 << "个文档没有检测 / " << args.files.size() - f - 1
                          << " documents not checked\n";
            break;
        }
    }
    // The totals over all documents handled, even when the loop stopped early.
    std::cerr << "句子 sentences: " << total.handled << "/" << total.sentences << ", 发现 findings: " << total.findings
              << ", 已检测过而跳过 skipped as already checked: " << total.skipped
              << ", 沿用记录 reused answers: " << total.reused
              << ", 失败请求 failed requests: " << total.failed_requests
              << ", 未写入 unsaved entries: " << total.unsaved << ", 替换字符 substituted: " << total.substituted
              << "\n";
    if (!args.export_file.empty()) {
        // What was checked is handed on even when the run was cut short.
        if (const platform::Outcome written = findings_export::write_rows(platform::path_from_utf8(args.export_file), table);
            !written) {
            std::cerr << "chengwenxia-cli: " << args.export_file << ": " << written.message()
                      << " / the table could not be written\n";
            code = worse(code, exit_failure);
        } else {
            std::cerr << "已导出 " << table.size() << " 条结果到 " << args.export_file << " / exported " << table.size()
                      << " findings\n";
        }
    }
    // The note that only the built-in checker ran comes last, after the totals and the export.
    if (only_builtin_note) {
        std::cerr << "chengwenxia-cli: " << platform::describe(platform::Status::service_not_configured)
                  << " / no credentials for the service: only the built-in checker ran\n";
    }
    // Ctrl-C outweighs every other result, even an unusable document.
    if (cli::interrupted) {
        std::cerr << "已取消 / cancelled\n";
        return exit_interrupted;
    }
    return code;
}

// A file option's value may not be empty.
std::string not_empty(const std::string& value)
{
    return value.empty() ? "needs a file" : std::string();
}

}  // namespace

// Converts the arguments to UTF-8, declares every subcommand and its options with CLI11, parses,
// then runs the one subcommand given; help and version are answered first.
int main(int argc, char** argv)
{
    cli::prepare_console();
    // The arguments as UTF-8 (on Windows from the UTF-16 command line, whatever the code page).
    std::vector<std::string> arguments = cli::utf8_arguments(argc, argv);
    // argv is rebuilt to point into arguments, which must outlive the parse; the trailing nullptr
    // keeps the usual argv[argc] == nullptr shape.
    std::vector<char*> argument_pointers;
    for (auto& a : arguments) argument_pointers.push_back(a.data());
    argument_pointers.push_back(nullptr);
    // argc follows the converted list so the two stay in step for CLI11.
    argc = static_cast<int>(arguments.size());
    argv = argument_pointers.data();
    // A bare program name gets this usage error rather than CLI11's, because no subcommand is
    // required below.
    if (argc < 2) return usage_error("no command given");

    CLI::App app{"chengwenxia-cli"};
    // CLI11's own help flag is removed so -h and --help become plain flags that print the
    // bilingual usage_text.
    app.set_help_flag();
    // At most one subcommand; none is allowed so that --help or --version alone parse.
    app.require_subcommand(0, 1);
    bool help = false;
    bool version = false;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_subcommand("help");

    bool semicolon = false;
    std::string split_file;
    CLI::App* split = app.add_subcommand("split");
    split->add_flag("--semicolon", semicolon);
    split->add_option("file", split_file)->required();

    CheckArgs check_args;
    CLI::App* check = app.add_subcommand("check");
    check->add_option("--engine", check_args.engine)->check(CLI::IsMember(analysis::engine_names()));
    check->add_flag("--semicolon", check_args.semicolon);
    check->add_flag("--review", check_args.review);
    check->add_flag("--fresh", check_args.fresh);
    check->add_option("--endpoint", check_args.endpoint)
        ->check(CLI::Validator(
            [](const std::string& v) {
                return v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0
                           ? std::string()
                           : std::string("--endpoint must start with http:// or https://");
            },
            "URL"));
    // Values outside the analysis limits are rejected at parse time, with exit 2.
    check->add_option("--interval", check_args.interval)
        ->check(CLI::Range(analysis::min_interval_seconds, analysis::max_interval_seconds));
    check->add_option("--typos", check_args.typos_path)->check(CLI::Validator(not_empty, "FILE"));
    check->add_option("--known-words", check_args.known_path)->check(CLI::Validator(not_empty, "FILE"));
    check->add_flag("--suggestions", check_args.suggestions);
    check->add_option("--profile", check_args.profile)->check(CLI::IsMember({"official"}));
    check->add_option("--report-name", check_args.report_name)->check(CLI::IsMember({"short", "full"}));
    // The suffix decides the format; .xlsx is refused up front in builds without libxlsxwriter,
    // before any document is checked.
    check->add_option("--export", check_args.export_file)
        ->check(CLI::Validator(
            [](const std::string& v) {
                const auto format = findings_export::format_for(platform::path_from_utf8(v));
                if (!format) return std::string("--export needs a file name ending in .xlsx or .csv");
                if (*format == findings_export::Format::xlsx && !findings_export::xlsx_available())
                    return std::string("this build writes .csv only (built without libxlsxwriter)");
                return std::string();
            },
            "FILE"));
    check->add_option("files", check_args.files)->required();

    CLI::App* rules = app.add_subcommand("rules");

    std::vector<std::string> learn_copies;
    bool learn_forget = false;
    CLI::App* learn = app.add_subcommand("learn");
    learn->add_flag("--forget", learn_forget);
    // Not required here: whether copies are needed depends on --forget, checked after parsing.
    learn->add_option("copies", learn_copies);

    CLI::App* stats = app.add_subcommand("stats");

    std::string typos_path, known_path;
    CLI::App* words = app.add_subcommand("words");
    words->add_option("--typos", typos_path)->check(CLI::Validator(not_empty, "FILE"));
    words->add_option("--known-words", known_path)->check(CLI::Validator(not_empty, "FILE"));

    std::vector<std::string> forget_files;
    CLI::App* forget = app.add_subcommand("forget");
    forget->add_option("files", forget_files)->required();

    CLI::App* config = app.add_subcommand("config");

    try {
        // Any parse failure, such as an unknown option, a missing file or a failed validator,
        // becomes a usage error with exit 2.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    // Help wins over --version and over any subcommand given with it.
    if (help || app.got_subcommand("help")) {
        std::cout << usage_text;
        return exit_ok;
    }
    if (version) {
        std::cout << "chengwenxia-cli (澄文匣) " << CHENGWENXIA_VERSION << "\n";
        return exit_ok;
    }
    // Only one subcommand can be chosen, so at most one of these branches runs.
    if (*split) return run_split(split_file, semicolon);
    if (*check) return run_check(check_args);
    if (*words) return run_words(typos_path, known_path);
    if (*forget) return run_forget(forget_files);
    if (*config) return run_config();
    if (*learn) {
        // --forget and copies must not come together, nor both be absent: learn --forget x.docx
        // and a bare learn both give exit 2.
        if (learn_forget == !learn_copies.empty())
            return usage_error(learn_forget ? "learn --forget takes no files" : "learn needs at least one reviewed copy");
        return run_learn(learn_copies, learn_forget);
    }
    if (*stats) return run_stats();
    if (*rules) {
        for (const auto& line : analysis::rule_listing()) std::cout << line << "\n";
        return exit_ok;
    }
    // Reached when parsing succeeded with no subcommand and neither help nor version set.
    return usage_error("no command given");
}
