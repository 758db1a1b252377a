/*
 * Checks the caption presets on two levels: the rule that merges a preset into a current style,
 * and the strip of cards that applies it to the document on a click. The rule is tested directly
 * through telopPresets::applied. The other tests build a PresetStripView over a document, with an
 * undo stack where clicks matter. The strip is given a function that picks the style to edit out
 * of a project, so the same widget serves captions and chapter titles.
 */
#include "design_editor/PresetCardView.h"
#include "design_editor/PresetStripView.h"
#include "design_editor/TelopPresetRules.h"
#include "model/QuiltraDocument.h"

#include "support/TestMain.h"

#include <QObject>
#include <QUndoStack>

namespace
{

// Returns a reference into the project it is given, so the same function finds the style in
// whichever project is being read or changed.
TelopStyle& captions(PodProject& p)
{
    return p.videoDesign.telop;
}

TelopStyle& chapterTitles(PodProject& p)
{
    return p.videoDesign.topicTitle.style;
}

// An id that is not in the catalogue ends the run through qFatal, so callers have no missing case
// to handle.
const TelopPreset& presetById(const QString& id)
{
    for (const TelopPreset& preset : TelopPreset::catalogue()) {
        if (preset.id == id)
            return preset;
    }
    qFatal("no preset %s", qPrintable(id));
}

// Typewriter, karaoke and a band image, freely placed.
TelopStyle movingStyleWithImage()
{
    // The values differ from those the presets are expected to write, such as 0.07 against 0.035
    // for charStagger, so a kept field can be told from a replaced one.
    TelopStyle s;
    s.textReveal = TextReveal::Typewriter;
    s.charStagger = 0.07;
    s.karaoke = true;
    s.karaokeColorHex = QStringLiteral("#123456");
    s.bandReveal = BandReveal::Grow;
    s.bandLeadDelay = -0.2;
    s.idleWiggle = true;
    s.bandImageName = QStringLiteral("band-1.png");
    s.customPos = true;
    s.posX = 0.2;
    s.posY = 0.3;
    s.enabled = false;
    s.presetID = QStringLiteral("mine");
    return s;
}

} // namespace

// Style fields fall into groups that a preset treats differently: motion is replaced only by a
// moving preset, the band image is kept, and placement is reset.
class TestTelopPresets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void offeredCards_data();
    void offeredCards();
    void stillPresetKeepsMotionAndImage();
    void movingPresetBringsItsMotion();
    void everyPresetResetsPlacement();
    void applyIsOneUndoStepOfTheWholeStyle();
    void cardsShowMotionAndSwatch();
    void selectionFollowsPresetId();
};

void TestTelopPresets::offeredCards_data()
{
    QTest::addColumn<bool>("karaoke");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasKaraokeGold");
    // Without karaoke one card is missing, karaokeGold, hence 15 against 14.
    QTest::newRow("captions") << true << 15 << true;
    QTest::newRow("chapter titles") << false << 14 << false;
}

void TestTelopPresets::offeredCards()
{
    QFETCH(bool, karaoke);
    QFETCH(int, count);
    QFETCH(bool, hasKaraokeGold);
    QuiltraDocument document;
    // Both rows pass the chapter-title style; the karaoke flag alone decides which cards are
    // offered.
    PresetStripView strip(document, nullptr, chapterTitles, karaoke);
    QCOMPARE(strip.cards().size(), count);
    QStringList ids;
    for (PresetCardView* card : strip.cards())
        ids << card->preset().id;
    QCOMPARE(ids.contains(QStringLiteral("karaokeGold")), hasKaraokeGold);
    QCOMPARE(ids.first(), QStringLiteral("classic"));
    QCOMPARE(ids.last(), QStringLiteral("typing"));
    // Catalogue order is kept.
    QStringList catalogue;
    for (const TelopPreset& preset : TelopPreset::catalogue()) {
        if (karaoke || preset.id != QStringLiteral("karaokeGold"))
            catalogue << preset.id;
    }
    QCOMPARE(ids, catalogue);
}

void TestTelopPresets::stillPresetKeepsMotionAndImage()
{
    const TelopStyle current = movingStyleWithImage();
    // A preset without motion leaves the reveal, karaoke, wiggle and band timing as they were.
    // Look, placement and the enabled flag still change.
    const TelopStyle next = telopPresets::applied(current, presetById(QStringLiteral("classic")));
    QCOMPARE(next.presetID, QStringLiteral("classic"));
    QCOMPARE(next.textReveal, TextReveal::Typewriter);
    QCOMPARE(next.charStagger, 0.07);
    QCOMPARE(next.karaoke, true);
    QCOMPARE(next.karaokeColorHex, QStringLiteral("#123456"));
    QCOMPARE(next.bandReveal, BandReveal::Grow);
    QCOMPARE(next.bandLeadDelay, -0.2);
    QCOMPARE(next.idleWiggle, true);
    // The image name survives even though the band of this preset is None.
    QCOMPARE(next.bandImageName, std::optional<QString>(QStringLiteral("band-1.png")));
    QCOMPARE(next.customPos, false);
    QCOMPARE(next.posY, 0.88);
    QCOMPARE(next.enabled, true);
    QCOMPARE(next.fontScale, 0.048);
    QCOMPARE(next.band, TelopStyle::Band::None);
}

