// chengwenxia-cli: the command-line companion of the window program.
#include "analysis/correction.h"
#include "analysis/detection_run.h"
#include "analysis/engines.h"
#include "analysis/local_checker.h"
#include "analysis/recorded_results.h"
#include "analysis/review.h"
#include "analysis/text_ai_analyse.h"
#include "platform/atomic_file.h"
#include "platform/results_store.h"
#include "settings/config_file.h"
#include "terminal_run.h"
#include "word_files.h"

#ifdef CHENGWENXIA_HAVE_KEYCHAIN
#include "platform_qt/credential_store.h"

#include <QCoreApplication>
#endif

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;
constexpr int exit_requests_failed = 3;
constexpr int exit_interrupted = 130;  // the shell's number for a run ended by Ctrl-C

const char* usage_text =
    "用法 / Usage:\n"
    "  chengwenxia-cli split [--semicolon] FILE.docx\n"
    "      列出检测时会发送的句子，每行一句。\n"
    "      Print the sentences a check would send, one per line.\n"
    "  chengwenxia-cli check [--engine service|local|both] [--semicolon] [--review] [--fresh] [--endpoint URL]\n"
    "                        [--interval SECONDS] [--typos FILE] [--known-words FILE] FILE.docx...\n"
    "      检测文档，把结果写入 ./分析结果/ 下的报告；Ctrl-C 取消并保留已写入的结果。\n"
    "      Check documents and append findings to reports under ./分析结果/; Ctrl-C cancels, keeping what was "
    "written.\n"
    "      每句的检测结果都记录在 $XDG_DATA_HOME/chengwenxia/results.sqlite3（默认 ~/.local/share/...）：\n"
    "      再次检测时，已为这份报告检测过的句子跳过，为其他文档检测过的句子沿用记录的结果，不再发送。\n"
    "      Every answer is recorded in $XDG_DATA_HOME/chengwenxia/results.sqlite3 (default ~/.local/share/...):\n"
    "      a later check skips sentences already checked for the same report and reuses answers recorded for\n"
    "      other documents instead of sending them again.\n"
    "      凭据取自环境变量 CHENGWENXIA_APP_ID、CHENGWENXIA_API_KEY、CHENGWENXIA_SECRET_KEY（三个都设置时），\n"
    "      否则取自当前目录的 info.pkl 和系统密钥环。\n"
    "      Credentials come from those three environment variables when all are set, otherwise from\n"
    "      info.pkl in the working directory and the system keyring.\n"
    "  chengwenxia-cli words [--typos FILE] [--known-words FILE]\n"
    "      显示两个词表文件的位置、是否存在、条目数和有误的行 / where the word files are looked for, whether\n"
    "      they exist, how many entries each holds, and every line that is not used\n"
    "  chengwenxia-cli forget FILE.docx...\n"
    "      忘记文档的报告（./分析结果/ 下）已经收录了哪些句子；下次检测把记录的结果重新写入报告。\n"
    "      Forget which sentences the document's report (under ./分析结果/) holds; the next check writes the\n"
    "      recorded findings to it again. Run it in the folder the check ran in.\n"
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
    "  --semicolon         同时在中文分号（；）处分句 / also cut sentences at the Chinese semicolon\n"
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
    "  1  文档无法打开，或凭据缺失、被拒绝，或指定的词表文件无法读取 / a document cannot be opened, credentials\n"
    "     are missing or refused, or a word file named cannot be read (words: a word file has lines not used)\n"
    "  2  用法错误 / usage error\n"
    "  3  部分请求失败，或调用额度已用完（检测就此停止）/ some requests failed, or the quota is used up (checking\n"
    "     stops there)\n"
    "  130  已按 Ctrl-C 取消（已写入的结果保留）/ cancelled with Ctrl-C (what was written is kept)\n"
    "\n"
    "-- 之后的参数都当作文件名 / arguments after -- are file names, even when they start with -\n";

