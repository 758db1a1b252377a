#include "design_editor/PropertyLinks.h"
#include "model/QuiltraDocument.h"

#include "support/TestMain.h"

#include <QObject>
#include <QUndoStack>

using namespace propertylinks;

class TestFieldLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void undoStepsByKind_data();
    void undoStepsByKind();
    void missingFrameReadsDefaults();
    void missingFrameIgnoresWrites();
    void frameFoundAgainById();
    void followUpRunsAfterTheWriteReturns();
    void gestureLeavesOneStepBackToItsStart();
    void gestureUndoKeepsAnEditMadeMeanwhile();
    void listEdits();
    void linkOutlivingDocumentDoesNothing();
};

void TestFieldLinks::undoStepsByKind_data()
{
    QTest::addColumn<bool>("undoableFlag");
    QTest::addColumn<int>("steps");
    QTest::newRow("caption switch with its flag set") << true << 3;
    QTest::newRow("flag off writes directly") << false << 0;
}

void TestFieldLinks::undoStepsByKind()
{
    QFETCH(bool, undoableFlag);
    QFETCH(int, steps);
    QuiltraDocument document;
    QUndoStack undo;
    const auto enabled = telopFlagLink(document, &undo, &TelopStyle::enabled, undoableFlag);
    QCOMPARE(enabled.value(), true);
    enabled.set(false);
    enabled.set(true);
    enabled.set(false);
    QCOMPARE(document.project().videoDesign.telop.enabled, false);
    QCOMPARE(undo.count(), steps);
    if (steps > 0) {
        undo.undo();
        QCOMPARE(document.project().videoDesign.telop.enabled, true);
    }
}

void TestFieldLinks::missingFrameReadsDefaults()
{
    QuiltraDocument document;
    const QString nobody = QStringLiteral("00000000-0000-0000-0000-000000000001");
    QCOMPARE(focusRegionNameLink(document, nullptr, nobody).value(), QString());
    QCOMPARE(focusRegionSpeakerLink(document, nullptr, nobody).value(), std::nullopt);
    QCOMPARE(focusRegionCameraLink(document, nullptr, nobody, {}).value(), std::nullopt);
    QCOMPARE(focusRegionShapeLink(document, nullptr, nobody, {}).value(), FocusShape::Wide);
}

void TestFieldLinks::missingFrameIgnoresWrites()
{
    QuiltraDocument document;
    QUndoStack undo;
    FocusRegion region;
    addFocusRegion(document, &undo, region);
    const PodProject before = document.project();
    const QString nobody = QStringLiteral("00000000-0000-0000-0000-000000000001");
    focusRegionSpeakerLink(document, &undo, nobody).set(QStringLiteral("A"));
    QCOMPARE(document.project(), before);
    // The undoable write still leaves its (identical) step.
    QCOMPARE(undo.count(), 2);
    focusRegionNameLink(document, &undo, nobody).set(QStringLiteral("x"));
    QCOMPARE(undo.count(), 2);
    QCOMPARE(document.project(), before);
}

void TestFieldLinks::frameFoundAgainById()
{
    QuiltraDocument document;
    QUndoStack undo;
    FocusRegion first;
    first.name = QStringLiteral("one");
    FocusRegion second;
    second.name = QStringLiteral("two");
    addFocusRegion(document, &undo, first);
    addFocusRegion(document, &undo, second);
    const auto name = focusRegionNameLink(document, &undo, second.id.toLower());
    const auto speaker = focusRegionSpeakerLink(document, &undo, second.id);
    // The list changes under the link: the frame is found by id, not by place.
    deleteFocusRegion(document, &undo, first.id);
    QCOMPARE(name.value(), QStringLiteral("two"));
    const int steps = undo.count();
    name.set(QStringLiteral("二人目"));
    QCOMPARE(undo.count(), steps); // typing leaves no step
    speaker.set(QStringLiteral("B"));
    QCOMPARE(undo.count(), steps + 1);
    QCOMPARE(document.project().videoDesign.focusRegions.size(), 1);
    QCOMPARE(document.project().videoDesign.focusRegions.first().name, QStringLiteral("二人目"));
    QCOMPARE(document.project().videoDesign.focusRegions.first().speaker,
        std::optional<QString>(QStringLiteral("B")));
    undo.undo();
    QCOMPARE(speaker.value(), std::nullopt);
}

