#include "support/TestSoundServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <chrono>

namespace
{

constexpr int kAnswerMs = 10000;

} // namespace

TestSoundServer::TestSoundServer()
{
    m_socket = m_dir.filePath(QStringLiteral("run/native"));
}

TestSoundServer::~TestSoundServer()
{
    stop();
}

void TestSoundServer::useServerAudioDevices()
{
    const QString folder = QStringLiteral(QUILTRA_TEST_ALSA_FOLDER);
    qputenv("ALSA_CONFIG_PATH",
        QFile::encodeName(folder + QStringLiteral("/asound.conf:") + folder
            + QStringLiteral("/sound-server.conf")));
}

std::unique_ptr<TestSoundServer> TestSoundServer::startForAudioDevices(QString& whyNot)
{
    useServerAudioDevices();
    auto server = std::make_unique<TestSoundServer>();
    if (!server->start()) {
        whyNot = server->whyNot();
        return nullptr;
    }
    return server;
}

bool TestSoundServer::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (daemon.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
        m_whyNot = QStringLiteral("pulseaudio and pactl are not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no private folder for the sound server");
        return false;
    }
    QDir root(m_dir.path());
    for (const char* sub : { "run", "home", "state" })
        root.mkpath(QLatin1String(sub));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString clientConfig = m_dir.filePath(QStringLiteral("client.conf"));
    {
        QFile file(clientConfig);
        if (!file.open(QIODevice::WriteOnly) || file.write("autospawn = no\n") < 0) {
            m_whyNot = QStringLiteral("cannot write the client configuration");
            return false;
        }
    }
    // This process and its children talk to this server only and never spawn one.
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + m_socket));
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConfig));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(env);
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    m_daemon->setStandardOutputFile(m_dir.filePath(QStringLiteral("daemon.log")));
    m_daemon->start(daemon,
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
            QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
            QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket });
    if (!m_daemon->waitForStarted(kAnswerMs)) {
        m_whyNot = QStringLiteral("pulseaudio did not start");
        stop();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_daemon->state() != QProcess::Running)
            break;
        if (QFile::exists(m_socket) && pactl({ QStringLiteral("info") }))
            return true;
        QThread::msleep(50);
    }
    QFile log(m_dir.filePath(QStringLiteral("daemon.log")));
    log.open(QIODevice::ReadOnly);
    m_whyNot = QStringLiteral("pulseaudio did not answer: ") + QString::fromUtf8(log.readAll());
    stop();
    return false;
}

void TestSoundServer::stop()
{
    for (const std::unique_ptr<QProcess>& player : m_players) {
        player->terminate();
        if (!player->waitForFinished(3000))
            player->kill();
        player->waitForFinished(3000);
    }
    m_players.clear();
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
    }
    m_daemon.reset();
}

QString TestSoundServer::channelMap(int channels)
{
    switch (channels) {
    case 1:
        return QStringLiteral("mono");
    case 2:
        return QStringLiteral("front-left,front-right");
    case 4:
        return QStringLiteral("front-left,front-right,rear-left,rear-right");
    default:
        QStringList aux;
        for (int c = 0; c < channels; ++c)
            aux << QStringLiteral("aux%1").arg(c);
        return aux.join(QLatin1Char(','));
    }
}

bool TestSoundServer::pactl(const QStringList& arguments, QString* output) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("pactl"), arguments);
    if (!p.waitForFinished(kAnswerMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TestSoundServer::addNullSource(const QString& name, int channels, int rate)
{
    return pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-source"),
        QStringLiteral("source_name=") + name, QStringLiteral("channels=%1").arg(channels),
        QStringLiteral("rate=%1").arg(rate),
        QStringLiteral("channel_map=") + channelMap(channels) });
}

bool TestSoundServer::addNullSink(const QString& name, int channels, int rate)
{
    return pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
        QStringLiteral("sink_name=") + name, QStringLiteral("channels=%1").arg(channels),
        QStringLiteral("rate=%1").arg(rate),
        QStringLiteral("channel_map=") + channelMap(channels) });
}

bool TestSoundServer::setDefaultSource(const QString& name)
{
    return pactl({ QStringLiteral("set-default-source"), name });
}

bool TestSoundServer::suspendSink(const QString& name, bool suspended)
{
    return pactl({ QStringLiteral("suspend-sink"), name,
        suspended ? QStringLiteral("1") : QStringLiteral("0") });
}

bool TestSoundServer::play(const QString& sink, const QString& rawFile, int channels, int rate)
{
    auto player = std::make_unique<QProcess>();
    player->setProcessChannelMode(QProcess::ForwardedChannels);
    player->start(QStringLiteral("pacat"),
        { QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=%1").arg(channels),
            QStringLiteral("--channel-map=") + channelMap(channels),
            QStringLiteral("--device=") + sink, rawFile });
    if (!player->waitForStarted(kAnswerMs))
        return false;
    m_players.push_back(std::move(player));
    return true;
}

QStringList TestSoundServer::recordingStreams() const
{
    QString text;
    if (!pactl(
            { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs") },
            &text))
        return {};
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
