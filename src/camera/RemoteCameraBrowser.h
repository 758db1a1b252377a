#pragma once

#include "camera/CameraClip.h"
#include "camera/RemoteCameraProtocol.h"
#include "camera/RemotePeer.h"
#include "platform/ServiceBrowser.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ClipTransferClient;
class PeerSession;

// This computer's end of the remote-camera link: finds camera apps nearby, invites
// them after the user confirms a pairing code, starts and stops their recording with
// the take, keeps their clock offsets, previews and clip lists, downloads their clips
// and accepts the files they push. Lives on the main thread.
class RemoteCameraBrowser final : public QObject
{
    Q_OBJECT
public:
    // A received clip: a "remote-….mov" file the receiver now owns, its start on our
    // clock (Unix seconds), and its name.
    using FileReceived
        = std::function<void(const QString& filePath, double startTime, const QString& name)>;
    // Asks the user whether the camera showing code on its screen is theirs; answer
    // may come later, once.
    using PairingRequest = std::function<void(
        const QString& cameraName, const QString& code, std::function<void(bool)> answer)>;

    explicit RemoteCameraBrowser(ServiceBrowser& services, QObject* parent = nullptr);
    ~RemoteCameraBrowser() override;
    RemoteCameraBrowser(const RemoteCameraBrowser&) = delete;
    RemoteCameraBrowser& operator=(const RemoteCameraBrowser&) = delete;

    const QList<RemotePeer>& discoveredPeers() const { return m_discoveredPeers; }
    const QList<RemotePeer>& connectedPeers() const { return m_connectedPeers; }
    const QList<RemotePeer>& connectingPeers() const { return m_connectingPeers; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    std::optional<double> transferProgress() const { return m_transferProgress; }
    const QMap<QString, QImage>& previewFrames() const { return m_previewFrames; }
    const QMap<QString, QList<CameraClip>>& availableClips() const { return m_availableClips; }
    bool isFetchingClips() const { return m_isFetchingClips; }
    bool isRecordingRemotely() const { return m_isRecordingRemotely; }
    const QString& peerName() const { return m_peerName; }
    // The camera's clock minus ours, in seconds; 0 until it answered a ping.
    double clockOffset(const RemotePeer& peer) const { return m_clockOffsets.value(peer.id, 0); }

    FileReceived onFileReceived;
    PairingRequest onPairingRequest;
    // When the current take's audio started; kept for the editor window.
    std::optional<QDateTime> audioStartedAt;

    void startBrowsing();
    void stopBrowsing();
    void connect(const RemotePeer& peer);
    void startRemoteRecording();
    void stopRemoteRecording();
    void fetchClips(const RemotePeer& peer);

    // Tests shorten the network limits and set the clock (Unix seconds).
    void setTransferTimeouts(int connectMs, int idleMs);
    void setClock(std::function<double()> now) { m_now = std::move(now); }
    // Tests watch the preview decodes; runs on a pool thread.
    using PreviewDecoder = std::function<QImage(const QByteArray& jpeg)>;
    void setPreviewDecoder(PreviewDecoder decoder) { m_previewDecoder = std::move(decoder); }

    // Decoded previews larger than this many pixels are dropped.
    static constexpr qint64 kMaxPreviewPixels = 4096LL * 4096LL;
    static QImage decodePreview(const QByteArray& jpeg);

Q_SIGNALS:
    void discoveredPeersChanged();
    void connectedPeersChanged();
    void connectingPeersChanged();
    void lastErrorChanged();
    void transferProgressChanged();
    void previewFramesChanged();
    void availableClipsChanged();
    void isFetchingClipsChanged();

private:
    struct DownloadRun {
        QList<CameraClip> clips;
        RemotePeer peer;
        QString serviceName;
        QByteArray fingerprint;
    };

    void connectPeer(const RemotePeer& peer, bool automatic);
    void gate(quint64 peer, const QByteArray& fingerprint, const QString& code,
        std::function<void(bool)> answer);
    void send(const RemoteCameraProtocol::Command& command, const QList<RemotePeer>& peers);
    void sendPing();
    void requestClipList(const RemotePeer& peer);
    void foundService(const ServiceEndpoint& service);
    void lostService(const QString& name);
    void peerStateChanged(quint64 id, bool connected, bool connecting);
    void dataReceived(quint64 id, const QByteArray& message);
    void handleCommand(const RemoteCameraProtocol::Command& command, const RemotePeer& peer);
    void resourceFinished(
        quint64 id, const QString& name, const QString& filePath, const QString& error);
    void downloadClip(std::shared_ptr<DownloadRun> run, qsizetype index);
    void reconnect(const QString& displayName);
    std::optional<RemotePeer> peerById(quint64 id) const;
    void setLastError(std::optional<QString> text);
    void setTransferProgress(std::optional<double> progress);
    void setFetching(bool fetching);
    double now() const { return m_now(); }

    ServiceBrowser& m_services;
    QString m_peerName;
    std::unique_ptr<PeerSession> m_session;
    std::unique_ptr<ClipTransferClient> m_transferClient;
    std::function<double()> m_now;
    bool m_browsing = false;
    quint64 m_nextPeerId = 0;

    QList<RemotePeer> m_discoveredPeers;
    QList<RemotePeer> m_connectedPeers;
    QList<RemotePeer> m_connectingPeers;
    std::optional<QString> m_lastError;
    std::optional<double> m_transferProgress;
    QHash<quint64, double> m_clockOffsets;
    QHash<quint64, double> m_pingSentAt;
    QMap<QString, QImage> m_previewFrames;
    quint64 m_previewsSent = 0; // numbers previews in arrival order
    QHash<QString, quint64> m_previewShown; // number of the preview each name shows
    PreviewDecoder m_previewDecoder;
    QSet<quint64> m_previewDecoding; // peers with a preview decode in flight
    QMap<QString, QList<CameraClip>> m_availableClips;
    QHash<QString, QString> m_transferServiceNames;
    bool m_isFetchingClips = false;
    bool m_isRecordingRemotely = false;
    QSet<QString> m_autoReconnect;

    QHash<quint64, RemotePeer> m_knownPeers; // every peer ever listed, by id
    QHash<quint64, ServiceEndpoint> m_endpoints; // where each found camera listens
    QSet<quint64> m_automaticInvites;
    // Certificates the user confirmed, per camera name, for this browser's life.
    QHash<QString, QSet<QByteArray>> m_pinned;
    QHash<QString, QByteArray> m_lastFingerprint; // of each name's last connection
};
