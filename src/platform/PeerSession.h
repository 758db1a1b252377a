#pragma once

#include "platform/PeerIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One encrypted session with nearby devices: this computer invites each device over
// TLS (both sides show a self-signed certificate, ours made fresh for every
// invitation), runs the commit-then-reveal nonce exchange, asks a pairing gate
// whether to trust the device's certificate, and only then exchanges data messages
// and pushed files in length-prefixed frames. Lives on the main thread; peers are handles the
// caller chooses.
class PeerSession final : public QObject
{
    Q_OBJECT
public:
    enum class PeerState { NotConnected, Connecting, Connected };

    // Whether to trust a device: its certificate fingerprint and the 6-digit code
    // derived from both certificates and both nonces. answer may be called later, once.
    using PairingGate = std::function<void(quint64 peer, const QByteArray& fingerprint,
        const QString& code, std::function<void(bool)> answer)>;
    // Where a pushed file is written.
    using ResourcePath = std::function<QString()>;

    explicit PeerSession(QString displayName, QObject* parent = nullptr);
    ~PeerSession() override;
    PeerSession(const PeerSession&) = delete;
    PeerSession& operator=(const PeerSession&) = delete;

    const QString& displayName() const { return m_displayName; }

    // Without a gate every device is declined.
    void setPairingGate(PairingGate gate) { m_gate = std::move(gate); }
    void setResourcePath(ResourcePath path) { m_resourcePath = std::move(path); }

    // Connects to the device at host:port and invites it. The network steps (connect,
    // handshake; then the device's answer) each have timeoutMs; waiting for the gate
    // has none. Does nothing while the peer is connecting or connected.
    void invite(quint64 peer, const QString& host, quint16 port, int timeoutMs = 20000);
    // Sends one data message to each listed connected peer; false when it reached none.
    bool send(const QByteArray& message, const QList<quint64>& peers);
    PeerState state(quint64 peer) const;
    // The fingerprint of the certificate the peer showed in its current connection.
    QByteArray peerFingerprint(quint64 peer) const;
    // The fingerprint of the certificate we showed in it (new for each invitation).
    QByteArray localFingerprint(quint64 peer) const;
    // Closes the peer's connection (reported as not connected).
    void disconnectPeer(quint64 peer);

Q_SIGNALS:
    void peerStateChanged(quint64 peer, PeerSession::PeerState state);
    void dataReceived(quint64 peer, const QByteArray& message);
    void resourceStarted(quint64 peer, const QString& name);
    void resourceProgress(quint64 peer, const QString& name, double fraction);
    // filePath is empty when error is set; the receiver owns a delivered file.
    void resourceFinished(
        quint64 peer, const QString& name, const QString& filePath, const QString& error);

private:
    struct Connection;
    void handleEncrypted(Connection& c);
    bool handleNonce(Connection& c, const QByteArray& cameraNonce);
    void handleReadyRead(Connection& c);
    bool handleFrame(Connection& c, quint8 type, const QByteArray& payload);
    void close(quint64 peer);

    QString m_displayName;
    PairingGate m_gate;
    ResourcePath m_resourcePath;
    QHash<quint64, std::shared_ptr<Connection>> m_connections;
};
