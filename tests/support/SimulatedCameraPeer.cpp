#include "support/SimulatedCameraPeer.h"

#include "platform/PeerFrame.h"
#include "support/LoopbackServiceBrowser.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <QtEndian>

namespace
{

const QString kSessionType = QStringLiteral("_ov-camera._tcp");
const QString kTransferType = QStringLiteral("_ovcam-xfer._tcp");

} // namespace

SimulatedCameraPeer::SimulatedCameraPeer(
    LoopbackServiceBrowser& services, QString displayName, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_displayName(std::move(displayName))
    , m_transferName(m_displayName)
    , m_identity(PeerIdentity::create(m_displayName))
{
    m_sessionServer = new QSslServer(this);
    m_sessionServer->setSslConfiguration(m_identity.tlsConfiguration());
    connect(m_sessionServer, &QSslServer::pendingConnectionAvailable, this,
        &SimulatedCameraPeer::acceptSession);
    m_sessionServer->listen(QHostAddress::LocalHost, 0);

    m_clipServer = new QSslServer(this);
    m_clipServer->setSslConfiguration(m_identity.tlsConfiguration());
    connect(m_clipServer, &QSslServer::pendingConnectionAvailable, this,
        &SimulatedCameraPeer::acceptClip);
    m_clipServer->listen(QHostAddress::LocalHost, 0);

    publish();
    m_services.publish(kTransferType, m_transferName, m_clipServer->serverPort());
}

SimulatedCameraPeer::~SimulatedCameraPeer()
{
    m_services.withdraw(kSessionType, m_displayName);
    m_services.withdraw(kTransferType, m_transferName);
}

quint16 SimulatedCameraPeer::sessionPort() const
{
    return m_sessionServer->serverPort();
}

void SimulatedCameraPeer::publish()
{
    m_services.publish(kSessionType, m_displayName, m_sessionServer->serverPort());
}

void SimulatedCameraPeer::withdraw()
{
    m_services.withdraw(kSessionType, m_displayName);
}

void SimulatedCameraPeer::setTransferServiceName(const QString& name)
{
    m_services.withdraw(kTransferType, m_transferName);
    m_transferName = name;
    m_services.publish(kTransferType, m_transferName, m_clipServer->serverPort());
}

void SimulatedCameraPeer::serveClip(const QString& id, const QByteArray& body)
{
    QByteArray header(8, Qt::Uninitialized);
    qToBigEndian<quint64>(quint64(body.size()), header.data());
    scriptClip(id, header + body);
}

void SimulatedCameraPeer::scriptClip(const QString& id, const QByteArray& bytes, bool stallAfter)
{
    m_clipReplies.insert(id.toUpper(), { bytes, stallAfter });
}

bool SimulatedCameraPeer::isConnected() const
{
    return m_session && m_invited && m_session->state() == QAbstractSocket::ConnectedState;
}

QStringList SimulatedCameraPeer::receivedKinds() const
{
    QStringList kinds;
    for (const QJsonObject& c : m_commands)
        kinds.append(c.value(QStringLiteral("kind")).toString());
    return kinds;
}

void SimulatedCameraPeer::acceptSession()
{
    while (m_sessionServer->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_sessionServer->nextPendingConnection());
        if (!socket)
            continue;
        // One computer at a time: a new connection replaces the old one.
        if (m_session) {
            m_session->disconnect(this);
            m_session->abort();
            m_session->deleteLater();
        }
        ++m_sessionConnections;
        m_session = socket;
        m_invited = false;
        m_buffer.clear();
        m_commitment.clear();
        m_nonce.clear();
        m_code.clear();
        connect(socket, &QSslSocket::readyRead, this, &SimulatedCameraPeer::readSession);
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            if (m_session == socket)
                m_invited = false;
        });
        readSession();
    }
}

