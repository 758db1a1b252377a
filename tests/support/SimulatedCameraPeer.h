#pragma once

#include "platform/PeerIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class LoopbackServiceBrowser;
class QSslServer;
class QSslSocket;

// The phone camera app for tests, on 127.0.0.1: advertises its session and clip
// services through a loopback browser, shows a pairing code and accepts (or declines)
// invitations, logs every command it receives, answers pings and clip-list requests,
// sends previews and pushed files, and serves clips with scripted faults.
class SimulatedCameraPeer final : public QObject
{
    Q_OBJECT
public:
    SimulatedCameraPeer(
        LoopbackServiceBrowser& services, QString displayName, QObject* parent = nullptr);
    ~SimulatedCameraPeer() override;

    // The camera's clock minus the real one, in its pong answers.
    double clockOffsetSeconds = 0;
    bool answerPings = true;
    bool acceptInvitations = true;
    // Listed in every "clipList" answer (objects as the camera writes them).
    QList<QJsonObject> clips;

    const QString& displayName() const { return m_displayName; }
    // The clip service's name; the session's display name unless set. Set it before
    // the computer asks for the clip list.
    void setTransferServiceName(const QString& name);
    QByteArray fingerprint() const { return m_identity.fingerprint(); }
    // Where the session service listens on 127.0.0.1.
    quint16 sessionPort() const;

    // What the clip service answers for a clip id: the exact bytes, then it closes
    // (or stays silent with the connection open). Unknown ids are closed at once.
    void serveClip(const QString& id, const QByteArray& body);
    void scriptClip(const QString& id, const QByteArray& bytes, bool stallAfter = false);

    bool isConnected() const;
    const QList<QJsonObject>& receivedCommands() const { return m_commands; }
    QStringList receivedKinds() const;
    void clearLog() { m_commands.clear(); }
    // The code this camera showed for each invitation, and the certificate the
    // computer presented in it.
    const QStringList& pairingCodes() const { return m_codes; }
    const QList<QByteArray>& computerFingerprints() const { return m_computerFingerprints; }
    const QList<QByteArray>& clipRequests() const { return m_clipRequests; }
    int sessionConnections() const { return m_sessionConnections; }

    void sendCommand(const QJsonObject& command);
    void sendData(const QByteArray& message);
    // Raw bytes on the session, frames and all.
    void sendRaw(const QByteArray& bytes);
    // A pushed file in pieces; abortAfter stops it after that many bytes.
    void pushResource(const QString& name, const QByteArray& data, int pieceBytes = 65536,
        std::optional<qsizetype> abortAfter = std::nullopt);
    void dropConnection();
    // Stops or resumes advertising the session service.
    void withdraw();
    void publish();

    // Waits, with the event loop running, until a command of that kind arrived count
    // times in all.
    bool waitForKind(const QString& kind, int count = 1, int timeoutMs = 15000);

Q_SIGNALS:
    void commandReceived(const QJsonObject& command);

private:
    void acceptSession();
    void readSession();
    void acceptClip();
    void writeFrame(quint8 type, const QByteArray& payload);

    LoopbackServiceBrowser& m_services;
    QString m_displayName;
    QString m_transferName;
    PeerIdentity m_identity;
    QSslServer* m_sessionServer = nullptr;
    QSslServer* m_clipServer = nullptr;
    QSslSocket* m_session = nullptr;
    bool m_invited = false;
    QByteArray m_buffer;
    QList<QJsonObject> m_commands;
    QStringList m_codes;
    QList<QByteArray> m_computerFingerprints;
    QByteArray m_commitment; // of the computer's nonce, in the current connection
    QByteArray m_nonce; // ours, in the current connection
    QString m_code; // once the computer revealed its nonce
    QList<QByteArray> m_clipRequests;
    QHash<QString, QPair<QByteArray, bool>> m_clipReplies;
    int m_sessionConnections = 0;
};
