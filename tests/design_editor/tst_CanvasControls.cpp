#include "audio/PlaybackEngine.h"
#include "design_editor/AspectSwitcher.h"
#include "design_editor/CanvasBannerView.h"
#include "design_editor/CompactLayerBarView.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "support/TestMain.h"
#include "ui/SegmentedControl.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>

using Aspect = VideoExportOptions::Aspect;

class TestCanvasControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aspectButtonsReportEvenTheSelectedOne()
    {
        AspectSwitcher switcher;
        switcher.setSelected(Aspect::Portrait);
        QSignalSpy chosen(&switcher, &AspectSwitcher::aspectChosen);
        const QList<QAbstractButton*> buttons = switcher.buttons();
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons[0]->text(), QStringLiteral("16:9"));
        QCOMPARE(buttons[1]->text(), QStringLiteral("9:16"));
        QCOMPARE(buttons[2]->text(), QStringLiteral("1:1"));
        buttons[1]->click();
        buttons[2]->click();
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen[0][0].value<Aspect>(), Aspect::Portrait);
        QCOMPARE(chosen[1][0].value<Aspect>(), Aspect::Square);
        QCOMPARE(switcher.selected(), Aspect::Portrait); // the owner decides
    }

    void bannerShowsWhatIsPlacedAndEndsIt()
    {
        QuiltraDocument document;
        PlaybackEngine engine;
        VideoDesignView screen(document, engine, QString(), nullptr);
        CanvasBannerView banner(screen);
        QVERIFY(banner.isHidden());
        screen.setEditingFocusID(QStringLiteral("F"));
        QVERIFY(!banner.isHidden());
        QCOMPARE(banner.text(), QStringLiteral("人物枠を描いています"));
        screen.setEditingItemID(QStringLiteral("I"));
        QCOMPARE(banner.text(), QStringLiteral("アイテムをドラッグで移動/リサイズ"));
        banner.doneButton()->click();
        QVERIFY(!screen.editingFocusID());
        QVERIFY(!screen.editingItemID());
        QVERIFY(banner.isHidden());
        screen.setEditingTextTarget(VideoDesignView::TextTarget::Telop);
        QCOMPARE(banner.text(), QStringLiteral("テロップをドラッグで配置"));
        banner.doneButton()->click();
        QVERIFY(!screen.editingTextTarget());
    }

    void layerBarPicksAndResets()
    {
        QuiltraDocument document;
        PlaybackEngine engine;
        QUndoStack undo;
        document.updateProject(nullptr, [](PodProject& p) {
            p.videoDesign.frame.crop = NormRect { 0.2, 0.2, 0.5, 0.5 };
            p.videoDesign.frame.dest = NormRect { 0.1, 0.1, 0.5, 0.5 };
        });
        VideoDesignView screen(document, engine, QString(), &undo);
        CompactLayerBarView bar(screen);
        QCOMPARE(bar.layerPicker()->segment(0)->text(), QStringLiteral("映像"));
        QCOMPARE(bar.layerPicker()->segment(2)->text(), QStringLiteral("前景"));
        bar.layerPicker()->segment(2)->click();
        QCOMPARE(screen.layer(), VideoDesignView::DesignLayer::Frame);
        bar.modePicker()->segment(1)->click();
        QVERIFY(screen.cropping());
        bar.resetButton()->click();
        QCOMPARE(document.project().videoDesign.frame.crop, NormRect());
        QCOMPARE(document.project().videoDesign.frame.dest, (NormRect { 0.1, 0.1, 0.5, 0.5 }));
        QCOMPARE(undo.count(), 1);
        screen.setLayer(VideoDesignView::DesignLayer::Background);
        QCOMPARE(bar.layerPicker()->currentIndex(), 1);
    }
};

QUILTRA_TEST_MAIN(TestCanvasControls)
#include "tst_CanvasControls.moc"
