#include "platform/results_store.h"

#include "platform/file_system.h"
#include "platform/time_text.h"
#include "platform/user_folders.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

namespace platform {

namespace {

// The layout this version writes; a store with a higher number comes from a newer version.
constexpr int schema_version = 1;
// Marks the database file as a results store of this program ("CWXR").
constexpr int store_application_id = 0x43575852;
// How long a process waits for another one's transaction before it gives the store up.
constexpr int busy_wait_ms = 10000;

constexpr const char* schema_sql = R"sql(
CREATE TABLE answers (
    id INTEGER PRIMARY KEY,
    engine TEXT NOT NULL,
    sentence TEXT NOT NULL,
    text TEXT NOT NULL,
    correct_query TEXT NOT NULL,
    log_id INTEGER NOT NULL,
    score REAL NOT NULL,
    fragment_count INTEGER NOT NULL,
    substituted INTEGER NOT NULL,
    answered_at INTEGER NOT NULL,
    UNIQUE (engine, sentence)
);
CREATE TABLE fragments (
    answer INTEGER NOT NULL,
    position INTEGER NOT NULL,
    begin_pos INTEGER NOT NULL,
    end_pos INTEGER NOT NULL,
    ori_frag TEXT NOT NULL,
    correct_frag TEXT NOT NULL,
    PRIMARY KEY (answer, position)
) WITHOUT ROWID;
CREATE TABLE reports (
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE
);
CREATE TABLE report_entries (
    report INTEGER NOT NULL,
    answer INTEGER NOT NULL,
    PRIMARY KEY (report, answer)
) WITHOUT ROWID;
CREATE INDEX report_entries_by_answer ON report_entries (answer);
)sql";

// The user's decisions on findings, added to stores of every age when they are opened (older versions of the
// program ignore the table).
constexpr const char* decisions_sql = R"sql(
CREATE TABLE IF NOT EXISTS decisions (
    sentence TEXT NOT NULL,
    ori_frag TEXT NOT NULL,
    correct_frag TEXT NOT NULL,
    source TEXT NOT NULL,
    document TEXT NOT NULL,
    decision INTEGER NOT NULL,
    counts_for_exception INTEGER NOT NULL,
    decided_at INTEGER NOT NULL,
    PRIMARY KEY (sentence, ori_frag, correct_frag, source, document)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS decisions_by_pair ON decisions (ori_frag, correct_frag, source);
CREATE TABLE IF NOT EXISTS copy_marks (
    copy TEXT NOT NULL,
    position INTEGER NOT NULL,
    document TEXT NOT NULL,
    sentence TEXT NOT NULL,
    before TEXT NOT NULL,
    after TEXT NOT NULL,
    left_context TEXT NOT NULL,
    right_context TEXT NOT NULL,
    ori_frag TEXT NOT NULL,
    correct_frag TEXT NOT NULL,
    source TEXT NOT NULL,
    PRIMARY KEY (copy, position)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS review_copies (
    copy TEXT NOT NULL PRIMARY KEY,
    document TEXT NOT NULL,
    paragraphs INTEGER NOT NULL,
    listed INTEGER NOT NULL,
    written_size INTEGER NOT NULL,
    written_digest TEXT NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS review_sentences (
    copy TEXT NOT NULL,
    position INTEGER NOT NULL,
    paragraph INTEGER NOT NULL,
    begin_byte INTEGER NOT NULL,
    text TEXT NOT NULL,
    before TEXT NOT NULL,
    after TEXT NOT NULL,
    PRIMARY KEY (copy, position)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS review_stretches (
    copy TEXT NOT NULL,
    sentence INTEGER NOT NULL,
    position INTEGER NOT NULL,
    begin_byte INTEGER NOT NULL,
    ori TEXT NOT NULL,
    fix TEXT NOT NULL,
    ori_frag TEXT NOT NULL,
    correct_frag TEXT NOT NULL,
    source TEXT NOT NULL,
    PRIMARY KEY (copy, sentence, position)
) WITHOUT ROWID;
)sql";

// Each table decisions_sql has made in this store is marked as made by a view "made_<table>", which outlives
// the table. A store without the mark comes from before the table existed, and gains it; a marked table that
// is gone was lost, and the store is damaged. The marks are part of the schema, which opening reads anyway;
// older versions ignore them.
std::string made_mark_sql(const std::string& table)
{
    return "CREATE VIEW IF NOT EXISTS \"made_" + table + "\" AS SELECT 1";
}

// The tables reports and report_entries are no longer used (a report is its own record); they stay in the
// layout so that stores written before and after read alike.
constexpr const char* find_answer_sql =
    "SELECT a.id, a.text, a.correct_query, a.log_id, a.score, a.fragment_count, a.substituted"
    " FROM answers a WHERE a.engine = ?1 AND a.sentence = ?2";
constexpr const char* find_fragments_sql =
    "SELECT begin_pos, end_pos, ori_frag, correct_frag FROM fragments WHERE answer = ?1 ORDER BY position";
constexpr const char* insert_answer_sql =
    "INSERT INTO answers (engine, sentence, text, correct_query, log_id, score, fragment_count, substituted,"
    " answered_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char* update_answer_sql =
    "UPDATE answers SET text = ?2, correct_query = ?3, log_id = ?4, score = ?5, fragment_count = ?6,"
    " substituted = ?7, answered_at = ?8 WHERE id = ?1";
constexpr const char* delete_fragments_sql = "DELETE FROM fragments WHERE answer = ?1";
constexpr const char* record_decision_sql =
    "INSERT INTO decisions (sentence, ori_frag, correct_frag, source, document, decision, counts_for_exception,"
    " decided_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7)"
    " ON CONFLICT DO UPDATE SET decision = ?6, counts_for_exception = 1, decided_at = ?7"
    " WHERE decisions.decided_at <= ?7";
// Which decisions turn a finding down and how many documents make a pair an exception are the caller's:
// ?8 and ?9 are the decisions that turn down (the same twice when only one does), ?7 the number of documents.
constexpr const char* dismissed_sql =
    "SELECT DISTINCT ori_frag, correct_frag, source FROM decisions WHERE sentence = ?1 AND decision IN (?8, ?9)";
constexpr const char* exceptions_sql =
    "SELECT ori_frag, correct_frag, source FROM decisions"
    " WHERE decision IN (?8, ?9) AND counts_for_exception = 1 GROUP BY ori_frag, correct_frag, source"
    " HAVING count(DISTINCT document) >= ?7 ORDER BY ori_frag, correct_frag, source";
constexpr const char* exception_documents_sql =
    "SELECT DISTINCT document FROM decisions WHERE ori_frag = ?1 AND correct_frag = ?2 AND source = ?3"
    " AND decision IN (?8, ?9) AND counts_for_exception = 1 ORDER BY document";
constexpr const char* forget_exceptions_sql =
    "UPDATE decisions SET counts_for_exception = 0 WHERE decision IN (?8, ?9) AND counts_for_exception = 1"
    " AND (ori_frag, correct_frag, source) IN (SELECT ori_frag, correct_frag, source FROM decisions"
    " WHERE decision IN (?8, ?9) AND counts_for_exception = 1 GROUP BY ori_frag, correct_frag, source"
    " HAVING count(DISTINCT document) >= ?7)";
// ?1, ?2, ?3: the accepted, rejected and ignored decisions.
constexpr const char* decision_counts_sql =
    "SELECT source, sum(decision = ?1), sum(decision = ?2), sum(decision = ?3) FROM decisions GROUP BY source"
    " ORDER BY source";
// copy_marks holds what earlier versions recorded of a copy, a row per finding with its whole sentence: read
// for a copy not recorded since, and dropped when the copy is written again.
constexpr const char* forget_copy_marks_sql = "DELETE FROM copy_marks WHERE copy = ?1";
constexpr const char* copy_marks_sql =
    "SELECT document, sentence, before, after, left_context, right_context, ori_frag, correct_frag, source"
    " FROM copy_marks WHERE copy = ?1 ORDER BY position";
constexpr const char* forget_review_copy_sql = "DELETE FROM review_copies WHERE copy = ?1";
constexpr const char* forget_review_sentences_sql = "DELETE FROM review_sentences WHERE copy = ?1";
constexpr const char* forget_review_stretches_sql = "DELETE FROM review_stretches WHERE copy = ?1";
constexpr const char* insert_review_copy_sql =
    "INSERT INTO review_copies (copy, document, paragraphs, listed, written_size, written_digest)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* insert_review_sentence_sql =
    "INSERT INTO review_sentences (copy, position, paragraph, begin_byte, text, before, after)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* insert_review_stretch_sql =
    "INSERT INTO review_stretches (copy, sentence, position, begin_byte, ori, fix, ori_frag, correct_frag, source)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char* review_copy_sql =
    "SELECT document, paragraphs, listed, written_size, written_digest FROM review_copies WHERE copy = ?1";
constexpr const char* review_sentences_sql =
    "SELECT paragraph, begin_byte, text, before, after FROM review_sentences WHERE copy = ?1 ORDER BY position";
constexpr const char* review_stretches_sql =
    "SELECT sentence, begin_byte, ori, fix, ori_frag, correct_frag, source FROM review_stretches WHERE copy = ?1"
    " ORDER BY sentence, position";
constexpr const char* copies_named_sql =
    "SELECT copy FROM review_copies UNION SELECT copy FROM copy_marks ORDER BY copy";
constexpr const char* forget_answer_sql = "DELETE FROM answers WHERE sentence = ?1 RETURNING id";
constexpr const char* insert_fragment_sql =
    "INSERT INTO fragments (answer, position, begin_pos, end_pos, ori_frag, correct_frag)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// A failed SQLite call, carried out of the operation that made it.
struct SqlError {
    int code;
    std::string message;
};

bool shows_damage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Why a store that is not damaged cannot be used.
Failure failure_for(int code, const std::string& message, const std::string& path)
{
    switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return fail(Status::store_read_only, path);
    case SQLITE_FULL: return fail(Status::store_disk_full);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return fail(Status::store_busy);
    default: return fail(Status::store_failed, message, code);
    }
}

Failure not_used(Failure why)
{
    return Failure{Status::store_not_used, std::move(why.detail), why.code, why.status};
}

// Makes folder and the folders above it that are missing, each readable by its owner only. The errno of the
// first that could not be made, else 0.
int make_folders(const std::string& folder, std::string& failed)
{
    // A share's name ("//server/share") is never made, only the folders inside it.
    std::size_t first = 1;
    if (folder.rfind("//", 0) == 0) {
        const std::size_t server_end = folder.find('/', 2);
        first = server_end == std::string::npos ? folder.size() : server_end + 1;
        const std::size_t share_end = folder.find('/', first);
        first = share_end == std::string::npos ? folder.size() : share_end + 1;
    }
    for (std::size_t slash = folder.find('/', first);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (const int error = make_folder(part, 0700); error != 0 && error != EEXIST) {
            failed = part;
            return error;
        }
        if (slash == std::string::npos) break;
    }
    if (const auto info = file_info(folder); !info || info->kind != FileKind::folder) {
        failed = folder;
        return ENOTDIR;
    }
    return 0;
}

std::string local_time_stamp()
{
    return time_text(std::time(nullptr), "%Y%m%d-%H%M%S");
}

bool exists(const std::string& path)
{
    return file_info(path, false).has_value();
}

// The names of a database's tables (its own bookkeeping left out), or of one table's columns.
std::set<std::string> names_of(sqlite3* db, const char* sql, const std::string& bound = {})
{
    std::set<std::string> names;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        throw SqlError{sqlite3_errcode(db), sqlite3_errmsg(db)};
    if (!bound.empty()) sqlite3_bind_text(s, 1, bound.data(), static_cast<int>(bound.size()), SQLITE_TRANSIENT);
    int code;
    while ((code = sqlite3_step(s)) == SQLITE_ROW)
        names.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    if (code != SQLITE_DONE) throw SqlError{code, sqlite3_errmsg(db)};
    return names;
}

constexpr const char* tables_sql = "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'";
constexpr const char* made_marks_sql =
    "SELECT substr(name, 6) FROM sqlite_schema WHERE type = 'view' AND name LIKE 'made\\_%' ESCAPE '\\'";
constexpr const char* columns_sql = "SELECT name FROM pragma_table_info(?1)";

// The tables this version reads and writes, each with its columns, as the layout's own statements make them.
struct Layout {
    std::map<std::string, std::set<std::string>> first;  // made with every store
    std::map<std::string, std::set<std::string>> later;  // made by decisions_sql, in stores of every age
};

const Layout& expected_layout()
{
    static const Layout layout = [] {
        Layout l;
        sqlite3* db = nullptr;
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
        sqlite3_exec(db, schema_sql, nullptr, nullptr, nullptr);
        for (const auto& table : names_of(db, tables_sql)) l.first[table] = names_of(db, columns_sql, table);
        sqlite3_exec(db, decisions_sql, nullptr, nullptr, nullptr);
        for (const auto& table : names_of(db, tables_sql))
            if (!l.first.count(table)) l.later[table] = names_of(db, columns_sql, table);
        sqlite3_close(db);
        return l;
    }();
    return layout;
}

}  // namespace

Result<std::string> results_store_path()
{
    const auto folder = user_folder(UserFolder::data);
    if (!folder) return fail(Status::store_no_folder);
    return utf8_from_path(*folder / "results.sqlite3");
}

struct ResultsStore::Impl {
    std::string path;
    Notice notice;
    sqlite3* db = nullptr;
    std::map<const char*, sqlite3_stmt*> statements;
    bool off = false;
    Failure off_reason;  // why it was switched off
    // The file this connection opened, so that a store another process has already replaced is not moved.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    ~Impl() { disconnect(); }

    void tell(const Failure& f) const
    {
        if (notice) notice(f);
    }

    [[noreturn]] void raise(int code) const { throw SqlError{code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)}; }
    void check(int code) const
    {
        if (code != SQLITE_OK) raise(code);
    }

    void exec(const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

    // A prepared statement, kept for the life of the connection; reset and unbound when the holder is done.
    class Statement {
    public:
        Statement(Impl& store, sqlite3_stmt* s) : store_(store), s_(s) {}
        ~Statement()
        {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& bind(int i, const std::string& text)
        {
            store_.check(sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
            return *this;
        }
        Statement& bind(int i, std::int64_t value)
        {
            store_.check(sqlite3_bind_int64(s_, i, value));
            return *this;
        }
        Statement& bind(int i, double value)
        {
            store_.check(sqlite3_bind_double(s_, i, value));
            return *this;
        }
        // True while there is a row.
        bool step()
        {
            const int code = sqlite3_step(s_);
            if (code == SQLITE_ROW) return true;
            if (code == SQLITE_DONE) return false;
            store_.raise(code);
        }
        void run()
        {
            while (step()) {
            }
        }
        std::int64_t integer(int column) const { return sqlite3_column_int64(s_, column); }
        double real(int column) const { return sqlite3_column_double(s_, column); }
        std::string text(int column) const
        {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s_, column));
            return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s_, column))) : "";
        }