void TestFieldLinks::followUpRunsAfterTheWriteReturns()
{
    QuiltraDocument document;
    QUndoStack undo;
    FocusRegion region;
    addFocusRegion(document, &undo, region);
    int refits = 0;
    FocusShape seenByRefit = FocusShape::Wide;
    const auto shape = focusRegionShapeLink(document, &undo, region.id, [&] {
        ++refits;
        seenByRefit = document.project().videoDesign.focusRegions.first().shape;
    });
    shape.set(FocusShape::Tall);
    QCOMPARE(refits, 0);
    QCOMPARE(undo.count(), 2);
    QTRY_COMPARE(refits, 1);
    QCOMPARE(seenByRefit, FocusShape::Tall);
}

void TestFieldLinks::gestureLeavesOneStepBackToItsStart()
{
    QuiltraDocument document;
    QUndoStack undo;
    const auto hold = topicTitleNumberLink(document, &undo, &TopicTitleStyle::holdSeconds, true);
    hold.beginGesture();
    for (double v = 2.0; v <= 6.0; v += 0.5)
        hold.set(v);
    QCOMPARE(undo.count(), 0);
    hold.endGesture();
    QCOMPARE(undo.count(), 1);
    QCOMPARE(hold.value(), 6.0);
    undo.undo();
    QCOMPARE(hold.value(), 3.5);
    // A gesture that changed nothing leaves nothing.
    hold.beginGesture();
    hold.endGesture();
    QCOMPARE(undo.count(), 1);
    // The chapter panel's slider leaves its flag off: steps are direct.
    const auto direct = topicTitleNumberLink(document, &undo, &TopicTitleStyle::holdSeconds, false);
    direct.set(5.0);
    QCOMPARE(undo.count(), 1);
    QCOMPARE(undo.index(), 0);
    QCOMPARE(hold.value(), 5.0);
}

void TestFieldLinks::gestureUndoKeepsAnEditMadeMeanwhile()
{
    QuiltraDocument document;
    QUndoStack undo;
    const auto hold = topicTitleNumberLink(document, &undo, &TopicTitleStyle::holdSeconds, true);
    const double start = hold.value();
    hold.beginGesture();
    hold.set(5.0);
    // A model's answer lands while the slider is held.
    document.updateProject(
        nullptr, [](PodProject& p) { p.showTheme = QStringLiteral("届いた答え"); });
    hold.set(6.0);
    hold.endGesture();
    undo.undo();
    QCOMPARE(hold.value(), start);
    QCOMPARE(document.project().showTheme, QStringLiteral("届いた答え"));
    undo.redo();
    QCOMPARE(hold.value(), 6.0);
    QCOMPARE(document.project().showTheme, QStringLiteral("届いた答え"));
}

void TestFieldLinks::listEdits()
{
    QuiltraDocument document;
    QUndoStack undo;
    FocusRegion a;
    FocusRegion b;
    FocusRegion c;
    addFocusRegion(document, &undo, a);
    addFocusRegion(document, &undo, b);
    addFocusRegion(document, &undo, c);
    deleteFocusRegion(document, &undo, b.id);
    const auto& regions = document.project().videoDesign.focusRegions;
    QCOMPARE(regions.size(), 2);
    QCOMPARE(regions.at(0).id, a.id);
    QCOMPARE(regions.at(1).id, c.id);
    QCOMPARE(undo.count(), 4);
    undo.undo();
    QCOMPARE(document.project().videoDesign.focusRegions.size(), 3);
}

void TestFieldLinks::linkOutlivingDocumentDoesNothing()
{
    FieldLink<FocusMode> mode;
    {
        QuiltraDocument document;
        mode = focusModeLink(document, nullptr);
        mode.set(FocusMode::Auto);
        QCOMPARE(document.project().videoDesign.focusMode, FocusMode::Auto);
    }
    QVERIFY(!mode.isValid());
    mode.set(FocusMode::Off);
    QCOMPARE(mode.value(), FocusMode::Off);
}

QUILTRA_TEST_MAIN(TestFieldLinks)
#include "tst_FieldLinks.moc"
