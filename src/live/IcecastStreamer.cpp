/*
 * Sends a live audio stream to an Icecast server over one socket. start() checks the request and
 * connects, onConnected() sends the SOURCE request, onReadyRead() gathers the answer, and
 * judgeAnswer() leads on to startStreaming() or fail(). From then on the graph hands its blocks to
 * writeBlock(), while a one-second tick updates the clock and looks for a server that has stopped
 * reading. m_phase says what the socket is doing, m_state what the outside sees. Stopping, failing
 * and destruction all go through teardown(), which raises m_generation so that callbacks bound to
 * the old connection return without acting.
 */
#include "live/IcecastStreamer.h"

#include "live/BroadcastGraph.h"

#include "platform/PeerWindow.h"
#include "platform/QuiltraError.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace
{

// Texts ending in a colon and a space get the socket's or the graph's own description appended;
// the others are shown alone.
const QString kHostMissing = QStringLiteral("接続先ホストが不明です");
const QString kBadPort = QStringLiteral("ポートが不正です");
const QString kWaiting = QStringLiteral("接続待機エラー: ");
const QString kFailed = QStringLiteral("接続に失敗しました: ");
const QString kSendFailed = QStringLiteral("ハンドシェイク送信失敗: ");
const QString kReceiveFailed = QStringLiteral("応答受信エラー: ");
const QString kUnauthorized = QStringLiteral("認証に失敗しました(枠の資格情報が無効)");
const QString kOutsideSlot = QStringLiteral("放送枠の時間外です");
const QString kRefused = QStringLiteral("サーバーが接続を拒否しました");
const QString kClosed = QStringLiteral("ハンドシェイク中に接続が閉じられました");
const QString kNoInput = QStringLiteral("マイクを初期化できませんでした");
const QString kStartFailed = QStringLiteral("放送の開始に失敗しました: ");
const QString kTooLong = QStringLiteral("サーバーの応答が長すぎるため、接続を中止しました");
const QString kBadMount
    = QStringLiteral("マウント名に使えない文字(改行などの制御文字)が含まれています");
const QString kBadUser
    = QStringLiteral("ユーザー名に使えない文字(改行などの制御文字)が含まれています");

// Tests UTF-16 units: a line feed (0x0a) or a tab (0x09) is found, a space (0x20) is not. An empty
// text has none.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Qt's own words for a time-out, translated where Qt's translations are loaded.
QString timeoutDescription()
{
    // Context and source text must match Qt's own exactly; without a match translate() returns the
    // English text unchanged.
    return QCoreApplication::translate("QAbstractSocket", "Socket operation timed out");
}

// A small kernel send buffer lets a server that stopped reading show up as queued
// audio within seconds rather than minutes.
constexpr int kSendBufferBytes = 32 * 1024;

} // namespace

IcecastStreamer::IcecastStreamer(QObject* parent)
    : QObject(parent)
{
}

IcecastStreamer::~IcecastStreamer()
{
    // This can still emit meter signals, but not stateChanged(), since teardown() leaves m_state
    // to its callers.
    teardown();
}

