#pragma once

// 澄文匣工作台: the documents to check, how to check them, the run with its progress and status, and the
// findings with what can be done about them.

#include "workbench/check_runner.h"
#include "workbench/copy_remake.h"
#include "workbench/findings.h"
#include "workbench/workbench_settings.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSet>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTextEdit;

namespace platform {
class CredentialStore;
}

namespace workbench {

// Where the window keeps and finds things; each has the real place as its default.
struct WorkbenchEnvironment {
    QString settings_path = default_settings_path();
    platform::CredentialStore* secrets = nullptr;  // nothing: the system keyring (service "chengwenxia")
    std::string store_path;                        // the results store; empty: the default place
    std::string typos_path;                        // empty: the default places of the word files
    std::string known_words_path;
    std::function<bool(const QUrl&)> open_url;     // empty: QDesktopServices::openUrl
    // Where the service's credentials are looked for besides the settings and the keyring: the environment
    // (empty: the process's) and the window program's info.pkl (empty: none).
    std::function<std::optional<std::string>(const char*)> environment;
    std::filesystem::path info_pkl = "info.pkl";
    // Where the document list is kept between runs; empty: it is not (the program names the per-user place,
    // default_document_list_path()).
    QString documents_path;
    // LibreOffice's program, for .doc, .wps, .rtf and .odt; nothing: looked for on the search path; empty:
    // none installed.
    std::optional<QString> office_program;
    // The client of the service; empty: the real one.
    std::function<std::unique_ptr<analysis::CorrectionClient>(const analysis::ServiceCredentials&,
                                                              const std::string& endpoint)>
        make_service;
};

class WorkbenchWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit WorkbenchWindow(WorkbenchEnvironment environment = {}, QWidget* parent = nullptr);
    ~WorkbenchWindow() override;

    // Lists documents and the .docx files under folders.
    void add_paths(const std::vector<std::filesystem::path>& paths);
    // 开始检测: the documents not checked yet (all again when every one is); false when nothing started, and
    // why in the status area.
    bool start_check();
    // 重新检测所选: the selected documents, whatever their state; false when nothing started, and why.
    bool check_selected();
    // 停止: after the sentence in flight.
    void stop_check();
    bool running() const { return runner_.running(); }
    // True when no decision or word file is still being saved.
    bool saved() const { return background_.idle(); }

    // The status area's text.
    QString status_text() const;
    analysis::Engine engine() const;

    DocumentModel documents;
    FindingsModel findings;

    // The controls, named as they are labelled.
    QPushButton* add_files_button;
    QPushButton* add_folder_button;
    QPushButton* remove_button;
    QPushButton* clear_button;
    QPushButton* settings_button;
    QPushButton* about_button;
    QPushButton* word_lists_button;
    QComboBox* engine_box;
    QCheckBox* semicolon_box;
    QCheckBox* copy_box;
    QCheckBox* fresh_box;
    QCheckBox* suggestions_box;
    QCheckBox* official_box;
    QPushButton* start_button;
    QPushButton* stop_button;
    QPushButton* recheck_button;
    QProgressBar* progress;
    QLabel* time_left;
    QTableView* document_view;
    QTableView* findings_view;
    QTextEdit* paragraph_view;
    QPushButton* dismiss_button;
    QPushButton* known_word_button;
    QPushButton* copy_suggestion_button;
    QPushButton* open_report_button;
    QPushButton* open_copy_button;
    QPushButton* learn_button;
    QPushButton* open_folder_button;
    QPushButton* export_button;
    QPlainTextEdit* status;

    // The actions on the selected finding and document.
    void dismiss_selected();
    void add_selected_to_known_words();
    // A word just made known: its findings leave the list and the export, as they will leave the next check.
    void take_out_known_word(const std::string& word);
    void copy_selected_suggestion();
    void open_report();
    void open_copy();
    void open_folder();
    // Reads the selected document's reviewed copy after the user worked on it and records their decisions
    // (in the background); what was learnt goes to the status area.
    void learn_from_copy();
    // 导出: the findings of the selected documents (all when none is selected) into file, .xlsx or .csv, written
    // in the background; the outcome goes to the status area. False (and why in the status area) when nothing
    // was started.
    bool export_findings(const QString& file);
    // The text of the about box: what the program is, and how often each source's findings were taken or
    // turned down (as last read from the results store on the worker: when the box is opened, and after each
    // decision made here).
    QString about_text();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    void add_files();
    void add_folder();
    void open_settings();
    void open_word_lists();
    void choose_export_file();
    void show_time_left(const QString& text);
    // Writes the document list for the next start, in the background.
    void keep_document_list();
    // Adds a line to the status area unless one with this key was shown in this run.
    void note(const QString& key, const QString& text);
    void on_started(int row);
    void on_progress(int row, qulonglong done, qulonglong total);
    void on_finished(int row, std::shared_ptr<const DocumentOutcome> outcome);
    void on_run_over(bool stopped_by_user);
    // Checks these rows; false when nothing started, and why.
    bool start_rows(const std::vector<int>& rows);
    // What a check started now goes by: the options, the word files as they are on disk, the decisions made.
    std::string check_basis() const;
    // After 忽略 or 加入已知词语: the reviewed copies of these documents made again in the background, less what
    // was taken out; 状态 says what became of each. A document the run going on has yet to finish gets its
    // copy from that check (and made again when it is done, if need be).
    void remake_copies(const std::vector<int>& rows);
    void on_copies_remade(std::vector<RemadeCopy> remade);
    // Lets go of what the window held on the worker (outcomes replaced, with all their findings).
    template <typename T>
    void let_go(T held);
    // The rows of documents with a reviewed copy and a finding for which holds.
    std::vector<int> documents_with_copies(const std::function<bool(const analysis::PlacedFinding&)>& holds) const;
    // 检测结果 again from the documents shown (a change of what is shown).
    void show_findings();
    // Whether 检测结果 shows the document at this row.
    bool shows_document(int row) const;
    void show_paragraph();
    void update_actions();
    std::optional<int> selected_document() const;
    std::optional<int> selected_finding() const;
    // The stored secret, asked for once; empty when there is none.
    QString secret();
    // The results store's path; empty (and said why) when there is none.
    std::string store_path();
    bool open(const std::filesystem::path& path);
    // Reads how often each source's findings were taken or turned down on the worker, then runs `then` on the
    // window's thread: the window never waits on the results store.
    void read_decision_counts(std::function<void()> then);
    void remember();

    WorkbenchEnvironment env_;
    std::unique_ptr<platform::CredentialStore> own_secrets_;
    WorkbenchSettings settings_;
    std::optional<QString> secret_;
    CheckRunner runner_;
    QSet<QString> noted_;
    std::set<std::string> dismissed_;
    QElapsedTimer document_clock_;
    std::shared_ptr<DocumentTurns> turns_ = std::make_shared<DocumentTurns>();
    std::map<std::filesystem::path, bool> remaking_;  // copies being made again: asked again meanwhile
    TaskQueue background_;  // last: its jobs post to the window, which outlives them
    int checking_row_ = -1;
    QString decisions_text_ = QStringLiteral("…");  // the about box's decision counts, as last read on the worker
    int decisions_made_ = 0;      // 忽略, 加入已知词语 and 从校对稿学习 in this window
    std::string run_basis_;       // check_basis() of the run going on
    std::vector<int> run_rows_;   // the rows of the run going on, in order
    int run_started_ = 0;         // how many of them have started
    QElapsedTimer run_clock_;
};

}  // namespace workbench
