#include "design_editor/DesignPropertiesView.h"
#include "design_editor/DesignSectionCardView.h"
#include "design_editor/DesignTemplateActions.h"
#include "design_editor/LayerEditControlsView.h"
#include "design_editor/LayerPlacementPanel.h"
#include "design_editor/VideoDesignScreenView.h"
#include "design_editor/VideoDesignView.h"

#include "audio/PlaybackEngine.h"
#include "library/ShowTemplateStore.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"
#include "ui/AlertDialog.h"
#include "ui/AppTheme.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/SegmentedControl.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <memory>

namespace
{

using Tab = VideoDesignView::ControlTab;
using Layer = VideoDesignView::DesignLayer;

void save(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Let queued layout and show requests land first.
    QTest::qWait(40);
    widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QPushButton* buttonTitled(const QWidget* root, const QString& title)
{
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == title)
            return b;
    }
    return nullptr;
}

// Waits for the screen's next alert or confirmation.
AlertDialog* waitAlert(VideoDesignScreenView& screen)
{
    (void)QTest::qWaitFor([&] { return screen.alert() && screen.alert()->isVisible(); }, 3000);
    return screen.alert();
}

// Lets widgets replaced by a rebuild go, so lookups find only the new ones.
void flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList labelTexts(const QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        out << l->text();
    return out;
}

// The window's theme, as the program dresses it.
void dressWith(QWidget& window, ThemeManager& themes)
{
    new OrvantaThemeRoot(&window, themes);
    window.setAutoFillBackground(true);
}

} // namespace

