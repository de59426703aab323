/*
 * Builds the workbench's main window: the controls, the document list, and the findings of the
 * selected documents. Checks run through CheckRunner, whose signals come back to on_started,
 * on_progress, on_finished and on_run_over on the window's thread. Every use of the results store,
 * the word files and the document list file is pushed to the background TaskQueue, and each job
 * posts its outcome back through a queued invokeMethod, so the window never waits. Each finished
 * document records the check_basis its run used, and start_check compares it with the current
 * basis to find documents checked under other options, word files or decisions. Decisions raise a
 * counter in that basis and have the affected reviewed copies made again, one job at a time per
 * document.
 */
#include "workbench/workbench_window.h"

#include "workbench/app_setup.h"
#include "workbench/dialogs.h"
#include "workbench/document_list_file.h"
#include "workbench/office_documents.h"
#include "workbench/labelled_combo_box.h"

#include "analysis/decisions.h"
#include "analysis/engines.h"
#include "analysis/learning.h"
#include "analysis/user_store.h"
#include "platform/file_system.h"
#include "platform_qt/credential_store.h"
#include "platform_qt/ui_helpers.h"
#include "settings/credentials.h"
#include "settings/word_lists.h"

#include <QAccessible>
#include <QMessageBox>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace workbench {

using platform::qs;
using platform::u8;

namespace {

QPushButton* button(const QString& label, const QString& tip = {})
{
    auto* b = named(new QPushButton(label), label);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

QCheckBox* check_box(const QString& label, bool on, const QString& tip)
{
    auto* b = named(new QCheckBox(label), label);
    b->setChecked(on);
    b->setToolTip(tip);
    return b;
}

// A table of whole rows, read by a screen reader under its label.
QTableView* table(const QString& label)
{
    auto* view = named(new QTableView, label);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // Rows of one height: a long list lays out without measuring each row.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

// Keeps text as the widget's accessible description and tells assistive technology it changed: the name stays
// the label's, so a screen reader says which control changed, then what it says now.
void describe_for_screen_readers(QWidget* widget, const QString& text)
{
    if (widget->accessibleDescription() == text) return;
    widget->setAccessibleDescription(text);
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

// How often each source's findings were taken or turned down, as the about box says it.
QString decisions_text(const std::vector<platform::DecisionCount>& counts)
{
    if (counts.empty()) return QStringLiteral("还没有记录任何决定：在校对稿中接受或拒绝修订后，用“从校对稿学习”读回。");
    QString text = QStringLiteral("你对各来源结果的决定：\n");
    for (const auto& c : counts) {
        text += QStringLiteral("%1：接受 %2，拒绝 %3，忽略 %4\n")
                    .arg(qs(analysis::decision_source_name(c.source)))
                    .arg(c.accepted)
                    .arg(c.rejected)
                    .arg(c.ignored);
    }
    return text;
}

}  // namespace

// Fills in each part of the environment left empty, builds the controls, connects the runner, and
// then restores the window's size and the document list.
WorkbenchWindow::WorkbenchWindow(WorkbenchEnvironment environment, QWidget* parent)
    : QMainWindow(parent), env_(std::move(environment)), settings_(load_settings(env_.settings_path))
{
    // The keyring store made here is owned by own_secrets_ and lives as long as the window, so
    // env_.secrets stays valid for every use.
    if (!env_.secrets) {
        own_secrets_ = std::make_unique<platform::KeychainStore>();
        env_.secrets = own_secrets_.get();
    }
    // Both defaults apply only when neither word file is given; giving one path leaves the other
    // empty.
    if (env_.typos_path.empty() && env_.known_words_path.empty()) {
        env_.typos_path = settings::default_typos_path();
        env_.known_words_path = settings::default_known_words_path();
    }
    if (!env_.open_url) env_.open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // An office program given as empty means none is installed; only one left unset is searched
    // for.
    documents.office_program = env_.office_program ? *env_.office_program : find_office_program();
    // build comes before the connections and update_actions, which use the controls it makes.
    build();
    connect(&runner_, &CheckRunner::document_started, this, &WorkbenchWindow::on_started);
    connect(&runner_, &CheckRunner::document_progress, this, &WorkbenchWindow::on_progress);
    connect(&runner_, &CheckRunner::document_finished, this, &WorkbenchWindow::on_finished);
    connect(&runner_, &CheckRunner::notice, this, &WorkbenchWindow::note);
    connect(&runner_, &CheckRunner::finished, this, &WorkbenchWindow::on_run_over);
    // Restored after build, so the saved size and place replace the 980×720 that build set.
    if (!settings_.geometry.isEmpty()) restoreGeometry(settings_.geometry);
    load_document_list(env_.documents_path, documents);
    update_actions();
}

WorkbenchWindow::~WorkbenchWindow()
{
    // Stops the run before the members are torn down.
    runner_.stop();
}

void WorkbenchWindow::build()
{
    setWindowTitle(QStringLiteral("澄文匣工作台"));
    setAccessibleName(QStringLiteral("澄文匣工作台"));
    setAcceptDrops(true);
    resize(980, 720);

    add_files_button = button(QStringLiteral("添加文件"), QStringLiteral("选择要检测的 .docx 文档（Ctrl+O）"));
    add_files_button->setShortcut(QKeySequence::Open);
    add_folder_button = button(QStringLiteral("添加文件夹"), QStringLiteral("添加文件夹及其子文件夹中的全部 .docx 文档"));
    remove_button = button(QStringLiteral("移除"), QStringLiteral("从列表中移除选中的文档"));
    clear_button = button(QStringLiteral("清除已完成"), QStringLiteral("从列表中移除已完成、失败和跳过的文档"));
    settings_button = button(QStringLiteral("设置"), QStringLiteral("在线服务的 APP_ID、API_KEY、SECRET_KEY、请求间隔和服务地址"));
    word_lists_button = button(QStringLiteral("词表"), QStringLiteral("自己的错别字对照和已知词语"));
    about_button = button(QStringLiteral("关于"), QStringLiteral("澄文匣工作台，以及每条规则的结果被接受和拒绝了多少次"));
    connect(add_files_button, &QPushButton::clicked, this, &WorkbenchWindow::add_files);
    connect(add_folder_button, &QPushButton::clicked, this, &WorkbenchWindow::add_folder);
    connect(remove_button, &QPushButton::clicked, this, [this] {
        std::vector<int> rows;
        for (const QModelIndex& i : document_view->selectionModel()->selectedRows()) rows.push_back(i.row());
        documents.remove_rows(rows);
        show_findings();
        update_actions();
    });
    connect(clear_button, &QPushButton::clicked, this, [this] {
        documents.clear_finished();
        show_findings();
        update_actions();
    });
    connect(settings_button, &QPushButton::clicked, this, &WorkbenchWindow::open_settings);
    // The counts are read on the worker; the box opens once they are there.
    connect(about_button, &QPushButton::clicked, this, [this] {
        read_decision_counts([this] { QMessageBox::about(this, QStringLiteral("关于澄文匣工作台"), about_text()); });
    });
    connect(word_lists_button, &QPushButton::clicked, this, &WorkbenchWindow::open_word_lists);

    auto* engine_label = new QLabel(QStringLiteral("检测方式"));
    engine_box = named(new LabelledComboBox, QStringLiteral("检测方式"));
    engine_label->setBuddy(engine_box);
    engine_box->addItem(QStringLiteral("在线服务"), static_cast<int>(analysis::Engine::service));
    engine_box->addItem(QStringLiteral("内置检查"), static_cast<int>(analysis::Engine::local));
    engine_box->addItem(QStringLiteral("两者"), static_cast<int>(analysis::Engine::both));
    engine_box->setToolTip(QStringLiteral("在线服务需要 APP_ID、API_KEY 和 SECRET_KEY；内置检查不联网，无需账号"));
    // Each item's data is an Engine cast to int; findData finds the item of the preselected
    // engine, and engine() casts the data back.
    engine_box->setCurrentIndex(engine_box->findData(static_cast<int>(preselected_engine(settings_))));
    connect(engine_box, &QComboBox::currentIndexChanged, this, [this] {
        // The new choice goes into settings_ at once and is written to disk the next time remember
        // runs.
        settings_.engine = engine();
        update_actions();
    });
    semicolon_box = check_box(QStringLiteral("中文分号分句"), settings_.at_semicolon, QStringLiteral("在“；”处也切分句子"));
    copy_box = check_box(QStringLiteral("生成校对稿"), settings_.reviewed_copy,
                         QStringLiteral("为有错误的文档生成带修订和批注的校对稿（*_校对.docx）"));
    // Never read from or written to the settings: every start begins with it off.
    fresh_box = check_box(QStringLiteral("重新检测全部"), false, QStringLiteral("不使用以前记录的在线服务答复，全部重新发送"));
    suggestions_box = check_box(QStringLiteral("建议"), settings_.suggestions,
                                QStringLiteral("内置检查也给出多数情况下成立的建议（如“三、五天”→“三五天”）"));
    official_box = check_box(QStringLiteral("公文"), settings_.official_profile,
                             QStringLiteral("按党政机关公文格式（GB/T 9704—2012）检查日期和发文字号"));

    start_button = button(QStringLiteral("开始检测"), QStringLiteral("依次检测列表中的文档（F5）"));
    start_button->setShortcut(QKeySequence(Qt::Key_F5));
    start_button->setDefault(true);
    stop_button = button(QStringLiteral("停止"), QStringLiteral("检测完当前句子后停止；下次从停下的地方继续（Esc）"));
    stop_button->setShortcut(QKeySequence(Qt::Key_Escape));
    // Ctrl+Q closes the window on every system, as in most programs here (Windows' own Alt+F4 works too).
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &QWidget::close);
    recheck_button = button(QStringLiteral("重新检测所选"), QStringLiteral("再次检测选中的文档，不论它们是否已经检测过"));
    connect(start_button, &QPushButton::clicked, this, [this] { start_check(); });
    connect(recheck_button, &QPushButton::clicked, this, [this] { check_selected(); });
    connect(stop_button, &QPushButton::clicked, this, &WorkbenchWindow::stop_check);
    progress = named(new QProgressBar, QStringLiteral("进度"));
    progress->setFormat(QStringLiteral("%v/%m 句"));
    progress->reset();  // no figures before a check: "0/100 句" would mean nothing
    time_left = named(new QLabel, QStringLiteral("剩余时间"));

    auto* documents_label = new QLabel(QStringLiteral("文档列表"));
    document_view = table(QStringLiteral("文档列表"));
    documents_label->setBuddy(document_view);
    document_view->setModel(&documents);
    document_view->horizontalHeader()->resizeSection(0, 260);
    document_view->horizontalHeader()->resizeSection(1, 200);
    // A change in the selected documents rebuilds the findings list from them.
    connect(document_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        show_findings();
        update_actions();
    });

    auto* findings_label = new QLabel(QStringLiteral("检测结果"));
    findings_view = table(QStringLiteral("检测结果"));
    findings_label->setBuddy(findings_view);
    // One finding at a time: the actions and the paragraph view each act on a single finding.
    findings_view->setSelectionMode(QAbstractItemView::SingleSelection);
    findings_view->setModel(&findings);
    findings_view->setItemDelegateForColumn(FindingsModel::sentence_column, new StretchDelegate(findings_view));
    findings_view->horizontalHeader()->resizeSection(FindingsModel::sentence_column, 420);
    findings_view->horizontalHeader()->resizeSection(FindingsModel::suggestion_column, 180);
    findings_view->horizontalHeader()->resizeSection(FindingsModel::source_column, 150);
    connect(findings_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        show_paragraph();
        update_actions();
    });