// One sentence per line: a line break inside a sentence is written as \n, a backslash as \\.
void append_line(std::string& out, std::string_view s)
{
    // A plain byte loop: a set search would look each byte up in the set with a library call.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '\\' && c != '\n' && c != '\r') continue;
        out.append(s.data() + run, i - run);
        out += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : "\\r";
        run = i + 1;
    }
    out.append(s.data() + run, s.size() - run);
    out += '\n';
}

// What a failure means for the exit code: the document or the credentials are unusable (1), or some of the
// work could not be done (3; a used-up quota, which ends the check, is one of these).
int exit_code_for(platform::Status status)
{
    using platform::Status;
    switch (status) {
    case Status::ok: return exit_ok;
    case Status::file_not_found:
    case Status::file_unreadable:
    case Status::not_zip:
    case Status::encrypted:
    case Status::no_main_part:
    case Status::malformed_xml:
    case Status::part_too_large:
    case Status::too_deep:
    case Status::keys_refused: return exit_failure;
    default: return exit_requests_failed;
    }
}

// Of two exit codes, the one to report: an unusable document or credentials outweigh failed requests.
int worse(int a, int b)
{
    if (a == exit_failure || b == exit_failure) return exit_failure;
    return a != exit_ok ? a : b;
}

int usage_error(const std::string& why)
{
    std::cerr << "chengwenxia-cli: " << why << "\n\n" << usage_text;
    return exit_usage;
}

int run_split(const std::vector<std::string>& args)
{
    bool semicolon = false;
    bool options_ended = false;
    std::string file;
    for (const auto& a : args) {
        if (!options_ended && a == "--")
            options_ended = true;
        else if (!options_ended && a == "--semicolon")
            semicolon = true;
        else if (!options_ended && a.size() > 1 && a[0] == '-' && a != "-")
            return usage_error("unknown option " + a);
        else if (file.empty())
            file = a;
        else
            return usage_error("split takes one file");
    }
    if (file.empty()) return usage_error("split needs a .docx file");
    auto created = analysis::TextAIAnalyse::create(file, "", "", "", [](auto&&...) { return nullptr; });
    if (!created) {
        std::cerr << "chengwenxia-cli: " << file << ": " << created.message() << "\n";
        return exit_failure;
    }
    const auto& a = **created;
    const auto sentences = semicolon ? a.split_text2(a.text_list2) : a.split_text(a.text_list2);
    std::size_t size = 0;
    for (const auto& s : sentences) size += s.size() + 1;
    std::string out;
    out.reserve(size + size / 16);
    for (const auto& s : sentences) append_line(out, s);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
}

struct Credentials {
    std::string app_id, api_key, secret_key;
};

// Loads info.pkl like the window's "载入配置"; the secret comes from the file or the credential store.
// Nothing, with the reason in error, when the file is missing or unreadable.
std::optional<settings::ConfigRecord> load_settings(std::string& error)
{
    const platform::Result<std::string> bytes = platform::read_file("info.pkl", settings::max_config_bytes);
    if (!bytes) {
        error = "没有找到或无法读取配置文件info.pkl / info.pkl missing or unreadable: " + bytes.message();
        return std::nullopt;
    }
    platform::Result<settings::ConfigRecord> record = settings::decode_config(*bytes);
    if (!record) {
        error = "配置文件info.pkl无法读取 / info.pkl is unreadable: " + record.message();
        return std::nullopt;
    }
#ifdef CHENGWENXIA_HAVE_KEYCHAIN
    if (!record->secret_key) {
        int argc = 1;
        char name[] = "chengwenxia-cli";
        char* argv[] = {name, nullptr};
        QCoreApplication qt(argc, argv);
        if (const platform::Result<std::string> stored = platform::KeychainStore().load()) record->secret_key = *stored;
    }
#endif
    return std::move(*record);
}

int run_config()
{
    std::string error;
    const auto record = load_settings(error);
    if (!record) {
        std::cerr << "chengwenxia-cli: " << error << "\n";
        return exit_failure;
    }
    std::cout << "app_id: " << record->app_id << "\napi_key: " << record->api_key << "\nsecret_key: ";
    if (record->secret_key && !record->secret_key->empty())
        std::cout << "set (" << analysis::char_count(*record->secret_key) << " characters)\n";
    else
        std::cout << "not set\n";
    std::cout << "split_type: " << (record->split_type ? "true" : "false") << "\n";
    return exit_ok;
}

