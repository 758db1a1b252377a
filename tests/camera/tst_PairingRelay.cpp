// Someone on the local network who relays between the computer and a camera: it sees
// both certificates and every pairing message, and runs its own exchange with each
// side. The computer commits to its nonce before it sees one, so the relay must pick
// what it sends before it can know the computer's code, and both screens show the same
// code only by chance.
#include "platform/PeerFrame.h"
#include "platform/PeerIdentity.h"
#include "platform/PeerSession.h"
#include "support/LoopbackServiceBrowser.h"
#include "support/SimulatedCameraPeer.h"
#include "support/TestMain.h"

#include <QSslServer>
#include <QSslSocket>

#include <memory>

namespace
{

// One socket's frames as they arrive.
struct Link {
    QSslSocket* socket = nullptr;
    PeerFrame::Reader reader;
    void send(PeerFrame::Type type, const QByteArray& payload = {})
    {
        socket->write(PeerFrame::encode(type, payload));
    }
};

// Sits between the computer (which it lets invite it) and the camera (which it invites).
class PairingRelay final : public QObject
{
public:
    // Forwards every frame unchanged, or runs an exchange of its own with each side.
    enum class Plan { forward, ownExchanges };

    PairingRelay(Plan plan, quint16 cameraPort)
        : m_plan(plan)
        , m_cameraPort(cameraPort)
        , m_towardComputer(PeerIdentity::create(QStringLiteral("iPhone A")))
        , m_towardCamera(PeerIdentity::create(QStringLiteral("studio-pc")))
    {
        m_server.setSslConfiguration(m_towardComputer.tlsConfiguration());
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QByteArray fingerprintTowardComputer() const { return m_towardComputer.fingerprint(); }
    QStringList events; // what the computer sent and the relay answered, in order
    QByteArray computerCommitment, computerNonce, computerFingerprint;
    QByteArray nonceToComputer;
    bool cameraClosed = false;

private:
    void accept()
    {
        m_computer.socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
        connect(m_computer.socket, &QSslSocket::readyRead, this, [this] { fromComputer(); });
        m_camera.socket = new QSslSocket(this);
        m_camera.socket->setSslConfiguration(m_towardCamera.tlsConfiguration());
        connect(m_camera.socket, &QSslSocket::readyRead, this, [this] { fromCamera(); });
        connect(m_camera.socket, &QSslSocket::disconnected, this, [this] {
            cameraClosed = true;
            m_computer.socket->disconnectFromHost();
        });
        m_camera.socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_cameraPort);
    }

    void fromComputer()
    {
        computerFingerprint = PeerIdentity::fingerprintOf(m_computer.socket->peerCertificate());
        m_computer.reader.append(m_computer.socket->readAll());
        while (auto frame = m_computer.reader.next()) {
            if (m_plan == Plan::forward) {
                m_camera.send(frame->type, frame->payload);
                continue;
            }
            switch (frame->type) {
            case PeerFrame::Type::Commit:
                events.append(QStringLiteral("commit"));
                computerCommitment = frame->payload;
                // Toward the camera it must commit before it sees the camera's nonce.
                m_ownNonce = PeerIdentity::newNonce();
                m_camera.send(PeerFrame::Type::Commit,
                    PeerIdentity::commitment(m_ownNonce, m_towardCamera.fingerprint()));
                break;
            case PeerFrame::Type::Reveal:
                events.append(QStringLiteral("reveal"));
                computerNonce = frame->payload;
                m_camera.send(PeerFrame::Type::Reveal, m_ownNonce);
                break;
            default:
                m_camera.send(frame->type, frame->payload);
            }
        }
    }

