#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class EditorBridgeRegistry;
class QLocalServer;
class QLocalSocket;
struct BridgeResponse;

// The editor bridge's listener: a Unix-domain socket "bridge.sock" beside a token
// file "bridge.token" in the program's private temporary folder (mode 0700).
// Each line a client sends is one JSON request that must carry the token; each
// gets one answer line. Requests run on the main thread, where this object lives.
class EditorBridgeServer final : public QObject
{
    Q_OBJECT
public:
    // A line longer than this closes its connection after an "invalid request".
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;
    // Connections beyond this many open at once are closed unanswered.
    static constexpr int kMaxConnections = 16;
    // A connection whose answers waiting to be sent pass this is dropped: its client
    // sends requests but does not read.
    static constexpr qint64 kMaxUnsentBytes = 8 * 1024 * 1024;

    explicit EditorBridgeServer(EditorBridgeRegistry& registry, QObject* parent = nullptr);
    ~EditorBridgeServer() override;
    EditorBridgeServer(const EditorBridgeServer&) = delete;
    EditorBridgeServer& operator=(const EditorBridgeServer&) = delete;

    // The private folder and the two files in it. Throws QuiltraError when the
    // folder cannot be made private.
    static QString directoryPath();
    static QString socketPath();
    static QString tokenPath();

    // From stopped: a new token (written to the token file, mode 0600), a stale
    // socket removed, and a new listener. While running: nothing.
    void start();
    // Closes the listener and removes the socket file. Open connections stay and
    // keep being served; the token file stays.
    void stop();

    bool isRunning() const { return m_listener != nullptr; }
    // Empty until the first start; kept through stop.
    const QString& token() const { return m_token; }

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);
    // False when the connection must close.
    bool handleLine(QLocalSocket* socket, const QByteArray& line);
    void closeConnection(QLocalSocket* socket);
    void forget(QLocalSocket* socket);
    static void send(QLocalSocket* socket, const BridgeResponse& response);

    EditorBridgeRegistry& m_registry;
    QLocalServer* m_listener = nullptr;
    QString m_token;
    QHash<QLocalSocket*, QByteArray> m_buffers; // every open connection's unfinished line
};
