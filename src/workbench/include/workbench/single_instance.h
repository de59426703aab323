#pragma once

// One workbench window per user: a second start (from the menu, or 打开方式 in a file manager) hands the
// documents it was given to the window already running and ends. The window listens on a local socket private
// to the user; the message is the documents' absolute paths, one a line in UTF-8, and the window answers "ok"
// once it has listed them.

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace workbench {

// The socket's name for this user: in the user's private runtime folder when there is one, else a name
// carrying the user's name.
QString instance_server_name();

// Gives paths to the window listening on server_name. True when it took them; false when no window answers
// within timeout_ms (then this start opens its own).
bool hand_to_running(const QString& server_name, const QStringList& paths, int timeout_ms = 3000);

// The running window's end: listens on server_name and tells of each start's documents.
class InstanceServer final : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(const QString& server_name, QObject* parent = nullptr);
    ~InstanceServer() override;
    // False when the name could not be taken (another window took it first, or the folder is not writable).
    bool listening() const;

signals:
    // A later start's documents (possibly none: the window is then only brought to the front).
    void documents_received(const QStringList& paths);

private:
    QLocalServer* server_;
};

}  // namespace workbench