    private:
        Impl& store_;
        sqlite3_stmt* s_;
    };

    Statement statement(const char* sql)
    {
        sqlite3_stmt*& s = statements[sql];
        if (!s) check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr));
        return Statement(*this, s);
    }

    // BEGIN IMMEDIATE takes the write lock at once: a transaction that first reads and then writes could
    // otherwise find another process's commit in between and fail without waiting.
    class Transaction {
    public:
        Transaction(Impl& store, bool writes) : store_(store) { store_.exec(writes ? "BEGIN IMMEDIATE" : "BEGIN"); }
        ~Transaction()
        {
            if (!done_) sqlite3_exec(store_.db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void commit()
        {
            store_.exec("COMMIT");
            done_ = true;
        }

    private:
        Impl& store_;
        bool done_ = false;
    };

    void disconnect()
    {
        for (auto& [sql, s] : statements) sqlite3_finalize(s);
        statements.clear();
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    std::int64_t pragma(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr));
        const int code = sqlite3_step(s);
        const std::int64_t value = code == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
        sqlite3_finalize(s);
        if (code != SQLITE_ROW && code != SQLITE_DONE) raise(code);
        return value;
    }

    enum class Found { usable, not_a_store, newer };

    // Opens the file and makes it a store when it is new. Throws SqlError when it cannot be used.
    Found connect()
    {
        // A store its owner made read-only stays as it is, even for a process that could write it anyway.
        if (const auto info = file_info(path); info && info->kind == FileKind::regular && !info->owner_may_write)
            throw SqlError{SQLITE_READONLY, "read-only"};
        const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (opened != SQLITE_OK) {
            const SqlError error{opened, db ? sqlite3_errmsg(db) : sqlite3_errstr(opened)};
            disconnect();
            throw error;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busy_wait_ms);
        if (const auto info = file_info(path)) {
            device = info->volume;
            inode = info->index;
        }
        if (sqlite3_db_readonly(db, "main") == 1) throw SqlError{SQLITE_READONLY, "read-only"};

        // Looking at the file and making the tables happen under one write lock: another process opening
        // the same new store at the same moment would otherwise see it half made and take it for damaged.
        // Taking the lock also proves that the store can be written to.
        {
            Transaction t(*this, true);
            const Found found = examine();
            if (found != Found::usable) return found;
            if (pragma("PRAGMA application_id") != store_application_id) {
                exec(schema_sql);
                exec(("PRAGMA user_version = " + std::to_string(schema_version)).c_str());
                exec(("PRAGMA application_id = " + std::to_string(store_application_id)).c_str());
            }
            add_later_tables();
            t.commit();
        }
        // Only a file known to be ours is switched to WAL, which lets one process read while another
        // writes. In WAL mode a commit is safe from a process crash without waiting for the disk; only a
        // power cut may lose the last few.
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
        return Found::usable;
    }

    // Whether the open file is a store this version can use (or an empty file it can make one of).
    Found examine()
    {
        const std::int64_t id = pragma("PRAGMA application_id");
        const std::int64_t version = pragma("PRAGMA user_version");
        if (id == store_application_id) {
            if (version > schema_version) return Found::newer;
            // A store missing a table or a column is damaged: every later run would fail on it.
            return has_layout() ? Found::usable : Found::not_a_store;
        }
        if (id != 0 || version != 0) return Found::not_a_store;
        // Another program's database, or an empty one.
        return pragma("SELECT count(*) FROM sqlite_schema") == 0 ? Found::usable : Found::not_a_store;
    }

    // Whether the tables this version reads and writes are there with their columns. A table made later that
    // a store of an older version never had does not count against it; one the store had and lost does.
    bool has_layout()
    {
        const Layout& layout = expected_layout();
        const std::set<std::string> tables = names_of(db, tables_sql);
        const std::set<std::string> made = names_of(db, made_marks_sql);
        const auto whole = [&](const std::string& table, const std::set<std::string>& columns) {
            const std::set<std::string> present = names_of(db, columns_sql, table);
            return std::includes(present.begin(), present.end(), columns.begin(), columns.end());
        };
        for (const auto& [table, columns] : layout.first)
            if (!tables.count(table) || !whole(table, columns)) return false;
        for (const auto& [table, columns] : layout.later) {
            if (tables.count(table) ? !whole(table, columns) : made.count(table) > 0) return false;
        }
        return true;
    }

    // Makes the tables a store of an older version lacks, and marks them as made.
    void add_later_tables()
    {
        exec(decisions_sql);
        for (const auto& [table, columns] : expected_layout().later) exec(made_mark_sql(table).c_str());
    }

    // Whether an error that is not damage in SQLite's eyes is damage all the same: a table or column of the
    // layout gone while the store was in use.
    bool lost_layout()
    {
        if (!db) return false;
        try {
            return !has_layout();
        } catch (const SqlError&) {
            return false;
        }
    }

    // Moves the store file (and its log) aside and says where; false when it could not be moved.
    bool move_aside(Status why)
    {
        disconnect();
        if (const auto info = file_info(path); !info || info->volume != device || info->index != inode) {
            // Another process has moved it aside already and started afresh.
            return true;
        }
        std::string aside = path + ".broken-" + local_time_stamp();
        for (int n = 2; exists(aside); ++n) aside = path + ".broken-" + local_time_stamp() + "-" + std::to_string(n);
        if (rename_path(path, aside) != 0) return false;
        if (exists(path + "-wal")) rename_path(path + "-wal", aside + "-wal");
        remove_file(path + "-shm");
        tell(fail(why, aside));
        return true;
    }

    // Opens the store, moving a bad one aside and starting afresh once. The failure when it cannot be used.
    Failure start()
    {
        for (int attempt = 0;; ++attempt) {
            Found found;
            try {
                found = connect();
                if (found == Found::usable) return {};
            } catch (const SqlError& e) {
                disconnect();
                if (!shows_damage(e.code) || attempt > 0) return failure_for(e.code, e.message, path);
                found = Found::not_a_store;
            }
            if (attempt > 0) return fail(Status::store_failed, "not a results store", SQLITE_NOTADB);
            if (!move_aside(found == Found::newer ? Status::store_from_newer : Status::store_moved_aside))
                return fail(Status::store_failed, "cannot move the damaged store aside", SQLITE_CANTOPEN);
        }
    }

    void switch_off(const Failure& why)
    {
        disconnect();
        off = true;
        off_reason = not_used(why);
        tell(off_reason);
    }

    // Runs an operation; damage found on the way moves the store aside and runs it once more on a fresh one,
    // any other failure switches the store off. fallback when it could not run.
    template <typename T, typename Operation>
    T guarded(T fallback, Operation operation)
    {
        for (int attempt = 0; !off; ++attempt) {
            try {
                return operation();
            } catch (const SqlError& e) {
                const bool damaged = shows_damage(e.code) || ((e.code & 0xff) == SQLITE_ERROR && lost_layout());
                if (!damaged || attempt > 0) {
                    switch_off(failure_for(e.code, e.message, path));
                    break;
                }
            }
            if (!move_aside(Status::store_moved_aside)) {
                switch_off(fail(Status::store_failed, "cannot move the damaged store aside", SQLITE_CANTOPEN));
                break;
            }
            if (const Failure f = start(); !f.ok()) {
                switch_off(f);
                break;
            }
        }
        return fallback;
    }

    std::vector<StoredFragment> fragments_of(std::int64_t answer)
    {
        std::vector<StoredFragment> out;
        auto s = statement(find_fragments_sql);
        s.bind(1, answer);
        while (s.step()) out.push_back({s.integer(0), s.integer(1), s.text(2), s.text(3)});
        return out;
    }
};

