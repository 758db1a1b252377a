/*
 * Checks the rules behind the recording screen as plain functions, with no window and no audio
 * device. Most tests are tables whose rows sit on either side of a limit, fed with a project, a
 * channel count or a small defaults file and compared with the exact result. They cover which
 * channels get lanes and names, how takes, files and markers are called, how times and sizes are
 * written, how heat is read, and when noise can be cut live.
 */
#include "platform/Defaults.h"
#include "recording/NoiseCutPanel.h"
#include "recording/RecordingScreenRules.h"
#include "recording/ThermalState.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace recordingscreen;

// Lets QTest::addColumn and QFETCH carry this type through a data table.
Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(ThermalState)

namespace
{

// Builds a UTC time from seconds since the epoch, so expected names and offsets do not depend on
// the machine's time zone.
QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
}

// Creates or overwrites a small file. The QFile closes when the helper returns, so the content is
// on disk before the code under test reads it.
void write(const QString& path, const QByteArray& value)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(value);
}

// Makes a voice with just enough to be told apart: the name decides whether two are the same, and
// the ID shows which of them was kept.
VoiceProfile voice(const QString& name, const QString& id)
{
    VoiceProfile v;
    v.id = id;
    v.name = name;
    v.weights = { 1.0f };
    return v;
}

} // namespace

