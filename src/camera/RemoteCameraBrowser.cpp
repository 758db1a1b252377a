#include "camera/RemoteCameraBrowser.h"

#include "camera/ClipTransferClient.h"
#include "platform/AppPaths.h"
#include "platform/PeerIdentity.h"
#include "platform/PeerSession.h"
#include "platform/QuiltraError.h"

#include <QBuffer>
#include <QFile>
#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QtConcurrentRun>

using RemoteCameraProtocol::Command;

namespace
{

constexpr int kInvitationTimeoutMs = 20000;
constexpr int kReconnectDelayMs = 1500;

double unixNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString connectionFailureText(const QString& name)
{
    return QStringLiteral("「") + name
        + QStringLiteral("」に接続できませんでした。iPhone・iPad "
                         "両方で「設定 > Orvanta Studio > "
                         "ローカルネットワーク」がオンか、同じ Wi-Fi "
                         "に繋がっているか確認してください。iPhone "
                         "側はカメラ画面を開いたままにしてください。");
}

QString clipFailureText(const QString& displayName)
{
    return QStringLiteral("「") + displayName + QStringLiteral("」のクリップ受信に失敗しました");
}

template <typename List> bool containsName(const List& peers, const QString& name)
{
    return std::any_of(
        peers.begin(), peers.end(), [&](const RemotePeer& p) { return p.displayName == name; });
}

} // namespace

