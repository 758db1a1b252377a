#include "model/PodProject.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace
{

QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

const char* kTrackWithStrips = R"({"id":"0b6a9f2e-3c1d-4e5f-8a7b-9c0d1e2f3a4b","name":"take",
    "fileName":"take.wav","kind":"stereoMix","isMuted":false,"gain":1,
    "channels":[{"index":0,"name":"L"},{"index":1,"name":"R","pan":1}]})";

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
        QVERIFY(p.blocks.isEmpty() && p.tracks.isEmpty() && p.showTheme.isEmpty());
        QVERIFY(!p.normalizeLoudness);
    }

    void writingGivesEveryKeyButAbsentStrips()
    {
        const QJsonObject o = PodProject().toJson();
        QStringList keys = o.keys();
        keys.sort();
        QStringList expected { "bgm", "blocks", "groups", "markers", "masterGain", "name",
            "normalizeLoudness", "plannedTopics", "sampleRate", "showTheme", "tracks",
            "transcriptionLanguage", "videoTracks", "videoExport", "videoDesign" };
        expected.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(o.value(QStringLiteral("blocks")).type(), QJsonValue::Array);
        QCOMPARE(o.value(QStringLiteral("showTheme")).toString(QStringLiteral("x")), QString());
    }

    void mixerStripsFallBackToTheFirstTrack()
    {
        QJsonObject withTrack = parse("{}");
        withTrack.insert(QStringLiteral("tracks"), QJsonArray { parse(kTrackWithStrips) });
        const PodProject p = PodProject::fromJson(withTrack);
        QVERIFY(p.mixerStrips);
        QCOMPARE(p.mixerStrips->size(), 2);
        QCOMPARE(p.mixerStrips->at(1).pan, 1.0);
        QCOMPARE(p.tracks.first().channels, p.mixerStrips);

        withTrack.insert(QStringLiteral("mixerStrips"), QJsonArray());
        QCOMPARE(PodProject::fromJson(withTrack).mixerStrips,
            std::optional<QList<ChannelStrip>>(QList<ChannelStrip>()));
    }

    void roundTrip()
    {
        PodProject p;
        p.name = QStringLiteral("第12回");
        TranscriptBlock b;
        b.start = 1;
        b.end = 2.5;
        b.text = QStringLiteral("こんにちは");
        b.speaker = QStringLiteral("Mic 1");
        p.blocks.append(b);
        p.ensureMixerStrips(2);
        QCOMPARE(PodProject::fromJson(p.toJson()), p);
    }

    void wrongTypeFailsTheWholeProject()
    {
        QVERIFY_THROWS_EXCEPTION(
            DecodingError, PodProject::fromJson(parse(R"({"sampleRate":"48000"})")));
    }
};

QUILTRA_TEST_MAIN(TestPodProject)
#include "tst_PodProject.moc"