class TestVideoDesignScreenView final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QuiltraDocument> m_document;
    PlaybackEngine m_player;
    QUndoStack m_undo;
    Defaults m_defaults;
    ThemeManager m_themes { m_defaults };
    VideoDesignView* m_screen = nullptr;
    std::unique_ptr<VideoDesignScreenView> m_view;
    QString m_package;

    void open(bool saved, int width = 1200)
    {
        m_view.reset();
        m_document = std::make_unique<QuiltraDocument>();
        PodProject p;
        p.name = QStringLiteral("週刊ラジオ");
        m_document->replaceProject(p, nullptr);
        m_package.clear();
        if (saved) {
            m_package = m_dir.filePath(QStringLiteral("show-%1.quiltra").arg(++m_count));
            m_document->save(m_package);
        }
        m_undo.clear();
        m_screen = new VideoDesignView(*m_document, m_player, m_package, &m_undo);
        m_view = std::make_unique<VideoDesignScreenView>(*m_screen);
        m_screen->setParent(m_view.get());
        dress(*m_view);
        m_view->resize(width, 860);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    int m_count = 0;

    QString pngFile(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(path);
        return path;
    }

    void dress(QWidget& w) { dressWith(w, m_themes); }

private Q_SLOTS:
    void init() { open(false); }
    void cleanup()
    {
        m_view.reset();
        QDir(showTemplatesDirectory()).removeRecursively();
    }

    void tabsShowTheirCards_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("layout") << int(Tab::Layout)
                                << QStringList { "書き出しサイズ", "映像の表示", "マルチ映像(ワイプ)" };
        QTest::newRow("decor") << int(Tab::Decor)
                               << QStringList { "背景画像", "前面フレーム", "前景アイテム" };
        QTest::newRow("text") << int(Tab::Text)
                              << QStringList { "テロップ(字幕)", "キーワード強調", "トピック(章)" };
        QTest::newRow("focus") << int(Tab::Focus) << QStringList { "人物枠フォーカス" };
        QTest::newRow("template") << int(Tab::Template) << QStringList { "番組テンプレート" };
    }

    void tabsShowTheirCards()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, cards);
        QToolButton* button = m_view->properties()->tabButton(Tab(tab));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(m_screen->controlTab(), Tab(tab));
        QCOMPARE(m_view->properties()->cardTitles(), cards);
        QVERIFY(button->isChecked());
        QCOMPARE(m_undo.count(), 0);
        QTest::qWait(30);
        save(*m_view, QStringLiteral("design-tab-") + VideoDesignView::rawValue(Tab(tab)));
    }

    // Every tab shows whole inside the settings column, however wide the window.
    void everyTabShowsWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("theme");
        for (ThemeID theme : themeid::allCases()) {
            for (int width : { 900, 1280, 1920 })
                QTest::addRow("%d %s", width, qPrintable(themeid::rawValue(theme)))
                    << width << int(theme);
        }
    }

    void everyTabShowsWhole()
    {
        QFETCH(int, width);
        QFETCH(int, theme);
        m_themes.setThemeID(ThemeID(theme));
        open(true, width);
        m_view->resize(width, 1000);
        QTest::qWait(40);
        DesignPropertiesView* properties = m_view->properties();
        const QRect column = properties->visibleRegion().boundingRect();
        for (Tab tab : VideoDesignView::allControlTabs) {
            QToolButton* button = properties->tabButton(tab);
            QVERIFY(button->isVisible());
            const QRect shown(button->mapTo(properties, QPoint()), button->size());
            QVERIFY2(column.contains(shown), qPrintable(button->text()));
            QCOMPARE(button->visibleRegion().boundingRect(), button->rect());
        }
        save(*m_view,
            QStringLiteral("design-%1-%2").arg(width).arg(themeid::rawValue(ThemeID(theme))));
        m_themes.setThemeID(ThemeID::green);
    }

    void collapseIsKeptPerLayerAndAcrossTabs()
    {
        DesignSectionCardView* card = m_view->properties()->card(QStringLiteral("映像の表示"));
        QVERIFY(card);
        QVERIFY(!card->header()->isCollapsedHeader());
        QVERIFY(card->findChild<LayerPlacementPanel*>());
        QTest::mouseClick(card->header(), Qt::LeftButton);
        card = m_view->properties()->card(QStringLiteral("映像の表示"));
        QVERIFY(card->header()->isCollapsedHeader());
        QVERIFY(!card->findChild<LayerPlacementPanel*>());

        m_screen->setLayer(Layer::Background);
        card = m_view->properties()->card(QStringLiteral("背景の表示"));
        QVERIFY(card && !card->header()->isCollapsedHeader());
        m_screen->setControlTab(Tab::Text);
        m_screen->setControlTab(Tab::Layout);
        m_screen->setLayer(Layer::Video);
        card = m_view->properties()->card(QStringLiteral("映像の表示"));
        QVERIFY(card && card->header()->isCollapsedHeader());
        QTest::qWait(30);
        save(*m_view, QStringLiteral("design-card-collapsed"));
    }

    void portraitIsOneUndoStep()
    {
        auto* picker = m_view->properties()->findChild<SegmentedControl*>(QStringLiteral("aspectPicker"));
        QVERIFY(picker);
        QTest::mouseClick(picker->segment(1), Qt::LeftButton);
        QCOMPARE(m_document->project().videoExport.aspect, VideoExportOptions::Aspect::Portrait);
        QCOMPARE(m_undo.count(), 1);
        QTRY_VERIFY(labelTexts(m_view.get()).contains(QStringLiteral("9:16 · 縦向き(Shorts / Reels / TikTok)")));
        // The same choice again adds nothing.
        flush();
        picker = m_view->properties()->findChild<SegmentedControl*>(QStringLiteral("aspectPicker"));
        QTest::mouseClick(picker->segment(1), Qt::LeftButton);
        QCOMPARE(m_undo.count(), 1);
        save(*m_view, QStringLiteral("design-portrait"));
        m_undo.undo();
        QCOMPARE(m_document->project().videoExport.aspect, VideoExportOptions::Aspect::Landscape);
    }

    void placementControlsWriteTheSelectedLayer()
    {
        auto* row = m_view->canvasBar()->findChild<LayerEditControlsView*>();
        QVERIFY(row);
        QTest::mouseClick(row->layerPicker()->segment(1), Qt::LeftButton);
        QCOMPARE(m_screen->layer(), Layer::Background);
        QTRY_VERIFY(m_view->properties()->card(QStringLiteral("背景の表示")));
        flush();
        auto* panel = m_view->properties()->findChild<LayerPlacementPanel*>();
        QVERIFY(panel);
        QCOMPARE(panel->advice()->text(), LayerPlacementPanel::adviceText(false));
        QTest::mouseClick(panel->fitPicker()->segment(1), Qt::LeftButton);
        QVERIFY(m_document->project().videoDesign.background.contain);
        QVERIFY(!m_document->project().videoDesign.video.contain);
        QCOMPARE(m_undo.count(), 1);

        // A keyboard step on the slider is one step; it shows 0…50.
        panel->cornerSlider()->setFocus();
        QTest::keyClick(panel->cornerSlider(), Qt::Key_End);
        QCOMPARE(panel->cornerValue()->text(), QStringLiteral("50"));
        QCOMPARE(m_document->project().videoDesign.background.cornerRadius, 0.5);
        QCOMPARE(m_undo.count(), 2);
    }

    void imageIntoUnsavedPackageIsRefused()
    {
        m_screen->setImportingRole(QuiltraDocument::DesignImageRole::Background);
        m_screen->setImporterPresented(true);
        QTRY_VERIFY(m_view->fileDialog());
        m_view->fileDialog()->selectFile(pngFile(QStringLiteral("bg.png")));
        QMetaObject::invokeMethod(m_view->fileDialog(), "accept");
        AlertDialog* alert = waitAlert(*m_view);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("画像の取り込み"));
        QVERIFY(labelTexts(alert).contains(QStringLiteral("先にプロジェクトを保存してください")));
        QVERIFY(!m_screen->importingRole());
        QVERIFY(!m_screen->isImporterPresented());
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        QTRY_VERIFY(!m_screen->importError());
    }

    void cancelledDialogDoesNothing()
    {
        m_screen->setItemImporterPresented(true);
        QTRY_VERIFY(m_view->fileDialog());
        m_view->fileDialog()->reject();
        QVERIFY(!m_screen->isItemImporterPresented());
        // Another dialog right away opens although the closed one is not gone yet.
        m_screen->setTemplateImporterPresented(true);
        QVERIFY(m_view->fileDialog());
        QTRY_VERIFY(m_view->fileDialog()->isVisible());
        m_view->fileDialog()->reject();
        QVERIFY(!m_screen->isTemplateImporterPresented());
        QTest::qWait(50);
        QVERIFY(!m_view->alert());
        QVERIFY(!m_screen->importError());
        QCOMPARE(m_undo.count(), 0);
    }

    void itemImportThenConfirmedDelete()
    {
        open(true);
        m_screen->setItemImporterPresented(true);
        QTRY_VERIFY(m_view->fileDialog());
        m_view->fileDialog()->selectFile(pngFile(QStringLiteral("logo.png")));
        QMetaObject::invokeMethod(m_view->fileDialog(), "accept");
        QTRY_COMPARE(m_document->project().videoDesign.foregroundItems.size(), 1);
        const QString id = m_document->project().videoDesign.foregroundItems.first().id;
        QCOMPARE(m_screen->editingItemID(), std::optional(id));
        QCOMPARE(m_undo.count(), 1);

        m_screen->setItemPendingDelete(id);
        AlertDialog* alert = waitAlert(*m_view);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("この前景アイテムを削除しますか?"));
        QCOMPARE(alert->buttons().size(), 2);
        QCOMPARE(alert->buttons()[0]->text(), QStringLiteral("削除"));
        QCOMPARE(alert->buttons()[1]->text(), QStringLiteral("キャンセル"));
        save(*alert, QStringLiteral("design-item-confirmation"));
        QTest::mouseClick(alert->buttons()[0], Qt::LeftButton);
        QTRY_VERIFY(!m_screen->itemPendingDelete());
        QVERIFY(m_document->project().videoDesign.foregroundItems.isEmpty());
        QVERIFY(!m_screen->editingItemID());
        QCOMPARE(m_undo.count(), 2);

        // After an undo brought it back and another undo took it away, a confirmation for
        // the gone item only clears its field.
        m_undo.undo();
        m_undo.undo();
        QVERIFY(m_document->project().videoDesign.foregroundItems.isEmpty());
        m_screen->setItemPendingDelete(id);
        alert = waitAlert(*m_view);
        QTest::mouseClick(alert->buttons()[0], Qt::LeftButton);
        QTRY_VERIFY(!m_screen->itemPendingDelete());
        QCOMPARE(m_undo.index(), 0);
        QCOMPARE(m_undo.count(), 2);
    }

    void confirmationsHaveTheirTitles_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("wipe") << 0 << "このワイプ映像を外しますか?" << "外す";
        QTest::newRow("person frame") << 1 << "この人物枠を削除しますか?" << "削除";
        QTest::newRow("chapter") << 2 << "この章を削除しますか?" << "削除";
    }

    void confirmationsHaveTheirTitles()
    {
        QFETCH(int, which);
        QFETCH(QString, title);
        QFETCH(QString, confirm);
        const QString gone = QStringLiteral("00000000-0000-0000-0000-000000000001");
        if (which == 0)
            m_screen->setOverlayPendingDelete(gone);
        else if (which == 1)
            m_screen->setFocusPendingDelete(gone);
        else
            m_screen->setTopicPendingDelete(gone);
        AlertDialog* alert = waitAlert(*m_view);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), title);
        QCOMPARE(alert->buttons()[0]->text(), confirm);
        // Escape is the cancel button: the field clears, nothing changes. An error
        // reported meanwhile shows right after.
        m_screen->setImportError(QStringLiteral("後の知らせ"));
        QTest::keyClick(alert, Qt::Key_Escape);
        AlertDialog* next = waitAlert(*m_view);
        QVERIFY(next && next != alert);
        QCOMPARE(next->windowTitle(), QStringLiteral("画像の取り込み"));
        QTest::keyClick(next, Qt::Key_Escape);
        QTRY_VERIFY(!m_screen->importError());
        QTRY_VERIFY(!m_screen->overlayPendingDelete() && !m_screen->focusPendingDelete()
            && !m_screen->topicPendingDelete());
        QCOMPARE(m_undo.count(), 0);
    }

    void wipeRemovalKeepsItsTrack()
    {
        PodProject p = m_document->project();
        VideoTrack main;
        VideoTrack second;
        p.videoTracks = { main, second };
        VideoOverlay wipe;
        wipe.videoTrackID = second.id;
        p.videoDesign.videoOverlays = { wipe };
        m_document->replaceProject(p, nullptr);
        m_screen->setEditingOverlayID(wipe.id);
        m_screen->setOverlayPendingDelete(wipe.id);
        AlertDialog* alert = waitAlert(*m_view);
        QTest::mouseClick(alert->buttons()[0], Qt::LeftButton);
        QTRY_VERIFY(!m_screen->overlayPendingDelete());
        QVERIFY(m_document->project().videoDesign.videoOverlays.isEmpty());
        QCOMPARE(m_document->project().videoTracks.size(), 2);
        QVERIFY(!m_screen->editingOverlayID());
        QCOMPARE(m_undo.count(), 1);
    }

    void savePromptStoresTheTrimmedName()
    {
        m_screen->setControlTab(Tab::Template);
        QPushButton* save = buttonTitled(m_view.get(), QStringLiteral("現在のスタイルを保存"));
        QVERIFY(save);
        QTest::mouseClick(save, Qt::LeftButton);
        AlertDialog* alert = waitAlert(*m_view);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("番組テンプレートとして保存"));
        auto* field = alert->findChild<QLineEdit*>(QStringLiteral("templateNameField"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("週刊ラジオ"));
        QCOMPARE(field->placeholderText(), QStringLiteral("テンプレート名"));
        ::save(*alert, QStringLiteral("design-save-prompt"));
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("   "));
        QTest::mouseClick(alert->buttons()[0], Qt::LeftButton);
        QTRY_VERIFY(!m_screen->isSavePromptPresented());
        QCOMPARE(m_screen->templates().size(), 1);
        QCOMPARE(m_screen->templates().first().name, QStringLiteral("番組テンプレート"));
        QTRY_VERIFY(m_view->findChild<QWidget*>(QStringLiteral("templateRow")));
        QVERIFY(labelTexts(m_view.get()).contains(QStringLiteral("16:9 · テロップ")));
        // Signed out: the cloud half says how to share.
        QVERIFY(labelTexts(m_view.get()).contains(
            QStringLiteral("マイページでサインインすると、番組ごとにテンプレートをチームでクラウド共有できます。")));
        ::save(*m_view, QStringLiteral("design-template-saved"));
        QCOMPARE(m_undo.count(), 0);
    }

    void narrowWidthStacksOneColumn()
    {
        open(false, 520);
        QVERIFY(m_view->isCompact());
        QCOMPARE(m_view->canvas()->height(), VideoDesignScreenView::kCompactCanvasHeight);
        QVERIFY(m_view->canvasBar()->findChild<LayerEditControlsView*>(QStringLiteral("compactLayerEditControls")));
        save(*m_view, QStringLiteral("design-narrow"));
        m_view->resize(1200, 860);
        QTRY_VERIFY(!m_view->isCompact());
        auto* scroll = m_view->findChild<QWidget*>(QStringLiteral("propertiesScroll"));
        QTRY_VERIFY(scroll && scroll->isVisible());
        QCOMPARE(scroll->width(), VideoDesignScreenView::kPropertiesWidth);
    }

    void bannersTakeTheRowWhilePlacing()
    {
        DesignEditorParts parts;
        parts.frameEditingBanner = [](VideoDesignView&, QWidget* parent) {
            auto* banner = new QLabel(QStringLiteral("配置中"), parent);
            banner->setObjectName(QStringLiteral("frameBanner"));
            return banner;
        };
        m_view.reset();
        m_screen = new VideoDesignView(*m_document, m_player, QString(), &m_undo, nullptr, parts);
        m_view = std::make_unique<VideoDesignScreenView>(*m_screen);
        m_screen->setParent(m_view.get());
        dress(*m_view);
        m_view->resize(1200, 800);
        m_view->show();
        QVERIFY(m_view->canvasBar()->findChild<LayerEditControlsView*>());
        m_screen->setEditingItemID(QStringLiteral("ITEM"));
        QTRY_VERIFY(m_view->canvasBar()->findChild<QLabel*>(QStringLiteral("frameBanner")));
        m_screen->setEditingItemID(std::nullopt);
        QTRY_VERIFY(!m_view->canvasBar()->findChild<QLabel*>(QStringLiteral("frameBanner")));
    }
};

QUILTRA_TEST_MAIN(TestVideoDesignScreenView)
#include "tst_VideoDesignScreenView.moc"
