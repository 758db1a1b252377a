#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr qint64 kMaxLine = 64;
constexpr int kMaxLinesPerConnection = 8;

} // namespace

const QStringList SingleInstance::kKnownRequests = {
    QStringLiteral("activate"), QStringLiteral("start-recording"), QStringLiteral("open-library")};

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("orvanta-studio.sock"));
}

QStringList SingleInstance::requestsFromArguments(const QStringList& arguments)
{
    QStringList out{QStringLiteral("activate")};
    for (const QString& a : arguments.mid(1)) {
        if (a == QLatin1String("--start-recording"))
            out << QStringLiteral("start-recording");
        else if (a == QLatin1String("--open-library"))
            out << QStringLiteral("open-library");
    }
    return out;
}

bool SingleInstance::forwardToRunning(const QStringList& requests, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    for (const QString& r : requests)
        socket.write(r.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered, so a socket file left there is stale.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto lines = std::make_shared<int>(0);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, lines] {
            while (socket->canReadLine() || socket->bytesAvailable() > kMaxLine) {
                const QByteArray raw = socket->readLine(kMaxLine + 1);
                if (!raw.endsWith('\n') || ++*lines > kMaxLinesPerConnection) {
                    socket->abort(); // too long or too many: not one of ours
                    return;
                }
                const QString request = QString::fromUtf8(raw.trimmed());
                if (kKnownRequests.contains(request))
                    Q_EMIT requestReceived(request);
            }
        });
    }
}
