#pragma once

// The workbench's two dialogs: 设置 (the service's keys and pace) and 词表 (the user's word files).

#include "workbench/workbench_settings.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <string>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace workbench {

// Gives a control its visible label as its accessible name, so a screen reader announces the label.
template <typename W>
W* named(W* widget, const QString& label)
{
    widget->setAccessibleName(label);
    return widget;
}

// 设置: APP_ID, API_KEY, SECRET_KEY (masked), the pause between requests, 从 info.pkl 导入, and in 高级 the
// service's address (a company gateway, a test server): https, or http to this machine only. 保存 keeps the
// dialog open, saying why, while the address cannot be used.
class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(const WorkbenchSettings& settings, const QString& secret, QWidget* parent = nullptr);

    // Fills the fields from a settings file of the 澄文匣 window; empty when done, else why it could not be.
    QString import_config(const QString& path);
    // The fields into settings.
    void apply_to(WorkbenchSettings& settings) const;
    QString secret() const;
    // Why the address in 服务地址 cannot be used; empty when it can (an empty field is the public service).
    QString endpoint_problem() const;
    void accept() override;

    QLineEdit* app_id;
    QLineEdit* api_key;
    QLineEdit* secret_key;
    QDoubleSpinBox* interval;
    QPushButton* import_button;
    QLineEdit* endpoint;
    QLabel* message;
};

// Runs work where the results store is used (the worker), then what it returns on the window's thread: the
// window never waits on the store. Empty: work and what it returns run at once, where called.
using StoreWorker = std::function<void(std::function<std::function<void()>()> work)>;

// 词表: the user's wrong→right pairs (typos.txt) and known words (known-words.txt), checked line by line as
// `chengwenxia-cli words` checks them, and saved atomically; and the exceptions learned from reviewed copies
// (pairs turned down in two documents), which 全部忘记 forgets.
class WordListsDialog final : public QDialog {
    Q_OBJECT
public:
    // store_path: the results store holding the learned exceptions; empty when there is none. The store is read
    // and changed through worker.
    WordListsDialog(std::string typos_path, std::string known_words_path, std::string store_path = {},
                    QWidget* parent = nullptr, StoreWorker worker = {});

    // The lines not used as they stand, "错别字对照 第 3 行：…"; empty when every line is fine.
    QStringList check();
    // Writes both files; false (and why in the list) when one could not be written.
    bool save();

    QPlainTextEdit* typos;
    QPlainTextEdit* known_words;
    QListWidget* problems;
    QListWidget* learned;
    QPushButton* forget_button;

    // Lists the learned exceptions afresh.
    void show_learned();
    // Forgets every learned exception (each sentence's own decision stays) and says how many in the list.
    void forget_learned();

private:
    // Runs work through the worker; what it returns is done to this dialog, if it is still open.
    void on_store(std::function<std::function<void(WordListsDialog&)>()> work);
    // Shows the learned exceptions, one line each, then what was said.
    void list_learned(const QStringList& exceptions, const QString& said);

    StoreWorker worker_;
    std::string typos_path_;
    std::string known_words_path_;
    std::string store_path_;
};

// Appends a word to the known-words file at path (made when missing), atomically; empty when done, else why
// not. A word the file lists already is not added again.
QString add_known_word(const std::string& path, const std::string& word);

}  // namespace workbench
