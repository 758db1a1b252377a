#include "platform/PeerSession.h"

#include "platform/AppPaths.h"
#include "platform/PeerFrame.h"
#include "platform/QuiltraError.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

#include <optional>

namespace
{

QString diskFullText()
{
    return QStringLiteral("ディスクの空き容量が足りません");
}

QString connectionLostText()
{
    return QStringLiteral("接続が切れました");
}

} // namespace

struct PeerSession::Connection {
    enum class Phase { Handshake, Gate, AwaitingAccept, Connected };
    struct Resource {
        QString name;
        quint64 size = 0;
        quint64 received = 0;
        QString path;
        std::unique_ptr<QFile> file; // none while the rest of a refused file is skipped
    };

    quint64 peer = 0;
    QSslSocket* socket = nullptr;
    QTimer* timer = nullptr;
    Phase phase = Phase::Handshake;
    PeerFrame::Reader reader;
    QByteArray fingerprint;
    std::optional<Resource> resource;
};

PeerSession::PeerSession(PeerIdentity identity, QString displayName, QObject* parent)
    : QObject(parent)
    , m_identity(std::move(identity))
    , m_displayName(std::move(displayName))
{
}

PeerSession::~PeerSession()
{
    const auto peers = m_connections.keys();
    for (quint64 peer : peers) {
        auto c = m_connections.take(peer);
        c->socket->disconnect(this);
        c->socket->abort();
        if (c->resource && c->resource->file) {
            c->resource->file.reset();
            QFile::remove(c->resource->path);
        }
    }
}

void PeerSession::invite(quint64 peer, const QString& host, quint16 port, int timeoutMs)
{
    if (m_connections.contains(peer))
        return;
    auto c = std::make_shared<Connection>();
    c->peer = peer;
    c->socket = new QSslSocket(this);
    c->timer = new QTimer(c->socket);
    c->timer->setSingleShot(true);
    c->timer->setInterval(timeoutMs);
    m_connections.insert(peer, c);

    // Self-signed on both sides: trust comes from the pairing gate.
    c->socket->setSslConfiguration(m_identity.tlsConfiguration());

    const std::weak_ptr<Connection> weak = c;
    connect(c->timer, &QTimer::timeout, this, [this, peer] { close(peer); });
    connect(c->socket, &QSslSocket::encrypted, this, [this, weak] {
        if (auto conn = weak.lock())
            handleEncrypted(*conn);
    });
    connect(c->socket, &QSslSocket::readyRead, this, [this, weak] {
        if (auto conn = weak.lock())
            handleReadyRead(*conn);
    });
    connect(c->socket, &QSslSocket::disconnected, this, [this, peer] { close(peer); });
    connect(c->socket, &QSslSocket::errorOccurred, this, [this, peer] { close(peer); });

    Q_EMIT peerStateChanged(peer, PeerState::Connecting);
    c->timer->start();
    c->socket->connectToHostEncrypted(host, port);
}

void PeerSession::handleEncrypted(Connection& c)
{
    c.fingerprint = PeerIdentity::fingerprintOf(c.socket->peerCertificate());
    if (c.fingerprint.isEmpty() || !m_gate) {
        close(c.peer);
        return;
    }
    c.timer->stop(); // the user takes their time
    c.phase = Connection::Phase::Gate;
    const QString code = PeerIdentity::pairingCode(m_identity.fingerprint(), c.fingerprint);
    const std::weak_ptr<Connection> weak = m_connections.value(c.peer);
    QPointer<PeerSession> self(this);
    auto answered = std::make_shared<bool>(false);
    m_gate(c.peer, c.fingerprint, code, [self, weak, answered](bool trusted) {
        if (*answered || !self)
            return;
        *answered = true;
        auto conn = weak.lock();
        if (!conn || self->m_connections.value(conn->peer) != conn)
            return;
        if (!trusted) {
            self->close(conn->peer);
            return;
        }
        conn->phase = Connection::Phase::AwaitingAccept;
        conn->socket->write(
            PeerFrame::encode(PeerFrame::Type::Invite, self->m_displayName.toUtf8()));
        conn->timer->start();
    });
}

void PeerSession::handleReadyRead(Connection& c)
{
    const quint64 peer = c.peer;
    const auto keep = m_connections.value(peer); // close() below must not free c under us
    c.reader.append(c.socket->readAll());
    while (m_connections.value(peer) == keep) {
        std::optional<PeerFrame::Frame> frame = c.reader.next();
        if (!frame) {
            if (c.reader.failed())
                close(peer); // a frame over the limit or of no length
            return;
        }
        if (!handleFrame(c, quint8(frame->type), frame->payload)) {
            close(peer);
            return;
        }
    }
}

