#include "design_editor/FocusReferenceOverlay.h"
#include "design_editor/RectHandleOverlay.h"
#include "design_editor/TextPositionHandle.h"
#include "support/PointerDrags.h"
#include "support/TestMain.h"

#include <QPushButton>

#include <cmath>

class TestCanvasHandles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bodyDragMovesFromWhereItBegan()
    {
        RectHandleOverlay handle;
        handle.resize(400, 225);
        handle.setValue(NormRect { 0.25, 0.25, 0.5, 0.5 });
        QList<NormRect> changes;
        int ends = 0;
        handle.setOnChange([&](const NormRect& r) {
            changes << r;
            handle.setValue(r); // the owner feeds the value back
        });
        handle.setOnEnd([&] { ++ends; });
        fixtures::dragPointer(&handle, QPoint(200, 112), QPoint(240, 112), 8);
        QVERIFY(!changes.isEmpty());
        QVERIFY(std::abs(changes.last().x - 0.35) < 1e-9);
        QCOMPARE(changes.last().y, 0.25);
        QCOMPARE(changes.last().w, 0.5);
        QCOMPARE(ends, 1);
        QVERIFY(!handle.startRect());
    }

    void shortMovesAreNotDrags()
    {
        RectHandleOverlay handle;
        handle.resize(400, 225);
        handle.setValue(NormRect { 0.25, 0.25, 0.5, 0.5 });
        int changes = 0;
        int ends = 0;
        handle.setOnChange([&](const NormRect&) { ++changes; });
        handle.setOnEnd([&] { ++ends; });
        fixtures::dragPointer(&handle, QPoint(200, 112), QPoint(207, 112), 4);
        QCOMPARE(changes, 0);
        QCOMPARE(ends, 0);
    }

    void cornerDragResizes()
    {
        RectHandleOverlay handle;
        handle.resize(400, 225);
        handle.setValue(NormRect { 0.25, 0.2, 0.5, 0.4 });
        NormRect last;
        handle.setOnChange([&](const NormRect& r) { last = r; });
        // The bottom-right corner sits at (300, 135); drag it 40 right, 45 down.
        fixtures::dragPointer(&handle, QPoint(300, 135), QPoint(340, 180), 6);
        QVERIFY(std::abs(last.w - 0.6) < 1e-9);
        QVERIFY(std::abs(last.h - 0.6) < 1e-9);
        QCOMPARE(last.x, 0.25);
    }

    void lockedCornerTakesTheRatioAtOnce()
    {
        RectHandleOverlay handle;
        handle.resize(400, 300);
        handle.setContentRatio(4.0 / 3.0);
        handle.setAspectLock(16.0 / 9.0);
        handle.setValue(NormRect { 0.1, 0.1, 0.3, 0.3 });
        NormRect last;
        handle.setOnChange([&](const NormRect& r) { last = r; });
        // Bottom-right corner at (160, 120), dragged straight down.
        fixtures::dragPointer(&handle, QPoint(160, 120), QPoint(160, 170), 5);
        QVERIFY(std::abs(last.w - 0.3) < 1e-9);
        QVERIFY(std::abs(last.h - 0.225) < 1e-9);
    }

    void pressOutsideTheRectangleIsNotTaken()
    {
        RectHandleOverlay handle;
        handle.resize(400, 225);
        handle.setValue(NormRect { 0.5, 0.5, 0.2, 0.2 });
        int changes = 0;
        handle.setOnChange([&](const NormRect&) { ++changes; });
        fixtures::dragPointer(&handle, QPoint(20, 20), QPoint(120, 120), 5);
        QCOMPARE(changes, 0);
    }

    void textHandleDragsTheAnchor()
    {
        TextPositionHandle handle;
        handle.resize(400, 225);
        handle.setPoint(QPointF(0.5, 0.88));
        handle.setLabel(QStringLiteral("テロップ"));
        QPointF last;
        int ends = 0;
        handle.setOnChange([&](const QPointF& p) { last = p; });
        handle.setOnEnd([&] { ++ends; });
        const QPoint start = handle.handleRect().center().toPoint();
        fixtures::dragPointer(&handle, start, start + QPoint(-100, -900), 6);
        QVERIFY(std::abs(last.x() - 0.25) < 0.01);
        QCOMPARE(last.y(), 0.0);
        QCOMPARE(ends, 1);
        // The guide lines do not start a drag.
        last = QPointF(-1, -1);
        fixtures::dragPointer(&handle, QPoint(200, 10), QPoint(300, 10), 6);
        QCOMPARE(last, QPointF(-1, -1));
    }

    void referenceOutlinesLetClicksThrough()
    {
        QWidget stage;
        stage.resize(400, 225);
        auto* below = new QPushButton(QStringLiteral("below"), &stage);
        below->setGeometry(0, 0, 400, 225);
        auto* overlay = new FocusReferenceOverlay(&stage);
        overlay->setGeometry(0, 0, 400, 225);
        FocusRegion region;
        region.name = QStringLiteral("Aさん");
        overlay->setRegions({ region });
        overlay->raise();
        QCOMPARE(stage.childAt(QPoint(200, 112)), below);
    }
};

QUILTRA_TEST_MAIN(TestCanvasHandles)
#include "tst_CanvasHandles.moc"