void IcecastStreamer::setState(const State& state)
{
    // The comparison covers kind and message, so a failure with different words is still
    // announced.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

QByteArray IcecastStreamer::sourceRequest(const LiveConnection& connection)
{
    // A missing leading slash is added: "live" and "/live" both become "SOURCE /live HTTP/1.0".
    const QString path = connection.mount.startsWith(QLatin1Char('/'))
        ? connection.mount
        : QLatin1Char('/') + connection.mount;
    // A URL path: slashes and the characters a path keeps as they are; a space, a
    // percent sign and every non-ASCII byte are encoded.
    const QString mount
        = QString::fromLatin1(QUrl::toPercentEncoding(path, QByteArrayLiteral("/!$&'()*+,;=:@")));
    // User "dj" with password "pw" gives "dj:pw", sent as "ZGo6cHc=". Base64 contains no line
    // breaks, so a control character in the password cannot split the header lines.
    const QByteArray credentials
        = (connection.username + QLatin1Char(':') + connection.password).toUtf8().toBase64();
    const QString contentType = connection.format.toLower() == QLatin1String("mp3")
        ? QStringLiteral("audio/mpeg")
        : QStringLiteral("audio/aac");
    const QStringList lines { QStringLiteral("SOURCE ") + mount + QStringLiteral(" HTTP/1.0"),
        QStringLiteral("Authorization: Basic ") + QString::fromLatin1(credentials),
        QStringLiteral("User-Agent: OrvantaStudio/1.0"),
        QStringLiteral("Content-Type: ") + contentType,
        QStringLiteral("ice-name: Orvanta Studio Live"), QStringLiteral("ice-public: 0") };
    // The join puts CRLF between the lines; the tail ends the last header and adds the empty line
    // that closes the request.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n")).toUtf8();
}

void IcecastStreamer::start(const LiveConnection& connection)
{
    if (m_state.kind != State::Kind::idle)
        return;
    // The checks up to requestProblem() run before any timer or socket exists, so they set the
    // failed state directly instead of going through fail().
    if (!connection.host || connection.host->isEmpty()) {
        setState(State::failed(kHostMissing));
        return;
    }
    // Port 0 cannot be connected to.
    if (connection.port <= 0 || connection.port > 65535) {
        setState(State::failed(kBadPort));
        return;
    }
    if (const QString problem = requestProblem(connection); !problem.isEmpty()) {
        setState(State::failed(problem));
        return;
    }
    setState({ State::Kind::connecting, {} });
    // The buffer and its two positions are reset together; a leftover m_scanned would start the
    // search in the middle of the next answer.
    m_handshakeBuffer.clear();
    m_statusLineEnd = -1;
    m_scanned = 0;
    const quint64 generation = ++m_generation;
    m_phase = Phase::connecting;
    m_tls = connection.tls;

    // One limit spans connecting, the TLS handshake and the answer. It is not restarted between
    // the steps, so a server that is slow in each of them still runs into it.
    m_verdictTimer = new QTimer(this);
    m_verdictTimer->setSingleShot(true);
    connect(m_verdictTimer, &QTimer::timeout, this, [this, generation] {
        if (generation == m_generation && m_phase != Phase::live)
            fail(kFailed + timeoutDescription());
    });
    m_verdictTimer->start(kVerdictTimeoutMs);

    if (connection.tls) {
        // The default configuration: the system's CAs and full peer verification.
        auto* socket = new QSslSocket(this);
        m_socket = socket;
        // encrypted comes after the TLS handshake, connected already with the bare TCP link.
        // Waiting for encrypted keeps the credentials back until the channel is encrypted.
        connect(socket, &QSslSocket::encrypted, this,
            [this, generation, connection] { onConnected(generation, connection); });
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this,
            [this, generation, connection] { onConnected(generation, connection); });
    }
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
        [this, generation] { onSocketError(generation); });
    connect(m_socket, &QIODevice::readyRead, this, [this, generation] { onReadyRead(generation); });
    // The generation is checked in the lambda because onBytesWritten() takes none; writeBlock()
    // calls it directly as well.
    connect(m_socket, &QIODevice::bytesWritten, this, [this, generation] {
        if (generation == m_generation)
            onBytesWritten();
    });
    // Small from the first byte: audio the server does not take waits in our queue,
    // where the stall check sees it.
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
    // Connecting starts only after the signals are wired, so an early failure is not missed. The
    // cast loses nothing, as the port is known to lie between 1 and 65535.
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket))
        ssl->connectToHostEncrypted(*connection.host, quint16(connection.port));
    else
        m_socket->connectToHost(*connection.host, quint16(connection.port));
}

void IcecastStreamer::onConnected(quint64 generation, const LiveConnection& connection)
{
    if (generation != m_generation || m_phase != Phase::connecting)
        return;
    // Before the connection is up the socket may have no descriptor to take the option, so it is
    // set again here.
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
    sendHandshake(connection);
}

void IcecastStreamer::sendHandshake(const LiveConnection& connection)
{
    if (!m_socket)
        return;
    // Changed before the write, so that an error or an answer arriving from here on is treated as
    // part of the handshake.
    m_phase = Phase::awaitingAnswer;
    if (m_socket->write(sourceRequest(connection)) < 0) {
        fail(kSendFailed + m_socket->errorString());
        return;
    }
    // Bytes already buffered may not raise another readyRead, so they are judged at once.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead(m_generation);
}

