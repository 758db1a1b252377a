#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr qint64 kMaxLine = 4200; // "open " and a path of PATH_MAX
constexpr int kMaxLinesPerConnection = 64;
const QByteArray kEnd = QByteArrayLiteral("end");
const QByteArray kShown = QByteArrayLiteral("shown\n");
const QByteArray kNoWindow = QByteArrayLiteral("no-window\n");

} // namespace

const QStringList SingleInstance::kKnownRequests = {
    QStringLiteral("activate"), QStringLiteral("start-recording"), QStringLiteral("open-library")};
const QString SingleInstance::kOpenPrefix = QStringLiteral("open ");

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
        if (a == QLatin1String("--start-recording")) {
            out << QStringLiteral("start-recording");
        } else if (a == QLatin1String("--open-library")) {
            out << QStringLiteral("open-library");
        } else if (!a.startsWith(QLatin1Char('-')) && !a.isEmpty()) {
            const QString path = a.startsWith(QLatin1String("file:")) ? QUrl(a).toLocalFile() : a;
            const QString absolute = QFileInfo(path).absoluteFilePath();
            if (!path.isEmpty() && !absolute.contains(QLatin1Char('\n')))
                out << kOpenPrefix + absolute;
        }
    }
    return out;
}

bool SingleInstance::isRequest(const QString& line)
{
    if (line.startsWith(kOpenPrefix))
        return QFileInfo(line.mid(kOpenPrefix.size())).isAbsolute();
    return kKnownRequests.contains(line);
}

QString SingleInstance::helpText()
{
    return QStringLiteral(
        "使い方: orvanta-studio [オプション] [プロジェクト.quiltra …]\n"
        "\n"
        "収録から文字起こし編集、書き出し、配信まで。すでに起動しているときは、\n"
        "そのウインドウに要求を渡して終了します。\n"
        "\n"
        "  --start-recording  新しいプロジェクトで収録を始める\n"
        "  --open-library     ライブラリを開く\n"
        "  -h, --help         この説明を表示して終了する\n"
        "\n"
        "プロジェクト(.quiltra フォルダ)を指定すると、そのウインドウで開きます。\n");
}

SingleInstance::Outcome SingleInstance::claimOrForward(const QStringList& requests, int timeoutMs)
{
    m_lock = std::make_unique<QLockFile>(m_socketPath + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // held for the program's life; a dead holder frees it
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_lock->tryLock(100))
            return listen() ? Outcome::running : Outcome::failed;
        if (m_lock->error() != QLockFile::LockFailedError) {
            // No lock can be made here: the socket alone decides, as best it can.
            if (forwardToRunning(requests))
                return Outcome::forwarded;
            return listen() ? Outcome::running : Outcome::failed;
        }
        // The holder is starting (not listening yet) or giving way: ask again.
        if (forwardToRunning(requests, 2000))
            return Outcome::forwarded;
    }
    return Outcome::failed;
}

bool SingleInstance::forwardToRunning(const QStringList& requests, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    for (const QString& r : requests)
        socket.write(r.toUtf8() + '\n');
    socket.write(kEnd + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer says whether the running program has a window to show; a program
    // still starting up answers once its event loop runs.
    const QDeadlineTimer deadline(qMax(timeoutMs, 30000));
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState
           && !deadline.hasExpired())
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    const QByteArray answer = socket.canReadLine() ? socket.readLine() : QByteArray();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return answer == kShown;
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
                if (raw.chopped(1) == kEnd) {
                    const bool shown = !m_hasWindow || m_hasWindow();
                    socket->write(shown ? kShown : kNoWindow);
                    socket->flush();
                    if (!shown)
                        Q_EMIT abandoned();
                    return;
                }
                const QString request = QString::fromUtf8(raw.chopped(1));
                if (isRequest(request))
                    Q_EMIT requestReceived(request);
            }
        });
    }
}
