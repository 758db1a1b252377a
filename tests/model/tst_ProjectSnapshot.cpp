/*
 * Checks the figures that ProjectSnapshot derives from a PodProject and hands over as a JSON
 * object. Tests build their own projects, set just the fields they need and read the result back
 * by key, so key names, rounding and the choice of keys are pinned. Slots ending in _data fill a
 * table, and Qt Test runs the slot of the same base name once per row. Keys that depend on the
 * project's content are tested for absence as well as for their value.
 */
#include "model/PodProject.h"
#include "model/ProjectSnapshot.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <limits>

namespace
{

// An unset speaker and an empty one are different inputs, so the default is nullopt; a caller that
// wants an empty name passes QString().
TranscriptBlock block(double start, double end, bool deleted = false,
    BlockKind kind = BlockKind::Speech, std::optional<QString> speaker = std::nullopt)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.isDeleted = deleted;
    b.kind = kind;
    b.speaker = std::move(speaker);
    return b;
}

Track track(TrackKind kind, std::optional<int> channels = std::nullopt,
    std::optional<QList<QString>> micNames = std::nullopt)
{
    Track t;
    t.kind = kind;
    t.channelCount = channels;
    t.micNames = std::move(micNames);
    return t;
}

// Gives no session count or edit minutes, so tests that need those build the snapshot themselves.
QJsonObject propertiesOf(const PodProject& p)
{
    return ProjectSnapshot(p, ProjectSnapshot::Trigger::Export, QStringLiteral("ref"))
        .analyticsProperties();
}

} // namespace