void IcecastStreamer::onSocketError(quint64 generation)
{
    if (generation != m_generation || !m_socket)
        return;
    // Both are copied first, since fail() aborts the socket and clears m_socket.
    const QAbstractSocket::SocketError error = m_socket->error();
    const QString description = m_socket->errorString();
    switch (m_phase) {
    case Phase::none:
        return;
    case Phase::connecting: {
        // A TCP connection that is up but fails in the TLS handshake has failed; before
        // that the server could not be reached at all.
        const bool reached = m_tls && m_socket->state() == QAbstractSocket::ConnectedState;
        // A refused TCP connection gives kWaiting. A certificate that fails verification reports
        // SslHandshakeFailedError and gives kFailed, whatever state the socket is in by then.
        const bool tlsError = error == QAbstractSocket::SslHandshakeFailedError
            || error == QAbstractSocket::SslInternalError
            || error == QAbstractSocket::SslInvalidUserDataError;
        fail((reached || tlsError ? kFailed : kWaiting) + description);
        return;
    }
    case Phase::awaitingAnswer:
        // A server may answer and close straight away. What is still buffered is judged first;
        // otherwise a 401 followed by a close could be shown as kClosed instead of kUnauthorized.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            m_handshakeBuffer += m_socket->read(kMaxAnswerBytes + 1 - m_handshakeBuffer.size());
            if (!judgeAnswer())
                fail(kClosed);
            return;
        }
        fail(kReceiveFailed + description);
        return;
    case Phase::live:
        fail(kFailed + description);
        return;
    }
}

void IcecastStreamer::onReadyRead(quint64 generation)
{
    if (generation != m_generation || !m_socket)
        return;
    // Discarded rather than left in place, because Qt would go on buffering it.
    if (m_phase != Phase::awaitingAnswer) {
        // Anything the server says after its verdict is not read.
        m_socket->readAll();
        return;
    }
    // Never more than the bound: a server that talks on without a verdict is cut off.
    m_handshakeBuffer += m_socket->read(kMaxAnswerBytes + 1 - m_handshakeBuffer.size());
    // The buffer can reach kMaxAnswerBytes + 1, that is 16385 bytes, and the extra byte is what
    // proves the answer too long. A verdict found within those bytes takes precedence over the
    // length.
    if (!judgeAnswer() && m_handshakeBuffer.size() > kMaxAnswerBytes)
        fail(kTooLong);
}

QString IcecastStreamer::requestProblem(const LiveConnection& connection)
{
    if (hasControlCharacter(connection.mount))
        return kBadMount;
    if (hasControlCharacter(connection.username))
        return kBadUser;
    return QString();
}

// Works piece by piece on m_handshakeBuffer. The status line goes through verdictOf() once, when
// its line feed arrives; later calls only look for the end of the headers.
IcecastStreamer::Verdict IcecastStreamer::scanAnswer()
{
    // The status line decides, once it is whole; "refused" also needs the empty line
    // that closes the header block. Bytes already searched are not searched again.
    if (m_statusLineEnd < 0) {
        const qsizetype end = m_handshakeBuffer.indexOf('\n', m_scanned);
        if (end < 0) {
            m_scanned = m_handshakeBuffer.size();
            return Verdict::open;
        }
        m_statusLineEnd = end;
        m_scanned = end;
        // Only the first line is passed on, so verdictOf() cannot see an empty line and does not
        // return refused here.
        const Verdict status = verdictOf(m_handshakeBuffer.left(end + 1));
        if (status != Verdict::open)
            return status;
    }
    const QByteArray statusLine = m_handshakeBuffer.left(m_statusLineEnd).trimmed().toUpper();
    // An undecided first line that is not HTTP stays open until the size limit, the timer or a
    // close ends the attempt.
    if (!statusLine.startsWith("HTTP/"))
        return Verdict::open;
    // Steps back three bytes in case the terminator was split. In "HTTP/1.0 404 Not Found" plus
    // two CRLFs the first line feed is at 23. If 25 of the 26 bytes came first, the next search
    // starts at max(22, 22) = 22 and finds the whole terminator.
    const qsizetype from = qMax<qsizetype>(m_statusLineEnd - 1, m_scanned - 3);
    m_scanned = m_handshakeBuffer.size();
    if (m_handshakeBuffer.indexOf("\r\n\r\n", from) >= 0
        || m_handshakeBuffer.indexOf("\n\n", from) >= 0)
        return Verdict::refused;
    return Verdict::open;
}