    paragraph_view = named(new QTextEdit, QStringLiteral("所在段落"));
    paragraph_view->setReadOnly(true);
    paragraph_view->setPlaceholderText(QStringLiteral("选中一条检测结果，这里显示它所在的段落"));
    dismiss_button = button(QStringLiteral("忽略"), QStringLiteral("以后不再为这个句子报告这处错误，校对稿中也不再标出"));
    known_word_button = button(QStringLiteral("加入已知词语"), QStringLiteral("把被标出的词语加入已知词语，以后不再标出"));
    copy_suggestion_button = button(QStringLiteral("复制建议"), QStringLiteral("把按建议改正后的整句复制到剪贴板"));
    open_report_button = button(QStringLiteral("打开报告"), QStringLiteral("用默认程序打开选中文档的报告"));
    open_copy_button = button(QStringLiteral("打开校对稿"), QStringLiteral("用默认程序打开选中文档的校对稿"));
    learn_button = button(QStringLiteral("从校对稿学习"),
                          QStringLiteral("读取在Word、WPS或LibreOffice中处理过的校对稿：被拒绝的修订以后不再报告"));
    open_folder_button = button(QStringLiteral("打开所在文件夹"), QStringLiteral("打开报告和校对稿所在的文件夹"));
    export_button = button(QStringLiteral("导出"), QStringLiteral("把选中文档（未选中时为全部文档）的检测结果导出为 Excel 表格（.xlsx）或 CSV 文件"));
    connect(export_button, &QPushButton::clicked, this, &WorkbenchWindow::choose_export_file);
    connect(dismiss_button, &QPushButton::clicked, this, &WorkbenchWindow::dismiss_selected);
    connect(known_word_button, &QPushButton::clicked, this, &WorkbenchWindow::add_selected_to_known_words);
    connect(copy_suggestion_button, &QPushButton::clicked, this, &WorkbenchWindow::copy_selected_suggestion);
    connect(open_report_button, &QPushButton::clicked, this, &WorkbenchWindow::open_report);
    connect(open_copy_button, &QPushButton::clicked, this, &WorkbenchWindow::open_copy);
    connect(learn_button, &QPushButton::clicked, this, &WorkbenchWindow::learn_from_copy);
    connect(open_folder_button, &QPushButton::clicked, this, &WorkbenchWindow::open_folder);

