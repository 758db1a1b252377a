/*
 * Checks the mixer's value rules without building a widget: how slider, fader and meter values are
 * snapped, scaled and put into words, and how strips, monitor selections and memories are read
 * from or written to a PodProject. Many tests come as a pair: the _data slot fills a table and the
 * slot of the same name runs once per row, fetching columns by name. Tests share no state, and one
 * that needs a project builds its own, so their order does not matter.
 */
#include "editor/mixer/MixerRules.h"
#include "editor/mixer/StripRules.h"
#include "model/PodProject.h"
#include "support/TestMain.h"

using striprules::MeterTone;

// The cue table holds this type in its columns, and QTest stores column values through Qt's
// metatype system.
Q_DECLARE_METATYPE(MonitorSelection)

namespace
{

QStringList titles(const QList<StripGroup>& groups)
{
    QStringList out;
    for (const StripGroup& g : groups)
        out.append(g.title);
    return out;
}

// Starts from a default strip so that the fields other than name and gain keep their defaults. The
// index is kept as given, which lets recall() hand in indexes that do not match the positions.
ChannelStrip named(int index, const QString& name, double gain)
{
    ChannelStrip s = ChannelStrip::defaultStrip(index, 8);
    s.name = name;
    s.gain = gain;
    return s;
}

} // namespace

class MixerRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Slider values are snapped before they are written; the text follows the value.
    void sliderTexts_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("moved");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        // PAN snaps to the centre somewhere between 0.05, which becomes 0, and 0.08, which stays.
        // The text is the percentage with its side in front: -0.5 gives L50.
        QTest::newRow("PAN near centre") << "PAN" << 0.05 << 0.0 << "C";
        QTest::newRow("PAN left half") << "PAN" << -0.5 << -0.5 << "L50";
        QTest::newRow("PAN right") << "PAN" << 0.3 << 0.3 << "R30";
        QTest::newRow("PAN just past the snap") << "PAN" << -0.08 << -0.08 << "L8";
        // EQ values under half a dB go to 0; larger ones are stored unrounded. Rounding happens in
        // the text alone: 3.2 is stored as 3.2 and shown as +3, -0.6 is shown as -1.
        QTest::newRow("HI below half a dB") << "HI" << 0.4 << 0.0 << "0";
        QTest::newRow("HI up") << "HI" << 3.2 << 3.2 << "+3";
        QTest::newRow("HI down") << "HI" << -0.6 << -0.6 << "-1";
        QTest::newRow("HI full cut") << "HI" << -12.0 << -12.0 << "-12";
    }
    void sliderTexts()
    {
        QFETCH(QString, control);
        QFETCH(double, moved);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        if (control == QLatin1String("PAN")) {
            // QCOMPARE compares doubles by relative difference, so against 0.0 an almost-zero
            // result fails: the snap has to give an exact zero.
            QCOMPARE(striprules::snapPan(moved), stored);
            QCOMPARE(striprules::panText(striprules::snapPan(moved)), shown);
        } else {
            QCOMPARE(striprules::snapEq(moved), stored);
            QCOMPARE(striprules::eqText(striprules::snapEq(moved)), shown);
        }
    }

    // Pointer heights over a 100-point fader of 0 … 2.
    void faderValues_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("value");
        // Heights count down from the top, so the value is 2 × (1 − y / 100): 48 gives 1.04, which
        // snaps to 1, while 53.5 gives 0.93 and 47 gives 1.06, both outside the snap. -30 would
        // give 2.6 and 140 would give -0.8; they are held at the ends of the range.
        QTest::newRow("1.04 snaps to unity") << 48.0 << 1.0;
        QTest::newRow("0.93 stays") << 53.5 << 0.93;
        QTest::newRow("1.06 stays") << 47.0 << 1.06;
        QTest::newRow("above the top") << -30.0 << 2.0;
        QTest::newRow("below the bottom") << 140.0 << 0.0;
    }
    void faderValues()
    {
        QFETCH(double, y);
        QFETCH(double, value);
        // An absolute bound, because the row that expects 0.0 would leave a relative comparison no
        // room for rounding.
        QVERIFY(qAbs(striprules::faderValueAt(y, 100, 0, 2) - value) < 1e-9);
        QCOMPARE(striprules::gainText(striprules::faderValueAt(y, 100, 0, 2)),
            QString::asprintf("%.2f", value));
    }

    // The way back from value to height, with the same downward axis: the largest value sits at 0,
    // the smallest at the full height.
    void faderGeometry()
    {
        QCOMPARE(striprules::faderCentreY(1, 100, 0, 2), 50.0);
        QCOMPARE(striprules::faderCentreY(2, 100, 0, 2), 0.0);
        QCOMPARE(striprules::faderCentreY(0, 100, 0, 2), 100.0);
    }

    // The spoken value truncates toward zero: 0.1 as a float is a hair above −20 dB.
    void meter_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("spoken");
        // The level in dB is 20 × log10(level), and the bar fits a scale of 48 dB: 0.5 is about
        // -6.02 dB, and 1 − 6.02 / 48 is about 0.8745. The bar and the spoken value have different
        // floors: at -66 dB the bar is already empty but the number is still spoken, while 0.0001,
        // which is -80 dB, is spoken as silence.
        QTest::newRow("full scale") << 1.0f << 1.0 << int(MeterTone::coral) << "0 デシベル";
        QTest::newRow("half") << 0.5f << 0.8745 << int(MeterTone::amber) << "-6 デシベル";
        QTest::newRow("-20 dB") << 0.1f << 0.5833 << int(MeterTone::accent) << "-19 デシベル";
        QTest::newRow("-26 dB") << 0.05f << 0.4579 << int(MeterTone::accent) << "-26 デシベル";
        QTest::newRow("-66 dB") << 0.0005f << 0.0 << int(MeterTone::accent) << "-66 デシベル";
        QTest::newRow("the floor") << 0.0001f << 0.0 << int(MeterTone::accent) << "無音";
        QTest::newRow("silence") << 0.0f << 0.0 << int(MeterTone::accent) << "無音";
    }
    void meter()
    {
        QFETCH(float, level);
        QFETCH(double, fraction);
        // QFETCH must name the column's exact type, so the tone is an int here and the result is
        // cast to match.
        QFETCH(int, tone);
        QFETCH(QString, spoken);
        QVERIFY2(qAbs(striprules::meterFraction(level) - fraction) < 0.001,
            qPrintable(QString::number(striprules::meterFraction(level))));
        QCOMPARE(int(striprules::meterTone(level)), tone);
        QCOMPARE(striprules::meterAccessibleValue(level), spoken);
    }

    void channelCount_data()
    {
        QTest::addColumn<std::optional<int>>("trackChannels");
        QTest::addColumn<std::optional<int>>("storedStrips");
        QTest::addColumn<bool>("hasTrack");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("count");
        // The rows give the order of precedence. A track's own count wins (6 over 3 strips and 4
        // inputs); a track without one takes the number of stored strips, or 2 if there are none.
        // Without a track the input decides, even when strips are stored.
        QTest::newRow("the track's count")
            << std::optional<int>(6) << std::optional<int>(3) << true << 4 << 6;
        QTest::newRow("track without count: the strips")
            << std::optional<int>() << std::optional<int>(3) << true << 4 << 3;
        QTest::newRow("track without count or strips")
            << std::optional<int>() << std::optional<int>() << true << 4 << 2;
        QTest::newRow("no track: the input")
            << std::optional<int>() << std::optional<int>(3) << false << 4 << 4;
        QTest::newRow("no track, no device")
            << std::optional<int>() << std::optional<int>() << false << 0 << 0;
    }
    void channelCount()
    {
        QFETCH(std::optional<int>, trackChannels);
        QFETCH(std::optional<int>, storedStrips);
        QFETCH(bool, hasTrack);
        QFETCH(int, input);
        QFETCH(int, count);
        PodProject p;
        if (hasTrack) {
            Track t;
            t.channelCount = trackChannels;
            p.tracks.append(t);
        }
        // Without a value the project's strips stay unset, which is a different state from an
        // empty list; dereferencing the empty optional would be undefined behaviour.
        if (storedStrips)
            p.mixerStrips = ChannelStrip::defaultStrips(*storedStrips);
        QCOMPARE(mixer::channelCount(p, input), count);
    }

    void stripGroups_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QStringList>("titles");
        // Twelve channels give four groups, not twelve. Two channels are titled L and R, and four
        // are numbered.
        QTest::newRow("12 channels: the four microphones")
            << 12 << QStringList { "Mic 1", "Mic 2", "Mic 3", "Mic 4" };
        QTest::newRow("2 channels") << 2 << QStringList { "L", "R" };
        QTest::newRow("4 channels") << 4 << QStringList { "CH 1", "CH 2", "CH 3", "CH 4" };
        QTest::newRow("no channels") << 0 << QStringList();
    }
    void stripGroups()
    {
        QFETCH(int, channels);
        QFETCH(QStringList, titles);
        const QList<StripGroup> groups = mixer::stripGroups(PodProject(), channels);
        // The fetched variable hides the helper of the same name, hence the leading colons. Each
        // group must then hold exactly one channel, equal to its position, so with twelve channels
        // the channels 4 to 11 belong to no group.
        QCOMPARE(::titles(groups), titles);
        for (qsizetype i = 0; i < groups.size(); ++i)
            QCOMPARE(groups[i].channels, QList<int> { int(i) });
    }

    // Stored strips first, defaults for the rest; stored names are the titles.
    void shortStripListFallsBackToDefaults()
    {
        PodProject p;
        p.mixerStrips = QList<ChannelStrip> { named(0, QStringLiteral("Host"), 0.5) };
        QCOMPARE(titles(mixer::stripGroups(p, 3)), (QStringList { "Host", "CH 2", "CH 3" }));
        QCOMPARE(mixer::stripAt(p, 3, 0).gain, 0.5);
        // The channel count is part of what makes a default strip, so the expected one is built
        // with the same 3 that stripAt() was given.
        QCOMPARE(mixer::stripAt(p, 3, 2), ChannelStrip::defaultStrip(2, 3));
        QVERIFY(p.mixerStrips->size() == 1); // shown, not stored
    }

    void groupLevel()
    {
        const QList<float> levels { 0.1f, 0.4f };
        // The loudest member is the level of the group: 0.4 from 0.1 and 0.4. A channel past the
        // end of the list counts as silence, and so does any channel while the list is empty.
        QCOMPARE(mixer::groupLevel(levels, { 1 }), 0.4f);
        QCOMPARE(mixer::groupLevel(levels, { 0, 1 }), 0.4f);
        QCOMPARE(mixer::groupLevel(levels, { 2 }), 0.0f);
        QCOMPARE(mixer::groupLevel({}, { 0 }), 0.0f);
    }

    void cue_data()
    {
        QTest::addColumn<MonitorSelection>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<MonitorSelection>("to");
        const auto c = MonitorSelection::single(1);
        const auto d = MonitorSelection::single(3);
        // A toggle on the current selection turns it off; on another selection it replaces it. One
        // channel, the mix or nothing is selected at a time, so cueing from the mix leaves the
        // mix.
        QTest::newRow("off, cue c") << MonitorSelection::off() << "cue 1" << c;
        QTest::newRow("c, cue c") << c << "cue 1" << MonitorSelection::off();
        QTest::newRow("c, cue d") << c << "cue 3" << d;
        QTest::newRow("mix, cue c") << MonitorSelection::mix() << "cue 1" << c;
        QTest::newRow("Main on c") << c << "main" << MonitorSelection::mix();
        QTest::newRow("Main on off")
            << MonitorSelection::off() << "main" << MonitorSelection::mix();
        QTest::newRow("Main on mix")
            << MonitorSelection::mix() << "main" << MonitorSelection::off();
    }
    void cue()
    {
        QFETCH(MonitorSelection, from);
        QFETCH(QString, action);
        QFETCH(MonitorSelection, to);
        // The action is either "main" or "cue " followed by a channel index counted from 0; mid(4)
        // cuts the four leading characters, so "cue 3" gives 3.
        const MonitorSelection got = action == QLatin1String("main")
            ? mixer::toggledMainMonitor(from)
            : mixer::toggledCue(from, action.mid(4).toInt());
        QCOMPARE(got.code(), to.code());
    }

    void monitorStatus()
    {
        using mixer::MonitorStatus;
        // Any selection wins over both flags: the mix counts as cued even with both false. With
        // the monitor off, the status is monitoring when the first flag is set and the second is
        // clear.
        QCOMPARE(
            mixer::monitorStatus(MonitorSelection::single(0), true, true), MonitorStatus::cued);
        QCOMPARE(mixer::monitorStatus(MonitorSelection::mix(), false, false), MonitorStatus::cued);
        QCOMPARE(
            mixer::monitorStatus(MonitorSelection::off(), true, false), MonitorStatus::monitoring);
        QCOMPARE(mixer::monitorStatus(MonitorSelection::off(), true, true), MonitorStatus::none);
        QCOMPARE(mixer::monitorStatus(MonitorSelection::off(), false, false), MonitorStatus::none);
    }

    // An edit writes the values and keeps index, name and noise amount.
    void mergeKeepsIdentity()
    {
        QList<ChannelStrip> strips = ChannelStrip::defaultStrips(4);
        strips[2].denoiseAmount = 0.4;
        // The edited strip differs from its target in index, name and noise amount, so a merge
        // that copied the whole strip would fail the checks below.
        ChannelStrip edited = ChannelStrip::defaultStrip(7, 8);
        edited.name = QStringLiteral("other");
        edited.denoiseAmount = 0.9;
        edited.gain = 1.5;
        edited.isMuted = true;
        edited.eqMid = -3;
        // Of the three targets only 2 exists in a list of four. 9 and -1 must be passed over,
        // neither failing nor growing the list.
        const QList<ChannelStrip> merged = mixer::mergedStrips(strips, edited, { 2, 9, -1 });
        QCOMPARE(merged[2].index, 2);
        QCOMPARE(merged[2].name, QStringLiteral("CH 3"));
        QCOMPARE(merged[2].denoiseAmount, std::optional<double>(0.4));
        QCOMPARE(merged[2].gain, 1.5);
        QVERIFY(merged[2].isMuted);
        QCOMPARE(merged[2].eqMid, -3.0);
        for (int i : { 0, 1, 3 })
            QCOMPARE(merged[i], strips[i]);
        QCOMPARE(merged.size(), 4);
    }

    void memoryNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("name");
        // A blank name becomes a numbered one, counted from the memories already kept: two kept
        // gives number 3. Only spaces and tabs at the ends are cut; QString::trimmed() would take
        // the line breaks too and fail the fifth row.
        QTest::newRow("empty, first") << "" << 0 << "メモリー 1";
        QTest::newRow("spaces only") << "   " << 0 << "メモリー 1";
        QTest::newRow("tabs and spaces, two kept") << " \t " << 2 << "メモリー 3";
        QTest::newRow("trimmed") << " \t通常収録 \t" << 5 << "通常収録";
        QTest::newRow("line breaks stay") << "\n通常収録\n" << 0 << "\n通常収録\n";
        QTest::newRow("inner spaces stay") << " 朝 の 回 " << 0 << "朝 の 回";
    }
    void memoryNames()
    {
        QFETCH(QString, typed);
        QFETCH(int, kept);
        QFETCH(QString, name);
        QCOMPARE(mixer::memoryName(typed, kept), name);
    }

    void titlesOfDevicesAndMemories()
    {
        QCOMPARE(mixer::deviceTitle(AudioInputDevice { 7, QStringLiteral("studio_mic2"), 2 }),
            QStringLiteral("studio_mic2(2ch)"));
        MixerMemory m;
        m.name = QStringLiteral("通常収録");
        m.channelCount = 4;
        QCOMPARE(mixer::memoryTitle(m), QStringLiteral("通常収録(4ch)"));
    }

    // Memory strips over the first positions; the rest of either side is left.
    void recall_data()
    {
        QTest::addColumn<int>("memoryStrips");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("projectHasStrips");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("4 strips into 2 channels") << 4 << 2 << false << QStringList { "M1", "M2" };
        QTest::newRow("2 strips into 4 channels without strips")
            << 2 << 4 << false << QStringList { "M1", "M2", "CH 3", "CH 4" };
        QTest::newRow("2 strips into 4 stored")
            << 2 << 4 << true << QStringList { "M1", "M2", "P3", "P4" };
    }
    void recall()
    {
        QFETCH(int, memoryStrips);
        QFETCH(int, channels);
        QFETCH(bool, projectHasStrips);
        QFETCH(QStringList, names);
        MixerMemory memory;
        memory.masterGain = 0.7;
        // The memory's strips carry indexes from 10 up, so a recall that copied them without
        // renumbering would fail the index check below.
        for (int i = 0; i < memoryStrips; ++i)
            memory.strips.append(named(i + 10, QStringLiteral("M%1").arg(i + 1), 0.5));
        PodProject p;
        if (projectHasStrips) {
            // The optional needs a list in it before the loop may append through the arrow.
            p.mixerStrips = QList<ChannelStrip>();
            for (int i = 0; i < channels; ++i)
                p.mixerStrips->append(named(i, QStringLiteral("P%1").arg(i + 1), 1.2));
        }
        mixer::recallMemory(p, memory, channels);
        QStringList got;
        for (qsizetype i = 0; i < p.mixerStrips->size(); ++i) {
            got.append(p.mixerStrips->at(i).name);
            QCOMPARE(p.mixerStrips->at(i).index, int(i));
            // The gain tells where a strip came from: 0.5 from the memory, 1.2 from the project,
            // 1.0 from the defaults.
            QCOMPARE(
                p.mixerStrips->at(i).gain, i < memoryStrips ? 0.5 : (projectHasStrips ? 1.2 : 1.0));
        }
        // The loop above runs over whatever strips came back; comparing the full name list is what
        // catches a wrong number of them.
        QCOMPARE(got, names);
        QCOMPARE(p.masterGain, 0.7);
    }

    void resetDropsExtraStrips()
    {
        PodProject p;
        p.masterGain = 1.6;
        p.mixerStrips = QList<ChannelStrip>();
        // Six strips against a reset to four channels: the result must be four defaults, not six
        // strips with their values cleared.
        for (int i = 0; i < 6; ++i)
            p.mixerStrips->append(named(i, QStringLiteral("X"), 0.3));
        mixer::resetMixer(p, 4);
        QCOMPARE(*p.mixerStrips, ChannelStrip::defaultStrips(4));
        QCOMPARE(p.masterGain, 1.0);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included here, after the
// class is defined.
QUILTRA_TEST_MAIN(MixerRulesTest)
#include "tst_MixerRules.moc"