ResultsStore::ResultsStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ResultsStore::~ResultsStore() = default;

Result<std::unique_ptr<ResultsStore>> ResultsStore::open(const std::string& path, Notice notice)
{
    if (const std::filesystem::path parent = path_from_utf8(path).parent_path();
        !parent.empty() && parent != parent.root_path()) {
        std::string folder;
        if (const int error = make_folders(utf8_from_path(parent), folder))
            return not_used(fail(Status::folder_not_created, folder, error));
    }
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->notice = std::move(notice);
    if (const Failure f = impl->start(); !f.ok()) return not_used(f);
    return std::unique_ptr<ResultsStore>(new ResultsStore(std::move(impl)));
}

bool ResultsStore::in_use() const
{
    return !impl_->off;
}

std::optional<StoredReply> ResultsStore::find(const std::string& engine, const std::string& sentence)
{
    Impl& m = *impl_;
    return m.guarded(std::optional<StoredReply>(), [&]() -> std::optional<StoredReply> {
        Impl::Transaction t(m, false);
        auto s = m.statement(find_answer_sql);
        s.bind(1, engine).bind(2, sentence);
        if (!s.step()) return std::nullopt;
        StoredReply a;
        const std::int64_t id = s.integer(0);
        a.text = s.text(1);
        a.correct_query = s.text(2);
        a.log_id = s.integer(3);
        a.score = s.real(4);
        const std::int64_t fragment_count = s.integer(5);
        a.substituted_chars = s.integer(6) != 0;
        if (fragment_count > 0) a.fragments = m.fragments_of(id);
        // The count is written with the fragments; a difference means the file lost some of them.
        if (a.fragments.size() != static_cast<std::size_t>(fragment_count)) m.raise(SQLITE_CORRUPT);
        t.commit();
        return a;
    });
}