    auto* status_label = new QLabel(QStringLiteral("状态"));
    status = named(new QPlainTextEdit, QStringLiteral("状态"));
    status_label->setBuddy(status);
    status->setReadOnly(true);
    // At most 200 lines are kept; older ones drop off the top.
    status->setMaximumBlockCount(200);
    // Four lines of the current font high, plus a margin.
    status->setFixedHeight(status->fontMetrics().lineSpacing() * 4 + 12);
    // Each new line is told to assistive technology as the area's description: a screen reader reads out what
    // happened without the user moving there.
    connect(status, &QPlainTextEdit::textChanged, this,
            [this] { describe_for_screen_readers(status, status->document()->lastBlock().text()); });

    // Rows: documents, options, run, lists, finding actions, status.
    auto* files_row = new QHBoxLayout;
    for (QWidget* w : {add_files_button, add_folder_button, remove_button, clear_button}) files_row->addWidget(w);
    files_row->addStretch();
    files_row->addWidget(word_lists_button);
    files_row->addWidget(settings_button);
    files_row->addWidget(about_button);

    auto* options_row = new QHBoxLayout;
    options_row->addWidget(engine_label);
    options_row->addWidget(engine_box);
    for (QWidget* w : {semicolon_box, copy_box, fresh_box, suggestions_box, official_box}) options_row->addWidget(w);
    options_row->addStretch();

    auto* run_row = new QHBoxLayout;
    run_row->addWidget(start_button);
    run_row->addWidget(stop_button);
    run_row->addWidget(recheck_button);
    run_row->addWidget(progress, 1);
    run_row->addWidget(time_left);

    auto* documents_pane = new QWidget;
    auto* documents_layout = new QVBoxLayout(documents_pane);
    documents_layout->setContentsMargins(0, 0, 0, 0);
    documents_layout->addWidget(documents_label);
    documents_layout->addWidget(document_view);
    auto* results_row = new QHBoxLayout;
    for (QWidget* w : {open_report_button, open_copy_button, learn_button, open_folder_button, export_button})
        results_row->addWidget(w);
    results_row->addStretch();
    documents_layout->addLayout(results_row);

    auto* findings_pane = new QWidget;
    auto* findings_layout = new QVBoxLayout(findings_pane);
    findings_layout->setContentsMargins(0, 0, 0, 0);
    findings_layout->addWidget(findings_label);
    findings_layout->addWidget(findings_view, 3);
    auto* actions_row = new QHBoxLayout;
    for (QWidget* w : {dismiss_button, known_word_button, copy_suggestion_button}) actions_row->addWidget(w);
    actions_row->addStretch();
    findings_layout->addLayout(actions_row);
    findings_layout->addWidget(paragraph_view, 1);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(documents_pane);
    splitter->addWidget(findings_pane);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({260, 440});

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(files_row);
    layout->addLayout(options_row);
    layout->addLayout(run_row);
    layout->addWidget(splitter, 1);
    layout->addWidget(status_label);
    layout->addWidget(status);
    setCentralWidget(central);
}

analysis::Engine WorkbenchWindow::engine() const
{
    // The item's data is the Engine value that build stored with it.
    return static_cast<analysis::Engine>(engine_box->currentData().toInt());
}

void WorkbenchWindow::show_time_left(const QString& text)
{
    time_left->setText(text);
    describe_for_screen_readers(time_left, text);
}

QString WorkbenchWindow::status_text() const
{
    return status->toPlainText();
}

void WorkbenchWindow::note(const QString& key, const QString& text)
{
    // noted_ is emptied when a check starts, so each key is said at most once per run. Keys such
    // as "copy:" plus a document's name let each document have its own line.
    if (noted_.contains(key)) return;
    noted_.insert(key);
    status->appendPlainText(text);
}

void WorkbenchWindow::add_paths(const std::vector<std::filesystem::path>& paths)
{
    const int before = documents.rowCount();
    // expand_paths is told whether an office program is there, so the other kinds of document can
    // be taken only when they can be converted.
    documents.add(expand_paths(paths, !documents.office_program.isEmpty()));
    // A count that did not grow means every path was already listed or led to no document. Adding
    // no paths at all says nothing.
    if (documents.rowCount() == before && !paths.empty())
        status->appendPlainText(QStringLiteral("没有新的文档可添加（已在列表中，或文件夹中没有 .docx 文档）"));
    update_actions();
}

void WorkbenchWindow::add_files()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("添加文件"), settings_.last_folder,
                                                            QStringLiteral("Word 文档 (*.docx);;"
                                                                           "其他文档，经 LibreOffice 转换 (*.doc *.wps *.rtf *.odt);;"
                                                                           "所有文件 (*)"));
    if (files.isEmpty()) return;
    // The folder of the first file chosen is where the next file dialog opens.
    settings_.last_folder = QFileInfo(files.front()).absolutePath();
    std::vector<std::filesystem::path> paths;
    for (const QString& f : files) paths.push_back(platform::path_of(f));
    add_paths(paths);
}

void WorkbenchWindow::add_folder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("添加文件夹"), settings_.last_folder);
    if (folder.isEmpty()) return;
    settings_.last_folder = folder;
    add_paths({platform::path_of(folder)});
}

std::string WorkbenchWindow::store_path()
{
    // A path from the environment is used as it is. Otherwise the default is used; when it cannot
    // be found, the reason is noted once per run under "store" and the result is empty.
    if (!env_.store_path.empty()) return env_.store_path;
    const platform::Result<std::filesystem::path> path = analysis::UserStore::default_path();
    if (path) return platform::utf8_from_path(*path);
    note(QStringLiteral("store"), QStringLiteral("检测结果库：") + qs(platform::describe(path.failure())));
    return {};
}

QString WorkbenchWindow::secret()
{
    // The keyring is read at most once per window. A failed read is kept as an empty secret and is
    // not tried again.
    if (!secret_) {
        const platform::Result<std::string> stored = env_.secrets->load();
        secret_ = stored ? qs(*stored) : QString();
    }
    return *secret_;
}

bool WorkbenchWindow::start_check()
{
    // No second run starts while one is going on.
    if (runner_.running()) return false;
    noted_.clear();
    status->clear();

    // Not checked yet, or checked by other options, word lists or decisions than now's.
    const std::string basis = check_basis();
    std::vector<int> rows;
    int out_of_date = 0;
    for (int r = 0; r < documents.rowCount(); ++r) {
        const DocumentEntry& e = documents.entry(r);
        // Skipped documents are never checked, not even when everything else is done.
        if (e.state == DocumentState::skipped) continue;
        if (e.state != DocumentState::done) {
            rows.push_back(r);
        } else if (e.checked_with != basis) {
            // Done, but under another basis: checked again, and counted for the note below.
            rows.push_back(r);
            ++out_of_date;
        }
    }
    // When every document is done under the current basis, all done documents are checked again.
    // With an empty list, rows stays empty and start_rows says why.
    if (rows.empty())
        for (int r = 0; r < documents.rowCount(); ++r)
            if (documents.entry(r).state == DocumentState::done) rows.push_back(r);
    if (out_of_date > 0)
        note(QStringLiteral("out-of-date"),
             QStringLiteral("有 %1 份已完成的文档在检测之后词表、决定或选项有了变化，这次重新检测").arg(out_of_date));
    return start_rows(rows);
}

