#include "bridge/EditorBridgeServer.h"

#include "bridge/BridgeRequest.h"
#include "bridge/BridgeResponse.h"
#include "bridge/EditorBridgeRegistry.h"
#include "bridge/EditorBridgeTools.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcEditorBridge, "com.velkmoor.Quiltra.EditorBridge")

namespace
{

const QString kInvalidRequest = QStringLiteral("invalid request");
const QString kInvalidToken = QStringLiteral("invalid token");

// Compares in time that depends only on the expected token's length.
bool tokenMatches(const QString& given, const QString& expected)
{
    if (expected.isEmpty())
        return false;
    const QByteArray a = given.toUtf8();
    const QByteArray b = expected.toUtf8();
    unsigned difference = a.size() == b.size() ? 0U : 1U;
    for (qsizetype i = 0; i < b.size(); ++i) {
        const char c = i < a.size() ? a.at(i) : '\0';
        difference |= static_cast<unsigned char>(c ^ b.at(i));
    }
    return difference == 0;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Writes the token beside the target and renames it into place. The file is
// created with mode 0600, so it is never readable by others, not even briefly.
void writeTokenFile(const QString& path, const QString& token)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray aside
        = QFile::encodeName(path + QStringLiteral(".") + AppPaths::newUuidString());
    const int fd
        = ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written
        = ::fchmod(fd, 0600) == 0 && writeAll(fd, token.toUtf8()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(aside.constData(), target.constData()) != 0)
        ::unlink(aside.constData());
}

} // namespace

EditorBridgeServer::EditorBridgeServer(EditorBridgeRegistry& registry, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
{
}

EditorBridgeServer::~EditorBridgeServer()
{
    if (m_listener)
        stop();
}

QString EditorBridgeServer::directoryPath()
{
    return AppPaths::temporaryFolder();
}

QString EditorBridgeServer::socketPath()
{
    return directoryPath() + QStringLiteral("/bridge.sock");
}

QString EditorBridgeServer::tokenPath()
{
    return directoryPath() + QStringLiteral("/bridge.token");
}

void EditorBridgeServer::start()
{
    if (m_listener)
        return;
    m_token = AppPaths::newUuidString();

    QString socket;
    try {
        writeTokenFile(tokenPath(), m_token);
        socket = socketPath();
    } catch (const QuiltraError& error) {
        qCCritical(lcEditorBridge, "failed to start: %s", qUtf8Printable(error.message()));
        return;
    }
    // A socket left by an earlier run would make the listen fail.
    QFile::remove(socket);

    auto* listener = new QLocalServer(this);
    if (!listener->listen(socket)) {
        qCCritical(lcEditorBridge, "failed to start: %s", qUtf8Printable(listener->errorString()));
        delete listener;
        return;
    }
    connect(listener, &QLocalServer::newConnection, this, &EditorBridgeServer::acceptConnections);
    m_listener = listener;
    qCInfo(lcEditorBridge, "starting at %s", qUtf8Printable(socket));
    // The listen above is complete: the socket accepts connections now.
    qCInfo(lcEditorBridge, "ready at %s", qUtf8Printable(socket));
}

void EditorBridgeServer::stop()
{
    if (m_listener) {
        m_listener->close();
        delete m_listener;
        m_listener = nullptr;
    }
    try {
        QFile::remove(socketPath());
    } catch (const QuiltraError&) {
        // No private folder: there is no socket of ours to remove.
    }
}

void EditorBridgeServer::acceptConnections()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        QLocalSocket* socket = m_listener->nextPendingConnection();
        if (!socket)
            break;
        if (m_buffers.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Owned here, not by the listener: connections outlive a stop.
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { forget(socket); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
        if (socket->state() == QLocalSocket::UnconnectedState)
            forget(socket);
    }
}

void EditorBridgeServer::forget(QLocalSocket* socket)
{
    m_buffers.remove(socket);
    socket->deleteLater();
}

void EditorBridgeServer::closeConnection(QLocalSocket* socket)
{
    // Nothing more is read; answers already written are flushed before the close,
    // and the socket goes once it is disconnected.
    m_buffers.remove(socket);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->disconnectFromServer();
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}

void EditorBridgeServer::readFrom(QLocalSocket* socket)
{
    if (!m_buffers.contains(socket))
        return;
    QPointer<QLocalSocket> alive(socket);
    QByteArray buffer = std::exchange(m_buffers[socket], QByteArray()) + socket->readAll();

    qsizetype from = 0;
    for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n', from)) {
        const QByteArray line = buffer.mid(from, end - from);
        from = end + 1;
        const bool keepOpen = line.size() <= kMaxLineBytes && handleLine(socket, line);
        if (!alive || !m_buffers.contains(socket))
            return;
        // A peer that hung up makes the flush fail, which drops the connection here.
        socket->flush();
        if (!alive || !m_buffers.contains(socket))
            return;
        if (socket->bytesToWrite() > kMaxUnsentBytes) {
            // Nothing queued will be read: drop it with the connection.
            m_buffers.remove(socket);
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (!keepOpen) {
            if (line.size() > kMaxLineBytes)
                send(socket, BridgeResponse::failure(QString(), kInvalidRequest));
            closeConnection(socket);
            return;
        }
    }
    buffer.remove(0, from);
    if (buffer.size() > kMaxLineBytes) {
        // A line this long is no request; the stream cannot be resynchronised.
        send(socket, BridgeResponse::failure(QString(), kInvalidRequest));
        closeConnection(socket);
        return;
    }
    m_buffers[socket] = buffer;
}

bool EditorBridgeServer::handleLine(QLocalSocket* socket, const QByteArray& line)
{
    const auto request = BridgeRequest::fromLine(line);
    if (!request) {
        send(socket, BridgeResponse::failure(QString(), kInvalidRequest));
        return true;
    }
    if (!tokenMatches(request->token, m_token)) {
        send(socket, BridgeResponse::failure(request->id, kInvalidToken));
        return false;
    }
    send(socket, EditorBridgeTools::handle(*request, m_registry));
    return true;
}

void EditorBridgeServer::send(QLocalSocket* socket, const BridgeResponse& response)
{
    const QByteArray line = response.toLine();
    if (!line.isEmpty())
        socket->write(line);
}