void ResultsStore::record_answer(const std::string& engine, const std::string& sentence, const StoredReply& reply)
{
    Impl& m = *impl_;
    m.guarded(0, [&] {
        Impl::Transaction t(m, true);
        std::int64_t id = 0;
        bool changed = true;
        {
            auto s = m.statement(find_answer_sql);
            s.bind(1, engine).bind(2, sentence);
            if (s.step()) {
                id = s.integer(0);
                changed = s.text(1) != reply.text || s.text(2) != reply.correct_query ||
                          (s.integer(6) != 0) != reply.substituted_chars ||
                          (s.integer(5) > 0 ? m.fragments_of(id) : std::vector<StoredFragment>{}) != reply.fragments;
            }
        }
        const auto count = static_cast<std::int64_t>(reply.fragments.size());
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        if (id == 0) {
            m.statement(insert_answer_sql)
                .bind(1, engine)
                .bind(2, sentence)
                .bind(3, reply.text)
                .bind(4, reply.correct_query)
                .bind(5, reply.log_id)
                .bind(6, reply.score)
                .bind(7, count)
                .bind(8, std::int64_t{reply.substituted_chars})
                .bind(9, now)
                .run();
            id = sqlite3_last_insert_rowid(m.db);
        } else {
            m.statement(update_answer_sql)
                .bind(1, id)
                .bind(2, reply.text)
                .bind(3, reply.correct_query)
                .bind(4, reply.log_id)
                .bind(5, reply.score)
                .bind(6, count)
                .bind(7, std::int64_t{reply.substituted_chars})
                .bind(8, now)
                .run();
            if (changed) m.statement(delete_fragments_sql).bind(1, id).run();
        }
        if (changed) {
            for (std::size_t i = 0; i < reply.fragments.size(); ++i) {
                const StoredFragment& f = reply.fragments[i];
                m.statement(insert_fragment_sql)
                    .bind(1, id)
                    .bind(2, static_cast<std::int64_t>(i))
                    .bind(3, f.begin_pos)
                    .bind(4, f.end_pos)
                    .bind(5, f.ori_frag)
                    .bind(6, f.correct_frag)
                    .run();
            }
        }
        t.commit();
        return 0;
    });
}