bool WorkbenchWindow::check_selected()
{
    if (runner_.running()) return false;
    noted_.clear();
    status->clear();
    std::vector<int> rows;
    for (const QModelIndex& i : document_view->selectionModel()->selectedRows())
        if (documents.entry(i.row()).state != DocumentState::skipped) rows.push_back(i.row());
    // Sorted, so the documents run from top to bottom whatever order they were selected in.
    std::sort(rows.begin(), rows.end());
    // Documents are listed but none usable is selected, so the user is asked to select some. An
    // empty list falls through, and start_rows gives its own message.
    if (rows.empty() && documents.rowCount() > 0) {
        note(QStringLiteral("nothing"), QStringLiteral("请先在文档列表中选中要重新检测的 .docx 文档。"));
        return false;
    }
    return start_rows(rows);
}

std::string WorkbenchWindow::check_basis() const
{
    // The engine's number comes first, then one digit per option box: with 生成校对稿 and 建议 on, "0110"
    // follows. Next come the endpoint, the report folder and the decision count, each after the
    // \x1f separator.
    std::string basis = std::to_string(static_cast<int>(engine()));
    for (const QCheckBox* b : {semicolon_box, copy_box, suggestions_box, official_box}) basis += b->isChecked() ? '1' : '0';
    // decisions_made_ is part of the basis, so any 忽略, known word or learning from a copy makes
    // every done document count as out of date.
    basis += '\x1f' + settings_.endpoint + '\x1f' + u8(report_folder(settings_)) + '\x1f' + std::to_string(decisions_made_);
    // The word files as they are on disk: their size and time.
    for (const std::string& path : {env_.typos_path, env_.known_words_path}) {
        std::error_code ec;
        const auto p = platform::path_from_utf8(path);
        const auto size = std::filesystem::file_size(p, ec);
        // A missing file gives "-" for its size and its time, so creating or deleting a word file
        // also changes the basis.
        basis += '\x1f' + (ec ? std::string("-") : std::to_string(size));
        const auto time = std::filesystem::last_write_time(p, ec);
        basis += '/' + (ec ? std::string("-") : std::to_string(time.time_since_epoch().count()));
    }
    return basis;
}

bool WorkbenchWindow::start_rows(const std::vector<int>& rows)
{
    if (rows.empty()) {
        note(QStringLiteral("nothing"), QStringLiteral("列表中没有可检测的 .docx 文档：请先添加文件或文件夹（也可以把它们拖到窗口里）。"));
        return false;
    }

    RunRequest request;
    analysis::CheckOptions& o = request.options;
    o.engine = engine();
    o.at_semicolon = semicolon_box->isChecked();
    o.reviewed_copy = copy_box->isChecked();
    o.fresh = fresh_box->isChecked();
    o.endpoint = settings_.endpoint;
    o.interval_seconds = settings_.interval_seconds;
    o.report_folder = platform::path_from_utf8(u8(report_folder(settings_)));
    o.report_naming = analysis::ReportNaming::per_document;
    o.local = {suggestions_box->isChecked(), official_box->isChecked()};
    // Credentials are looked for only when the service takes part; a built-in check needs none.
    if (o.engine != analysis::Engine::local) {
        // Looked for as the command line looks: the environment, these settings, info.pkl, the keyring.
        settings::CredentialPlaces places;
        if (env_.environment) places.environment = env_.environment;
        places.workbench_keys = std::make_pair(settings_.app_id, settings_.api_key);
        places.info_pkl = env_.info_pkl;
        // Passed as a function, so the keyring is read through secret() and its cache.
        places.keyring = [this]() -> platform::Result<std::string> { return u8(secret()); };
        const settings::CredentialSearch search = settings::find_credentials(places);
        if (search.found) o.credentials = {search.found->app_id, search.found->api_key, search.found->secret_key};
        if (!search.found) {
            QString why = QStringLiteral("在线服务需要 APP_ID、API_KEY 和 SECRET_KEY：请在“设置”中填写，或把检测方式改为“内置检查”（无需账号）。");
            // A settings file of the window that is there but cannot be read is named, with why.
            if (search.configured && !search.no_secret &&
                search.failure.status != platform::Status::service_not_configured)
                why += QStringLiteral("（info.pkl 无法使用：%1）").arg(qs(platform::describe(search.failure)));
            // Noted under "credentials", and nothing is started.
            note(QStringLiteral("credentials"), why);
            return false;
        }
    }
    // An empty store path comes through as it is; store_path has already noted why.
    request.store_path = store_path();
    request.typos_path = env_.typos_path;
    request.known_words_path = env_.known_words_path;
    request.make_service = env_.make_service;
    // The basis is taken as the run starts; each document that finishes records this one, not
    // whatever holds when it finishes.
    run_basis_ = check_basis();
    run_rows_ = rows;
    run_started_ = 0;
    run_clock_.start();
    // Documents of other kinds are turned into .docx on the worker, in a private temporary folder kept until
    // the run is over; the report and the reviewed copy are named after the document and go where a .docx's go.
    if (std::any_of(rows.begin(), rows.end(), [this](int r) { return is_convertible(documents.entry(r).path); }))
        request.prepare = docx_maker(documents.office_program);
    request.turns = turns_;
    for (const int r : rows) {
        request.jobs.emplace_back(r, documents.entry(r).path);
        // Every row of the run becomes waiting with no counts before the runner starts, so figures
        // from an earlier check do not show.
        documents.update(r, [](DocumentEntry& e) {
            e.state = DocumentState::waiting;
            e.done = e.total = 0;
        });
    }
    progress->reset();  // no figures until the first document has its sentences
    show_time_left({});
    runner_.start(std::move(request));
    update_actions();
    return true;
}

void WorkbenchWindow::stop_check()
{
    if (!runner_.running()) return;
    runner_.stop();
    show_time_left(QStringLiteral("正在停止…"));
    // Disabled at once, so a second press during the stop does nothing, until update_actions next
    // runs.
    stop_button->setEnabled(false);
}

void WorkbenchWindow::on_started(int row)
{
    checking_row_ = row;
    document_clock_.start();
    documents.update(row, [](DocumentEntry& e) { e.state = DocumentState::checking; });
    // Counts the documents begun, so while the second of five is checked the bar reads "文档 2/5 ·
    // 30/120 句", the bar filling in the sentence figures.
    ++run_started_;
    // The batch as well as the sentences of the document in hand.
    progress->setFormat(QStringLiteral("文档 %1/%2 · %v/%m 句").arg(run_started_).arg(run_rows_.size()));
    // Cleared, so the last document's figures do not show until this one reports progress.
    progress->reset();
}