    void fromCamera()
    {
        const QByteArray cameraFingerprint
            = PeerIdentity::fingerprintOf(m_camera.socket->peerCertificate());
        m_camera.reader.append(m_camera.socket->readAll());
        while (auto frame = m_camera.reader.next()) {
            if (m_plan == Plan::ownExchanges && frame->type == PeerFrame::Type::Nonce) {
                // The camera's code is known now; the computer's depends on a nonce
                // seen only as a commitment. Taking the commitment for the nonce, the
                // relay searches for a nonce that would make the codes equal.
                const QString cameraCode = PeerIdentity::pairingCode(
                    m_towardCamera.fingerprint(), cameraFingerprint, m_ownNonce, frame->payload);
                nonceToComputer = PeerIdentity::newNonce();
                for (int tries = 0; tries < 20000; ++tries) {
                    const QByteArray candidate = PeerIdentity::newNonce();
                    if (PeerIdentity::pairingCode(computerFingerprint,
                            m_towardComputer.fingerprint(), computerCommitment, candidate)
                        == cameraCode) {
                        nonceToComputer = candidate;
                        break;
                    }
                }
                events.append(QStringLiteral("nonce"));
                m_computer.send(PeerFrame::Type::Nonce, nonceToComputer);
                continue;
            }
            m_computer.send(frame->type, frame->payload);
        }
    }

    Plan m_plan;
    quint16 m_cameraPort;
    PeerIdentity m_towardComputer;
    PeerIdentity m_towardCamera;
    QSslServer m_server;
    Link m_computer;
    Link m_camera;
    QByteArray m_ownNonce;
};

} // namespace

class TestPairingRelay : public QObject
{
    Q_OBJECT

    LoopbackServiceBrowser m_services;

private Q_SLOTS:
    void relayedPairingShowsDifferentCodes_data()
    {
        QTest::addColumn<int>("plan");
        QTest::newRow("forwarding every frame") << int(PairingRelay::Plan::forward);
        QTest::newRow("own exchange with each side") << int(PairingRelay::Plan::ownExchanges);
    }
    void relayedPairingShowsDifferentCodes()
    {
        QFETCH(int, plan);
        SimulatedCameraPeer camera(m_services, QStringLiteral("iPhone A"));
        PairingRelay relay(PairingRelay::Plan(plan), camera.sessionPort());
        PeerSession computer(QStringLiteral("studio-pc"));
        QString computerCode;
        // The user compares and, trusting the relay's certificate, confirms.
        computer.setPairingGate(
            [&](quint64, const QByteArray&, const QString& code, std::function<void(bool)> answer) {
                computerCode = code;
                answer(true);
            });
        computer.invite(1, QStringLiteral("127.0.0.1"), relay.port(), 15000);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return computer.state(1) == PeerSession::PeerState::NotConnected
                    || (!computerCode.isEmpty() && !camera.pairingCodes().isEmpty());
            },
            20000));

        if (PairingRelay::Plan(plan) == PairingRelay::Plan::forward) {
            // The commitment names the computer's certificate, which the camera never saw:
            // it drops the relay before showing a code.
            QVERIFY(QTest::qWaitFor([&] { return relay.cameraClosed; }, 15000));
            QVERIFY(camera.pairingCodes().isEmpty());
            return;
        }
        QCOMPARE(camera.pairingCodes().size(), 1);
        QCOMPARE(computerCode.size(), 6);
        QVERIFY(computerCode != camera.pairingCodes().first());
        // The computer revealed its nonce only after the relay had sent its own, and the
        // reveal is the nonce it committed to: the relay chose blind.
        QCOMPARE(relay.events,
            (QStringList {
                QStringLiteral("commit"), QStringLiteral("nonce"), QStringLiteral("reveal") }));
        QVERIFY(relay.computerNonce != relay.computerCommitment);
        QCOMPARE(PeerIdentity::commitment(relay.computerNonce, relay.computerFingerprint),
            relay.computerCommitment);
        // What the computer shows rests on both nonces: the relay could work it out
        // only after the reveal, too late to change its own.
        QCOMPARE(computerCode,
            PeerIdentity::pairingCode(relay.computerFingerprint, relay.fingerprintTowardComputer(),
                relay.computerNonce, relay.nonceToComputer));
    }
};

QUILTRA_TEST_MAIN(TestPairingRelay)
#include "tst_PairingRelay.moc"