bool PeerSession::handleFrame(Connection& c, quint8 type, const QByteArray& payload)
{
    using Type = PeerFrame::Type;
    if (c.phase != Connection::Phase::Connected) {
        // Before the invitation nothing is read; after it, only the answer.
        if (c.phase != Connection::Phase::AwaitingAccept)
            return false;
        if (type == quint8(Type::Accept)) {
            c.timer->stop();
            c.phase = Connection::Phase::Connected;
            Q_EMIT peerStateChanged(c.peer, PeerState::Connected);
            return true;
        }
        return false; // declined, or anything else
    }
    switch (Type(type)) {
    case Type::Data:
        Q_EMIT dataReceived(c.peer, payload);
        return true;
    case Type::ResourceBegin:
    case Type::ResourceChunk:
    case Type::ResourceEnd:
    case Type::ResourceAbort:
        return handleResourceFrame(c, type, payload);
    default:
        return false;
    }
}

bool PeerSession::handleResourceFrame(Connection& c, quint8 type, const QByteArray& payload)
{
    using Type = PeerFrame::Type;
    if (type == quint8(Type::ResourceBegin)) {
        if (c.resource || payload.size() < 8)
            return false;
        Connection::Resource r;
        r.size = qFromBigEndian<quint64>(payload.constData());
        r.name = QString::fromUtf8(payload.mid(8));
        c.resource = std::move(r);
        Q_EMIT resourceStarted(c.peer, c.resource->name);
        try {
            c.resource->path = m_resourcePath ? m_resourcePath()
                                              : AppPaths::tempFile(QStringLiteral("peer-"), {});
        } catch (const QuiltraError& e) {
            failResource(c, e.message());
            return true;
        }
        const qint64 free = AppPaths::freeBytes(QFileInfo(c.resource->path).absolutePath());
        if (c.resource->size > quint64(std::max<qint64>(0, free))) {
            failResource(c, diskFullText());
            return true;
        }
        auto file = std::make_unique<QFile>(c.resource->path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            failResource(c, file->errorString());
            return true;
        }
        c.resource->file = std::move(file);
        return true;
    }
    if (!c.resource)
        return false;
    Connection::Resource& r = *c.resource;
    if (type == quint8(Type::ResourceAbort) || type == quint8(Type::ResourceEnd)) {
        const bool skipped = !r.file;
        if (type == quint8(Type::ResourceAbort) && !skipped)
            failResource(c, QStringLiteral("カメラ側で送信が中止されました"));
        else if (!skipped && r.received != r.size)
            failResource(c, QStringLiteral("ファイルが途中で途切れました"));
        else if (!skipped) {
            const QString name = r.name;
            const QString path = r.path;
            const bool flushed = r.file->flush();
            r.file.reset();
            if (!flushed) {
                QFile::remove(path);
                Q_EMIT resourceFinished(c.peer, name, {}, diskFullText());
            } else {
                Q_EMIT resourceFinished(c.peer, name, path, {});
            }
        }
        c.resource.reset();
        return true;
    }
    if (type != quint8(Type::ResourceChunk))
        return false;
    if (!r.file)
        return true; // the rest of a refused file
    if (r.received + quint64(payload.size()) > r.size) {
        failResource(c, QStringLiteral("ファイルの大きさが合いません"));
        return true;
    }
    if (r.file->write(payload) != payload.size()) {
        failResource(c, r.file->errorString());
        return true;
    }
    r.received += quint64(payload.size());
    if (r.size > 0)
        Q_EMIT resourceProgress(c.peer, r.name, double(r.received) / double(r.size));
    return true;
}

// Ends the file in progress with an error; its remaining chunks are skipped.
void PeerSession::failResource(Connection& c, const QString& error)
{
    if (!c.resource)
        return;
    if (c.resource->file) {
        c.resource->file.reset();
        QFile::remove(c.resource->path);
    }
    Q_EMIT resourceFinished(c.peer, c.resource->name, {}, error);
}

bool PeerSession::send(const QByteArray& message, const QList<quint64>& peers)
{
    if (message.size() + 1 > PeerFrame::kMaxFrameBytes)
        return false;
    const QByteArray frame = PeerFrame::encode(PeerFrame::Type::Data, message);
    bool sent = false;
    for (quint64 peer : peers) {
        const auto c = m_connections.value(peer);
        if (!c || c->phase != Connection::Phase::Connected)
            continue;
        sent = c->socket->write(frame) == frame.size() || sent;
    }
    return sent;
}

PeerSession::PeerState PeerSession::state(quint64 peer) const
{
    const auto c = m_connections.value(peer);
    if (!c)
        return PeerState::NotConnected;
    return c->phase == Connection::Phase::Connected ? PeerState::Connected : PeerState::Connecting;
}

QByteArray PeerSession::peerFingerprint(quint64 peer) const
{
    const auto c = m_connections.value(peer);
    return c ? c->fingerprint : QByteArray();
}

void PeerSession::disconnectPeer(quint64 peer)
{
    close(peer);
}

void PeerSession::close(quint64 peer)
{
    const auto c = m_connections.take(peer);
    if (!c)
        return;
    c->socket->disconnect(this);
    c->timer->stop();
    c->socket->abort();
    c->socket->deleteLater();
    if (c->resource && c->resource->file)
        failResource(*c, connectionLostText());
    c->resource.reset();
    Q_EMIT peerStateChanged(peer, PeerState::NotConnected);
}