// Now, as the time of tracked changes and comments.
std::string utc_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Writes the reviewed copy of one checked document beside its report and says where; the exit code it
// earns (3 when the copy could not be written).
int write_review(const analysis::TextAIAnalyse& a, const std::string& file,
                 const std::vector<analysis::Sentence>& sentences,
                 const std::vector<cli::TerminalFrontEnd::Found>& findings)
{
    std::vector<analysis::PlacedFinding> placed;
    for (const auto& f : findings)
        if (f.sentence < sentences.size()) placed.push_back({sentences[f.sentence], f.reply, f.substituted_chars});
    const std::string report = a.report_path();
    const std::string folder = report.substr(0, report.rfind('/'));
    const std::string copy = analysis::review_copy_path_for(file, folder);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        std::cerr << file << ": 校对稿未能写入 / reviewed copy not written: "
                  << platform::describe(platform::fail(platform::Status::folder_not_created, folder, errno)) << "\n";
        return exit_requests_failed;
    }
    const auto counts = analysis::write_review_copy(file, copy, placed, {"澄文匣", "澄", utc_now()});
    if (!counts) {
        std::cerr << file << ": 校对稿未能写入 / reviewed copy not written: " << counts.message() << "\n";
        return exit_requests_failed;
    }
    std::cerr << file << ": 校对稿 / reviewed copy: " << copy << "（修订 " << counts->changes << " 处，仅批注 "
              << counts->comments_only << " 处";
    if (counts->on_paragraph + counts->not_found > 0)
        std::cerr << "，未能准确标出、批注在所在段落上 " << counts->on_paragraph + counts->not_found << " 处";
    std::cerr << "）\n";
    return exit_ok;
}

enum class Engine { unset, service, local, both };

// The credentials for the service: from the environment when all three are set, otherwise from info.pkl and
// the keyring. Nothing, with the reason in error, when they cannot be had; configured is then false when
// nothing was ever set up (no environment, no info.pkl), true when a set-up is there but unusable.
std::optional<Credentials> find_credentials(std::string& error, bool& configured)
{
    const char* env_id = std::getenv("CHENGWENXIA_APP_ID");
    const char* env_key = std::getenv("CHENGWENXIA_API_KEY");
    const char* env_secret = std::getenv("CHENGWENXIA_SECRET_KEY");
    configured = true;
    if (env_id && env_key && env_secret) return Credentials{env_id, env_key, env_secret};
    std::error_code ec;
    const auto settings_file = std::filesystem::symlink_status("info.pkl", ec);
    if (!env_id && !env_key && !env_secret && settings_file.type() == std::filesystem::file_type::not_found) {
        configured = false;
        error = "没有找到配置文件info.pkl / no info.pkl";
        return std::nullopt;
    }
    const auto record = load_settings(error);
    if (!record) return std::nullopt;
    if (!record->secret_key || record->secret_key->empty()) {
        error = "系统密钥环中没有SECRET_KEY / no secret key in the keyring";
        return std::nullopt;
    }
    return Credentials{record->app_id, record->api_key, *record->secret_key};
}

// Parses the word-file options shared by check and words: true when args[i] was one (i then past its value).
bool word_file_option(const std::vector<std::string>& args, std::size_t& i, std::string& typos, std::string& known,
                      std::string& error)
{
    const std::string& a = args[i];
    if (a != "--typos" && a != "--known-words") return false;
    if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + " needs a file";
        return true;
    }
    (a == "--typos" ? typos : known) = args[++i];
    return true;
}