void WorkbenchWindow::on_progress(int row, qulonglong done, qulonglong total)
{
    documents.update(row, [&](DocumentEntry& e) {
        e.done = done;
        e.total = total;
    });
    // The range is at least one, because QProgressBar shows a 0..0 range as busy.
    progress->setRange(0, static_cast<int>(std::max<qulonglong>(total, 1)));
    progress->setValue(static_cast<int>(done));
    // The time left at the pace the check has kept so far in this document.
    const double elapsed = static_cast<double>(document_clock_.elapsed()) / 1000.0;
    // Time left at the pace so far: 20 s for 10 of 50 sentences gives 20 / 10 × 40 = 80 s.
    if (done > 0 && total > done) {
        show_time_left(QStringLiteral("剩余约 ") + duration_text(elapsed / static_cast<double>(done) *
                                                                   static_cast<double>(total - done)));
    } else if (done == 0 && total > 0 && engine() != analysis::Engine::local) {
        // Before the first sentence only a check that uses the service can guess: each sentence at
        // the set pace plus a tenth, so 100 sentences at 1 s give 110 s.
        show_time_left(QStringLiteral("剩余约 ") + duration_text(static_cast<double>(total) *
                                                                   settings_.interval_seconds * 1.1));
    } else {
        // A built-in check before its first sentence, or a document with nothing left: no
        // estimate.
        show_time_left({});
    }
}

void WorkbenchWindow::on_finished(int row, std::shared_ptr<const DocumentOutcome> outcome)
{
    const analysis::CheckResult& r = outcome->result;
    const analysis::RunSummary& s = r.summary;
    // The outcome being replaced is kept, so that it can be freed on the worker once the row holds
    // the new one.
    std::shared_ptr<const DocumentOutcome> replaced = documents.entry(row).outcome;
    documents.update(row, [&](DocumentEntry& e) {
        e.outcome = outcome;
        e.done = s.handled;
        e.total = s.sentences;
        // The order matters: an unopened document fails; a service that stopped taking requests
        // fails it too; a stop by the user leaves it stopped; only a complete check is done and
        // records the run's basis.
        if (!r.opened()) {
            e.state = DocumentState::failed;
            e.reason = qs(platform::describe(r.open_failure));
        } else if (s.stopped()) {
            e.state = DocumentState::failed;
            e.reason = qs(platform::describe(s.stopped_by));
        } else if (s.cancelled) {
            e.state = DocumentState::stopped;
        } else {
            e.state = DocumentState::done;
            e.checked_with = run_basis_;
        }
    });
    // The bar keeps the last document's figures; one that had no sentences to check (or could not be
    // opened) shows none rather than "0/1".
    if (s.sentences > 0) {
        progress->setRange(0, static_cast<int>(s.sentences));
        progress->setValue(static_cast<int>(s.handled));
    } else {
        progress->reset();
    }
    const QString name = qs(platform::utf8_from_path(r.document.filename()));
    if (r.opened() && s.stopped()) {
        QStringList lines;
        for (const auto& l : analysis::stopped_lines(s)) lines << qs(l);
        // Keyed by the stop's status, so one cause is reported once per run, whichever document
        // met it first.
        note(QStringLiteral("stopped:%1").arg(static_cast<int>(s.stopped_by.status)),
             QStringLiteral("在线服务不再接受请求（%1）：").arg(name) + lines.join(QStringLiteral("；")) +
                 QStringLiteral("。其余文档未检测。"));
    } else if (s.failed_requests > 0) {
        // Keyed by the failure's status in the same way: each kind of failed request is reported
        // once per run.
        note(QStringLiteral("failed:%1").arg(static_cast<int>(s.last_failure.status)),
             QStringLiteral("有句子请求失败：%1。已检测的结果已保存；这些句子下次检测时会重新发送。")
                 .arg(qs(platform::describe(s.last_failure))));
    }
    // The key holds no name, so only the first document with unsaved results is reported in a run.
    if (s.unsaved > 0)
        note(QStringLiteral("unsaved"), QStringLiteral("%1：%2 条结果未能写入报告：%3")
                                            .arg(name).arg(s.unsaved).arg(qs(platform::describe(s.save_failure))));
    if (r.copy && !r.copy->failure.ok())
        note(QStringLiteral("copy:") + name, name + QStringLiteral(" 的校对稿未能写入：") + qs(platform::describe(r.copy->failure)));
    // A copy the user had worked on was learned from and kept before this check wrote it again.
    if (r.kept_copy && r.kept_copy->failure.ok())
        status->appendPlainText(name + QStringLiteral("：校对稿在上次生成后被编辑过，已从中学习（接受 %1 处，拒绝 %2 处），原文件另存为 %3")
                                           .arg(r.kept_copy->learned.accepted)
                                           .arg(r.kept_copy->learned.rejected)
                                           .arg(platform::shown_path(r.kept_copy->path)));

    // The replaced outcome, with all its findings, is freed on the worker.
    let_go(std::move(replaced));

    // A decision taken while the run went on may have come too late for this check's copy.
    if (r.copy && r.copy->failure.ok() && run_basis_ != check_basis()) remake_copies({row});

    // Only this document's rows change: the table keeps every other row as it is.
    if (shows_document(row)) {
        // After the rows change, a selected index could point to a different finding, so the
        // paragraph is cleared when the selected finding was this document's.
        const std::optional<int> selected = selected_finding();
        const bool selected_here = selected && findings.row(*selected).document == row;
        findings.remove_rows_if([row](const FindingRow& f) { return f.document == row; });
        findings.append_rows(finding_rows(row, documents.entry(row), dismissed_));
        if (selected_here) paragraph_view->clear();
        const auto selected_documents = document_view->selectionModel()->selectedRows().size();
        // The document column shows only when findings from more than one document can be in the
        // list: those of the selected documents, or of every document when none is selected.
        findings_view->setColumnHidden(FindingsModel::document_column,
                                       (selected_documents == 0 ? documents.rowCount() : selected_documents) <= 1);
    }
    update_actions();
}

void WorkbenchWindow::on_run_over(bool stopped_by_user)
{
    checking_row_ = -1;
    keep_document_list();
    show_time_left(stopped_by_user ? QStringLiteral("已停止") : QStringLiteral("检测结束"));
    std::vector<const DocumentEntry*> checked;
    for (const int r : run_rows_)
        if (r < documents.rowCount() && documents.entry(r).state != DocumentState::waiting) checked.push_back(&documents.entry(r));
    if (!checked.empty())
        for (const QString& line : summary_lines(checked, static_cast<double>(run_clock_.elapsed()) / 1000.0))
            status->appendPlainText(line);
    update_actions();
}

bool WorkbenchWindow::shows_document(int row) const
{
    const auto shown = document_view->selectionModel()->selectedRows();
    // No selection means every document is shown.
    return shown.isEmpty() || std::any_of(shown.begin(), shown.end(), [row](const QModelIndex& i) { return i.row() == row; });
}