Result<std::size_t> ResultsStore::forget_answers(const std::vector<std::string>& sentences)
{
    Impl& m = *impl_;
    std::optional<std::size_t> forgotten = m.guarded(std::optional<std::size_t>(), [&] {
        Impl::Transaction t(m, true);
        std::size_t n = 0;
        for (const auto& sentence : sentences) {
            auto s = m.statement(forget_answer_sql);
            s.bind(1, sentence);
            while (s.step()) {
                m.statement(delete_fragments_sql).bind(1, s.integer(0)).run();
                ++n;
            }
        }
        t.commit();
        return std::optional<std::size_t>(n);
    });
    if (!forgotten) return m.off_reason;
    return *forgotten;
}

void ResultsStore::record_decision(const FindingDecision& d)
{
    Impl& m = *impl_;
    m.guarded(0, [&] {
        Impl::Transaction t(m, true);
        m.statement(record_decision_sql)
            .bind(1, d.sentence)
            .bind(2, d.ori_frag)
            .bind(3, d.correct_frag)
            .bind(4, d.source)
            .bind(5, d.document)
            .bind(6, static_cast<std::int64_t>(d.decision))
            .bind(7, d.decided_at ? d.decided_at : static_cast<std::int64_t>(std::time(nullptr)))
            .run();
        t.commit();
        return 0;
    });
}