int run_words(const std::vector<std::string>& args)
{
    std::string typos_path, known_path, error;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (word_file_option(args, i, typos_path, known_path, error)) {
            if (!error.empty()) return usage_error(error);
        } else {
            return usage_error("words takes only --typos FILE and --known-words FILE");
        }
    }
    const cli::UserWords words = cli::load_user_words(typos_path, known_path);
    const analysis::CheckerWords& builtin = analysis::builtin_checker_words();
    std::cout << "内置词表 built-in lists: " << builtin.misspellings.size() << " 条错别字 misspellings, "
              << builtin.doubled_slips.size() << " 个易叠打的字 characters doubled by slips, "
              << builtin.valid_reduplications.size() << " 条合法叠用 valid doublings\n";
    bool clean = true;
    const auto show = [&](const char* what, const cli::WordFileState& file) {
        std::cout << what << ": ";
        if (file.path.empty()) {
            std::cout << "没有可查找的位置（XDG_CONFIG_HOME和HOME都未设置）/ nowhere to look (neither XDG_CONFIG_HOME "
                         "nor HOME is set)\n";
            return;
        }
        std::cout << file.path << (file.named ? "" : " (默认位置 default place)") << "\n  ";
        if (!file.exists)
            std::cout << "不存在 missing\n";
        else if (!file.failure.ok())
            std::cout << "无法读取 unreadable\n";
        else
            std::cout << "存在 exists, " << file.entries << " 条 entries, " << file.problems.size()
                      << " 行有误 lines not used\n";
        cli::print_problems(file, std::cerr);
        clean = clean && file.failure.ok() && file.problems.empty() && !file.named_but_unusable();
    };
    show("错别字对 typos (错误写法<Tab>正确写法 wrong<Tab>right)", words.typos_file);
    show("不报的词 known words", words.known_words_file);
    return clean ? exit_ok : exit_failure;
}

// A notice of the results store, once each: what describe() says, then the same in English.
void tell_about_store(const platform::Failure& f)
{
    const char* english = "results store cannot be written; going on without it";
    if (f.status == platform::Status::store_moved_aside)
        english = "results store damaged or not a results store; moved aside, starting afresh";
    else if (f.status == platform::Status::store_from_newer)
        english = "results store written by a newer version; moved aside, starting afresh";
    std::cerr << "chengwenxia-cli: " << platform::describe(f) << " / " << english << "\n";
}

// The results store, or nothing (said why) when it cannot be used.
std::unique_ptr<platform::ResultsStore> open_results_store()
{
    const platform::Result<std::string> path = platform::results_store_path();
    if (!path) {
        tell_about_store(platform::Failure{platform::Status::store_not_used, {}, 0, path.status()});
        return nullptr;
    }
    auto store = platform::ResultsStore::open(*path, tell_about_store);
    if (!store) {
        tell_about_store(store.failure());
        return nullptr;
    }
    return std::move(*store);
}

int run_forget(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    bool options_ended = false;
    for (const auto& a : args) {
        if (!options_ended && a == "--")
            options_ended = true;
        else if (!options_ended && a.size() > 1 && a[0] == '-')
            return usage_error("unknown option " + a);
        else
            files.push_back(a);
    }
    if (files.empty()) return usage_error("forget needs at least one .docx file");
    const auto store = open_results_store();
    if (!store) return exit_failure;
    for (const auto& file : files) {
        const std::string report = analysis::full_report_path(analysis::report_path_for(file));
        const platform::Result<std::size_t> forgotten = store->forget_report(report);
        if (!forgotten) return exit_failure;  // the store has said why
        std::cout << file << ": 报告 " << report << " 的 " << *forgotten << " 句记录已清除 / forgot " << *forgotten
                  << " sentences recorded for " << report << "\n";
    }
    return exit_ok;
}

// What recorded answers are filed under: who answered, and, since the word lists change the answers, a
// fingerprint of every list in use. Answers recorded with other lists are not reused.
std::string results_key(Engine engine, const std::string& endpoint, const cli::UserWords& words)
{
    std::string key = engine == Engine::local ? "local" : analysis::ecnet_engine(endpoint);
    if (engine == Engine::both) key = "both " + key;
    std::string lists;
    if (engine != Engine::service) {
        const analysis::CheckerWords& builtin = analysis::builtin_checker_words();
        for (const auto& p : builtin.misspellings) lists += p.wrong + '\t' + p.right + '\n';
        for (const auto& w : builtin.doubled_slips) lists += w + '\n';
        for (const auto& w : builtin.valid_reduplications) lists += w + '\n';
        for (const auto& p : words.typos) lists += p.wrong + '\t' + p.right + '\n';
    }
    lists += '\f';
    for (const auto& w : words.known_words) lists += w + '\n';
    if (lists.size() > 1) {
        // FNV-1a: the same fingerprint from every build of the program.
        std::uint64_t h = 14695981039346656037ull;
        for (const char c : lists) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        key += " lists:" + std::to_string(h);
    }
    return key;
}