void TestTelopPresets::movingPresetBringsItsMotion()
{
    // A preset with motion replaces the whole motion group, including what it does not use:
    // karaoke and the wiggle are on before and off after. The band image is still kept.
    const TelopStyle next
        = telopPresets::applied(movingStyleWithImage(), presetById(QStringLiteral("wipeBand")));
    QCOMPARE(next.presetID, QStringLiteral("wipeBand"));
    QCOMPARE(next.textReveal, TextReveal::Fade);
    QCOMPARE(next.bandReveal, BandReveal::Wipe);
    QCOMPARE(next.bandLeadDelay, 0.15);
    QCOMPARE(next.karaoke, false);
    QCOMPARE(next.karaokeColorHex, QStringLiteral("#FFE14D"));
    QCOMPARE(next.idleWiggle, false);
    QCOMPARE(next.charStagger, 0.035);
    QCOMPARE(next.bandImageName, std::optional<QString>(QStringLiteral("band-1.png")));
    QCOMPARE(next.band, TelopStyle::Band::Solid);
    QCOMPARE(next.bandColorHex, QStringLiteral("#16522E"));
}

void TestTelopPresets::everyPresetResetsPlacement()
{
    for (const TelopPreset& preset : TelopPreset::catalogue()) {
        const TelopStyle next = telopPresets::applied(movingStyleWithImage(), preset);
        // Placement goes from a free 0.2 / 0.3 to 0.5 / 0.88 for each catalogue entry; the id in
        // the message tells which one failed.
        QVERIFY2(!next.customPos && next.posX == 0.5 && next.posY == 0.88, qPrintable(preset.id));
        QCOMPARE(next.presetID, preset.id);
    }
}

void TestTelopPresets::applyIsOneUndoStepOfTheWholeStyle()
{
    QuiltraDocument document;
    QUndoStack undo;
    // The null undo stack keeps this setup out of the history, so the single step counted later is
    // the click.
    document.updateProject(nullptr, [](PodProject& p) { p.videoDesign.telop = movingStyleWithImage(); });
    // Taken after the setup, so that the undo can be compared with the whole project and not only
    // with the caption style.
    const PodProject before = document.project();
    PresetStripView strip(document, &undo, captions, true);
    PresetCardView* wipe = nullptr;
    // The card is found by its id, so the test does not depend on its place in the strip.
    for (PresetCardView* card : strip.cards()) {
        if (card->preset().id == QStringLiteral("wipeBand"))
            wipe = card;
    }
    QVERIFY(wipe);
    wipe->click();
    QCOMPARE(undo.count(), 1);
    QCOMPARE(document.project().videoDesign.telop.presetID, QStringLiteral("wipeBand"));
    // The chapter-title style is untouched by the captions' strip.
    QCOMPARE(document.project().videoDesign.topicTitle, before.videoDesign.topicTitle);
    undo.undo();
    QCOMPARE(document.project().videoDesign.telop, movingStyleWithImage());
    QCOMPARE(document.project(), before);
}

void TestTelopPresets::cardsShowMotionAndSwatch()
{
    QuiltraDocument document;
    PresetStripView strip(document, nullptr, captions, true);
    QStringList moving;
    QStringList swatches;
    for (PresetCardView* card : strip.cards()) {
        if (card->showsMotionMark())
            moving << card->preset().id;
        if (card->showsSwatch())
            swatches << card->preset().id;
    }
    // The ids were gathered in strip order, so the comparison checks the order as well as the set.
    QCOMPARE(moving,
        QStringList({ "karaokeGold", "popIn", "kinetic", "waveFloat", "wipeBand", "typing" }));
    QVERIFY(!swatches.contains(QStringLiteral("classic")));
    QVERIFY(swatches.contains(QStringLiteral("centerbig")));
}

void TestTelopPresets::selectionFollowsPresetId()
{
    QuiltraDocument document;
    QUndoStack undo;
    PresetStripView strip(document, &undo, captions, true);
    // Collects every marked card anew at each call, so two marked cards, or none, would show up in
    // the comparison.
    auto selected = [&] {
        QStringList ids;
        for (PresetCardView* card : strip.cards()) {
            if (card->isSelected())
                ids << card->preset().id;
        }
        return ids;
    };
    // A new document already has a preset id, so one card is marked before the first click.
    QCOMPARE(selected(), QStringList { QStringLiteral("classic") });
    strip.cards().at(2)->click(); // "pop"
    QCOMPARE(selected(), QStringList { QStringLiteral("pop") });
    // A hand-made change keeps the card marked.
    document.updateProject(nullptr, [](PodProject& p) { p.videoDesign.telop.fontScale = 0.07; });
    QCOMPARE(selected(), QStringList { QStringLiteral("pop") });
    // The font change was made without an undo stack, so the undo takes back the click on the card
    // and the mark returns to classic.
    undo.undo();
    QCOMPARE(selected(), QStringList { QStringLiteral("classic") });
    document.updateProject(nullptr, [](PodProject& p) { p.videoDesign.telop.presetID = "none-such"; });
    // An id that no card carries leaves the strip without a mark instead of falling back to a
    // card.
    QVERIFY(selected().isEmpty());
}

QUILTRA_TEST_MAIN(TestTelopPresets)
#include "tst_TelopPresets.moc"
