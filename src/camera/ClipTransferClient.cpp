#include "camera/ClipTransferClient.h"

#include "camera/RemoteCameraProtocol.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "platform/ServiceBrowser.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <limits>

// The worker thread's object: owns the transfers in flight, by number.
class ClipTransferHost final : public QObject
{
public:
    QHash<quint64, QObject*> transfers;
};

namespace
{

struct TransferRequest {
    quint64 number = 0;
    QString clipId;
    QByteArray pinnedFingerprint;
    PeerIdentity identity;
    int connectTimeoutMs = 0;
    int idleTimeoutMs = 0;
    QPointer<QObject> context;
    ClipTransferClient::Progress progress;
    ClipTransferClient::Completion completion;
};

// One download, on the worker thread: request, 8-byte length, then the body straight
// into the file.
class ClipTransfer final : public QObject
{
public:
    ClipTransfer(QObject* client, ClipTransferHost* host, TransferRequest request)
        : QObject(host)
        , m_client(client)
        , m_host(host)
        , m_request(std::move(request))
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        m_timer.start(m_request.connectTimeoutMs);
    }

    ~ClipTransfer() override
    {
        // Torn down before the end (the client is going away): leave no partial file.
        if (!m_done)
            discardFile();
    }

    void connectTo(const std::optional<ServiceEndpoint>& endpoint)
    {
        if (m_done)
            return;
        if (!endpoint) {
            finish(std::nullopt);
            return;
        }
        m_socket = new QSslSocket(this);
        // Trusted by the fingerprint the user paired with, checked in sendRequest().
        m_socket->setSslConfiguration(m_request.identity.tlsConfiguration());
        QObject::connect(m_socket, &QSslSocket::encrypted, this, [this] { sendRequest(); });
        QObject::connect(m_socket, &QSslSocket::readyRead, this, [this] { receive(); });
        QObject::connect(m_socket, &QSslSocket::disconnected, this, [this] { ended(); });
        QObject::connect(m_socket, &QSslSocket::errorOccurred, this, [this] { ended(); });
        m_socket->connectToHostEncrypted(endpoint->host, endpoint->port);
    }

private:
    void sendRequest()
    {
        const QByteArray shown = PeerIdentity::fingerprintOf(m_socket->peerCertificate());
        if (m_request.pinnedFingerprint.isEmpty() || shown != m_request.pinnedFingerprint) {
            finish(std::nullopt);
            return;
        }
        m_socket->write(RemoteCameraProtocol::clipRequest(m_request.clipId));
        m_timer.start(m_request.idleTimeoutMs);
    }

    void receive()
    {
        if (m_done || !m_socket->isEncrypted())
            return;
        m_timer.start(m_request.idleTimeoutMs);
        if (m_header.size() < RemoteCameraProtocol::kClipHeaderBytes) {
            m_header += m_socket->read(RemoteCameraProtocol::kClipHeaderBytes - m_header.size());
            if (m_header.size() < RemoteCameraProtocol::kClipHeaderBytes)
                return;
            if (!beginBody())
                return;
        }
        while (m_remaining > 0 && m_socket->bytesAvailable() > 0) {
            // Never past the announced length: the file holds exactly N bytes.
            const QByteArray piece
                = m_socket->read(std::min<qint64>(m_remaining, ClipTransferClient::kPieceBytes));
            if (piece.isEmpty())
                break;
            if (m_file.write(piece) != piece.size()) {
                finish(std::nullopt);
                return;
            }
            m_remaining -= piece.size();
            const double fraction = double(m_total - m_remaining) / double(m_total);
            post([context = m_request.context, progress = m_request.progress, fraction] {
                if (context && progress)
                    progress(fraction);
            });
        }
        if (m_remaining == 0) {
            if (!m_file.flush()) {
                finish(std::nullopt);
                return;
            }
            m_file.close();
            finish(m_path);
        }
    }

    bool beginBody()
    {
        const std::optional<qint64> announced = RemoteCameraProtocol::clipBodyLength(m_header);
        if (!announced) {
            finish(std::nullopt);
            return false;
        }
        const qint64 length = *announced;
        try {
            m_path = AppPaths::tempFile(QStringLiteral("remote-"), QStringLiteral(".mov"));
        } catch (const QuiltraError&) {
            finish(std::nullopt);
            return false;
        }
        if (length > AppPaths::freeBytes(AppPaths::temporaryFolder())) {
            m_path.clear();
            finish(std::nullopt);
            return false;
        }
        m_file.setFileName(m_path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_path.clear(); // not ours to remove
            finish(std::nullopt);
            return false;
        }
        m_total = m_remaining = length;
        return true;
    }

    void ended()
    {
        if (m_done)
            return;
        if (m_socket->bytesAvailable() > 0)
            receive();
        if (!m_done)
            finish(std::nullopt);
    }

    void finish(std::optional<QString> file)
    {
        if (m_done)
            return;
        m_done = true;
        m_timer.stop();
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
        if (!file)
            discardFile();
        post([context = m_request.context, completion = m_request.completion, file] {
            if (context && completion)
                completion(file);
        });
        m_host->transfers.remove(m_request.number);
        deleteLater();
    }

    void discardFile()
    {
        if (m_file.isOpen())
            m_file.close();
        if (!m_path.isEmpty())
            QFile::remove(m_path);
        m_path.clear();
    }

    void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(m_client, std::move(work), Qt::QueuedConnection);
    }

    QObject* m_client;
    ClipTransferHost* m_host;
    TransferRequest m_request;
    QTimer m_timer;
    QSslSocket* m_socket = nullptr;
    QByteArray m_header;
    QString m_path;
    QFile m_file;
    qint64 m_total = 0;
    qint64 m_remaining = 0;
    bool m_done = false;
};

} // namespace

ClipTransferClient::ClipTransferClient(
    ServiceBrowser& services, PeerIdentity identity, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_identity(std::move(identity))
{
    m_thread.setObjectName(QStringLiteral("ov-cliptransfer-client"));
    m_host = new ClipTransferHost;
    m_host->moveToThread(&m_thread);
    m_thread.start();
}

ClipTransferClient::~ClipTransferClient()
{
    QMetaObject::invokeMethod(
        m_host, [host = m_host] { delete host; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ClipTransferClient::setTimeouts(int connectMs, int idleMs)
{
    m_connectTimeoutMs = connectMs;
    m_idleTimeoutMs = idleMs;
}

void ClipTransferClient::fetch(const QString& clipId, const QString& serviceName,
    const QByteArray& pinnedFingerprint, QObject* context, Progress progress, Completion completion)
{
    TransferRequest request { ++m_nextTransfer, clipId, pinnedFingerprint, m_identity,
        m_connectTimeoutMs, m_idleTimeoutMs, context, std::move(progress), std::move(completion) };
    const quint64 number = request.number;
    ClipTransferHost* host = m_host;
    QMetaObject::invokeMethod(
        m_host,
        [this, host, request = std::move(request)]() mutable {
            const quint64 n = request.number;
            host->transfers.insert(n, new ClipTransfer(this, host, std::move(request)));
        },
        Qt::QueuedConnection);
    m_services.resolve(serviceName, QString::fromLatin1(RemoteCameraProtocol::kTransferServiceType),
        this, [host, number](std::optional<ServiceEndpoint> endpoint) {
            QMetaObject::invokeMethod(
                host,
                [host, number, endpoint] {
                    if (auto* t = static_cast<ClipTransfer*>(host->transfers.value(number)))
                        t->connectTo(endpoint);
                },
                Qt::QueuedConnection);
        });
}
