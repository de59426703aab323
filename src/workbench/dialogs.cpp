/*
 * Builds the workbench's settings dialog and word-lists dialog, plus a helper that appends one
 * known word. SettingsDialog edits the account fields, the request interval and an optional
 * service address; accept will not close it while the address has a problem, and the caller reads
 * the edits back through apply_to and secret. WordListsDialog edits the typo-pair and known-words
 * files, checks them line by line and saves them atomically. It also lists or forgets the learned
 * exceptions in the user store, running store work through an optional worker and applying the
 * result only while the dialog still exists.
 */
#include "workbench/dialogs.h"

#include "analysis/decisions.h"
#include "analysis/user_store.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform_qt/ui_helpers.h"
#include "settings/config_file.h"
#include "settings/credentials.h"
#include "settings/word_lists.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace workbench {

using platform::qs;
using platform::u8;

namespace {

// Creates a line edit, passes it through named with the label, adds it as a labelled row of form,
// and returns it so the caller can keep the pointer.
QLineEdit* line_edit(QFormLayout* form, const QString& label, const QString& text)
{
    auto* edit = named(new QLineEdit(text), label);
    form->addRow(label, edit);
    return edit;
}

// The folder of a file, made when missing; the reason when it cannot be.
QString make_folder_for(const std::string& path)
{
    // Errors come back through ec rather than as exceptions; an empty return means the folder
    // already existed or was made.
    std::error_code ec;
    std::filesystem::create_directories(platform::path_from_utf8(path).parent_path(), ec);
    if (ec) return qs(platform::describe(platform::fail(platform::Status::folder_not_created, path, ec.value())));
    return {};
}

}  // namespace

