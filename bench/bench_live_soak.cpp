// Ten minutes on air to a local icecast2 from a real-time input (a PulseAudio null sink
// fed a 300 Hz tone, captured from its monitor through ALSA), with a listener on the
// mount. Beside it, over the same ten minutes, ffmpeg encodes AAC at 96 kbit/s from its
// own generator of the tone (`-re -f lavfi`) to a mount of its own; then, for as long
// again and alone, a second ffmpeg captures the very input the streamer captured
// (`-f alsa -i default`) and streams it, so that pair does the same work, capture
// included. Reported: seconds the listener received (target 600 ± 1; audio the input
// lost shows as seconds missing) and the three CPU shares. The listener is a second run
// of this program that counts frames as they arrive and keeps none, so neither its CPU nor
// its memory is the streamer's: the resident memory at the start and the end of the run
// shows whether the streamer's own stays flat. Runs its own PulseAudio in a private
// folder; not part of scripts/test.
//
//   build/bench/bench_live_soak            (LIVE_SOAK_SECONDS shortens the run)
#include "live/IcecastStreamer.h"
#include "support/IcecastServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Runs the event loop for ms milliseconds without spinning.
void runFor(int ms)
{
    QEventLoop loop;
    // Long coarse timers may fire seconds early.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory of this process now, in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// A listener of the mount that counts whole ADTS frames as they arrive and keeps only
// the unfinished one. Icecast starts a listener anywhere in its buffer, so counting
// starts at a sync word whose frame length leads to the next one.
class FrameCounter final
{
public:
    FrameCounter(quint16 port, const QString& mount)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket,
            [this, mount] { m_socket.write("GET " + mount.toUtf8() + " HTTP/1.0\r\n\r\n"); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { take(); });
    }

    int frames() const { return m_frames; }

private:
    static bool syncAt(const QByteArray& b, qsizetype at)
    {
        return quint8(b[at]) == 0xFF && (quint8(b[at + 1]) & 0xF6) == 0xF0;
    }
    static int lengthAt(const QByteArray& b, qsizetype at)
    {
        return ((quint8(b[at + 3]) & 3) << 11) | (quint8(b[at + 4]) << 3)
            | (quint8(b[at + 5]) >> 5);
    }

    void take()
    {
        m_pending += m_socket.readAll();
        qsizetype at = 0;
        if (!m_headerDone) {
            const qsizetype end = m_pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_headerDone = true;
            at = end + 4;
        }
        while (at + 7 <= m_pending.size()) {
            const int length = lengthAt(m_pending, at);
            if (!syncAt(m_pending, at) || length <= 7) {
                m_synced = false;
                ++at;
                continue;
            }
            if (!m_synced) {
                // Needs the next header too before it trusts this one.
                if (at + length + 2 > m_pending.size())
                    break;
                if (!syncAt(m_pending, at + length)) {
                    ++at;
                    continue;
                }
                m_synced = true;
            }
            if (at + length > m_pending.size())
                break;
            ++m_frames;
            at += length;
        }
        m_pending.remove(0, at);
    }

    QTcpSocket m_socket;
    QByteArray m_pending;
    bool m_headerDone = false;
    bool m_synced = false;
    int m_frames = 0;
};

// The listener in a process of its own: "--listen PORT MOUNT" runs it, and it answers
// each line read on its input with the frames counted so far.
int listenMain(quint16 port, const QString& mount)
{
    FrameCounter counter(port, mount);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) <= 0) {
            QCoreApplication::quit();
            return;
        }
        std::printf("%d\n", counter.frames());
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

class Listener final
{
public:
    Listener(quint16 port, const QString& mount)
    {
        m_process.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--listen"), QString::number(port), mount });
        m_process.waitForStarted();
    }
    ~Listener()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    int frames()
    {
        m_process.write("?\n");
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(5000))
                return -1;
        return m_process.readLine().trimmed().toInt();
    }

private:
    QProcess m_process;
};

struct PulseSetup {
    QTemporaryDir dir;
    QProcess pulse;
    QProcess feed;

    bool start(double seconds)
    {
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("PULSE_RUNTIME_PATH", QFile::encodeName(runtime + QStringLiteral("/pulse")));
        const QString conf = dir.filePath(QStringLiteral("asound.conf"));
        QFile alsa(conf);
        if (!alsa.open(QIODevice::WriteOnly))
            return false;
        alsa.write("pcm.!default { type pulse device \"soak.monitor\" }\n"
                   "ctl.!default { type pulse }\n");
        alsa.close();
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));
        pulse.setProcessChannelMode(QProcess::ForwardedChannels);
        pulse.start(QStringLiteral("pulseaudio"),
            { QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("-n"), QStringLiteral("--log-level=error"),
                QStringLiteral("--load=module-native-protocol-unix"),
                QStringLiteral("--load=module-null-sink sink_name=soak channels=1 rate=48000") });
        if (!pulse.waitForStarted())
            return false;
        const QDeadlineTimer ready(20000);
        while (!ready.hasExpired()) {
            if (QProcess::execute(QStringLiteral("pactl"), { QStringLiteral("info") }) == 0)
                break;
            QThread::msleep(200);
        }
        // pacat plays at the sink's own pace: the input runs in real time.
        feed.setStandardOutputFile(QProcess::nullDevice());
        feed.start(QStringLiteral("bash"),
            { QStringLiteral("-c"),
                QStringLiteral("sox -q -n -t raw -r 48000 -c 1 -b 16 -e signed - synth %1 sine 300 "
                               "vol 0.5 | pacat --device=soak --rate=48000 --channels=1 "
                               "--format=s16le")
                    .arg(2 * seconds + 60) });
        return feed.waitForStarted();
    }
    ~PulseSetup()
    {
        feed.kill();
        feed.waitForFinished();
        pulse.terminate();
        pulse.waitForFinished();
    }
};

