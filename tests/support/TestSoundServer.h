#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QProcess;

// A PulseAudio server of the test's own, run from a private folder (socket, cookie,
// state) with no modules but its socket, so tests can add null sources and sinks.
// The process's clients (libpulse and ALSA's plugin) are pointed at it and never
// start a server themselves; the daemon and the players it started are stopped by
// their pids when the fixture goes.
class TestSoundServer final
{
public:
    TestSoundServer();
    ~TestSoundServer();
    TestSoundServer(const TestSoundServer&) = delete;
    TestSoundServer& operator=(const TestSoundServer&) = delete;

    // Starts the daemon and waits until it answers. On false, whyNot() says why
    // (not installed, refused to start); the test then skips.
    bool start();
    const QString& whyNot() const { return m_whyNot; }

    // Also selects the test ALSA configuration with the server's plugin as the
    // default input ("studio_pulse" names it directly).
    static void useServerAudioDevices();
    // useServerAudioDevices() and a started server; null where none can start here,
    // with why in whyNot.
    static std::unique_ptr<TestSoundServer> startForAudioDevices(QString& whyNot);

    // A silent source of its own clock.
    bool addNullSource(const QString& name, int channels, int rate);
    // A sink whose monitor source hears what is played into it; four channels use
    // the front and rear pairs (the server's own four-channel map would remix).
    bool addNullSink(const QString& name, int channels, int rate);
    bool setDefaultSource(const QString& name);
    // A suspended sink (and its monitor) stops delivering audio, like a device that
    // stalled.
    bool suspendSink(const QString& name, bool suspended);
    // Plays raw S16_LE interleaved audio into sink until the fixture goes.
    bool play(const QString& sink, const QString& rawFile, int channels, int rate);
    // The server's list of recording streams, one line each with its format
    // ("… float32le 4ch 48000Hz").
    QStringList recordingStreams() const;

private:
    bool pactl(const QStringList& arguments, QString* output = nullptr) const;
    static QString channelMap(int channels);
    void stop();

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_whyNot;
    std::unique_ptr<QProcess> m_daemon;
    std::vector<std::unique_ptr<QProcess>> m_players;
};