SettingsDialog::SettingsDialog(const WorkbenchSettings& s, const QString& secret, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置"));
    auto* form = new QFormLayout;
    app_id = line_edit(form, QStringLiteral("APP_ID"), qs(s.app_id));
    api_key = line_edit(form, QStringLiteral("API_KEY"), qs(s.api_key));
    secret_key = line_edit(form, QStringLiteral("SECRET_KEY"), secret);
    // The secret key is masked. It comes in as its own argument rather than from s.
    secret_key->setEchoMode(QLineEdit::Password);
    interval = named(new QDoubleSpinBox, QStringLiteral("请求间隔（秒）"));
    interval->setRange(analysis::min_interval_seconds, analysis::max_interval_seconds);
    interval->setDecimals(1);
    interval->setSingleStep(0.1);
    interval->setValue(s.interval_seconds);
    form->addRow(QStringLiteral("请求间隔（秒）"), interval);
    auto* note = new QLabel(QStringLiteral("SECRET_KEY 只保存在系统密钥环中，不写入任何文件。"));
    note->setWordWrap(true);
    form->addRow(note);

    import_button = named(new QPushButton(QStringLiteral("从 info.pkl 导入")), QStringLiteral("从 info.pkl 导入"));
    message = new QLabel;
    message->setWordWrap(true);
    // An empty path means the file dialog was cancelled, and nothing is changed.
    connect(import_button, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("从 info.pkl 导入"), QString(),
                                                          QStringLiteral("澄文匣设置 (info.pkl);;所有文件 (*)"));
        if (path.isEmpty()) return;
        const QString error = import_config(path);
        message->setText(error.isEmpty() ? QStringLiteral("已导入：") + platform::shown_path(path) : error);
    });

    auto* advanced = new QGroupBox(QStringLiteral("高级"));
    auto* advanced_form = new QFormLayout(advanced);
    // The field is left empty when the saved endpoint is the default, so the placeholder shows the
    // default and apply_to turns an empty field back into it.
    endpoint = line_edit(advanced_form, QStringLiteral("服务地址"),
                         s.endpoint == analysis::default_service_base ? QString() : qs(s.endpoint));
    endpoint->setPlaceholderText(qs(analysis::default_service_base));
    endpoint->setToolTip(QStringLiteral("留空即使用公共的在线服务；单位网关或测试服务器填它的地址（https://…，本机上的服务可用 http://）"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(import_button, 0, Qt::AlignLeft);
    layout->addWidget(advanced);
    layout->addWidget(message);
    layout->addWidget(buttons);
}

// Fills the account fields from a config file and returns an empty string on success, or the
// reason to show. The secret key field is only overwritten when the record carries one, so a value
// already typed survives an import without it.
QString SettingsDialog::import_config(const QString& path)
{
    const platform::Result<settings::ConfigRecord> record = settings::load_config(u8(path));
    if (!record) return QStringLiteral("无法导入：") + qs(platform::describe(record.failure()));
    app_id->setText(qs(record->app_id));
    api_key->setText(qs(record->api_key));
    if (record->secret_key) secret_key->setText(qs(*record->secret_key));
    return {};
}

// Writes the trimmed edits into s; the secret key is not written here and is read through
// secret().
void SettingsDialog::apply_to(WorkbenchSettings& s) const
{
    s.app_id = u8(app_id->text().trimmed());
    s.api_key = u8(api_key->text().trimmed());
    s.interval_seconds = interval->value();
    const QString address = endpoint->text().trimmed();
    s.endpoint = address.isEmpty() ? std::string(analysis::default_service_base) : u8(address);
}

// An empty address is never a problem, because it stands for the default service.
QString SettingsDialog::endpoint_problem() const
{
    const QString address = endpoint->text().trimmed();
    if (address.isEmpty()) return {};
    return qs(settings::endpoint_problem(u8(address)));
}

// A bad address returns without calling QDialog::accept, so the dialog stays open with focus on
// the field and the message says that nothing was saved.
void SettingsDialog::accept()
{
    if (const QString problem = endpoint_problem(); !problem.isEmpty()) {
        message->setText(QStringLiteral("服务地址未保存：") + problem + QStringLiteral("。其他设置也尚未保存。"));
        endpoint->setFocus();
        return;
    }
    QDialog::accept();
}

QString SettingsDialog::secret() const
{
    return secret_key->text().trimmed();
}

WordListsDialog::WordListsDialog(std::string typos_path, std::string known_words_path, std::string store_path,
                                 QWidget* parent, StoreWorker worker)
    : QDialog(parent),
      worker_(std::move(worker)),
      typos_path_(std::move(typos_path)),
      known_words_path_(std::move(known_words_path)),
      store_path_(std::move(store_path))
{
    setWindowTitle(QStringLiteral("词表"));
    problems = named(new QListWidget, QStringLiteral("词表问题"));
    // An empty path gives an empty editor and lists no problem. A read failure is listed under
    // problems, but the editor still gets whatever text came back.
    const auto load = [this](const std::string& path) {
        if (path.empty()) return QString();
        const settings::WordFileText text = settings::read_word_file(path);
        if (!text.failure.ok())
            problems->addItem(qs(platform::file_name_of(path)) + QStringLiteral(" 无法读取：") +
                              qs(platform::describe(text.failure)));
        return qs(text.text);
    };
    typos = named(new QPlainTextEdit(load(typos_path_)), QStringLiteral("错别字对照"));
    typos->setPlaceholderText(QStringLiteral("每行一对：错误写法<Tab>正确写法，# 开头为注释"));
    known_words = named(new QPlainTextEdit(load(known_words_path_)), QStringLiteral("已知词语"));
    known_words->setPlaceholderText(QStringLiteral("每行一个不应被标出的词语（人名、产品名、本单位用语），# 开头为注释"));

    learned = named(new QListWidget, QStringLiteral("学到的例外"));
    forget_button = named(new QPushButton(QStringLiteral("全部忘记")), QStringLiteral("全部忘记"));
    forget_button->setToolTip(QStringLiteral("这些写法以后又会报告；每一句上的拒绝仍然保留"));
    connect(forget_button, &QPushButton::clicked, this, [this] { forget_learned(); });
    auto* learned_page = new QWidget;
    auto* learned_layout = new QVBoxLayout(learned_page);
    auto* learned_note = new QLabel(QStringLiteral("同一处错误写法→建议在两份文档的校对稿中都被拒绝后，任何地方都不再报告："));
    learned_note->setWordWrap(true);
    learned_layout->addWidget(learned_note);
    learned_layout->addWidget(learned, 1);
    learned_layout->addWidget(forget_button, 0, Qt::AlignRight);
    // This needs learned and forget_button to exist already, since it clears the one and disables
    // the other before the store is read.
    show_learned();

    auto* tabs = new QTabWidget;
    tabs->addTab(typos, QStringLiteral("错别字对照"));
    tabs->addTab(known_words, QStringLiteral("已知词语"));
    tabs->addTab(learned_page, QStringLiteral("学到的例外"));
    // Shows the folder of the typos file; selectable so the path can be copied.
    auto* where = new QLabel(
        QStringLiteral("保存在 %1").arg(platform::shown_path(platform::path_from_utf8(typos_path_).parent_path())));
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* check_button = named(new QPushButton(QStringLiteral("检查")), QStringLiteral("检查"));
    connect(check_button, &QPushButton::clicked, this, [this] { check(); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Save)->setAccessibleName(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("关闭"));
    buttons->addButton(check_button, QDialogButtonBox::ActionRole);
    // Save closes the dialog only when both files were written; otherwise it stays open with the
    // failures listed in problems.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 3);
    layout->addWidget(where);
    layout->addWidget(new QLabel(QStringLiteral("未使用的行：")));
    layout->addWidget(problems, 1);
    layout->addWidget(buttons);
    resize(560, 480);
}

// Parses both editors without saving and replaces the problems list with one line per unusable
// line, e.g. "错别字对照 第 3 行：…". When there are none it shows a single all-usable line instead. It
// returns only the problem lines, so an empty result means every line is usable.
QStringList WordListsDialog::check()
{
    QStringList lines;
    const std::string typos_text = u8(typos->toPlainText());
    for (const auto& p : settings::parse_word_pairs(typos_text).problems)
        lines << QStringLiteral("错别字对照 第 %1 行：%2").arg(p.line).arg(qs(platform::describe(p.failure)));
    const std::string known_text = u8(known_words->toPlainText());
    for (const auto& p : settings::parse_word_list(known_text).problems)
        lines << QStringLiteral("已知词语 第 %1 行：%2").arg(p.line).arg(qs(platform::describe(p.failure)));
    problems->clear();
    problems->addItems(lines);
    if (lines.isEmpty()) problems->addItem(QStringLiteral("每一行都可以使用。"));
    return lines;
}

bool WordListsDialog::save()
{
    // Problem lines do not stop a save. Both files are written as typed, and a closing note says
    // those lines will be ignored.
    const QStringList lines = check();
    bool ok = true;
    // Each failure is listed and clears ok, but the second file is still tried after the first
    // fails.
    const auto write = [&](const std::string& path, const QString& text) {
        if (path.empty()) {
            problems->addItem(QStringLiteral("没有保存词表的文件夹（HOME 与 XDG_CONFIG_HOME 都未设置）"));
            ok = false;
            return;
        }
        if (const QString folder = make_folder_for(path); !folder.isEmpty()) {
            problems->addItem(folder);
            ok = false;
            return;
        }
        std::string data = u8(text);
        // Non-empty text gets a final newline, so "a\tb" is stored as "a\tb\n"; empty text is
        // written as an empty file.
        if (!data.empty() && data.back() != '\n') data += '\n';
        if (const platform::Outcome written = platform::replace_file_atomically(path, data); !written) {
            problems->addItem(qs(platform::file_name_of(path)) + QStringLiteral(" 未能保存：") +
                              qs(written.message()));
            ok = false;
        }
    };
    write(typos_path_, typos->toPlainText());
    write(known_words_path_, known_words->toPlainText());
    if (ok && !lines.isEmpty()) problems->addItem(QStringLiteral("已保存；上面这些行在检测时不会使用。"));
    return ok;
}

// work produces a step to apply to the dialog. Without a worker, both run here at once. With a
// worker, work runs wherever the worker runs it, and the step is wrapped so it does nothing once
// the dialog is destroyed, which the QPointer tracks. For that reason work must not touch the
// dialog; the callers capture only a copy of the store path.
void WordListsDialog::on_store(std::function<std::function<void(WordListsDialog&)>()> work)
{
    if (!worker_) {
        work()(*this);
        return;
    }
    worker_([work = std::move(work), self = QPointer<WordListsDialog>(this)]() -> std::function<void()> {
        auto then = work();
        return [then = std::move(then), self] {
            if (self) then(*self);
        };
    });
}

namespace {

// The learned exceptions of the store at path, a line each: 帐号 → 账号（在线服务），拒绝于：合同.docx、纪要.docx.
QStringList learned_lines(analysis::UserStore& store)
{
    QStringList lines;
    for (const auto& e : store.learned_exceptions()) {
        QStringList where;
        for (const auto& d : e.documents) where << qs(platform::file_name_of(d));
        // Documents are shown by file name only and joined with the Chinese list comma.
        lines << QStringLiteral("%1 → %2（%3），拒绝于：%4")
                     .arg(qs(e.pair.ori_frag), qs(e.pair.correct_frag), qs(analysis::decision_source_name(e.pair.source)),
                          where.join(QStringLiteral("、")));
    }
    return lines;
}

}  // namespace

void WordListsDialog::show_learned()
{
    learned->clear();
    learned->addItem(QStringLiteral("正在读取…"));
    forget_button->setEnabled(false);
    on_store([path = store_path_]() -> std::function<void(WordListsDialog&)> {
        QStringList lines;
        // When no store opens, lines stays empty and list_learned shows the nothing-learned line.
        if (const auto store = analysis::UserStore::open_existing(platform::path_from_utf8(path)))
            lines = learned_lines(*store);
        return [lines](WordListsDialog& d) { d.list_learned(lines, {}); };
    });
}

void WordListsDialog::forget_learned()
{
    // The button stays disabled until list_learned enables it again from the fresh list.
    forget_button->setEnabled(false);
    on_store([path = store_path_]() -> std::function<void(WordListsDialog&)> {
        QString said;
        QStringList lines;
        // The list is read again from the same store after forgetting, so it shows what remains
        // even when forgetting failed.
        if (auto store = analysis::UserStore::open(platform::path_from_utf8(path))) {
            const auto forgotten = (*store)->forget_learned_exceptions();
            said = forgotten ? QStringLiteral("已忘记 %1 条学到的例外。").arg(*forgotten)
                             : QStringLiteral("未能忘记学到的例外：") + qs(forgotten.message());
            lines = learned_lines(**store);
        } else {
            said = QStringLiteral("未能忘记学到的例外：") + qs(store.message());
        }
        return [lines, said](WordListsDialog& d) { d.list_learned(lines, said); };
    });
}

// forget_button is enabled only when there is something to forget. A status message, if any, goes
// after the entries.
void WordListsDialog::list_learned(const QStringList& exceptions, const QString& said)
{
    learned->clear();
    learned->addItems(exceptions);
    if (exceptions.isEmpty()) learned->addItem(QStringLiteral("还没有学到的例外。"));
    forget_button->setEnabled(!exceptions.isEmpty());
    if (!said.isEmpty()) learned->addItem(said);
}

// Appends word to the known-words file unless it is already listed. Returns an empty string on
// success or when the word was already there, otherwise the reason. A read failure stops the
// function before anything is written.
QString add_known_word(const std::string& path, const std::string& word)
{
    if (path.empty()) return QStringLiteral("没有保存词表的文件夹（HOME 与 XDG_CONFIG_HOME 都未设置）");
    const settings::WordFileText text = settings::read_word_file(path);
    if (!text.failure.ok()) return QStringLiteral("已知词语无法读取：") + qs(platform::describe(text.failure));
    // Duplicates are judged against the parsed words, not against raw lines.
    for (const auto& w : settings::parse_word_list(text.text).words)
        if (w.word == word) return {};
    if (const QString folder = make_folder_for(path); !folder.isEmpty()) return folder;
    // The word goes after the text exactly as it was read, so comments and unusable lines are
    // kept; e.g. "foo" plus "bar" becomes "foo\nbar\n".
    std::string data = text.text;
    if (!data.empty() && data.back() != '\n') data += '\n';
    data += word + '\n';
    if (const platform::Outcome written = platform::replace_file_atomically(path, data); !written)
        return QStringLiteral("已知词语未能保存：") + qs(written.message());
    return {};
}

}  // namespace workbench