IcecastStreamer::Verdict IcecastStreamer::verdictOf(const QByteArray& answer)
{
    // The status is judged on the complete status line, so that a number in a later
    // header ("Content-Length: 401") is never taken for it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(answer);
    // Bytes that are not valid UTF-8 leave an empty text, which has no line end and so counts as
    // open.
    if (decoder.hasError())
        text.clear();
    text = text.toUpper();
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    if (lineEnd < 0)
        return Verdict::open;
    const QString statusLine = text.left(lineEnd).trimmed();
    const QStringList parts = statusLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The second word, or empty if there is none: "HTTP/1.0 200 OK" and "ICY 200 OK" both give
    // 200.
    const QString code = parts.value(1);
    // 100 is "Continue": the server is ready for the body, which here is the audio.
    if (code == QLatin1String("200") || code == QLatin1String("100"))
        return Verdict::accepted;
    // The word counts even without the code, so a line such as "ERROR UNAUTHORIZED" is recognised
    // too.
    if (code == QLatin1String("401") || statusLine.contains(QLatin1String("UNAUTHORIZED")))
        return Verdict::unauthorized;
    if (code == QLatin1String("403"))
        return Verdict::outsideSlot;
    if (statusLine.startsWith(QLatin1String("HTTP/"))
        && (text.contains(QLatin1String("\r\n\r\n")) || text.contains(QLatin1String("\n\n"))))
        return Verdict::refused;
    return Verdict::open;
}

// After true the socket may be gone, because fail() tears it down and startStreaming() can fail as
// well. Callers return without touching it.
bool IcecastStreamer::judgeAnswer()
{
    switch (scanAnswer()) {
    case Verdict::open:
        return false;
    case Verdict::accepted:
        startStreaming();
        return true;
    case Verdict::unauthorized:
        fail(kUnauthorized);
        return true;
    case Verdict::outsideSlot:
        fail(kOutsideSlot);
        return true;
    case Verdict::refused:
        fail(kRefused);
        return true;
    }
    return false;
}

void IcecastStreamer::startStreaming()
{
    // Set before the graph exists: onBytesWritten() ignores the queue in other phases, and blocks
    // may come as soon as the graph starts.
    m_phase = Phase::live;
    m_verdictTimer->stop();
    const std::optional<BroadcastGraph::InputFormat> input = BroadcastGraph::defaultInputFormat();
    if (!input || !m_socket) {
        fail(kNoInput);
        return;
    }
    m_jingleRate = input->sampleRate;
    // If the constructor throws, m_graph stays null and teardown() skips it. If start() throws
    // further down, teardown() stops and frees the graph.
    try {
        m_graph = new BroadcastGraph(
            *input, [this](float level, const QByteArray& frames) { writeBlock(level, frames); },
            this);
    } catch (const QuiltraError& error) {
        fail(error.message());
        return;
    }
    // The other meters are passed back unchanged, so only sampleRateChanged() can result.
    publishMeters(m_level, m_levels, m_elapsed, m_graph->sampleRate());
    try {
        m_graph->start();
    } catch (const QuiltraError& error) {
        fail(kStartFailed + error.message());
        return;
    }
    // The on-air clock starts after the graph, so the time the graph takes to start is not
    // counted.
    m_startedAt.emplace();
    m_startedAt->start();
    setState({ State::Kind::live, {} });
    m_ticker = new QTimer(this);
    connect(m_ticker, &QTimer::timeout, this, &IcecastStreamer::tick);
    m_ticker->start(1000);
}

void IcecastStreamer::writeBlock(float level, const QByteArray& frames)
{
    // The level is recorded even when there are no frames or no socket to write to.
    recordLevel(level);
    if (!m_socket || frames.isEmpty())
        return;
    // A failed write shows up as the socket's own error.
    m_socket->write(frames);
    // Called without waiting for bytesWritten, which a socket that takes nothing does not emit;
    // the stall clock would then not start.
    onBytesWritten();
}