int run_check(const std::vector<std::string>& args)
{
    bool semicolon = false;
    bool review = false;
    bool fresh = false;
    std::string endpoint = analysis::default_service_base;
    double interval = 0.5;
    Engine engine = Engine::unset;
    std::string typos_path, known_path;
    std::vector<std::string> files;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string option_error;
        if (options_ended) {
            files.push_back(a);
        } else if (a == "--") {
            options_ended = true;
        } else if (a == "--semicolon") {
            semicolon = true;
        } else if (a == "--review") {
            review = true;
        } else if (a == "--fresh") {
            fresh = true;
        } else if (word_file_option(args, i, typos_path, known_path, option_error)) {
            if (!option_error.empty()) return usage_error(option_error);
        } else if (a == "--endpoint" || a == "--interval" || a == "--engine") {
            if (i + 1 >= args.size()) return usage_error(a + " needs a value");
            const std::string v = args[++i];
            if (a == "--endpoint") {
                if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
                    return usage_error("--endpoint must start with http:// or https://");
                endpoint = v;
            } else if (a == "--engine") {
                if (v == "service")
                    engine = Engine::service;
                else if (v == "local")
                    engine = Engine::local;
                else if (v == "both")
                    engine = Engine::both;
                else
                    return usage_error("--engine takes service, local or both");
            } else {
                char* end = nullptr;
                interval = std::strtod(v.c_str(), &end);
                if (end == v.c_str() || *end != '\0' || !(interval >= 0) || interval > 3600)
                    return usage_error("--interval takes seconds between 0 and 3600");
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) return usage_error("check needs at least one .docx file");

    // The built-in checker needs no credentials: they are looked for only when the service may be asked.
    Credentials creds;
    bool only_builtin_note = false;
    if (engine != Engine::local) {
        std::string error;
        bool configured = false;
        if (const auto found = find_credentials(error, configured)) {
            creds = *found;
            if (engine == Engine::unset) engine = Engine::service;
        } else if (engine == Engine::unset && !configured) {
            engine = Engine::local;
            only_builtin_note = true;
        } else {
            std::cerr << "chengwenxia-cli: 没有凭据 / no credentials: " << error << "\n";
            return exit_failure;
        }
    }

    const cli::UserWords words = cli::load_user_words(typos_path, known_path);
    cli::print_problems(words.typos_file, std::cerr);
    cli::print_problems(words.known_words_file, std::cerr);
    // A file asked for by name that cannot be read would leave the check doing less than it was told to.
    if (words.typos_file.named_but_unusable() || words.known_words_file.named_but_unusable()) return exit_failure;
    std::shared_ptr<const analysis::CheckerDictionary> dictionary;
    if (engine != Engine::service)
        dictionary = analysis::make_checker_dictionary(analysis::builtin_checker_words(), words.typos);
    std::shared_ptr<const analysis::KnownWords> known;
    if (!words.known_words.empty()) known = std::make_shared<const analysis::KnownWords>(words.known_words);

    const auto make_client = [&](const std::string& id, const std::string& key,
                                 const std::string& secret) -> std::unique_ptr<analysis::CorrectionClient> {
        std::unique_ptr<analysis::CorrectionClient> client;
        if (engine == Engine::local)
            client = std::make_unique<analysis::LocalChecker>(dictionary);
        else if (engine == Engine::service)
            client = analysis::make_ecnet_client(id, key, secret, endpoint);
        else
            client =
                std::make_unique<analysis::ServiceWithLocal>(analysis::make_ecnet_client(id, key, secret, endpoint),
                                                             std::make_unique<analysis::LocalChecker>(dictionary));
        if (known) client = std::make_unique<analysis::KnownWordsFilter>(std::move(client), known);
        return client;
    };
    // The pause keeps to the service's pace; the built-in checker alone runs at full speed.
    const double pause = engine == Engine::local ? 0 : interval;

    cli::install_interrupt_handler();
    platform::remove_temporary_file_on_termination(false);
    const auto store = open_results_store();
    const std::string engine_key = results_key(engine, endpoint, words);
    int code = exit_ok;
    analysis::RunSummary total;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::string& file = files[f];
        if (cli::interrupted) break;
        auto created =
            analysis::TextAIAnalyse::create(file, creds.app_id, creds.api_key, creds.secret_key, make_client);
        if (!created) {
            std::cerr << "chengwenxia-cli: " << file << ": " << created.message() << "\n";
            code = worse(code, exit_code_for(created.status()));
            continue;
        }
        auto& a = **created;
        cli::TerminalFrontEnd front(file);
        std::unique_ptr<analysis::RecordedResults> records;
        if (store && store->in_use()) records = analysis::recorded_results(*store, engine_key, a.report_path(), fresh);
        const std::vector<analysis::Sentence> sentences = a.sentences(semicolon);
        const auto s = analysis::run_sentences(
            a, sentences, front, std::cout,
            {.base_seconds = pause, .spread_seconds = pause / 5, .sleep = cli::sleep_unless_interrupted},
            records.get());
        // The reviewed copy holds what was found, a cancelled or stopped run included.
        if (review && !front.findings().empty()) code = worse(code, write_review(a, file, sentences, front.findings()));
        // The same lines the window's closing message shows.
        for (const auto& line : s.stopped() ? analysis::stopped_lines(s) : analysis::closing_lines(s))
            std::cerr << file << ": " << line << "\n";
        total.sentences += s.sentences;
        total.handled += s.handled;
        total.findings += s.findings;
        total.skipped += s.skipped;
        total.reused += s.reused;
        total.failed_requests += s.failed_requests;
        total.unsaved += s.unsaved;
        total.substituted += s.substituted;
        if (s.stopped_by.status == platform::Status::keys_refused) return exit_code_for(platform::Status::keys_refused);
        if (s.failed_requests > 0) code = worse(code, exit_code_for(s.last_failure.status));
        if (s.unsaved > 0) code = worse(code, exit_code_for(s.save_failure.status));
        if (s.stopped()) {
            // The quota is used up: the documents after this one would fail sentence by sentence.
            code = worse(code, exit_code_for(s.stopped_by.status));
            if (f + 1 < files.size())
                std::cerr << "还有" << files.size() - f - 1 << "个文档没有检测 / " << files.size() - f - 1
                          << " documents not checked\n";
            break;
        }
    }
    std::cerr << "句子 sentences: " << total.handled << "/" << total.sentences << ", 发现 findings: " << total.findings
              << ", 已检测过而跳过 skipped as already checked: " << total.skipped
              << ", 沿用记录 reused answers: " << total.reused
              << ", 失败请求 failed requests: " << total.failed_requests
              << ", 未写入 unsaved entries: " << total.unsaved << ", 替换字符 substituted: " << total.substituted
              << "\n";
    if (only_builtin_note) {
        std::cerr << "chengwenxia-cli: " << platform::describe(platform::Status::service_not_configured)
                  << " / no credentials for the service: only the built-in checker ran\n";
    }
    if (cli::interrupted) {
        std::cerr << "已取消 / cancelled\n";
        return exit_interrupted;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command given");
    const std::string verb = args.front();
    args.erase(args.begin());
    if (verb == "--help" || verb == "-h" || verb == "help") {
        std::cout << usage_text;
        return exit_ok;
    }
    if (verb == "--version") {
        std::cout << "chengwenxia-cli (澄文匣) " << CHENGWENXIA_VERSION << "\n";
        return exit_ok;
    }
    if (verb == "split") return run_split(args);
    if (verb == "check") return run_check(args);
    if (verb == "words") return run_words(args);
    if (verb == "forget") return run_forget(args);
    if (verb == "config") {
        if (!args.empty()) return usage_error("config takes no arguments");
        return run_config();
    }
    return usage_error("unknown command " + verb);
}
