#pragma once

#include "hosting/LiveRecords.h"
#include "live/PeerStallWatch.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BroadcastGraph;
class QTcpSocket;
class QTimer;

// One live broadcast to an Icecast server: a TCP or TLS connection, the SOURCE request
// with the slot's credentials, the judgement of the answer, then the broadcast graph's
// ADTS stream on the same connection, with meters, an on-air clock and jingles. The
// credentials live only in the request; nothing of them is logged or stored. Every
// broadcast has its own generation, so reports of a torn-down connection are dropped.
// Main thread.
class IcecastStreamer final : public QObject
{
    Q_OBJECT
public:
    struct State {
        enum class Kind { idle, connecting, live, stopping, failed };
        Kind kind = Kind::idle;
        QString message; // failed only

        static State failed(const QString& message) { return { Kind::failed, message }; }
        bool operator==(const State&) const = default;
    };

    static constexpr int kMaxLevels = 90;
    // Without a verdict by then, the connection counts as failed.
    static constexpr int kVerdictTimeoutMs = 15000;
    // Audio left unsent this long means the server stopped reading.
    static constexpr int kMaxQueuedMs = 5000;
    // So does a receive window of the server that only shrank this long while it
    // acknowledged our audio: a server that reads at all stops it shrinking.
    static constexpr int kMaxShrinkingWindowMs = 3000;
    // The most the server may say before its verdict.
    static constexpr qsizetype kMaxAnswerBytes = 16 * 1024;
    // Opening jingles larger than this are not downloaded to the end.
    static constexpr qint64 kMaxJingleBytes = 50LL * 1024 * 1024;

    explicit IcecastStreamer(QObject* parent = nullptr);
    ~IcecastStreamer() override;

    const State& state() const { return m_state; }
    float level() const { return m_level; }
    const QList<float>& levels() const { return m_levels; }
    double elapsed() const { return m_elapsed; }
    double sampleRate() const { return m_sampleRate; }

    // Begins a broadcast; only in idle (a failed streamer is stopped first).
    void start(const LiveConnection& connection);
    // Ends whatever runs and returns to idle at once.
    void stop();

    // Plays a sound file into the broadcast, after whatever plays; only while live.
    // Each file is decoded once per broadcast.
    void playJingle(const QString& filePath);
    // Downloads the slot's opening jingle (https, or http on loopback) to the temporary
    // folder and plays it if the broadcast is still live. Finishes when it was handed
    // to playJingle or given up; failures are silent.
    QFuture<void> playOpeningJingle(const QString& address);

    // The whole file as mono samples at sampleRate; null when it cannot be read.
    static std::shared_ptr<const std::vector<float>> loadJingleBuffer(
        const QString& filePath, double sampleRate);

    // The SOURCE request of a connection (without the credentials ever leaving it);
    // the mount goes in percent-encoded as a URL path.
    static QByteArray sourceRequest(const LiveConnection& connection);
    // Why the request cannot be sent (a control character in the mount or the user),
    // in the words shown; empty when it can.
    static QString requestProblem(const LiveConnection& connection);

    // What the server's answer says so far; open until more bytes can tell.
    enum class Verdict { open, accepted, unauthorized, outsideSlot, refused };
    static Verdict verdictOf(const QByteArray& answer);

Q_SIGNALS:
    void stateChanged();
    void levelChanged();
    void levelsChanged();
    void elapsedChanged();
    void sampleRateChanged();

private:
    enum class Phase { none, connecting, awaitingAnswer, live };

    void setState(const State& state);
    void fail(const QString& message);
    void onConnected(quint64 generation, const LiveConnection& connection);
    void onSocketError(quint64 generation);
    void onReadyRead(quint64 generation);
    void sendHandshake(const LiveConnection& connection);
    // True once a verdict was reached (live or failed). Only the bytes not yet
    // searched are looked at.
    bool judgeAnswer();
    Verdict scanAnswer();
    void watchPeerWindow();
    void startStreaming();
    void writeBlock(float level, const QByteArray& frames);
    void onBytesWritten();
    void recordLevel(float level);
    void tick();
    void teardown();
    void publishMeters(float level, const QList<float>& levels, double elapsed, double rate);

    State m_state;
    float m_level = 0;
    QList<float> m_levels;
    double m_elapsed = 0;
    double m_sampleRate = 0;

    quint64 m_generation = 0;
    Phase m_phase = Phase::none;
    bool m_tls = false;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_handshakeBuffer;
    qsizetype m_statusLineEnd = -1; // of the answer, once seen
    qsizetype m_scanned = 0; // bytes of the answer already searched
    PeerStallWatch m_stallWatch;
    QTimer* m_verdictTimer = nullptr;
    QTimer* m_ticker = nullptr;
    BroadcastGraph* m_graph = nullptr; // a child
    std::optional<double> m_jingleRate;
    QHash<QString, std::shared_ptr<const std::vector<float>>> m_jingleBuffers;
    std::optional<QElapsedTimer> m_startedAt;
    std::optional<QElapsedTimer> m_queuedSince;
};