namespace {

// The decisions that turn a finding down, as the statements take them (?8, ?9).
template <typename Statement>
Statement& bind_turned_down(Statement& s, const DecisionPolicy& policy)
{
    const auto code = [](Decision d) { return static_cast<std::int64_t>(d); };
    const std::vector<Decision>& down = policy.turned_down;
    s.bind(8, code(down.empty() ? Decision::rejected : down.front()));
    s.bind(9, code(down.empty() ? Decision::rejected : down.back()));
    return s;
}

}  // namespace

std::vector<DismissedFragment> ResultsStore::dismissed_in(const std::string& sentence, const DecisionPolicy& policy)
{
    Impl& m = *impl_;
    return m.guarded(std::vector<DismissedFragment>(), [&] {
        std::vector<DismissedFragment> out;
        auto s = m.statement(dismissed_sql);
        s.bind(1, sentence);
        bind_turned_down(s, policy);
        while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2)});
        return out;
    });
}

std::vector<LearnedException> ResultsStore::learned_exceptions(const DecisionPolicy& policy)
{
    Impl& m = *impl_;
    return m.guarded(std::vector<LearnedException>(), [&] {
        std::vector<LearnedException> out;
        {
            auto s = m.statement(exceptions_sql);
            bind_turned_down(s, policy).bind(7, static_cast<std::int64_t>(policy.exception_documents));
            while (s.step()) out.push_back({{s.text(0), s.text(1), s.text(2)}, {}});
        }
        for (auto& e : out) {
            auto s = m.statement(exception_documents_sql);
            s.bind(1, e.pair.ori_frag).bind(2, e.pair.correct_frag).bind(3, e.pair.source);
            bind_turned_down(s, policy);
            while (s.step()) e.documents.push_back(s.text(0));
        }
        return out;
    });
}