void BM_LiveSoak(benchmark::State& state)
{
    const double seconds = qEnvironmentVariableIsSet("LIVE_SOAK_SECONDS")
        ? qEnvironmentVariable("LIVE_SOAK_SECONDS").toDouble()
        : 600.0;
    PulseSetup pulse;
    if (!pulse.start(seconds)) {
        state.SkipWithError("PulseAudio did not start");
        return;
    }
    IcecastServer server;
    if (!server.start()) {
        state.SkipWithError("icecast2 did not start");
        return;
    }
    for (auto _ : state) {
        IcecastStreamer streamer;
        LiveConnection connection;
        connection.host = QStringLiteral("127.0.0.1");
        connection.port = server.port();
        connection.mount = server.mount();
        connection.username = server.user();
        connection.password = server.password();
        connection.format = QStringLiteral("aac");
        streamer.start(connection);
        QDeadlineTimer live(20000);
        while (
            streamer.state().kind == IcecastStreamer::State::Kind::connecting && !live.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (streamer.state().kind != IcecastStreamer::State::Kind::live) {
            state.SkipWithError(qPrintable(streamer.state().message));
            return;
        }
        Listener listener(server.port(), server.mount());

        // ffmpeg's user and system seconds, on the last line of what bash's time writes.
        const auto startReference = [&](QProcess& reference, const QString& input,
                                        const QString& mount) {
            reference.setStandardOutputFile(QProcess::nullDevice());
            reference.start(QStringLiteral("bash"),
                { QStringLiteral("-c"),
                    QStringLiteral("TIMEFORMAT='%U %S'; time ffmpeg -nostdin -v error %1 -t %2 "
                                   "-ac 1 -c:a aac -b:a 96k -content_type audio/aac -f adts "
                                   "icecast://source:%3@127.0.0.1:%4/%5")
                        .arg(input)
                        .arg(seconds)
                        .arg(server.sourcePassword())
                        .arg(server.port())
                        .arg(mount) });
        };
        const auto cpuOf = [&](QProcess& reference) {
            reference.waitForFinished(int(seconds * 1000) + 60000);
            const QStringList times = QString::fromUtf8(reference.readAllStandardError())
                                          .trimmed()
                                          .split(QLatin1Char('\n'))
                                          .last()
                                          .split(QLatin1Char(' '));
            return times.value(0).toDouble() + times.value(1).toDouble();
        };
        QProcess reference;
        startReference(reference,
            QStringLiteral("-re -f lavfi -i sine=frequency=300:sample_rate=48000"),
            QStringLiteral("reference"));

        // Counted from the listener's first frame on.
        while (listener.frames() == 0)
            runFor(50);
        const int framesBefore = listener.frames();
        if (framesBefore < 0) {
            state.SkipWithError("the listener did not answer");
            return;
        }
        const double residentBefore = residentMiB();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(int(seconds * 1000));
        const double cpu = cpuSeconds() - cpuBefore;
        const double wallSeconds = double(wall.elapsed()) / 1000.0;
        const double rate = streamer.sampleRate();
        const int framesAfter = listener.frames();
        const double residentAfter = residentMiB();
        const double received = double(framesAfter - framesBefore) * 1024.0 / rate;
        const bool stayedLive = streamer.state().kind == IcecastStreamer::State::Kind::live;
        // Why the broadcast ended early, in the streamer's words.
        if (!stayedLive)
            state.SetLabel(streamer.state().message.toStdString());
        streamer.stop();

        const double referenceCpu = cpuOf(reference);
        // Alone afterwards: two clients of one source get the shorter fragments either
        // asks for, which would raise the streamer's share too.
        QProcess capturing;
        startReference(capturing,
            QStringLiteral("-f alsa -sample_rate 48000 -channels 1 -i default"),
            QStringLiteral("reference-capture"));
        const double capturingCpu = cpuOf(capturing);

        state.counters["stayed_live"] = stayedLive ? 1 : 0;
        state.counters["received_s"] = received;
        state.counters["on_air_s"] = wallSeconds;
        state.counters["cpu_share_pct"] = 100.0 * cpu / wallSeconds;
        state.counters["ffmpeg_cpu_share_pct"] = 100.0 * referenceCpu / seconds;
        state.counters["ffmpeg_capture_cpu_share_pct"] = 100.0 * capturingCpu / seconds;
        state.counters["sample_rate"] = rate;
        state.counters["rss_start_MiB"] = residentBefore;
        state.counters["rss_end_MiB"] = residentAfter;
    }
}

BENCHMARK(BM_LiveSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("orvanta-studio"));
    if (argc == 4 && std::strcmp(argv[1], "--listen") == 0)
        return listenMain(quint16(std::atoi(argv[2])), QString::fromUtf8(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