// Project statistics and the "project_snapshot" properties built from them.
class TestProjectSnapshot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyProjectSendsTheFixedKeys()
    {
        const QJsonObject p = propertiesOf(PodProject());
        QStringList keys = p.keys();
        // The whole key set is compared, so an added key fails here just like a missing one.
        // Marker, video detail and edit keys are not listed, because an empty project does not
        // send them.
        QStringList expected { "trigger", "project_ref", "source_s", "final_s", "cut_ratio",
            "block_total", "block_deleted", "deleted_speech_s", "deleted_silence_s",
            "speaker_count", "track_count", "mic_count", "track_kinds", "sample_rate", "language",
            "group_count", "planned_topic_count", "planned_topic_done", "bgm_count", "se_count",
            "normalize_loudness", "video_track_count" };
        // QJsonObject::keys() comes back sorted, so the hand-written list has to be sorted before
        // the two can match.
        expected.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(p.value(QStringLiteral("trigger")).toString(), QStringLiteral("export"));
        // The -1 fallback makes a missing or non-numeric value fail, where the default of 0 would
        // pass as a real zero.
        QCOMPARE(p.value(QStringLiteral("source_s")).toDouble(-1), 0.0);
        QCOMPARE(p.value(QStringLiteral("cut_ratio")).toDouble(-1), 0.0);
        QCOMPARE(p.value(QStringLiteral("sample_rate")).toDouble(), 48000.0);
        QCOMPARE(p.value(QStringLiteral("language")).toString(), QStringLiteral("ja"));
        QCOMPARE(p.value(QStringLiteral("track_kinds")), QJsonValue(QJsonArray()));
    }

    void blockFigures_data()
    {
        QTest::addColumn<TranscriptBlockList>("blocks");
        QTest::addColumn<double>("source");
        QTest::addColumn<double>("final");
        QTest::addColumn<double>("cutRatio");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<double>("deletedSpeech");
        QTest::addColumn<double>("deletedSilence");
        QTest::addColumn<int>("sounds");

        // Source is 20 and only the first block is kept, so final is 10 and the ratio 1 - 10 / 20
        // = 0.5. The deleted 10 seconds split by kind: 12 to 20 is speech (8), 10 to 12 is silence
        // (2).
        QTest::newRow("kept, deleted silence, deleted speech") << TranscriptBlockList {
            block(0, 10), block(10, 12, true, BlockKind::Silence), block(12, 20, true)
        } << 20.0 << 10.0 << 0.5 << 2 << 8.0 << 2.0 << 0;
        QTest::newRow("rounded to a tenth")
            << TranscriptBlockList { block(0, 0.34) } << 0.3 << 0.3 << 0.0 << 0 << 0.0 << 0.0 << 0;
        // 0.25 is exact in binary, so this is a true tie: rounding half to even would give 0.2.
        QTest::newRow("half a tenth rounds away from zero")
            << TranscriptBlockList { block(0, 0.25) } << 0.3 << 0.3 << 0.0 << 0 << 0.0 << 0.0 << 0;
        // One of 5 seconds is cut, hence 0.2. The block still counts as deleted, and se_count
        // includes it too.
        QTest::newRow("deleted sound counts in neither sum")
            << TranscriptBlockList { block(0, 4), block(4, 5, true, BlockKind::Sound) } << 5.0
            << 4.0 << 0.2 << 1 << 0.0 << 0.0 << 1;
        // 5 - 8 would give -3 seconds; the span counts as 0 instead, while the block itself still
        // counts as deleted.
        QTest::newRow("end before start adds nothing")
            << TranscriptBlockList { block(0, 10), block(8, 5, true) } << 10.0 << 10.0 << 0.0 << 1
            << 0.0 << 0.0 << 0;
        // Final adds both durations (20) but source stays at 10, so source is not a sum of
        // durations. 1 - 20 / 10 would be -1, and the ratio is held at 0.
        QTest::newRow("repeated blocks keep the ratio at 0")
            << TranscriptBlockList { block(0, 10), block(0, 10) } << 10.0 << 20.0 << 0.0 << 0 << 0.0
            << 0.0 << 0;
        QTest::newRow("ratio to three decimals")
            << TranscriptBlockList { block(0, 2), block(2, 3, true) } << 3.0 << 2.0 << 0.333 << 1
            << 1.0 << 0.0 << 0;
        // A single NaN would turn a whole sum into NaN, which JSON cannot hold. The block is left
        // out of the seconds but still counted in block_total, as the size check in blockFigures()
        // shows.
        QTest::newRow("NaN end is skipped") << TranscriptBlockList { block(0, 4),
            block(4, std::numeric_limits<double>::quiet_NaN()) }
                                            << 4.0 << 4.0 << 0.0 << 0 << 0.0 << 0.0 << 0;
    }

    void blockFigures()
    {
        QFETCH(TranscriptBlockList, blocks);
        PodProject p;
        p.blocks = blocks;
        const QJsonObject props = propertiesOf(p);
        QTEST(props.value(QStringLiteral("source_s")).toDouble(), "source");
        QTEST(props.value(QStringLiteral("final_s")).toDouble(), "final");
        QTEST(props.value(QStringLiteral("cut_ratio")).toDouble(), "cutRatio");
        QTEST(props.value(QStringLiteral("block_deleted")).toInt(), "deleted");
        QTEST(props.value(QStringLiteral("deleted_speech_s")).toDouble(), "deletedSpeech");
        QTEST(props.value(QStringLiteral("deleted_silence_s")).toDouble(), "deletedSilence");
        QTEST(props.value(QStringLiteral("se_count")).toInt(), "sounds");
        QCOMPARE(props.value(QStringLiteral("block_total")).toInt(), blocks.size());
    }

    // Five blocks give two speakers, "Mic 1" and "mic 1", as case matters. The repeated "Mic 1"
    // adds nothing, and neither do the empty name and the unset one.
    void speakersCountOnceByExactName()
    {
        PodProject p;
        p.blocks = { block(0, 1, false, BlockKind::Speech, QStringLiteral("Mic 1")),
            block(1, 2, true, BlockKind::Speech, QStringLiteral("Mic 1")),
            block(2, 3, false, BlockKind::Speech, QStringLiteral("mic 1")),
            block(3, 4, false, BlockKind::Speech, QString()), block(4, 5) };
        QCOMPARE(propertiesOf(p).value(QStringLiteral("speaker_count")).toInt(), 2);
    }

    // A mic track counts its names and a multichannel track its channels; without them, or with an
    // empty name list, the track counts as one. A stereo mix counts none even with two channels.
    void microphones_data()
    {
        QTest::addColumn<QList<Track>>("tracks");
        QTest::addColumn<int>("mics");
        QTest::addColumn<QStringList>("kinds");

        const QList<QString> three { QStringLiteral("a"), QStringLiteral("b"),
            QStringLiteral("c") };
        QTest::newRow("mic track with three names")
            << QList<Track> { track(TrackKind::Mic, std::nullopt, three) } << 3
            << QStringList { "mic" };
        QTest::newRow("multichannel of 8") << QList<Track> { track(TrackKind::Multichannel, 8) }
                                           << 8 << QStringList { "multichannel" };
        QTest::newRow("multichannel of 1") << QList<Track> { track(TrackKind::Multichannel, 1) }
                                           << 1 << QStringList { "multichannel" };
        QTest::newRow("multichannel without count")
            << QList<Track> { track(TrackKind::Multichannel) } << 1
            << QStringList { "multichannel" };
        QTest::newRow("stereo mix counts none")
            << QList<Track> { track(TrackKind::StereoMix, 2) } << 0 << QStringList { "stereoMix" };
        QTest::newRow("empty names fall back to the kind")
            << QList<Track> { track(TrackKind::Mic, std::nullopt, QList<QString>()) } << 1
            << QStringList { "mic" };
        // The two nameless mic tracks give 2 and the sound pad adds none. The sound pad comes
        // first in the input, so the expected order shows that the kinds are sorted.
        QTest::newRow("kinds distinct and sorted") << QList<Track> { track(TrackKind::SoundPad),
            track(TrackKind::Mic), track(TrackKind::Mic) }
                                                   << 2 << QStringList { "mic", "soundPad" };
    }

    void microphones()
    {
        QFETCH(QList<Track>, tracks);
        PodProject p;
        p.tracks = tracks;
        const QJsonObject props = propertiesOf(p);
        QTEST(props.value(QStringLiteral("mic_count")).toInt(), "mics");
        QTEST(props.value(QStringLiteral("track_kinds")).toVariant().toStringList(), "kinds");
        QCOMPARE(props.value(QStringLiteral("track_count")).toInt(), tracks.size());
    }

    // A marker kind gets a key only when it occurs: without a manual marker there is no
    // marker_manual key, not a 0.
    void markersTopicsAndMusic()
    {
        PodProject p;
        p.markers = { Marker { .kind = MarkerKind::Clap }, Marker { .kind = MarkerKind::Clap },
            Marker { .kind = MarkerKind::Cut } };
        p.groups = { BlockGroup {} };
        p.plannedTopics = { PlannedTopic { .isDone = true }, PlannedTopic {}, PlannedTopic {} };
        p.bgm = { BGMClip {}, BGMClip {} };
        p.normalizeLoudness = true;
        const QJsonObject props = propertiesOf(p);
        QCOMPARE(props.value(QStringLiteral("marker_clap")).toInt(), 2);
        QCOMPARE(props.value(QStringLiteral("marker_cut")).toInt(), 1);
        QVERIFY(!props.contains(QStringLiteral("marker_manual")));
        QCOMPARE(props.value(QStringLiteral("group_count")).toInt(), 1);
        QCOMPARE(props.value(QStringLiteral("planned_topic_count")).toInt(), 3);
        QCOMPARE(props.value(QStringLiteral("planned_topic_done")).toInt(), 1);
        QCOMPARE(props.value(QStringLiteral("bgm_count")).toInt(), 2);
        QCOMPARE(props.value(QStringLiteral("normalize_loudness")), QJsonValue(true));
    }

    void videoFactsOnlyWithVideoTracks()
    {
        // The options are set before there is a video track, so the first half shows that the
        // track decides whether they are sent.
        PodProject p;
        p.videoExport.aspect = VideoExportOptions::Aspect::Portrait;
        p.videoExport.captions = false;
        QJsonObject props = propertiesOf(p);
        QVERIFY(!props.contains(QStringLiteral("video_aspect")));
        QVERIFY(!props.contains(QStringLiteral("has_telop")));

        p.videoTracks = { VideoTrack {} };
        props = propertiesOf(p);
        QCOMPARE(props.value(QStringLiteral("video_track_count")).toInt(), 1);
        QCOMPARE(
            props.value(QStringLiteral("video_aspect")).toString(), QStringLiteral("portrait"));
        // toBool() would read a missing key as false; comparing with QJsonValue(false) demands
        // that the key is there.
        QCOMPARE(props.value(QStringLiteral("has_telop")), QJsonValue(false));
    }

    void editFiguresOnlyWhenGiven()
    {
        QJsonObject props = propertiesOf(PodProject());
        QVERIFY(!props.contains(QStringLiteral("edit_sessions")));
        QVERIFY(!props.contains(QStringLiteral("edit_minutes")));

        props = ProjectSnapshot(
            PodProject(), ProjectSnapshot::Trigger::Publish, QStringLiteral("r"), 3, 12.25)
                    .analyticsProperties();
        QCOMPARE(props.value(QStringLiteral("trigger")).toString(), QStringLiteral("publish"));
        QCOMPARE(props.value(QStringLiteral("edit_sessions")).toInt(), 3);
        QCOMPARE(props.value(QStringLiteral("edit_minutes")).toDouble(), 12.3);
        // JSON has no infinity. As a value was given, the key is still sent, as 0, and the
        // QJsonValue comparison below would reject a missing key or null.
        props = ProjectSnapshot(PodProject(), ProjectSnapshot::Trigger::Export, QStringLiteral("r"),
            std::nullopt, std::numeric_limits<double>::infinity())
                    .analyticsProperties();
        QCOMPARE(props.value(QStringLiteral("edit_minutes")), QJsonValue(0.0));
    }

    // A reference is the first 8 bytes of the SHA-256 over install id, a bar and the project name
    // in UTF-8, written as 16 lowercase hex digits. Equal inputs give the same reference, and
    // renaming the project changes it.
    void projectReference()
    {
        PodProject p;
        p.name = QStringLiteral("第1回");
        const QString ref = ProjectSnapshot::projectReference(p, QStringLiteral("INSTALL"));
        const QByteArray digest = QCryptographicHash::hash(
            QStringLiteral("INSTALL|第1回").toUtf8(), QCryptographicHash::Sha256);
        QCOMPARE(ref, QString::fromLatin1(digest.left(8).toHex()));
        QCOMPARE(ref.size(), 16);
        QCOMPARE(ref, ref.toLower());
        QCOMPARE(ProjectSnapshot::projectReference(p, QStringLiteral("INSTALL")), ref);
        p.name = QStringLiteral("第2回");
        QVERIFY(ProjectSnapshot::projectReference(p, QStringLiteral("INSTALL")) != ref);

        // The project was renamed after ref was made, so equality here shows that the snapshot
        // passes on the reference it is given and does not derive one from the name.
        const ProjectSnapshot s(p, ProjectSnapshot::Trigger::Export, ref);
        QCOMPARE(s.analyticsProperties().value(QStringLiteral("project_ref")).toString(), ref);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its generated .moc has to be included after it.
QUILTRA_TEST_MAIN(TestProjectSnapshot)
#include "tst_ProjectSnapshot.moc"