void WorkbenchWindow::show_findings()
{
    std::vector<int> rows;
    for (const QModelIndex& i : document_view->selectionModel()->selectedRows()) rows.push_back(i.row());
    if (rows.empty())
        for (int r = 0; r < documents.rowCount(); ++r) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    std::vector<FindingRow> all;
    for (const int r : rows) {
        auto part = finding_rows(r, documents.entry(r), dismissed_);
        all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    // The document column is shown only for findings from several documents.
    const bool several = rows.size() > 1;
    findings.set_rows(std::move(all));
    findings_view->setColumnHidden(FindingsModel::document_column, !several);
    paragraph_view->clear();
}

void WorkbenchWindow::show_paragraph()
{
    paragraph_view->clear();
    const auto r = selected_finding();
    if (!r) return;
    const FindingRow& f = findings.row(*r);
    // Without a paragraph the sentence alone is shown, and the offsets count from the sentence's
    // start.
    const QString text = f.paragraph.isEmpty() ? f.sentence : f.paragraph;
    paragraph_view->setPlainText(text);
    QTextCursor cursor(paragraph_view->document());
    // Offsets are QString indices, and each one is clamped to the text's length, so an offset
    // beyond the text cannot move the cursor past its end.
    const int base = f.paragraph.isEmpty() ? 0 : f.sentence_begin;
    const int end = f.paragraph.isEmpty() ? static_cast<int>(f.sentence.size()) : f.sentence_end;
    QTextCharFormat sentence;
    sentence.setFontWeight(QFont::Bold);
    cursor.setPosition(base);
    cursor.setPosition(std::min<int>(end, static_cast<int>(text.size())), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(sentence);
    // Only a non-empty wrong span is marked, in the palette's selection colours, on top of the
    // bold sentence.
    if (f.wrong_end > f.wrong_begin) {
        QTextCharFormat wrong;
        wrong.setBackground(palette().brush(QPalette::Highlight));
        wrong.setForeground(palette().brush(QPalette::HighlightedText));
        cursor.setPosition(std::min<int>(base + f.wrong_begin, static_cast<int>(text.size())));
        cursor.setPosition(std::min<int>(base + f.wrong_end, static_cast<int>(text.size())), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(wrong);
    }
    if (!f.citation.isEmpty()) paragraph_view->append(QStringLiteral("\n") + f.citation);
}

std::optional<int> WorkbenchWindow::selected_document() const
{
    const auto rows = document_view->selectionModel()->selectedRows();
    // A single selected document comes first; then the document of the selected finding; then the
    // only document, when the list has one and nothing is selected.
    if (rows.size() == 1) return rows.front().row();
    if (const auto f = selected_finding()) return findings.row(*f).document;
    if (rows.isEmpty() && documents.rowCount() == 1) return 0;
    return std::nullopt;
}

std::optional<int> WorkbenchWindow::selected_finding() const
{
    const auto rows = findings_view->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    // The findings view allows a single selection, so the first row is the only one.
    return rows.front().row();
}

void WorkbenchWindow::update_actions()
{
    const bool running = runner_.running();
    start_button->setEnabled(!running);
    stop_button->setEnabled(running);
    for (QWidget* w : std::initializer_list<QWidget*>{remove_button, clear_button, engine_box, semicolon_box, copy_box,
                                                      fresh_box, suggestions_box, official_box, settings_button})
        w->setEnabled(!running);
    const std::optional<int> f = selected_finding();
    dismiss_button->setEnabled(f.has_value());
    // A stray space is no word to know.
    known_word_button->setEnabled(f && !findings.row(*f).wrong.trimmed().isEmpty());
    copy_suggestion_button->setEnabled(f && !findings.row(*f).corrected.isEmpty());
    recheck_button->setEnabled(!running && !document_view->selectionModel()->selectedRows().isEmpty());
    const std::optional<int> doc = selected_document();
    const DocumentOutcome* o = doc ? documents.entry(*doc).outcome.get() : nullptr;
    std::error_code ec;
    // Asks the file system each time, so a report deleted since the check disables the button.
    open_report_button->setEnabled(o && std::filesystem::exists(o->result.report, ec));
    open_copy_button->setEnabled(o && o->result.copy && o->result.copy->failure.ok());
    learn_button->setEnabled(o && o->result.copy && o->result.copy->failure.ok());
    open_folder_button->setEnabled(o && !o->result.report.empty());
    // Export only needs some document with an outcome, whatever is selected.
    export_button->setEnabled(std::any_of(documents.entries().begin(), documents.entries().end(),
                                          [](const DocumentEntry& e) { return e.outcome != nullptr; }));
    const bool service = engine() != analysis::Engine::local;
    // A fresh check only matters when the service is used; 建议 and 公文 only when the built-in
    // checker takes part.
    fresh_box->setEnabled(!running && service);
    suggestions_box->setEnabled(!running && engine() != analysis::Engine::service);
    official_box->setEnabled(!running && engine() != analysis::Engine::service);
}

void WorkbenchWindow::dismiss_selected()
{
    const auto r = selected_finding();
    if (!r) return;
    // Taken by value, so it stays valid after its row is removed below.
    const FindingRow row = findings.row(*r);
    const auto& entry = documents.entry(row.document);
    if (!entry.outcome) return;
    const analysis::PlacedFinding& pf = entry.outcome->result.findings.at(row.finding);
    const analysis::ErrorFragment fragment = pf.reply.item.vec_fragment.at(row.fragment);
    dismissed_.insert(dismissal_key(pf.reply.text, fragment));
    findings.remove_row(*r);
    // Raises the basis counter, so documents done before now count as out of date.
    ++decisions_made_;
    // Remembered in the results store: the next checks leave it out, the reviewed copy too.
    if (const std::string path = store_path(); !path.empty()) {
        // The store is opened on the worker each time. The job captures copies of the sentence,
        // fragment and path, since the entry may change before the job runs.
        background_.push([this, path, sentence = pf.reply.text, fragment, document = platform::utf8_from_path(entry.path)] {
            QString problem;
            const auto tell = [&problem](const platform::Failure& f) { problem = qs(platform::describe(f)); };
            auto store = analysis::UserStore::open(platform::path_from_utf8(path), tell);
            std::optional<QString> counts;
            // A store that opened but is not in use records nothing, and sends back no counts and
            // no problem.
            if (store && (*store)->in_use()) {
                (*store)->record_decision(sentence, fragment, document, platform::Decision::ignored);
                counts = decisions_text((*store)->decision_counts());
            } else if (!store) {
                tell(store.failure());
            }
            // Back on the window's thread, the only place where decisions_text_ and the status
            // area are touched.
            QMetaObject::invokeMethod(this, [this, problem, counts = std::move(counts)] {
                if (counts) decisions_text_ = *counts;
                if (!problem.isEmpty())
                    status->appendPlainText(QStringLiteral("忽略未能记入检测结果库，下次检测仍会报告：") + problem);
            }, Qt::QueuedConnection);
        });
    }
    // Once the decision is recorded: every copy with the same change, since one turned down in two documents
    // is reported nowhere any more.
    remake_copies(documents_with_copies([&fragment](const analysis::PlacedFinding& f) {
        return std::any_of(f.reply.item.vec_fragment.begin(), f.reply.item.vec_fragment.end(),
                           [&fragment](const analysis::ErrorFragment& g) {
                               return g.ori_frag == fragment.ori_frag && g.correct_frag == fragment.correct_frag;
                           });
    }));
    paragraph_view->clear();
    update_actions();
}

void WorkbenchWindow::add_selected_to_known_words()
{
    const auto r = selected_finding();
    if (!r) return;
    const QString word = findings.row(*r).wrong;
    // Only the surrounding spaces are dropped: " 的 " is saved as "的".
    if (word.trimmed().isEmpty()) return;
    ++decisions_made_;
    // The counter rises before the save is known, so the basis changes even when the word cannot
    // be saved.
    background_.push([this, path = env_.known_words_path, word = word.trimmed()] {
        const QString error = add_known_word(path, u8(word));
        const QString line = error.isEmpty() ? QStringLiteral("已加入已知词语：%1（不再标出）").arg(word) : error;
        QMetaObject::invokeMethod(this, [this, line, saved = error.isEmpty(), word] {
            status->appendPlainText(line);
            // Only a word that was saved is taken out of the list.
            if (saved) take_out_known_word(u8(word));
        }, Qt::QueuedConnection);
    });
    // Once the word is saved: every copy whose findings stand in a sentence with the word.
    remake_copies(documents_with_copies([w = u8(word.trimmed())](const analysis::PlacedFinding& f) {
        return f.reply.text.find(w) != std::string::npos;
    }));
}

void WorkbenchWindow::take_out_known_word(const std::string& word)
{
    // A KnownWords holding only this word finds exactly the fragments it makes known, across every
    // document's outcome.
    const analysis::KnownWords known({word});
    std::set<std::string> keys;
    for (int row = 0; row < documents.rowCount(); ++row) {
        const DocumentOutcome* o = documents.entry(row).outcome.get();
        if (!o) continue;
        for (const analysis::PlacedFinding& pf : o->result.findings)
            for (const std::size_t i : known.known_fragments(pf.reply))
                keys.insert(dismissal_key(pf.reply.text, pf.reply.item.vec_fragment[i]));
    }
    // Nothing matched: the list, the selection and the buttons stay as they are.
    if (keys.empty()) return;
    dismissed_.insert(keys.begin(), keys.end());
    findings.remove_rows_if([this, &keys](const FindingRow& r) {
        const DocumentOutcome* o = documents.entry(r.document).outcome.get();
        // Rows whose outcome no longer has the finding or fragment they name are kept.
        if (!o || r.finding >= o->result.findings.size()) return false;
        const analysis::CorrectionReply& reply = o->result.findings[r.finding].reply;
        return r.fragment < reply.item.vec_fragment.size() &&
               keys.count(dismissal_key(reply.text, reply.item.vec_fragment[r.fragment])) > 0;
    });
    paragraph_view->clear();
    update_actions();
}

void WorkbenchWindow::copy_selected_suggestion()
{
    const auto r = selected_finding();
    if (!r || findings.row(*r).corrected.isEmpty()) return;
    // The whole sentence corrected: pasted over the sentence, it makes the change.
    QGuiApplication::clipboard()->setText(findings.row(*r).corrected);
}

std::vector<int> WorkbenchWindow::documents_with_copies(const std::function<bool(const analysis::PlacedFinding&)>& holds) const
{
    std::vector<int> rows;
    for (int row = 0; row < documents.rowCount(); ++row) {
        const DocumentOutcome* o = documents.entry(row).outcome.get();
        // Only outcomes whose reviewed copy was written can have it made again.
        if (!o || !o->result.copy || !o->result.copy->failure.ok()) continue;
        if (std::any_of(o->result.findings.begin(), o->result.findings.end(), holds)) rows.push_back(row);
    }
    return rows;
}

void WorkbenchWindow::remake_copies(const std::vector<int>& rows)
{
    CopyRemakeRequest request;
    for (const int row : rows) {
        const DocumentEntry& e = documents.entry(row);
        if (!e.outcome || !e.outcome->result.copy || !e.outcome->result.copy->failure.ok()) continue;
        // Rows still waiting or being checked in the run are skipped; that check writes their
        // copy.
        if (runner_.running() && (e.state == DocumentState::waiting || e.state == DocumentState::checking)) continue;
        // One at a time for each document: asked again meanwhile, it is made again once more when it is back.
        if (const auto it = remaking_.find(e.path); it != remaking_.end()) {
            it->second = true;
            continue;
        }
        // false: not asked for again yet.
        remaking_.emplace(e.path, false);
        request.jobs.push_back({e.path, e.outcome, turns_->checks(e.path)});
    }
    // Nothing to make: no store lookup and no background job.
    if (request.jobs.empty()) return;
    request.store_path = store_path();
    request.known_words_path = env_.known_words_path;
    request.turns = turns_;
    if (std::any_of(request.jobs.begin(), request.jobs.end(), [](const CopyRemakeJob& j) { return is_convertible(j.document); }))
        request.prepare = docx_maker(documents.office_program);
    background_.push([this, request = std::move(request)] {
        std::vector<RemadeCopy> remade = workbench::remake_copies(request);
        QMetaObject::invokeMethod(
            this, [this, remade = std::move(remade)]() mutable { on_copies_remade(std::move(remade)); }, Qt::QueuedConnection);
    });
}

void WorkbenchWindow::on_copies_remade(std::vector<RemadeCopy> remade)
{
    // Results are matched to rows by path, because rows can be added or removed while the job
    // runs.
    std::map<std::filesystem::path, int> rows;
    for (int i = 0; i < documents.rowCount(); ++i) rows.emplace(documents.entry(i).path, i);
    QStringList lines;
    std::vector<int> again;
    for (const RemadeCopy& r : remade) {
        bool asked_again = false;
        if (const auto it = remaking_.find(r.document); it != remaking_.end()) {
            asked_again = it->second;
            remaking_.erase(it);
        }
        const QString name = qs(platform::utf8_from_path(r.document.filename()));
        for (const std::string& line : r.lines) lines << name + QStringLiteral("：") + qs(line);
        const auto row = rows.find(r.document);
        // A document removed meanwhile only has its lines reported.
        if (row == rows.end()) continue;
        // Its findings stay as they are; the copy is the new one, unless the document was checked again meanwhile.
        if (r.after && documents.entry(row->second).outcome == r.before)
            documents.update(row->second, [&r](DocumentEntry& e) { e.outcome = r.after; });
        // Made again with the outcome the row holds now.
        if (asked_again) again.push_back(row->second);
    }
    if (!lines.isEmpty()) status->appendPlainText(lines.join(QLatin1Char('\n')));
    // The outcomes replaced are let go of on the worker: freeing thousands of findings takes a while.
    let_go(std::move(remade));
    // The documents asked for again were taken out of remaking_ above, so remake_copies queues
    // them afresh.
    if (!again.empty()) remake_copies(again);
    update_actions();
}

template <typename T>
void WorkbenchWindow::let_go(T held)
{
    // Moved into a shared_ptr so the job can be copied. The reset on the worker drops the job's
    // hold there, and the memory is freed there unless something else still holds it.
    background_.push([held = std::make_shared<T>(std::move(held))]() mutable { held.reset(); });
}

bool WorkbenchWindow::open(const std::filesystem::path& path)
{
    // A failed open is reported in the status area and gives false.
    if (env_.open_url(QUrl::fromLocalFile(qs(platform::utf8_from_path(path))))) return true;
    status->appendPlainText(QStringLiteral("无法用默认程序打开：") + platform::shown_path(path));
    return false;
}

void WorkbenchWindow::open_report()
{
    if (const auto d = selected_document(); d && documents.entry(*d).outcome) open(documents.entry(*d).outcome->result.report);
}

void WorkbenchWindow::open_copy()
{
    if (const auto d = selected_document(); d && documents.entry(*d).outcome && documents.entry(*d).outcome->result.copy)
        open(documents.entry(*d).outcome->result.copy->path);
}

void WorkbenchWindow::learn_from_copy()
{
    const auto d = selected_document();
    if (!d || !documents.entry(*d).outcome || !documents.entry(*d).outcome->result.copy) return;
    const std::string path = store_path();
    if (path.empty()) return;
    // The counter rises before the outcome is known, so even a failed learning makes done
    // documents count as out of date.
    ++decisions_made_;
    background_.push([this, path, copy = documents.entry(*d).outcome->result.copy->path] {
        QStringList lines;
        const auto tell = [&lines](const platform::Failure& f) { lines << qs(platform::describe(f)); };
        auto store = analysis::UserStore::open(platform::path_from_utf8(path), tell);
        if (!store) {
            tell(store.failure());
        } else if (const auto learned = (*store)->learn_from_copy(copy); !learned) {
            tell(learned.failure());
        } else {
            lines << QStringLiteral("从校对稿学习：接受 %1 处，拒绝 %2 处，未处理 %3 处，已改写 %4 处")
                         .arg(learned->accepted)
                         .arg(learned->rejected)
                         .arg(learned->open)
                         .arg(learned->rewritten);
            for (const auto& e : learned->new_exceptions)
                lines << QStringLiteral("以后不再报告：%1 → %2").arg(qs(e.pair.ori_frag), qs(e.pair.correct_frag));
        }
        std::optional<QString> counts;
        // The counts are read back whenever the store opened, even when learning failed.
        if (store) counts = decisions_text((*store)->decision_counts());
        QMetaObject::invokeMethod(this, [this, lines, counts = std::move(counts)] {
            if (counts) decisions_text_ = *counts;
            for (const QString& line : lines) status->appendPlainText(line);
        }, Qt::QueuedConnection);
    });
}

QString WorkbenchWindow::about_text()
{
    QString text = QStringLiteral("澄文匣工作台 %1\n\n").arg(version()) +
                   QStringLiteral("澄文匣工作台：用在线纠错服务或内置检查校对中文Word文档，生成报告和带修订的校对稿。\n\n") +
                   QStringLiteral("内置检查所用的数据：\n") + data_sources_text() + QStringLiteral("\n\n");
    return text + decisions_text_;
}

void WorkbenchWindow::read_decision_counts(std::function<void()> then)
{
    const std::string path = store_path();
    // A store that cannot be opened gives an empty list, so the text says no decision was recorded
    // yet.
    background_.push([this, path, then = std::move(then)] {
        std::vector<platform::DecisionCount> counts;
        if (const auto store = analysis::UserStore::open_existing(platform::path_from_utf8(path)))
            counts = store->decision_counts();
        QMetaObject::invokeMethod(this, [this, text = decisions_text(counts), then] {
            decisions_text_ = text;
            if (then) then();
        }, Qt::QueuedConnection);
    });
}

void WorkbenchWindow::open_folder()
{
    if (const auto d = selected_document(); d && documents.entry(*d).outcome)
        open(documents.entry(*d).outcome->result.report.parent_path());
}

void WorkbenchWindow::open_settings()
{
    SettingsDialog dialog(settings_, secret(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.apply_to(settings_);
    // Only a changed secret is written to the keyring; either way the new one is used for this
    // session.
    if (dialog.secret() != secret()) {
        if (const platform::Outcome saved = env_.secrets->save(u8(dialog.secret())); saved) {
            secret_ = dialog.secret();
        } else {
            status->appendPlainText(QStringLiteral("SECRET_KEY 未能保存到系统密钥环：") + qs(saved.message()));
            secret_ = dialog.secret();  // used in this session all the same
        }
    }
    // Settings and the document list are written at once, not only when the window closes.
    remember();
    update_actions();
}

void WorkbenchWindow::open_word_lists()
{
    // The learned exceptions are read and forgotten on the worker, as every use of the store.
    WordListsDialog dialog(env_.typos_path, env_.known_words_path, store_path(), this,
                           [this](std::function<std::function<void()>()> work) {
                               // work runs on the worker and returns the part that is then run on
                               // the window's thread.
                               background_.push([this, work = std::move(work)] {
                                   QMetaObject::invokeMethod(this, work(), Qt::QueuedConnection);
                               });
                           });
    dialog.exec();
}

void WorkbenchWindow::remember()
{
    // Reads the boxes now; of all the options, only the engine is copied into settings_ as it
    // changes.
    settings_.engine = engine();
    settings_.at_semicolon = semicolon_box->isChecked();
    settings_.reviewed_copy = copy_box->isChecked();
    settings_.suggestions = suggestions_box->isChecked();
    settings_.official_profile = official_box->isChecked();
    settings_.geometry = saveGeometry();
    save_settings(env_.settings_path, settings_);
    keep_document_list();
}

void WorkbenchWindow::keep_document_list()
{
    if (env_.documents_path.isEmpty()) return;
    // The list is turned into JSON now, on the window's thread; only the writing happens on the
    // worker.
    background_.push([path = env_.documents_path, json = document_list_json(documents)] { save_document_list(path, json); });
}

void WorkbenchWindow::closeEvent(QCloseEvent* event)
{
    // Stops the run, then saves the settings and the document list before the window closes.
    runner_.stop();
    remember();
    QMainWindow::closeEvent(event);
}

void WorkbenchWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag that carries URLs is accepted; the drop then keeps only local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void WorkbenchWindow::dropEvent(QDropEvent* event)
{
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(platform::path_of(url.toLocalFile()));
    add_paths(paths);
    event->acceptProposedAction();
}

}  // namespace workbench