Result<std::size_t> ResultsStore::forget_learned_exceptions(const DecisionPolicy& policy)
{
    Impl& m = *impl_;
    std::optional<std::size_t> forgotten = m.guarded(std::optional<std::size_t>(), [&] {
        Impl::Transaction t(m, true);
        std::size_t pairs = 0;
        {
            auto s = m.statement(exceptions_sql);
            bind_turned_down(s, policy).bind(7, static_cast<std::int64_t>(policy.exception_documents));
            while (s.step()) ++pairs;
        }
        {
            auto s = m.statement(forget_exceptions_sql);
            bind_turned_down(s, policy).bind(7, static_cast<std::int64_t>(policy.exception_documents));
            s.run();
        }
        t.commit();
        return std::optional<std::size_t>(pairs);
    });
    if (!forgotten) return m.off_reason;
    return *forgotten;
}

std::vector<DecisionCount> ResultsStore::decision_counts()
{
    Impl& m = *impl_;
    return m.guarded(std::vector<DecisionCount>(), [&] {
        std::vector<DecisionCount> out;
        auto s = m.statement(decision_counts_sql);
        s.bind(1, static_cast<std::int64_t>(Decision::accepted))
            .bind(2, static_cast<std::int64_t>(Decision::rejected))
            .bind(3, static_cast<std::int64_t>(Decision::ignored));
        while (s.step())
            out.push_back({s.text(0), static_cast<std::size_t>(s.integer(1)), static_cast<std::size_t>(s.integer(2)),
                           static_cast<std::size_t>(s.integer(3))});
        return out;
    });
}

void ResultsStore::record_copy(const std::string& copy, const CopyRecord& record)
{
    Impl& m = *impl_;
    m.guarded(0, [&] {
        Impl::Transaction t(m, true);
        m.statement(forget_copy_marks_sql).bind(1, copy).run();
        m.statement(forget_review_copy_sql).bind(1, copy).run();
        m.statement(forget_review_sentences_sql).bind(1, copy).run();
        m.statement(forget_review_stretches_sql).bind(1, copy).run();
        m.statement(insert_review_copy_sql)
            .bind(1, copy)
            .bind(2, record.document)
            .bind(3, static_cast<std::int64_t>(record.paragraphs))
            .bind(4, static_cast<std::int64_t>(record.listed))
            .bind(5, record.written_size)
            .bind(6, record.written_digest)
            .run();
        for (std::size_t i = 0; i < record.sentences.size(); ++i) {
            const CopySentence& k = record.sentences[i];
            m.statement(insert_review_sentence_sql)
                .bind(1, copy)
                .bind(2, static_cast<std::int64_t>(i))
                .bind(3, k.paragraph == CopySentence::unknown ? std::int64_t{-1} : static_cast<std::int64_t>(k.paragraph))
                .bind(4, static_cast<std::int64_t>(k.begin))
                .bind(5, k.text)
                .bind(6, k.before)
                .bind(7, k.after)
                .run();
            for (std::size_t j = 0; j < k.stretches.size(); ++j) {
                const CopyStretch& c = k.stretches[j];
                m.statement(insert_review_stretch_sql)
                    .bind(1, copy)
                    .bind(2, static_cast<std::int64_t>(i))
                    .bind(3, static_cast<std::int64_t>(j))
                    .bind(4, static_cast<std::int64_t>(c.begin))
                    .bind(5, c.ori)
                    .bind(6, c.fix)
                    .bind(7, c.ori_frag)
                    .bind(8, c.correct_frag)
                    .bind(9, c.source)
                    .run();
            }
        }
        t.commit();
        return 0;
    });
}

