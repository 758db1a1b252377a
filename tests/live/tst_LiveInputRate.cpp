#include "live/BroadcastGraph.h"
#include "live/IcecastStreamer.h"

#include "support/IcecastListener.h"
#include "support/IcecastServer.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "support/TestSoundServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

using Kind = IcecastStreamer::State::Kind;

// On a desktop with a sound server the broadcast is sent at the rate of the server's
// default source, not at the rate its ALSA plugin offers first (44.1 kHz).
class TestLiveInputRate : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestSoundServer> m_sound;

    // A minute of a 300 Hz tone played into sink, whose monitor becomes the default
    // source.
    bool playTone(const QString& sink, int rate)
    {
        const QString raw = m_dir.filePath(sink + QStringLiteral(".raw"));
        return fixtures::run(QStringLiteral("sox"),
                   { QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                       QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                       QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed"),
                       QStringLiteral("-t"), QStringLiteral("raw"), raw, QStringLiteral("synth"),
                       QStringLiteral("60"), QStringLiteral("sine"), QStringLiteral("300"),
                       QStringLiteral("vol"), QStringLiteral("0.5") })
            && m_sound->play(sink, raw, 1, rate)
            && m_sound->setDefaultSource(sink + QStringLiteral(".monitor"));
    }

    static LiveConnection connectionTo(const IcecastServer& icecast)
    {
        LiveConnection connection;
        connection.host = QStringLiteral("127.0.0.1");
        connection.port = icecast.port();
        connection.mount = icecast.mount();
        connection.username = icecast.user();
        connection.password = icecast.password();
        connection.format = QStringLiteral("aac");
        return connection;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString whyNot;
        auto sound = TestSoundServer::startForAudioDevices(whyNot);
        if (!sound)
            QSKIP(qPrintable(QStringLiteral("no sound server could start here: ") + whyNot));
        QVERIFY(sound->addNullSink(QStringLiteral("mic48"), 1, 48000));
        QVERIFY(sound->addNullSink(QStringLiteral("mic44"), 1, 44100));
        m_sound = std::move(sound);
    }

    void broadcastRunsAtTheSourceRate_data()
    {
        QTest::addColumn<QString>("sink");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QByteArray>("adts"); // sync word and the rate's index
        QTest::newRow("48 kHz source")
            << QStringLiteral("mic48") << 48000 << QByteArray("ff f1 4c");
        QTest::newRow("44.1 kHz source")
            << QStringLiteral("mic44") << 44100 << QByteArray("ff f1 50");
    }

    void broadcastRunsAtTheSourceRate()
    {
        QFETCH(QString, sink);
        QFETCH(int, rate);
        QFETCH(QByteArray, adts);
        QVERIFY(playTone(sink, rate));

        const std::optional<BroadcastGraph::InputFormat> input
            = BroadcastGraph::defaultInputFormat();
        QVERIFY(input);
        QCOMPARE(input->channels, 1);
        QCOMPARE(input->sampleRate, double(rate));

        IcecastServer icecast;
        QVERIFY2(icecast.start(), qPrintable(icecast.errorLog()));
        IcecastStreamer streamer;
        streamer.start(connectionTo(icecast));
        QTRY_VERIFY_WITH_TIMEOUT(
            streamer.state().kind == Kind::live || streamer.state().kind == Kind::failed, 20000);
        QVERIFY2(streamer.state().kind == Kind::live, qPrintable(streamer.state().message));
        QCOMPARE(streamer.sampleRate(), double(rate));
        // The server itself records from its source at that rate: nothing is resampled.
        const QStringList streams = m_sound->recordingStreams();
        QCOMPARE(streams.size(), 1);
        QVERIFY2(streams.first().contains(QStringLiteral(" 1ch %1Hz").arg(rate)),
            qPrintable(streams.first()));

        IcecastListener listener(icecast.port(), icecast.mount());
        QTRY_VERIFY_WITH_TIMEOUT(listener.seconds(rate) > 1.0, 20000);
        streamer.stop();
        QCOMPARE(listener.frames().left(3).toHex(' '), adts);
        icecast.kill();
    }

    // A source that stops delivering holds the device's read for as long as it stalls;
    // ending the broadcast does not wait for it, and the device is let go once the
    // read returns.
    void stalledSourceDoesNotHoldTheStop()
    {
        QVERIFY(playTone(QStringLiteral("mic48"), 48000));
        IcecastServer icecast;
        QVERIFY2(icecast.start(), qPrintable(icecast.errorLog()));
        IcecastStreamer streamer;
        streamer.start(connectionTo(icecast));
        QTRY_VERIFY_WITH_TIMEOUT(
            streamer.state().kind == Kind::live || streamer.state().kind == Kind::failed, 20000);
        QVERIFY2(streamer.state().kind == Kind::live, qPrintable(streamer.state().message));
        QTRY_VERIFY_WITH_TIMEOUT(streamer.level() > 0, 20000);

        QVERIFY(m_sound->suspendSink(QStringLiteral("mic48"), true));
        QTest::qWait(1000);
        QElapsedTimer stopping;
        stopping.start();
        streamer.stop();
        // The stalled read lasts until the sink resumes below.
        QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
        QCOMPARE(streamer.state().kind, Kind::idle);

        QVERIFY(m_sound->suspendSink(QStringLiteral("mic48"), false));
        QTRY_VERIFY_WITH_TIMEOUT(m_sound->recordingStreams().isEmpty(), 60000);
        icecast.kill();
    }
};

QUILTRA_TEST_MAIN(TestLiveInputRate)
#include "tst_LiveInputRate.moc"