class TestRecordingScreenRules : public QObject
{
    Q_OBJECT
private:
    // Holds the defaults files. Tests use different file names in it, so settings written by one
    // do not reach another.
    QTemporaryDir m_dir;

private Q_SLOTS:
    // The stored choice counts in some cases only. With 12 channels, {1, 3} gives lanes 1 and 3,
    // and with 2 channels {1} gives lane 1. With 5, 8 or 16 channels the same {1} is ignored and
    // the lanes are the first channels, six at most: 8 gives 0 to 5, while 5 gives 0 to 4.
    void laneChannels_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QJsonArray>("stored");
        QTest::addColumn<QList<int>>("lanes");
        QTest::newRow("12 ch, mics 1 and 3 enabled")
            << 12 << QJsonArray { 1, 3 } << QList<int> { 1, 3 };
        QTest::newRow("12 ch, nothing stored") << 12 << QJsonArray() << QList<int> { 0, 1, 2, 3 };
        QTest::newRow("8 ch") << 8 << QJsonArray { 1 } << QList<int> { 0, 1, 2, 3, 4, 5 };
        QTest::newRow("16 ch") << 16 << QJsonArray { 1 } << QList<int> { 0, 1, 2, 3, 4, 5 };
        QTest::newRow("5 ch") << 5 << QJsonArray { 1 } << QList<int> { 0, 1, 2, 3, 4 };
        QTest::newRow("2 ch, mic 2") << 2 << QJsonArray { 1 } << QList<int> { 1 };
    }
    void laneChannels()
    {
        QFETCH(int, channels);
        QFETCH(QJsonArray, stored);
        QFETCH(QList<int>, lanes);
        Defaults defaults(m_dir.filePath(QStringLiteral("lanes.json")));
        // Written anew for each row, because the rows share one file and would otherwise see the
        // previous row's choice.
        defaults.setArray(recordingsettings::kEnabledMicsKey, stored);
        QCOMPARE(recordingscreen::laneChannels(defaults, channels), lanes);
    }

    // An explicit channel list decides before the mode does: {0, 2} is multichannel even under
    // stereoMix, and {2} is a single mic even under all. With an empty list the mode decides, and
    // then two resulting channels count as a stereo mix while three or more are multichannel.
    void trackKind_data()
    {
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("input");
        QTest::addColumn<QList<int>>("mics");
        QTest::addColumn<TrackKind>("kind");
        const int all = int(RecordingChannelMode::all);
        const int mics = int(RecordingChannelMode::micsOnly);
        const int mix = int(RecordingChannelMode::stereoMix);
        QTest::newRow("one channel")
            << QList<int> { 2 } << all << 12 << QList<int>() << TrackKind::Mic;
        QTest::newRow("two channels")
            << QList<int> { 0, 2 } << mix << 4 << QList<int>() << TrackKind::Multichannel;
        // The row shows that the count matters and not the mode: "all" of a two-channel input is a
        // stereo pair, whereas "all" of twelve is multichannel.
        QTest::newRow("all on 2 ch")
            << QList<int>() << all << 2 << QList<int>() << TrackKind::StereoMix;
        QTest::newRow("all on 12 ch")
            << QList<int>() << all << 12 << QList<int>() << TrackKind::Multichannel;
        QTest::newRow("mics only, three mics")
            << QList<int>() << mics << 4 << QList<int> { 0, 1, 2 } << TrackKind::Multichannel;
        QTest::newRow("mics only, two mics")
            << QList<int>() << mics << 2 << QList<int> { 0, 1 } << TrackKind::StereoMix;
        QTest::newRow("stereo mix")
            << QList<int>() << mix << 12 << QList<int> { 0, 1, 2, 3 } << TrackKind::StereoMix;
    }
    void trackKind()
    {
        QFETCH(QList<int>, channels);
        QFETCH(int, mode);
        QFETCH(int, input);
        QFETCH(QList<int>, mics);
        QFETCH(TrackKind, kind);
        QCOMPARE(takeTrackKind(channels, RecordingChannelMode(mode), input, mics), kind);
    }

    void labelsAndNames()
    {
        PodProject p;
        // A project without strips of its own gets names made for the 12-channel input, where
        // index 10 is "Main L".
        QCOMPARE(channelLabels(stripsFor(p, 12), { 0, 3, 10 }),
            (QStringList { "Mic 1", "Mic 4", "Main L" }));
        p.mixerStrips = ChannelStrip::defaultStrips(2);
        // The project now has two strips. Index 0 still finds its name, while index 6 lies past
        // them and falls back to a number counted from one, "CH 7".
        QCOMPARE(channelLabels(stripsFor(p, 12), { 0, 6 }), (QStringList { "L", "CH 7" }));
        QCOMPARE(takeTrackName(p), QStringLiteral("収録 1"));
        QCOMPARE(takeTrackName(p, true), QStringLiteral("収録 1(予備音声)"));
        // The number in a take's name is the count of existing tracks plus one, so a single track
        // makes the next take number 2.
        p.tracks.append(Track());
        QCOMPARE(takeTrackName(p), QStringLiteral("収録 2"));
        // The time part uses hyphens where ISO times have colons, which some file systems reject.
        // The flag picks only the extension.
        const QString name = takeFileName(at(1797316508), true);
        QCOMPARE(name, QStringLiteral("rec-2026-12-15T06-35-08Z.m4a"));
        QCOMPARE(
            takeFileName(at(1797316508), false), QStringLiteral("rec-2026-12-15T06-35-08Z.wav"));
    }

    // The offset is how far the movie began ahead of the audio. Audio at 100 s and a movie at 99.6
    // s give 0.4; a movie at 100.7 s would give -0.7 and is held at 0. If either start is unknown,
    // the offset is 0 too.
    void videoOffset_data()
    {
        QTest::addColumn<double>("movieStart");
        QTest::addColumn<bool>("known");
        QTest::addColumn<double>("offset");
        QTest::newRow("camera 0.4 s early") << 99.6 << true << 0.4;
        QTest::newRow("camera late") << 100.7 << true << 0.0;
        QTest::newRow("no recorded start") << 0.0 << false << 0.0;
    }
    void videoOffset()
    {
        QFETCH(double, movieStart);
        QFETCH(bool, known);
        QFETCH(double, offset);
        const std::optional<QDateTime> movie
            = known ? std::optional<QDateTime>(at(movieStart)) : std::nullopt;
        QCOMPARE(recordingscreen::videoOffset(at(100), movie), offset);
        QCOMPARE(recordingscreen::videoOffset(std::nullopt, at(99)), 0.0);
    }

    // At least one choice is offered even when the device reports no channels, and never more than
    // four, so 6 and 12 channels give the same list.
    void micChoices_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<int>>("indices");
        QTest::newRow("none reported") << 0 << QList<int> { 0 };
        QTest::newRow("1 ch") << 1 << QList<int> { 0 };
        QTest::newRow("2 ch") << 2 << QList<int> { 0, 1 };
        QTest::newRow("6 ch") << 6 << QList<int> { 0, 1, 2, 3 };
        QTest::newRow("12 ch") << 12 << QList<int> { 0, 1, 2, 3 };
    }
    void micChoices()
    {
        QFETCH(int, channels);
        QFETCH(QList<int>, indices);
        QList<int> got;
        for (const ChannelChoice& c : recordingscreen::micChoices(PodProject(), channels))
            got.append(c.index);
        QCOMPARE(got, indices);
        if (channels == 12)
            QCOMPARE(
                recordingscreen::micChoices(PodProject(), 12).last().name, QStringLiteral("Mic 4"));
    }

    // An empty set means that every mic is on, not that none is, and the toggles have to work
    // around that.
    void micToggles()
    {
        const QList<ChannelChoice> choices = recordingscreen::micChoices(PodProject(), 12);
        QVERIFY(micToggleState({}, 3));
        // Switching mic 1 off first turns the empty set into all four choices and then removes 1,
        // leaving {0, 2, 3}.
        QCOMPARE(
            toggledMics({}, choices, 1, false), std::optional<QSet<int>>(QSet<int> { 0, 2, 3 }));
        // The last enabled mic cannot be switched off: that would leave an empty set, which reads
        // as all on. The result is nullopt instead of a new set.
        QCOMPARE(toggledMics({ 2 }, choices, 2, false), std::nullopt);
        QVERIFY(!micToggleState({ 7 }, 0));
        // Channel 7 is not among the four choices, but it stays in the set when mic 0 is added, so
        // a choice made for another device is not lost.
        QCOMPARE(
            toggledMics({ 7 }, choices, 0, true), std::optional<QSet<int>>(QSet<int> { 7, 0 }));
    }

    // Labels follow the order of adding and positions follow time. The marker at 12 s is added
    // first and becomes "Clap 1"; the one at 3 s is "Clap 2" but sorts before it. The manual
    // marker at 50 s stays last and does not count towards the numbers.
    void cueMarkers()
    {
        PodProject p;
        Marker manual;
        manual.time = 50;
        manual.kind = MarkerKind::Manual;
        p.markers.append(manual);
        addCueMarker(p, 12);
        addCueMarker(p, 3);
        QCOMPARE(p.markers.size(), 3);
        QCOMPARE(p.markers.at(0).label, QStringLiteral("Clap 2"));
        QCOMPARE(p.markers.at(0).kind, MarkerKind::Cue);
        QCOMPARE(p.markers.at(1).label, QStringLiteral("Clap 1"));
        QCOMPARE(p.markers.at(2).kind, MarkerKind::Manual);
        QCOMPARE(cueMarkerCount(p), 2);
    }

    void texts()
    {
        // Fractions are cut off, not rounded: 3725.9 s is 1 h 2 min 5 s. Hours may grow past two
        // digits, as 360000 s shows.
        QCOMPARE(formatElapsed(3725.9), QStringLiteral("01:02:05"));
        QCOMPARE(formatElapsed(360000), QStringLiteral("100:00:00"));
        QCOMPARE(transcriptTimeLabel(3599.9), QStringLiteral("59:59"));
        // Transcript labels have no hour field, so minutes simply run on past 59.
        QCOMPARE(transcriptTimeLabel(3600), QStringLiteral("60:00"));
        QCOMPARE(transcriptTimeLabel(75 * 60 + 3), QStringLiteral("75:03"));
    }

    // Twelve input channels under micsOnly record four mics. At 48 kHz and 24 bits that is 4 x 3 x
    // 48000 x 3600 bytes, about 1.93 when divided by 1024 three times, and it is shown as 1.9. The
    // text names the 12 input channels, not the four that are recorded.
    void sizeEstimate_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<QString>("text");
        QTest::newRow("WAV 24-bit") << false << QStringLiteral("約 1.9 GB/時(12ch入力時)");
        QTest::newRow("AAC") << true << QStringLiteral("約 0.2 GB/時(12ch入力時)");
    }
    void sizeEstimate()
    {
        QFETCH(bool, compressed);
        QFETCH(QString, text);
        Defaults defaults(m_dir.filePath(QStringLiteral("size.json")));
        saveRecordingChannelMode(defaults, RecordingChannelMode::micsOnly);
        defaults.setBool(recordingsettings::kCompressedKey, compressed);
        QCOMPARE(sizeEstimateText(estimatedGigabytesPerHour(defaults, 12, 48000), 12), text);
    }

    // Builds a folder shaped like Linux's thermal zones, with temperatures in thousandths of a
    // degree. The state is set by the highest trip point passed: 95000 is above "hot" at 90000 but
    // below "critical" at 100000, so it is serious.
    void thermalState_data()
    {
        QTest::addColumn<QByteArray>("temp");
        QTest::addColumn<ThermalState>("state");
        QTest::newRow("cool") << QByteArray("40000") << ThermalState::nominal;
        QTest::newRow("past passive") << QByteArray("85000") << ThermalState::fair;
        QTest::newRow("past hot") << QByteArray("95000") << ThermalState::serious;
        QTest::newRow("past critical") << QByteArray("105000") << ThermalState::critical;
        QTest::newRow("unreadable") << QByteArray("n/a") << ThermalState::nominal;
    }
    void thermalState()
    {
        QFETCH(QByteArray, temp);
        QFETCH(ThermalState, state);
        QTemporaryDir root;
        const QString zone = root.filePath(QStringLiteral("thermal_zone0"));
        QVERIFY(QDir().mkpath(zone));
        write(zone + QStringLiteral("/temp"), temp);
        // The last trip is critical at 0 and has to be ignored; if it counted, even the cool row
        // at 40000 would come out as critical.
        const QList<QPair<QByteArray, QByteArray>> trips { { "80000", "passive" },
            { "90000", "hot" }, { "100000", "critical" }, { "0", "critical" } };
        for (int i = 0; i < trips.size(); ++i) {
            write(zone + QStringLiteral("/trip_point_%1_temp").arg(i), trips[i].first);
            write(zone + QStringLiteral("/trip_point_%1_type").arg(i), trips[i].second);
        }
        QCOMPARE(thermal::currentState(root.path()), state);
        // A missing folder reads as nominal, just as an unreadable temperature does, so machines
        // without sensors are not treated as hot.
        QCOMPARE(
            thermal::currentState(root.filePath(QStringLiteral("missing"))), ThermalState::nominal);
    }

    // A load of exactly 0.2 still allows live processing and 0.21 does not. Heat is decided first:
    // a hot machine is refused even at 0.01, and the reason given is the heat, not the load.
    void noiseAssessment()
    {
        QVERIFY(NoiseCutPanel::assessmentFor(false, 0.2).canRealtime);
        QCOMPARE(NoiseCutPanel::assessmentFor(false, 0.2).reason,
            QStringLiteral("リアルタイム処理に対応しています(収録中もクリーンにモニター)"));
        QCOMPARE(NoiseCutPanel::assessmentFor(false, 0.21).reason,
            QStringLiteral("処理に十分な余裕がないため、収録後に処理します"));
        QCOMPARE(NoiseCutPanel::assessmentFor(true, 0.01).reason,
            QStringLiteral("本体が高温のため、収録後にまとめて処理します"));
        QVERIFY(!NoiseCutPanel::assessmentFor(true, 0.01).canRealtime);
    }

    // Account voices come first in their own order, followed by local ones whose name is not taken
    // yet. "Aki" is in both lists, so the account's A2 is kept and the local A1 dropped, leaving
    // three voices.
    void voicesMergeByName()
    {
        const QList<VoiceProfile> account { voice(QStringLiteral("Aki"), QStringLiteral("A2")),
            voice(QStringLiteral("Ren"), QStringLiteral("R1")) };
        const QList<VoiceProfile> local { voice(QStringLiteral("Mio"), QStringLiteral("M1")),
            voice(QStringLiteral("Aki"), QStringLiteral("A1")) };
        const QList<VoiceProfile> merged = NoiseCutPanel::mergeVoices(account, local);
        QCOMPARE(merged.size(), 3);
        QCOMPARE(merged.at(0).id, QStringLiteral("A2"));
        QCOMPARE(merged.at(1).id, QStringLiteral("R1"));
        QCOMPARE(merged.at(2).id, QStringLiteral("M1"));
        QVERIFY(NoiseCutPanel::mergeVoices({}, {}).isEmpty());
    }
};

QUILTRA_TEST_MAIN(TestRecordingScreenRules)
#include "tst_RecordingScreenRules.moc"