namespace {

// A copy as an earlier version recorded it, a row per finding with its whole sentence as sent and a few
// characters around the stretch: the rows of one sentence become one sentence, each stretch placed by those
// characters, its place in the document unknown.
struct LegacyMark {
    std::string document, sentence, before, after, left, right, ori_frag, correct_frag, source;
};

CopyRecord record_of_legacy(const std::vector<LegacyMark>& marks)
{
    CopyRecord record;
    record.document = marks.front().document;
    for (const LegacyMark& k : marks) {
        const std::string& text = k.sentence;
        if (record.sentences.empty() || record.sentences.back().text != text ||
            record.sentences.back().after != k.after || record.sentences.back().before != k.before) {
            CopySentence s;
            s.text = text;
            s.before = k.before;
            s.after = k.after;
            record.sentences.push_back(std::move(s));
        }
        CopySentence& s = record.sentences.back();
        const std::size_t with_context = text.find(k.left + k.ori_frag + k.right);
        const std::size_t begin =
            with_context != std::string::npos ? with_context + k.left.size() : text.find(k.ori_frag);
        if (begin == std::string::npos || k.ori_frag.empty()) continue;
        const bool overlaps = !s.stretches.empty() && s.stretches.back().begin + s.stretches.back().ori.size() > begin;
        if (overlaps) continue;
        s.stretches.push_back({begin, k.ori_frag, k.correct_frag, k.ori_frag, k.correct_frag, k.source});
    }
    std::erase_if(record.sentences, [](const CopySentence& s) { return s.stretches.empty(); });
    return record;
}

}  // namespace

std::optional<CopyRecord> ResultsStore::copy_record(const std::string& copy)
{
    Impl& m = *impl_;
    return m.guarded(std::optional<CopyRecord>(), [&]() -> std::optional<CopyRecord> {
        CopyRecord record;
        {
            auto s = m.statement(review_copy_sql);
            s.bind(1, copy);
            if (!s.step()) {
                std::vector<LegacyMark> legacy;
                auto l = m.statement(copy_marks_sql);
                l.bind(1, copy);
                while (l.step())
                    legacy.push_back({l.text(0), l.text(1), l.text(2), l.text(3), l.text(4), l.text(5), l.text(6),
                                      l.text(7), l.text(8)});
                if (legacy.empty()) return std::nullopt;
                return record_of_legacy(legacy);
            }
            record.document = s.text(0);
            record.paragraphs = static_cast<std::size_t>(s.integer(1));
            record.listed = static_cast<std::size_t>(s.integer(2));
            record.written_size = s.integer(3);
            record.written_digest = s.text(4);
        }
        {
            auto s = m.statement(review_sentences_sql);
            s.bind(1, copy);
            while (s.step()) {
                CopySentence k;
                const std::int64_t paragraph = s.integer(0);
                k.paragraph = paragraph < 0 ? CopySentence::unknown : static_cast<std::size_t>(paragraph);
                k.begin = static_cast<std::size_t>(s.integer(1));
                k.text = s.text(2);
                k.before = s.text(3);
                k.after = s.text(4);
                record.sentences.push_back(std::move(k));
            }
        }
        auto s = m.statement(review_stretches_sql);
        s.bind(1, copy);
        while (s.step()) {
            const auto sentence = static_cast<std::size_t>(s.integer(0));
            if (sentence >= record.sentences.size()) continue;
            record.sentences[sentence].stretches.push_back(
                {static_cast<std::size_t>(s.integer(1)), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6)});
        }
        return record;
    });
}

std::vector<std::string> ResultsStore::copies()
{
    Impl& m = *impl_;
    return m.guarded(std::vector<std::string>(), [&] {
        std::vector<std::string> out;
        auto s = m.statement(copies_named_sql);
        while (s.step()) out.push_back(s.text(0));
        return out;
    });
}

}  // namespace platform
