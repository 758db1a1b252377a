/*
 * Pins down the built-in list of caption presets: its order, ids, names and styles. The table test
 * checks one preset per row by its index, including that its style survives JSON. The next test
 * rebuilds four styles in full from the default TelopStyle, and the last two check that ids are
 * unique and that filtering out karaoke keeps the order. Adding, moving or restyling a preset
 * means changing the expected values here too.
 */
#include "model/TelopPreset.h"

#include "support/TestMain.h"

#include <QSet>

class TestTelopPreset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogue_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("animated");
        QTest::addColumn<bool>("separateBand");

        // The rows stand in catalogue order, because the index is counted from their position.
        // karaokeGold is the one preset that is animated without needing a separate band.
        const struct {
            const char* id;
            QString name;
            bool animated;
            bool separateBand;
        } rows[] = {
            { "classic", QStringLiteral("白・縁取り"), false, false },
            { "blackband", QStringLiteral("黒帯字幕"), false, false },
            { "pop", QStringLiteral("ポップ黄"), false, false },
            { "topthin", QStringLiteral("上・細身"), false, false },
            { "centerbig", QStringLiteral("センター大"), false, false },
            { "greenband", QStringLiteral("森グリーン帯"), false, false },
            { "tvdouble", QStringLiteral("テレビ風二重"), false, false },
            { "redband", QStringLiteral("赤帯白抜き"), false, false },
            { "night", QStringLiteral("夜グラデ"), false, false },
            { "karaokeGold", QStringLiteral("カラオケ金"), true, false },
            { "popIn", QStringLiteral("ポップ登場"), true, true },
            { "kinetic", QStringLiteral("キネティック"), true, true },
            { "waveFloat", QStringLiteral("波ゆらぎ"), true, true },
            { "wipeBand", QStringLiteral("帯ワイプ"), true, true },
            { "typing", QStringLiteral("タイプ打ち"), true, true },
        };
        int index = 0;
        for (const auto& row : rows) {
            QTest::newRow(row.id) << index++ << QString::fromLatin1(row.id) << row.name
                                  << row.animated << row.separateBand;
        }
    }

    void catalogue()
    {
        QFETCH(int, index);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(bool, animated);
        QFETCH(bool, separateBand);

        const QList<TelopPreset>& all = TelopPreset::catalogue();
        // QCOMPARE leaves the test on failure, so a shorter list stops here before at(index) could
        // go out of range. Valid indexes are 0 to 14.
        QCOMPARE(all.size(), 15);
        const TelopPreset& p = all.at(index);
        QCOMPARE(p.id, id);
        QCOMPARE(p.name, name);
        QCOMPARE(p.sample, QStringLiteral("ここに字幕が入ります"));
        // The style carries the id of its preset, so the two must be changed together.
        QCOMPARE(p.style.presetID, id);
        QCOMPARE(p.style.isAnimated(), animated);
        QCOMPARE(p.style.needsSeparateBand(), separateBand);
        // The animation field stays at None even for the animated presets, so their isAnimated()
        // answer has to come from other fields such as textReveal.
        QCOMPARE(p.style.animation, CaptionAnimation::None);
        QVERIFY(p.style.enabled);
        QVERIFY(!p.style.bandImageName);
        // A preset survives the project file unchanged.
        QCOMPARE(TelopStyle::fromJson(p.style.toJson()), p.style);
    }

    // The expected styles start from the default and set just the fields that differ. Comparing
    // whole styles then also catches a change in a field not named here.
    void stylesDifferOnlyWhereListed()
    {
        const auto& all = TelopPreset::catalogue();
        // The first preset, "classic", is exactly the default style, so changing a TelopStyle
        // default changes this preset as well.
        QCOMPARE(all.at(0).style, TelopStyle());

        TelopStyle tvdouble;
        tvdouble.presetID = QStringLiteral("tvdouble");
        tvdouble.fontScale = 0.052;
        tvdouble.textColorHex = QStringLiteral("#FFE14D");
        tvdouble.stroke = false;
        tvdouble.doubleOutline = true;
        QCOMPARE(all.at(6).style, tvdouble);

        // Both the Wipe reveal and the lead delay of 0.15 would be enough on their own to need a
        // separate band.
        TelopStyle wipeBand;
        wipeBand.presetID = QStringLiteral("wipeBand");
        wipeBand.fontScale = 0.046;
        wipeBand.textColorHex = QStringLiteral("#EAF7EE");
        wipeBand.band = TelopStyle::Band::Solid;
        wipeBand.bandColorHex = QStringLiteral("#16522E");
        wipeBand.bandOpacity = 0.82;
        wipeBand.stroke = false;
        wipeBand.textReveal = TextReveal::Fade;
        wipeBand.bandReveal = BandReveal::Wipe;
        wipeBand.bandLeadDelay = 0.15;
        QCOMPARE(all.at(13).style, wipeBand);

        // Here the Typewriter reveal alone makes the band separate, as bandReveal and
        // bandLeadDelay keep their defaults.
        TelopStyle typing;
        typing.presetID = QStringLiteral("typing");
        typing.fontScale = 0.042;
        typing.textColorHex = QStringLiteral("#D8FFE3");
        typing.band = TelopStyle::Band::Solid;
        typing.bandColorHex = QStringLiteral("#04130A");
        typing.bandOpacity = 0.8;
        typing.bold = false;
        typing.stroke = false;
        typing.textReveal = TextReveal::Typewriter;
        typing.charStagger = 0.06;
        QCOMPARE(all.at(14).style, typing);
    }

    void idsAreDistinctAndTopicMatchesNone()
    {
        QSet<QString> ids;
        for (const TelopPreset& p : TelopPreset::catalogue())
            ids.insert(p.id);
        // A set drops duplicates, so one repeated id would give 14.
        QCOMPARE(ids.size(), 15);
        // "topic" is the preset id of the default topic title style, so a catalogue preset with
        // that id couldn't be told apart from it.
        QVERIFY(!ids.contains(QStringLiteral("topic")));
        // Equal addresses mean that repeated calls return the same list, not a new one each time.
        QVERIFY(&TelopPreset::catalogue() == &TelopPreset::catalogue());
    }

    void leavingOutKaraokeKeepsOrder()
    {
        QStringList kept;
        QStringList all;
        for (const TelopPreset& p : TelopPreset::catalogue()) {
            all.append(p.id);
            // The filter goes by the karaoke flag and the expected list by id. A second preset
            // with the flag set would make the two differ.
            if (!p.style.karaoke)
                kept.append(p.id);
        }
        all.removeOne(QStringLiteral("karaokeGold"));
        QCOMPARE(kept, all);
        QCOMPARE(kept.size(), 14);
    }
};

QUILTRA_TEST_MAIN(TestTelopPreset)
#include "tst_TelopPreset.moc"