void SimulatedCameraPeer::readSession()
{
    if (!m_session)
        return;
    m_buffer += m_session->readAll();
    while (m_buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        if (length == 0 || length > PeerFrame::kMaxFrameBytes) {
            dropConnection();
            return;
        }
        if (m_buffer.size() < qsizetype(4 + length))
            return;
        const quint8 type = quint8(m_buffer.at(4));
        const QByteArray payload = m_buffer.mid(5, length - 1);
        m_buffer.remove(0, 4 + length);
        if (!m_invited) {
            // The pairing exchange: the computer's commitment, our nonce, its reveal,
            // and only then the invitation.
            const QByteArray computer = PeerIdentity::fingerprintOf(m_session->peerCertificate());
            if (m_commitment.isEmpty() && type == quint8(PeerFrame::Type::Commit)
                && payload.size() == 32) {
                m_commitment = payload;
                m_nonce = PeerIdentity::newNonce();
                writeFrame(quint8(PeerFrame::Type::Nonce), m_nonce);
                continue;
            }
            if (!m_commitment.isEmpty() && m_code.isEmpty()
                && type == quint8(PeerFrame::Type::Reveal)
                && PeerIdentity::commitment(payload, computer) == m_commitment) {
                m_code = PeerIdentity::pairingCode(
                    m_identity.fingerprint(), computer, payload, m_nonce);
                continue;
            }
            if (m_code.isEmpty() || type != quint8(PeerFrame::Type::Invite)) {
                dropConnection(); // out of order, or a reveal that does not match
                return;
            }
            m_computerFingerprints.append(computer);
            m_codes.append(m_code);
            if (!acceptInvitations) {
                writeFrame(quint8(PeerFrame::Type::Decline), {});
                m_session->disconnectFromHost();
                return;
            }
            m_invited = true;
            writeFrame(quint8(PeerFrame::Type::Accept), m_displayName.toUtf8());
            continue;
        }
        if (type != quint8(PeerFrame::Type::Data))
            continue;
        const QJsonObject command = QJsonDocument::fromJson(payload).object();
        m_commands.append(command);
        const QString kind = command.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("ping") && answerPings) {
            const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
            sendCommand({ { QStringLiteral("kind"), QStringLiteral("pong") },
                { QStringLiteral("hostTime"), command.value(QStringLiteral("hostTime")) },
                { QStringLiteral("peerTime"), now + clockOffsetSeconds } });
        } else if (kind == QLatin1String("listClips")) {
            QJsonArray list;
            for (const QJsonObject& clip : std::as_const(clips))
                list.append(clip);
            sendCommand({ { QStringLiteral("kind"), QStringLiteral("clipList") },
                { QStringLiteral("hostTime"), 0 }, { QStringLiteral("clips"), list },
                { QStringLiteral("serviceName"), m_transferName } });
        }
        Q_EMIT commandReceived(command);
        if (!m_session)
            return;
    }
}

void SimulatedCameraPeer::acceptClip()
{
    while (m_clipServer->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_clipServer->nextPendingConnection());
        if (!socket)
            continue;
        auto request = std::make_shared<QByteArray>();
        auto serve = [this, socket, request] {
            *request += socket->readAll();
            const qsizetype end = request->indexOf('\n');
            if (end < 0)
                return;
            m_clipRequests.append(*request);
            const QString id = QString::fromUtf8(request->left(end));
            request->clear();
            const auto reply = m_clipReplies.constFind(id);
            if (reply == m_clipReplies.constEnd()) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(reply->first);
            if (!reply->second)
                socket->disconnectFromHost();
        };
        connect(socket, &QSslSocket::readyRead, this, serve);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        serve();
    }
}

void SimulatedCameraPeer::writeFrame(quint8 type, const QByteArray& payload)
{
    if (m_session)
        m_session->write(PeerFrame::encode(PeerFrame::Type(type), payload));
}

void SimulatedCameraPeer::sendCommand(const QJsonObject& command)
{
    sendData(QJsonDocument(command).toJson(QJsonDocument::Compact));
}

void SimulatedCameraPeer::sendData(const QByteArray& message)
{
    writeFrame(quint8(PeerFrame::Type::Data), message);
}

void SimulatedCameraPeer::sendRaw(const QByteArray& bytes)
{
    if (m_session)
        m_session->write(bytes);
}

void SimulatedCameraPeer::pushResource(const QString& name, const QByteArray& data, int pieceBytes,
    std::optional<qsizetype> abortAfter)
{
    writeFrame(quint8(PeerFrame::Type::ResourceBegin),
        PeerFrame::resourceBeginPayload(quint64(data.size()), name.toUtf8()));
    for (qsizetype at = 0; at < data.size(); at += pieceBytes) {
        if (abortAfter && at >= *abortAfter) {
            writeFrame(quint8(PeerFrame::Type::ResourceAbort), {});
            return;
        }
        writeFrame(quint8(PeerFrame::Type::ResourceChunk), data.mid(at, pieceBytes));
    }
    writeFrame(quint8(PeerFrame::Type::ResourceEnd), {});
}

void SimulatedCameraPeer::dropConnection()
{
    if (!m_session)
        return;
    m_session->disconnect(this);
    m_session->abort();
    m_session->deleteLater();
    m_session = nullptr;
    m_invited = false;
    m_buffer.clear();
    m_commitment.clear();
    m_nonce.clear();
    m_code.clear();
}

bool SimulatedCameraPeer::waitForKind(const QString& kind, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return receivedKinds().count(kind) >= count; }, timeoutMs);
}
