#pragma once

#include "platform/PeerIdentity.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

class ClipTransferHost;
class ServiceBrowser;

// Downloads one clip from a camera's clip service into a new "remote-….mov" file in
// the private temporary folder. The connection is TLS, trusted only when the camera
// shows the certificate the user paired with. Transfers run on the client's own
// worker thread; progress and the single completion arrive on the main thread.
class ClipTransferClient final : public QObject
{
    Q_OBJECT
public:
    using Progress = std::function<void(double fraction)>;
    // The file (the caller owns it), or nothing on any failure.
    using Completion = std::function<void(std::optional<QString> filePath)>;

    ClipTransferClient(ServiceBrowser& services, PeerIdentity identity, QObject* parent = nullptr);
    ~ClipTransferClient() override;
    ClipTransferClient(const ClipTransferClient&) = delete;
    ClipTransferClient& operator=(const ClipTransferClient&) = delete;

    // Limits that keep a transfer from hanging: finding and connecting to the service,
    // and silence while bytes are expected.
    void setTimeouts(int connectMs, int idleMs);

    // Starts one transfer and returns at once. progress and completion are called on
    // the main thread while context lives; completion exactly once, after every
    // progress report. A failed transfer leaves no file behind.
    void fetch(const QString& clipId, const QString& serviceName,
        const QByteArray& pinnedFingerprint, QObject* context, Progress progress,
        Completion completion);

    // The largest piece read at once.
    static constexpr qint64 kPieceBytes = 262144;

private:
    ServiceBrowser& m_services;
    PeerIdentity m_identity;
    int m_connectTimeoutMs = 10000;
    int m_idleTimeoutMs = 30000;
    quint64 m_nextTransfer = 0;
    QThread m_thread;
    ClipTransferHost* m_host = nullptr; // lives on m_thread; owns every transfer
};
