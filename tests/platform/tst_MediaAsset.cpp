#include "platform/QuiltraError.h"
#include "platform/media/Asset.h"
#include "support/FakeHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFuture>
#include <QtConcurrentRun>
#include <QTemporaryDir>

class TestMediaAsset : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void audioFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::newRow("mono wav") << QStringLiteral("mono.wav") << 1 << 48000;
        QTest::newRow("stereo wav") << QStringLiteral("stereo.wav") << 2 << 44100;
        QTest::newRow("four channel flac") << QStringLiteral("quad.flac") << 4 << 48000;
    }
    void audioFiles()
    {
        QFETCH(QString, name);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QVERIFY(fixtures::tone(path(name), 1.5, 440, rate, channels));
        const auto asset = media::Asset::probe(path(name));
        QCOMPARE(asset.audioChannelCount(), std::optional<int>(channels));
        QCOMPARE(asset.audioSampleRate(), std::optional<int>(rate));
        QVERIFY(!asset.hasVideo());
        QVERIFY(qAbs(asset.durationSeconds() - 1.5) < 0.05);
    }

    void movieWithSound()
    {
        QVERIFY(fixtures::video(path(QStringLiteral("clip.mp4")), 1.0, 320, 240, true));
        const auto asset = media::Asset::probe(path(QStringLiteral("clip.mp4")));
        QCOMPARE(asset.videoSize(), std::optional<QSize>(QSize(320, 240)));
        QCOMPARE(asset.audioChannelCount(), std::optional<int>(1));
        QVERIFY(qAbs(asset.durationSeconds() - 1.0) < 0.1);
    }

    void silentMovieHasNoAudio()
    {
        QVERIFY(fixtures::video(path(QStringLiteral("mute.mp4")), 0.5, 160, 90, false));
        const auto asset = media::Asset::probe(path(QStringLiteral("mute.mp4")));
        QCOMPARE(asset.videoSize(), std::optional<QSize>(QSize(160, 90)));
        QVERIFY(!asset.hasAudio());
    }

    void rotatedMovieKeepsStoredSize()
    {
        const QString plain = path(QStringLiteral("landscape.mp4"));
        const QString rotated = path(QStringLiteral("portrait.mp4"));
        QVERIFY(fixtures::video(plain, 0.5, 320, 180, false));
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), rotated }));
        const auto asset = media::Asset::probe(rotated);
        QCOMPARE(asset.videoSize(), std::optional<QSize>(QSize(320, 180)));
    }

    void notMedia_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("create");
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("random bytes") << QByteArray(4096, '\x5a') << true;
    }
    void notMedia()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, create);
        const QString file = path(QStringLiteral("junk.bin"));
        QFile::remove(file);
        if (create) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        try {
            media::Asset::probe(file);
            QFAIL("probing junk succeeded");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), QStringLiteral("Media"));
            QVERIFY(!e.message().isEmpty());
        }
    }

    void folderIsNotMedia()
    {
        QVERIFY_THROWS_EXCEPTION(QuiltraError, media::Asset::probe(m_dir.path()));
    }

    // A playlist from outside must not make the probe fetch anything over the network.
    void playlistCannotReachNetwork()
    {
        FakeHttpServer server;
        QVERIFY(fixtures::video(path(QStringLiteral("seg.ts")), 0.5, 160, 90, false));
        QFile segment(path(QStringLiteral("seg.ts")));
        QVERIFY(segment.open(QIODevice::ReadOnly));
        server.fallback([bytes = segment.readAll()](const FakeHttpServer::Request&) {
            FakeHttpServer::Response r;
            r.body = bytes;
            return r;
        });
        const QString playlist = path(QStringLiteral("list.m3u8"));
        QFile f(playlist);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.5,\n");
        f.write(server.baseUrl().toUtf8() + "/seg.ts\n#EXT-X-ENDLIST\n");
        f.close();

        // Probed on a worker so that a request, if one were made, would be answered here.
        QFuture<void> probe = QtConcurrent::run([playlist] {
            try {
                media::Asset::probe(playlist);
            } catch (const QuiltraError&) {
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(probe.isFinished(), 30000);
        QVERIFY(server.requests().isEmpty());
    }

    // The same playlist naming a local segment still works: only other protocols are cut.
    void localPlaylistStillReads()
    {
        QVERIFY(fixtures::video(path(QStringLiteral("local.ts")), 0.5, 160, 90, false));
        const QString playlist = path(QStringLiteral("local.m3u8"));
        QFile f(playlist);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.5,\nlocal.ts\n#EXT-X-ENDLIST\n");
        f.close();
        const auto asset = media::Asset::probe(playlist);
        QCOMPARE(asset.videoSize(), std::optional<QSize>(QSize(160, 90)));
    }
};

QUILTRA_TEST_MAIN(TestMediaAsset)
#include "tst_MediaAsset.moc"
