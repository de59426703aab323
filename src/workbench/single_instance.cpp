/*
 * Lets a second start of the workbench hand its document paths to the window already running, over
 * a local socket, instead of opening another window. The running window's InstanceServer listens
 * on the per-user name from instance_server_name. hand_to_running connects, sends the paths one
 * per line ended by an empty line, and waits for a reply line that starts with "ok". The server
 * keeps a buffer for each connection until the list ends, then answers and emits
 * documents_received with the paths.
 */
#include "workbench/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <memory>

namespace workbench {

namespace {

// A connection that goes past this size without ending its list is aborted, so no single sender
// can make its buffer grow without limit.
constexpr qint64 max_message_bytes = 4 * 1024 * 1024;

}  // namespace

QString instance_server_name()
{
    // The runtime folder already belongs to one user; without one, the user's name goes into the
    // server name instead.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return QDir(runtime).filePath(QStringLiteral("chengwenxia-workbench"));
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    return QStringLiteral("chengwenxia-workbench-") + user;
}

bool hand_to_running(const QString& server_name, const QStringList& paths, int timeout_ms)
{
    QLocalSocket socket;
    socket.connectToServer(server_name);
    if (!socket.waitForConnected(timeout_ms)) return false;
    QByteArray message;
    for (const QString& p : paths) message += p.toUtf8() + '\n';
    // With no paths the message is a lone "\n", which the server also takes as a complete list.
    message += '\n';  // an empty line ends the list
    socket.write(message);
    if (!socket.waitForBytesWritten(timeout_ms)) return false;
    QByteArray answer;
    // Reads until a whole line has arrived. Any wait that times out, whether connecting, writing
    // or reading, makes the result false.
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeout_ms)) return false;
        answer += socket.readAll();
    }
    return answer.startsWith("ok");
}

InstanceServer::InstanceServer(const QString& server_name, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this))
{
    // UserAccessOption limits the socket to the user who made it.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(server_name)) {
        // A socket left by a window that ended without closing it: nobody answered on it, so it is taken over.
        QLocalServer::removeServer(server_name);
        server_->listen(server_name);
    }
    // Every connection gets its own buffer, captured by its readyRead handler, and the socket
    // deletes itself once it disconnects.
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
                QByteArray& buffer = *received;
                buffer += socket->readAll();
                if (buffer.size() > max_message_bytes) {
                    socket->abort();
                    return;
                }
                // Waits for more data until the blank line that ends the list: "a\n\n" is
                // complete, "a\n" is not. Empty lines are dropped in the split, so "a\nb\n\n"
                // gives two paths.
                if (!buffer.endsWith("\n\n") && buffer != "\n") return;
                QStringList paths;
                for (const QByteArray& line : buffer.split('\n'))
                    if (!line.isEmpty()) paths << QString::fromUtf8(line);
                buffer.clear();
                socket->write("ok\n");
                socket->flush();
                emit documents_received(paths);
            });
        }
    });
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listening() const
{
    return server_->isListening();
}

}  // namespace workbench