RemoteCameraBrowser::RemoteCameraBrowser(ServiceBrowser& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_peerName(QSysInfo::machineHostName())
    , m_now(&unixNow)
    , m_previewDecoder(&RemoteCameraBrowser::decodePreview)
{
    try {
        PeerIdentity identity = PeerIdentity::create(m_peerName);
        m_session = std::make_unique<PeerSession>(m_peerName);
        m_transferClient = std::make_unique<ClipTransferClient>(services, identity);
    } catch (const QuiltraError& e) {
        m_lastError = e.message(); // no session: nothing can connect
    }
    if (m_session) {
        m_session->setResourcePath(
            [] { return AppPaths::tempFile(QStringLiteral("remote-"), QStringLiteral(".mov")); });
        m_session->setPairingGate([this](quint64 peer, const QByteArray& fingerprint,
                                      const QString& code, std::function<void(bool)> answer) {
            gate(peer, fingerprint, code, std::move(answer));
        });
        QObject::connect(m_session.get(), &PeerSession::peerStateChanged, this,
            [this](quint64 id, PeerSession::PeerState state) {
                peerStateChanged(id, state == PeerSession::PeerState::Connected,
                    state == PeerSession::PeerState::Connecting);
            });
        QObject::connect(
            m_session.get(), &PeerSession::dataReceived, this, &RemoteCameraBrowser::dataReceived);
        QObject::connect(m_session.get(), &PeerSession::resourceStarted, this,
            [this] { setTransferProgress(0.0); });
        QObject::connect(m_session.get(), &PeerSession::resourceProgress, this,
            [this](quint64, const QString&, double fraction) { setTransferProgress(fraction); });
        QObject::connect(m_session.get(), &PeerSession::resourceFinished, this,
            &RemoteCameraBrowser::resourceFinished);
    }
    QObject::connect(
        &m_services, &ServiceBrowser::serviceFound, this, &RemoteCameraBrowser::foundService);
    QObject::connect(
        &m_services, &ServiceBrowser::serviceLost, this, &RemoteCameraBrowser::lostService);
}

RemoteCameraBrowser::~RemoteCameraBrowser()
{
    if (m_browsing)
        m_services.stopBrowsing();
    // The transfer client goes first: its completions hold this browser.
    m_transferClient.reset();
    m_session.reset();
}

void RemoteCameraBrowser::startBrowsing()
{
    m_browsing = true;
    m_services.startBrowsing(QString::fromLatin1(RemoteCameraProtocol::kSessionServiceType));
}

void RemoteCameraBrowser::stopBrowsing()
{
    if (m_browsing)
        m_services.stopBrowsing();
    m_browsing = false;
    if (!m_discoveredPeers.isEmpty()) {
        m_discoveredPeers.clear();
        Q_EMIT discoveredPeersChanged();
    }
}

void RemoteCameraBrowser::connect(const RemotePeer& peer)
{
    connectPeer(peer, false);
}

void RemoteCameraBrowser::connectPeer(const RemotePeer& peer, bool automatic)
{
    if (m_connectedPeers.contains(peer))
        return;
    m_knownPeers.insert(peer.id, peer);
    if (!m_connectingPeers.contains(peer)) {
        m_connectingPeers.append(peer);
        Q_EMIT connectingPeersChanged();
    }
    const auto endpoint = m_endpoints.constFind(peer.id);
    if (!m_browsing || !m_session || endpoint == m_endpoints.constEnd())
        return; // listed as connecting only
    if (automatic)
        m_automaticInvites.insert(peer.id);
    else
        m_automaticInvites.remove(peer.id);
    m_session->invite(peer.id, endpoint->host, endpoint->port, kInvitationTimeoutMs);
}

// Trust is asked of the user once per certificate; reconnections go only to a
// certificate the user already confirmed.
void RemoteCameraBrowser::gate(quint64 id, const QByteArray& fingerprint, const QString& code,
    std::function<void(bool)> answer)
{
    const std::optional<RemotePeer> peer = peerById(id);
    if (!peer) {
        answer(false);
        return;
    }
    const QString name = peer->displayName;
    if (m_pinned.value(name).contains(fingerprint)) {
        answer(true);
        return;
    }
    if (m_automaticInvites.contains(id) || !onPairingRequest) {
        answer(false);
        return;
    }
    QPointer<RemoteCameraBrowser> self(this);
    onPairingRequest(name, code, [self, name, fingerprint, answer](bool confirmed) {
        if (confirmed && self)
            self->m_pinned[name].insert(fingerprint);
        answer(confirmed && self);
    });
}

void RemoteCameraBrowser::startRemoteRecording()
{
    if (m_connectedPeers.isEmpty())
        return;
    m_isRecordingRemotely = true;
    send(Command { .kind = Command::Kind::Start, .hostTime = now() }, m_connectedPeers);
}

void RemoteCameraBrowser::stopRemoteRecording()
{
    if (!m_isRecordingRemotely)
        return;
    m_isRecordingRemotely = false;
    send(Command { .kind = Command::Kind::Stop, .hostTime = now() }, m_connectedPeers);
    const QList<RemotePeer> peers = m_connectedPeers;
    for (const RemotePeer& peer : peers)
        requestClipList(peer);
}

void RemoteCameraBrowser::send(const Command& command, const QList<RemotePeer>& peers)
{
    if (peers.isEmpty() || !m_session)
        return;
    const QByteArray bytes = command.encoded();
    if (bytes.isEmpty())
        return;
    QList<quint64> ids;
    for (const RemotePeer& p : peers)
        ids.append(p.id);
    m_session->send(bytes, ids); // a failed send is dropped
}

void RemoteCameraBrowser::sendPing()
{
    const QList<RemotePeer> peers = m_connectedPeers;
    for (const RemotePeer& peer : peers) {
        m_pingSentAt.insert(peer.id, now());
        send(Command { .kind = Command::Kind::Ping, .hostTime = now() }, { peer });
    }
}

void RemoteCameraBrowser::requestClipList(const RemotePeer& peer)
{
    send(Command { .kind = Command::Kind::ListClips, .hostTime = now() }, { peer });
}

void RemoteCameraBrowser::foundService(const ServiceEndpoint& service)
{
    if (!m_browsing)
        return;
    std::optional<RemotePeer> peer;
    for (const RemotePeer& p : std::as_const(m_discoveredPeers)) {
        if (p.displayName == service.name) {
            peer = p;
            break;
        }
    }
    if (!peer) {
        peer = RemotePeer { service.name, ++m_nextPeerId };
        m_knownPeers.insert(peer->id, *peer);
        m_discoveredPeers.append(*peer);
        Q_EMIT discoveredPeersChanged();
    }
    m_endpoints.insert(peer->id, service);
    if (m_autoReconnect.contains(peer->displayName)
        && !containsName(m_connectedPeers, peer->displayName) && !m_connectingPeers.contains(*peer))
        connectPeer(*peer, true);
}

void RemoteCameraBrowser::lostService(const QString& name)
{
    if (!m_browsing)
        return;
    const qsizetype removed
        = m_discoveredPeers.removeIf([&](const RemotePeer& p) { return p.displayName == name; });
    if (removed > 0)
        Q_EMIT discoveredPeersChanged();
}

void RemoteCameraBrowser::peerStateChanged(quint64 id, bool connected, bool connecting)
{
    const std::optional<RemotePeer> found = peerById(id);
    if (!found)
        return;
    const RemotePeer peer = *found;
    if (connected) {
        m_automaticInvites.remove(id);
        if (m_connectingPeers.removeAll(peer) > 0)
            Q_EMIT connectingPeersChanged();
        if (!m_connectedPeers.contains(peer)) {
            m_connectedPeers.append(peer);
            Q_EMIT connectedPeersChanged();
            setLastError(std::nullopt);
        }
        m_lastFingerprint.insert(peer.displayName, m_session->peerFingerprint(id));
        m_autoReconnect.insert(peer.displayName);
        sendPing();
        requestClipList(peer);
        return;
    }
    if (connecting) {
        if (!m_connectingPeers.contains(peer)) {
            m_connectingPeers.append(peer);
            Q_EMIT connectingPeersChanged();
        }
        return;
    }
    m_automaticInvites.remove(id);
    const bool wasConnected = m_connectedPeers.contains(peer);
    const bool wasConnecting = m_connectingPeers.contains(peer);
    if (wasConnecting)
        setLastError(connectionFailureText(peer.displayName));
    if (m_connectingPeers.removeAll(peer) > 0)
        Q_EMIT connectingPeersChanged();
    if (m_connectedPeers.removeAll(peer) > 0)
        Q_EMIT connectedPeersChanged();
    if (m_previewFrames.remove(peer.displayName) > 0)
        Q_EMIT previewFramesChanged();
    if (wasConnected && m_autoReconnect.contains(peer.displayName)) {
        const QString name = peer.displayName;
        QTimer::singleShot(kReconnectDelayMs, this, [this, name] { reconnect(name); });
    }
}

void RemoteCameraBrowser::reconnect(const QString& name)
{
    if (!m_autoReconnect.contains(name) || containsName(m_connectedPeers, name))
        return;
    for (const RemotePeer& p : std::as_const(m_discoveredPeers)) {
        if (p.displayName != name)
            continue;
        if (!m_connectingPeers.contains(p))
            connectPeer(p, true);
        return;
    }
}

QImage RemoteCameraBrowser::decodePreview(const QByteArray& jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // Checked before decoding: a small message may announce a huge picture.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPreviewPixels)
        return {};
    return reader.read();
}

void RemoteCameraBrowser::dataReceived(quint64 id, const QByteArray& message)
{
    const std::optional<RemotePeer> peer = peerById(id);
    if (!peer)
        return;
    if (RemoteCameraProtocol::isPreviewFrame(message)) {
        // One decode per camera at a time: a frame that arrives meanwhile is dropped,
        // so a fast camera neither grows memory nor crowds imports off the pool.
        if (m_previewDecoding.contains(id))
            return;
        m_previewDecoding.insert(id);
        const quint64 number = ++m_previewsSent;
        const QString name = peer->displayName;
        QtConcurrent::run(m_previewDecoder, message)
            .then(this, [this, number, name, id](const QImage& image) {
                m_previewDecoding.remove(id);
                // Only the newest frame of a camera still connected is shown.
                if (image.isNull() || number <= m_previewShown.value(name)
                    || !m_connectedPeers.contains(RemotePeer { name, id }))
                    return;
                m_previewShown.insert(name, number);
                m_previewFrames.insert(name, image);
                Q_EMIT previewFramesChanged();
            });
        return;
    }
    if (const std::optional<Command> command = Command::decode(message))
        handleCommand(*command, *peer);
}

void RemoteCameraBrowser::handleCommand(const Command& command, const RemotePeer& peer)
{
    switch (command.kind) {
    case Command::Kind::ClipList:
        m_availableClips.insert(peer.displayName, command.clips.value_or(QList<CameraClip>()));
        if (command.serviceName)
            m_transferServiceNames.insert(peer.displayName, *command.serviceName);
        Q_EMIT availableClipsChanged();
        return;
    case Command::Kind::Pong: {
        if (!command.peerTime)
            return;
        const double sentAt = m_pingSentAt.value(peer.id, command.hostTime);
        m_clockOffsets.insert(
            peer.id, RemoteCameraProtocol::clockOffset(*command.peerTime, sentAt, now()));
        return;
    }
    default:
        return;
    }
}

void RemoteCameraBrowser::resourceFinished(
    quint64 id, const QString& name, const QString& filePath, const QString& error)
{
    setTransferProgress(std::nullopt);
    if (!error.isEmpty()) {
        setLastError(QStringLiteral("カメラ映像の受信に失敗: ") + error);
        return;
    }
    if (filePath.isEmpty())
        return;
    const std::optional<RemoteCameraProtocol::ResourceName> parsed
        = RemoteCameraProtocol::parseResourceName(name);
    if (!parsed) {
        QFile::remove(filePath); // no one will ever claim it
        return;
    }
    const double offset = m_clockOffsets.value(id, 0);
    if (onFileReceived)
        onFileReceived(filePath, parsed->seconds - offset, parsed->fileName);
}

void RemoteCameraBrowser::fetchClips(const RemotePeer& peer)
{
    const QList<CameraClip> clips = m_availableClips.value(peer.displayName);
    if (clips.isEmpty() || m_isFetchingClips || !m_transferClient)
        return;
    auto run = std::make_shared<DownloadRun>();
    run->clips = clips;
    run->peer = peer;
    run->serviceName = m_transferServiceNames.value(peer.displayName, peer.displayName);
    run->fingerprint = m_lastFingerprint.value(peer.displayName);
    setFetching(true);
    downloadClip(run, 0);
}

void RemoteCameraBrowser::downloadClip(std::shared_ptr<DownloadRun> run, qsizetype index)
{
    if (index >= run->clips.size()) {
        setFetching(false);
        setTransferProgress(std::nullopt);
        return;
    }
    const CameraClip clip = run->clips.at(index);
    setTransferProgress(0.0);
    m_transferClient->fetch(
        clip.id, run->serviceName, run->fingerprint, this,
        [this](double fraction) { setTransferProgress(fraction); },
        [this, run, index, clip](std::optional<QString> file) {
            if (!file) {
                setLastError(clipFailureText(clip.displayName));
            } else {
                const double offset = m_clockOffsets.value(run->peer.id, 0);
                if (onFileReceived)
                    onFileReceived(*file, clip.createdAtUnix() - offset, clip.displayName);
                send(Command { .kind = Command::Kind::ClipTransferred,
                         .hostTime = now(),
                         .clipID = clip.id },
                    { run->peer });
                auto list = m_availableClips.find(run->peer.displayName);
                if (list != m_availableClips.end()
                    && list->removeIf([&](const CameraClip& c) { return c.id == clip.id; }) > 0)
                    Q_EMIT availableClipsChanged();
            }
            downloadClip(run, index + 1);
        });
}

void RemoteCameraBrowser::setTransferTimeouts(int connectMs, int idleMs)
{
    if (m_transferClient)
        m_transferClient->setTimeouts(connectMs, idleMs);
}

std::optional<RemotePeer> RemoteCameraBrowser::peerById(quint64 id) const
{
    const auto it = m_knownPeers.constFind(id);
    if (it == m_knownPeers.constEnd())
        return std::nullopt;
    return *it;
}

void RemoteCameraBrowser::setLastError(std::optional<QString> text)
{
    if (m_lastError == text)
        return;
    m_lastError = std::move(text);
    Q_EMIT lastErrorChanged();
}

void RemoteCameraBrowser::setTransferProgress(std::optional<double> progress)
{
    if (m_transferProgress == progress)
        return;
    m_transferProgress = progress;
    Q_EMIT transferProgressChanged();
}

void RemoteCameraBrowser::setFetching(bool fetching)
{
    if (m_isFetchingClips == fetching)
        return;
    m_isFetchingClips = fetching;
    Q_EMIT isFetchingClipsChanged();
}
