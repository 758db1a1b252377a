#include "platform/PeerSession.h"

#include "platform/AppPaths.h"
#include "platform/PeerFrame.h"
#include "platform/PeerResourceReceiver.h"
#include "platform/QuiltraError.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <optional>

namespace
{

QString connectionLostText()
{
    return QStringLiteral("接続が切れました");
}

} // namespace

struct PeerSession::Connection {
    enum class Phase { Handshake, AwaitingNonce, Gate, AwaitingAccept, Connected };
    quint64 peer = 0;
    QSslSocket* socket = nullptr;
    QTimer* timer = nullptr;
    Phase phase = Phase::Handshake;
    PeerFrame::Reader reader;
    PeerIdentity identity; // ours, for this invitation only
    QByteArray nonce; // ours, committed to before the camera's is seen
    QByteArray fingerprint;
    std::unique_ptr<PeerResourceReceiver> resources;
};

PeerSession::PeerSession(QString displayName, QObject* parent)
    : QObject(parent)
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
        c->resources.reset(); // removes a file in progress
    }
}

void PeerSession::invite(quint64 peer, const QString& host, quint16 port, int timeoutMs)
{
    if (m_connections.contains(peer))
        return;
    auto c = std::make_shared<Connection>();
    c->peer = peer;
    // A certificate of its own for each invitation, so that nothing seen on an
    // earlier one (an automatic re-invitation included) says what this one will show.
    try {
        c->identity = PeerIdentity::create(m_displayName);
        c->nonce = PeerIdentity::newNonce();
    } catch (const QuiltraError&) {
        Q_EMIT peerStateChanged(peer, PeerState::NotConnected);
        return;
    }
    c->socket = new QSslSocket(this);
    c->timer = new QTimer(c->socket);
    c->timer->setSingleShot(true);
    c->timer->setInterval(timeoutMs);
    m_connections.insert(peer, c);

    // Self-signed on both sides: trust comes from the pairing gate.
    c->socket->setSslConfiguration(c->identity.tlsConfiguration());
    c->resources = std::make_unique<PeerResourceReceiver>(
        [this] {
            return m_resourcePath ? m_resourcePath()
                                  : AppPaths::tempFile(QStringLiteral("peer-"), {});
        },
        &AppPaths::freeBytes,
        PeerResourceReceiver::Events {
            [this, peer](const QString& name) { Q_EMIT resourceStarted(peer, name); },
            [this, peer](const QString& name, double fraction) {
                Q_EMIT resourceProgress(peer, name, fraction);
            },
            [this, peer](const QString& name, const QString& path, const QString& error) {
                Q_EMIT resourceFinished(peer, name, path, error);
            } });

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
    // Committed before the camera's nonce is known; revealed only after it arrived.
    c.phase = Connection::Phase::AwaitingNonce;
    c.socket->write(PeerFrame::encode(
        PeerFrame::Type::Commit, PeerIdentity::commitment(c.nonce, c.identity.fingerprint())));
}

bool PeerSession::handleNonce(Connection& c, const QByteArray& cameraNonce)
{
    if (cameraNonce.size() != PeerIdentity::kNonceBytes)
        return false;
    c.socket->write(PeerFrame::encode(PeerFrame::Type::Reveal, c.nonce));
    c.timer->stop(); // the user takes their time
    c.phase = Connection::Phase::Gate;
    const QString code
        = PeerIdentity::pairingCode(c.identity.fingerprint(), c.fingerprint, c.nonce, cameraNonce);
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
    return true;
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
        // Before the invitation only the camera's nonce is read; after it, only the answer.
        if (c.phase == Connection::Phase::AwaitingNonce)
            return type == quint8(Type::Nonce) && handleNonce(c, payload);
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
    if (Type(type) == Type::Data) {
        Q_EMIT dataReceived(c.peer, payload);
        return true;
    }
    if (PeerResourceReceiver::isResourceFrame(Type(type)))
        return c.resources->handle(Type(type), payload);
    return false;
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

QByteArray PeerSession::localFingerprint(quint64 peer) const
{
    const auto c = m_connections.value(peer);
    return c ? c->identity.fingerprint() : QByteArray();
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
    c->resources->abandon(connectionLostText());
    Q_EMIT peerStateChanged(peer, PeerState::NotConnected);
}