void IcecastStreamer::onBytesWritten()
{
    if (!m_socket || m_phase != Phase::live)
        return;
    const qint64 queued = m_socket->bytesToWrite();
    if (m_graph)
        m_graph->setBacklog(queued);
    // The clock runs from the moment the queue stops being empty. A partly drained queue does not
    // restart it; only reaching zero clears it here.
    if (queued == 0)
        m_queuedSince.reset();
    else if (!m_queuedSince) {
        m_queuedSince.emplace();
        m_queuedSince->start();
    }
}

void IcecastStreamer::recordLevel(float level)
{
    m_levels.append(level);
    while (m_levels.size() > kMaxLevels)
        m_levels.removeFirst();
    if (level != m_level) {
        m_level = level;
        Q_EMIT levelChanged();
    }
    // Emitted even when the level is unchanged, because the list itself has moved on.
    Q_EMIT levelsChanged();
}

void IcecastStreamer::tick()
{
    if (m_startedAt) {
        // Read from the timer rather than counted in ticks, so a late tick causes no drift.
        const double elapsed = double(m_startedAt->elapsed()) / 1000.0;
        if (elapsed != m_elapsed) {
            m_elapsed = elapsed;
            Q_EMIT elapsedChanged();
        }
    }
    // Looked at once a second, so a queue that never empties is noticed roughly five to six
    // seconds after it began.
    if (m_queuedSince && m_queuedSince->elapsed() > kMaxQueuedMs)
        return fail(kFailed + timeoutDescription());
    watchPeerWindow();
}

void IcecastStreamer::watchPeerWindow()
{
    if (!m_socket)
        return;
    const std::optional<PeerFlow> flow = peerFlow(m_socket->socketDescriptor());
    // Without a reading this check is left out for the current tick; the queue check in tick()
    // still applies.
    if (!flow)
        return;
    // A steady clock, so that a change of the system time neither fakes nor hides a stall.
    const qint64 nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    if (m_stallWatch.look(*flow, nowMs, kMaxShrinkingWindowMs))
        fail(kFailed + timeoutDescription());
}

void IcecastStreamer::fail(const QString& message)
{
    // Torn down before the state changes, so whoever receives stateChanged() finds the connection
    // and the graph already gone.
    teardown();
    setState(State::failed(message));
}

void IcecastStreamer::stop()
{
    // A failed streamer goes on from here: its teardown finds no connection to release and the
    // state returns to idle.
    if (m_state.kind == State::Kind::idle)
        return;
    setState({ State::Kind::stopping, {} });
    teardown();
    setState({ State::Kind::idle, {} });
}

// Can run at any stage and more than once, since each pointer is checked before use and set to
// null afterwards.
void IcecastStreamer::teardown()
{
    // Timers and the graph are freed later: this may run inside one of their own calls.
    for (QTimer** timer : { &m_ticker, &m_verdictTimer }) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }
    // The graph stops its worker before the connection it writes to goes.
    if (m_graph) {
        m_graph->stop();
        m_graph->deleteLater();
        m_graph = nullptr;
    }
    m_jingleBuffers.clear();
    ++m_generation;
    m_phase = Phase::none;
    if (m_socket) {
        // Disconnected before abort(), whose own signals would otherwise call back into this
        // object in the middle of the teardown.
        m_socket->disconnect(this);
        // Drops unsent audio at once; a graceful close would wait for a server that may no longer
        // read.
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_queuedSince.reset();
    m_stallWatch.reset();
    publishMeters(0, {}, 0, 0);
    m_startedAt.reset();
}

// Each value is stored before its signal goes out, so a receiver reads the new one, and an
// unchanged value stays silent.
void IcecastStreamer::publishMeters(
    float level, const QList<float>& levels, double elapsed, double rate)
{
    if (level != m_level) {
        m_level = level;
        Q_EMIT levelChanged();
    }
    if (levels != m_levels) {
        m_levels = levels;
        Q_EMIT levelsChanged();
    }
    if (elapsed != m_elapsed) {
        m_elapsed = elapsed;
        Q_EMIT elapsedChanged();
    }
    if (rate != m_sampleRate) {
        m_sampleRate = rate;
        Q_EMIT sampleRateChanged();
    }
}
