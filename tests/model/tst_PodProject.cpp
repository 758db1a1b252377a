#include "model/PodProject.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace
{

// Fixtures use single quotes to stay readable.
QJsonObject parse(QByteArray text)
{
    text.replace('\'', '"');
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", text.constData());
    return doc.object();
}

const QByteArray kTrackWithStrips
    = "{'id':'0b6a9f2e-3c1d-4e5f-8a7b-9c0d1e2f3a4b','name':'take','fileName':'take.wav',"
      "'kind':'stereoMix','isMuted':false,'gain':1,"
      "'channels':[{'index':0,'name':'L','pan':-1},{'index':1,'name':'R','pan':1}]}";

TranscriptBlock block(double start, double end)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    return b;
}

} // namespace

class TestPodProject : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyObjectIsTheNewProject()
    {
        const PodProject p = PodProject::fromJson(QJsonObject());
        QCOMPARE(p, PodProject());
        QCOMPARE(p.name, QStringLiteral("New Project"));
        QCOMPARE(p.sampleRate, 48000.0);
        QCOMPARE(p.transcriptionLanguage, QStringLiteral("ja"));
        QCOMPARE(p.masterGain, 1.0);
        QVERIFY(!p.mixerStrips);
        QVERIFY(p.blocks.isEmpty() && p.tracks.isEmpty() && p.markers.isEmpty());
        QVERIFY(p.groups.isEmpty() && p.plannedTopics.isEmpty() && p.bgm.isEmpty());
        QVERIFY(p.videoTracks.isEmpty() && p.showTheme.isEmpty());
        QCOMPARE(p.videoExport, VideoExportOptions::fromJson(QJsonObject()));
        QCOMPARE(p.videoDesign, VideoDesign::fromJson(QJsonObject()));
        QVERIFY(!p.normalizeLoudness);
    }

    void writingGivesEveryKeyButAbsentStrips()
    {
        const QJsonObject o = PodProject().toJson();
        QStringList keys = o.keys();
        QStringList expected { "bgm", "blocks", "groups", "markers", "masterGain", "name",
            "normalizeLoudness", "plannedTopics", "sampleRate", "showTheme", "tracks",
            "transcriptionLanguage", "videoDesign", "videoExport", "videoTracks" };
        expected.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(o.value(QStringLiteral("blocks")), QJsonValue(QJsonArray()));
        QCOMPARE(o.value(QStringLiteral("showTheme")), QJsonValue(QString()));

        PodProject withStrips;
        withStrips.mixerStrips = QList<ChannelStrip>();
        QCOMPARE(
            withStrips.toJson().value(QStringLiteral("mixerStrips")), QJsonValue(QJsonArray()));
    }

    // Each row reads a project; `fails` names the key whose error stops it.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("failingKey");

        QTest::newRow("nulls are defaults")
            << QByteArray("{'name':null,'sampleRate':null,'tracks':null,'blocks':null,"
                          "'markers':null,'transcriptionLanguage':null,'masterGain':null,"
                          "'mixerStrips':null,'groups':null,'showTheme':null,"
                          "'plannedTopics':null,'bgm':null,'videoTracks':null,"
                          "'videoExport':null,'videoDesign':null,'normalizeLoudness':null}")
            << QString();
        QTest::newRow("unknown keys ignored")
            << QByteArray("{'version':3,'extra':{}}") << QString();
        QTest::newRow("sample rate as string")
            << QByteArray("{'sampleRate':'48000'}") << QStringLiteral("sampleRate");
        QTest::newRow("tracks as object")
            << QByteArray("{'tracks':{}}") << QStringLiteral("tracks");
        QTest::newRow("name as number") << QByteArray("{'name':1}") << QStringLiteral("name");
        QTest::newRow("strips as object")
            << QByteArray("{'mixerStrips':{}}") << QStringLiteral("mixerStrips");
        QTest::newRow("export options as array")
            << QByteArray("{'videoExport':[]}") << QStringLiteral("videoExport");
        QTest::newRow("design as string")
            << QByteArray("{'videoDesign':'x'}") << QStringLiteral("videoDesign");
        QTest::newRow("unknown aspect")
            << QByteArray("{'videoExport':{'aspect':'wide'}}") << QStringLiteral("aspect");
        QTest::newRow("loudness flag as number")
            << QByteArray("{'normalizeLoudness':0}") << QStringLiteral("normalizeLoudness");
        QTest::newRow("one bad track fails all") << QByteArray("{'tracks':[" + kTrackWithStrips
            + ",{'id':'0B6A9F2E-3C1D-4E5F-8A7B-9C0D1E2F3A4C','name':'b',"
              "'kind':'mic','isMuted':false,'gain':1}]}")
                                                 << QStringLiteral("fileName");
        QTest::newRow("block element not an object")
            << QByteArray("{'blocks':[1]}") << QStringLiteral("blocks");
        QTest::newRow("marker unknown kind")
            << QByteArray("{'markers':[{'id':'0B6A9F2E-3C1D-4E5F-8A7B-9C0D1E2F3A4B','time':1,"
                          "'label':'a','kind':'chapter'}]}")
            << QStringLiteral("kind");
    }

    void reading()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, failingKey);
        if (failingKey.isEmpty()) {
            QCOMPARE(PodProject::fromJson(parse(input)), PodProject());
            return;
        }
        try {
            PodProject::fromJson(parse(input));
            QFAIL("reading should fail");
        } catch (const DecodingError& e) {
            QCOMPARE(e.key(), failingKey);
        }
    }

    void mixerStripsFallBackToTheFirstTrack()
    {
        QJsonObject withTrack { { QStringLiteral("tracks"),
            QJsonArray { parse(kTrackWithStrips) } } };
        const PodProject p = PodProject::fromJson(withTrack);
        QVERIFY(p.mixerStrips);
        QCOMPARE(p.mixerStrips->size(), 2);
        QCOMPARE(p.mixerStrips->at(1).pan, 1.0);
        QCOMPARE(p.tracks.first().channels, p.mixerStrips);

        // Written back, the strips now stand at the project level too.
        PodProject noStrips = p;
        noStrips.mixerStrips.reset();
        QCOMPARE(PodProject::fromJson(noStrips.toJson()), p);

        withTrack.insert(QStringLiteral("mixerStrips"), QJsonArray());
        QCOMPARE(PodProject::fromJson(withTrack).mixerStrips,
            std::optional<QList<ChannelStrip>>(QList<ChannelStrip>()));

        QVERIFY(!PodProject::fromJson(parse("{'tracks':[]}")).mixerStrips);
        QJsonObject trackWithoutStrips = parse(kTrackWithStrips);
        trackWithoutStrips.remove(QStringLiteral("channels"));
        QVERIFY(!PodProject::fromJson(
            { { QStringLiteral("tracks"), QJsonArray { trackWithoutStrips } } })
                     .mixerStrips);
    }

    void roundTripGivesAnEqualProject()
    {
        PodProject p;
        p.name = QStringLiteral("第12回");
        p.sampleRate = 44100;
        p.tracks.append(Track::fromJson(parse(kTrackWithStrips)));
        TranscriptBlock b = block(1, 2.5);
        b.text = QStringLiteral("こんにちは");
        b.speaker = QStringLiteral("L");
        p.blocks.append(b);
        p.markers.append(
            Marker { .time = 3, .label = QStringLiteral("Clap 1"), .kind = MarkerKind::Clap });
        p.transcriptionLanguage = QStringLiteral("en-US");
        p.masterGain = 0.8;
        p.ensureMixerStrips(2);
        p.groups.append(BlockGroup { .title = QStringLiteral("導入"), .blockIDs = { b.id } });
        p.showTheme = QStringLiteral("ゲスト紹介");
        p.plannedTopics.append(PlannedTopic { .title = QStringLiteral("近況") });
        p.addBGMClip(
            BGMClip { .name = QStringLiteral("bgm"), .fileName = QStringLiteral("bgm.m4a") });
        p.videoTracks.append(
            VideoTrack { .name = QStringLiteral("cam"), .width = 1920, .height = 1080 });
        p.videoExport.aspect = VideoExportOptions::Aspect::Portrait;
        p.normalizeLoudness = true;

        const QJsonObject written = p.toJson();
        QCOMPARE(PodProject::fromJson(written), p);
        QCOMPARE(PodProject::fromJson(written).toJson(), written);
    }

    void writingRefusesNonFiniteNumbers()
    {
        PodProject p;
        p.masterGain = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(EncodingError, p.toJson());
        PodProject q;
        q.blocks.append(block(0, std::numeric_limits<double>::quiet_NaN()));
        QVERIFY_THROWS_EXCEPTION(EncodingError, q.toJson());
    }

    void copiesShareTheirBlocks()
    {
        PodProject p;
        for (int i = 0; i < 1000; ++i)
            p.blocks.append(block(i, i + 1));
        const PodProject copy = p;
        QCOMPARE(&copy.blocks.at(0), &p.blocks.at(0));
        // Changing one block copies that block alone; the copy keeps the old one.
        p.blocks[500].isDeleted = true;
        QVERIFY(p.blocks.at(500).isDeleted);
        QVERIFY(!copy.blocks.at(500).isDeleted);
        QVERIFY(&copy.blocks.at(500) != &p.blocks.at(500));
        QCOMPARE(&copy.blocks.at(499), &p.blocks.at(499));
        QCOMPARE(&copy.blocks.at(501), &p.blocks.at(501));
        // Taking blocks out or putting them in leaves the copy's list as it was.
        p.blocks.removeAt(0);
        p.blocks.insert(10, block(5000, 5001));
        QCOMPARE(copy.blocks.size(), 1000);
        QCOMPARE(copy.blocks.at(0).start, 0.0);
        QCOMPARE(copy.blocks.at(11).start, 11.0);
        QCOMPARE(p.blocks.at(10).start, 5000.0);
        QCOMPARE(&p.blocks.at(0), &copy.blocks.at(1));
    }

    void insertBlock_data()
    {
        QTest::addColumn<int>("after"); // -1: no id, -2: an id no block has
        QTest::addColumn<int>("expectedIndex");
        QTest::newRow("no id appends") << -1 << 3;
        QTest::newRow("unknown id appends") << -2 << 3;
        QTest::newRow("after the first") << 0 << 1;
        QTest::newRow("after the last") << 2 << 3;
    }

    void insertBlock()
    {
        QFETCH(int, after);
        QFETCH(int, expectedIndex);
        PodProject p;
        p.blocks = { block(0, 1), block(1, 2), block(2, 3) };
        std::optional<QString> afterId;
        if (after == -2)
            afterId = newRecordId();
        else if (after >= 0)
            afterId = p.blocks.at(after).id;
        const TranscriptBlock sound { .start = 0, .end = 0.5, .kind = BlockKind::Sound };
        p.insertBlock(sound, afterId);
        QCOMPARE(p.blocks.size(), 4);
        QCOMPARE(p.blocks.at(expectedIndex), sound);
    }

    void ensureMixerStrips()
    {
        PodProject p;
        p.ensureMixerStrips(2);
        QCOMPARE(p.mixerStrips, std::optional(ChannelStrip::defaultStrips(2)));

        (*p.mixerStrips)[0].gain = 0.5;
        const PodProject before = p;
        p.ensureMixerStrips(1);
        QCOMPARE(p, before);

        p.ensureMixerStrips(5);
        QCOMPARE(p.mixerStrips->size(), 5);
        QCOMPARE(p.mixerStrips->at(0).gain, 0.5);
        QCOMPARE(p.mixerStrips->at(1).name, QStringLiteral("R"));
        const ChannelStrip& added = p.mixerStrips->at(4);
        QCOMPARE(added.index, 4);
        QCOMPARE(added.name, QStringLiteral("CH 5"));
        QCOMPARE(added, ChannelStrip::defaultStrip(4, 5));
    }
};

QUILTRA_TEST_MAIN(TestPodProject)
#include "tst_PodProject.moc"
