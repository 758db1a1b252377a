/*
 * Walks one design screen through a whole session, mixing real clicks and file dialogs with direct
 * calls on the screen's state, against a fake hosting service. initTestCase builds a saved project
 * with a movie and shows the screen; the slots then run in declaration order on the same document,
 * undo stack and view. Later slots build on earlier results: the undo counts, the portrait aspect
 * and the imported foreground item all carry over, so reordering slots or running one alone breaks
 * expectations. Work that finishes later is awaited with QTRY checks before the next step starts.
 */
#include "design_editor/AspectSwitcher.h"
#include "design_editor/CanvasBannerView.h"
#include "design_editor/CaptionParts.h"
#include "design_editor/DesignCanvasParts.h"
#include "design_editor/DesignPropertiesView.h"
#include "design_editor/DesignSectionCardView.h"
#include "design_editor/DesignTemplatesPanel.h"
#include "design_editor/PropertyTabParts.h"
#include "design_editor/VideoDesignScreenView.h"
#include "design_editor/VideoDesignView.h"

#include "audio/PlaybackEngine.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingStore.h"
#include "library/ShowTemplateStore.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "ui/AlertDialog.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <memory>

namespace
{

using Tab = VideoDesignView::ControlTab;
// Ties the show list, the show detail and the stored templates of the fake service to the same
// show.
const QString kSlug = QStringLiteral("weekly");

// Lets the widget settle, then saves a picture such as walk-portrait.png if QUILTRA_SCREENSHOT_DIR
// is set. The wait comes before that check, so the timing of the walk is much the same with or
// without screenshots. A failed save does not fail the test.
void shot(QWidget& widget, const QString& name)
{
    QTest::qWait(120);
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget.grab().save(dir + QStringLiteral("/walk-") + name + QStringLiteral(".png"));
}

// Waits up to three seconds for a visible alert. The result can still be null after a timeout, so
// callers verify it before use.
AlertDialog* waitAlert(VideoDesignScreenView& view)
{
    (void)QTest::qWaitFor([&] { return view.alert() && view.alert()->isVisible(); }, 3000);
    return view.alert();
}

// Answers the open file dialog as a user would. True means that accept was invoked, not that the
// import worked, so callers go on to wait for the change in the project. accept is protected in
// QFileDialog, which is why it is called by name through the meta object.
bool pickFile(VideoDesignScreenView& view, const QString& path)
{
    if (!QTest::qWaitFor([&] { return view.fileDialog() != nullptr; }, 3000))
        return false;
    view.fileDialog()->selectFile(path);
    return QMetaObject::invokeMethod(view.fileDialog(), "accept");
}

} // namespace

// The design screen as a new user meets it: a saved project with a movie, every tab,
// imports, a confirmation, templates shared through a show, the narrow layout.
class TestDesignScreenWalkthrough final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeHostingService m_service;
    Defaults m_defaults;
    // Takes m_defaults by reference, so it has to be declared after it.
    ThemeManager m_themes { m_defaults };
    QuiltraDocument m_document;
    PlaybackEngine m_player;
    QUndoStack m_undo;
    QString m_package;
    // Belongs to m_view once initTestCase has set the parent, so it must not be deleted
    // separately.
    VideoDesignView* m_screen = nullptr;
    // Declared last and so destroyed first, while the document, player and undo stack that the
    // screen refers to still exist.
    std::unique_ptr<VideoDesignScreenView> m_view;

    // The suffix of the name picks the file format, and a repeated name overwrites the earlier
    // picture.
    QString png(const QString& name, QColor color, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        const QString path = m_dir.filePath(name);
        image.save(path);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The fake service and the session token are set up before the HostingStore is built from
        // the same defaults, since the screen asks for the shows as soon as it appears.
        m_service.configure(m_defaults);
        m_service.showDetail.insert(kSlug, QJsonObject { { QStringLiteral("slug"), kSlug } });
        m_service.shows = QJsonArray { QJsonObject { { QStringLiteral("slug"), kSlug },
            { QStringLiteral("title"), QStringLiteral("週刊ラジオ") },
            { QStringLiteral("episodeCount"), 3 }, { QStringLiteral("radioZorvaiOptIn"), false },
            { QStringLiteral("feedURL"), QStringLiteral("https://example.invalid/feed.xml") },
            { QStringLiteral("role"), QStringLiteral("owner") } } };
        HostingAPI::saveSessionToken(m_service.sessionToken);
        // Templates left by an earlier run would upset the exact counts in
        // templateSavedAppliedPublishedFetched.
        QDir(showTemplatesDirectory()).removeRecursively();

        PodProject p;
        p.name = QStringLiteral("週刊ラジオ 第3回");
        TranscriptBlock a;
        a.start = 0;
        a.end = 4;
        a.text = QStringLiteral("今週もはじまりました");
        a.speaker = QStringLiteral("佐藤");
        TranscriptBlock b;
        b.start = 4;
        b.end = 8;
        b.text = QStringLiteral("今日のテーマは旅です");
        b.speaker = QStringLiteral("鈴木");
        p.blocks = { a, b };
        BlockGroup chapter;
        chapter.title = QStringLiteral("オープニング");
        // The chapter refers to its blocks by id, so these must be the ids of the same blocks that
        // go into the project.
        chapter.blockIDs = { a.id, b.id };
        p.groups = { chapter };
        p.videoDesign.topicTitle.enabled = true;
        // No undo stack is passed, so the setup adds no step; everyTab expects a count of zero.
        m_document.replaceProject(p, nullptr);
        m_package = m_dir.filePath(QStringLiteral("weekly.quiltra"));
        m_document.save(m_package);

        const QString movie = m_dir.filePath(QStringLiteral("camera.mp4"));
        QVERIFY(fixtures::video(movie, 4, 320, 180));
        QVERIFY(testsupport::waitFor(m_document.importVideo(movie, m_package, 0)));
        QCOMPARE(m_document.project().videoTracks.size(), 1);
        // Time 1.0 falls inside the first block, which runs from 0 to 4.
        m_player.clock().setTimes(1.0, 1.0);

        // The parts have to be filled before the screen's constructor receives them.
        DesignEditorParts parts;
        fillCanvasParts(parts);
        fillCaptionParts(parts);
        installPropertyTabParts(parts);
        m_screen = new VideoDesignView(
            m_document, m_player, m_package, &m_undo, new HostingStore(m_defaults), parts);
        m_view = std::make_unique<VideoDesignScreenView>(*m_screen);
        m_screen->setParent(m_view.get());
        new OrvantaThemeRoot(m_view.get(), m_themes);
        m_view->setAutoFillBackground(true);
        m_view->resize(1280, 860);
        m_view->show();
        // A failure in initTestCase makes Qt Test skip the slots that follow, so none of them runs
        // on a half-built screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // The screen refreshes the hosted shows when it appears.
        QTRY_COMPARE(m_screen->hosting()->shows().size(), 1);
    }

    void everyTab()
    {
        for (Tab tab : VideoDesignView::allControlTabs) {
            QTest::mouseClick(m_view->properties()->tabButton(tab), Qt::LeftButton);
            QCOMPARE(m_screen->controlTab(), tab);
            shot(*m_view, QStringLiteral("tab-") + VideoDesignView::rawValue(tab));
        }
        // Looking through the tabs must not edit the project. portraitIsOneStep also counts on
        // starting from zero.
        QCOMPARE(m_undo.count(), 0);
        // Leaves the tab open in which portraitIsOneStep looks for the AspectSwitcher.
        m_screen->setControlTab(Tab::Layout);
    }

    void portraitIsOneStep()
    {
        QTest::qWait(50);
        auto* switcher = m_view->properties()->findChild<AspectSwitcher*>();
        QVERIFY(switcher);
        QTest::mouseClick(switcher->buttons().at(1), Qt::LeftButton);
        QCOMPARE(m_document.project().videoExport.aspect, VideoExportOptions::Aspect::Portrait);
        // An absolute count, valid because no slot before this one adds a step. The portrait
        // aspect stays set and is what the template saved later captures.
        QCOMPARE(m_undo.count(), 1);
        shot(*m_view, QStringLiteral("portrait"));
    }

    void backgroundItemAndWipe()
    {
        m_screen->setControlTab(Tab::Decor);
        m_screen->setImportingRole(QuiltraDocument::DesignImageRole::Background);
        // Setting the flag asks the view for its file dialog, which pickFile then waits for. The
        // role is set first because the background import depends on it.
        m_screen->setImporterPresented(true);
        QVERIFY(pickFile(*m_view, png(QStringLiteral("bg.png"), QColor(40, 90, 160), { 360, 640 })));
        // The dialog's answer is handled before the next importer opens, so the two picks can't
        // mix.
        QTRY_VERIFY(m_document.project().videoDesign.backgroundImageName.has_value());

        m_screen->setItemImporterPresented(true);
        QVERIFY(pickFile(*m_view, png(QStringLiteral("logo.png"), QColor(250, 200, 40), { 120, 80 })));
        QTRY_COMPARE(m_document.project().videoDesign.foregroundItems.size(), 1);
        QVERIFY(m_screen->editingItemID());
        QTRY_VERIFY(m_view->canvasBar()->findChild<CanvasBannerView*>());
        shot(*m_view, QStringLiteral("item-banner"));

        // Taken after both picture imports, so the difference below belongs to the movie alone.
        const int before = m_undo.count();
        const QString wipeMovie = m_dir.filePath(QStringLiteral("guest.mp4"));
        QVERIFY(fixtures::video(wipeMovie, 4, 240, 240));
        m_screen->setVideoImporterPresented(true);
        QVERIFY(pickFile(*m_view, wipeMovie));
        // Waits for the busy flag to clear as well as for the overlay, so the undo count is read
        // after the import has ended. A movie takes longer than a picture, hence the 20 second
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->videoImportBusy()
                && m_document.project().videoDesign.videoOverlays.size() == 1,
            20000);
        // The camera movie from initTestCase plus the guest movie.
        QCOMPARE(m_document.project().videoTracks.size(), 2);
        // The track and then the wipe: two steps.
        QCOMPARE(m_undo.count(), before + 2);
        QVERIFY(m_screen->editingOverlayID());
        shot(*m_view, QStringLiteral("wipe-imported"));
        m_screen->setEditingOverlayID(std::nullopt);
    }

    void itemDeletedAfterConfirmation()
    {
        // Needs the logo imported by backgroundItemAndWipe; first() must not be called on an empty
        // list.
        const QString id = m_document.project().videoDesign.foregroundItems.first().id;
        m_screen->setItemPendingDelete(id);
        AlertDialog* alert = waitAlert(*m_view);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("この前景アイテムを削除しますか?"));
        shot(*alert, QStringLiteral("item-confirmation"));
        // The first button confirms. Deleting the item must also end its editing, as checked
        // below.
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        QTRY_VERIFY(m_document.project().videoDesign.foregroundItems.isEmpty());
        QVERIFY(!m_screen->editingItemID());
    }

    void collapsedAcrossTabs()
    {
        m_screen->setControlTab(Tab::Layout);
        QTest::mouseClick(m_view->properties()->card(QStringLiteral("書き出しサイズ"))->header(), Qt::LeftButton);
        m_screen->setControlTab(Tab::Text);
        m_screen->setControlTab(Tab::Layout);
        // The card is looked up again rather than kept in a pointer, as switching tabs may replace
        // the widgets.
        QTRY_VERIFY(m_view->properties()->card(QStringLiteral("書き出しサイズ"))->header()->isCollapsedHeader());
        shot(*m_view, QStringLiteral("collapsed-card"));
        // Opens the card again so that the collapsed state does not carry over into later slots.
        m_screen->toggleSection(QStringLiteral("書き出しサイズ"));
    }

    void templateSavedAppliedPublishedFetched()
    {
        m_screen->setControlTab(Tab::Template);
        QTest::qWait(50);
        auto* panel = m_view->properties()->findChild<DesignTemplatesPanel*>();
        QVERIFY(panel);
        QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
        AlertDialog* prompt = waitAlert(*m_view);
        QVERIFY(prompt);
        shot(*prompt, QStringLiteral("save-prompt"));
        // Nothing is typed into the prompt, so the template takes the suggested name, which is the
        // project's name.
        QTest::mouseClick(prompt->buttons().first(), Qt::LeftButton);
        QTRY_COMPARE(m_screen->templates().size(), 1);
        QCOMPARE(m_screen->templates().first().name, QStringLiteral("週刊ラジオ 第3回"));

        // Applied after the look changed back: the portrait comes back in one step.
        m_screen->setAspect(VideoExportOptions::Aspect::Landscape);
        // Counted after the switch to landscape, so the difference below is the step made by
        // applying the template.
        const int before = m_undo.count();
        QTest::qWait(50);
        panel = m_view->properties()->findChild<DesignTemplatesPanel*>();
        auto* apply = panel->findChild<QPushButton*>(QStringLiteral("applyTemplateButton"));
        QVERIFY(apply);
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(m_document.project().videoExport.aspect, VideoExportOptions::Aspect::Portrait);
        QCOMPARE(m_undo.count(), before + 1);
        QVERIFY(!m_screen->importError());

        // A template from a teammate waits on the show.
        m_service.templates.insert(kSlug, QJsonArray {});
        QVERIFY(panel->showPicker());
        panel->showPicker()->setCurrentIndex(1);
        // QComboBox emits activated on user interaction, not from setCurrentIndex, so the signal
        // is sent by hand.
        Q_EMIT panel->showPicker()->activated(1);
        QCOMPARE(m_screen->selectedShowSlug(), std::optional(kSlug));
        QTest::mouseClick(panel->publishButton(), Qt::LeftButton);
        QTRY_COMPARE(m_screen->cloudStatus().value_or(QString()),
            QStringLiteral("1 件を番組へ公開(共有 1 件)"));
        shot(*m_view, QStringLiteral("template-published"));

        // Starts from what publishing stored, so the show ends up with two templates. Fetching
        // then takes in one, because the published one is already held locally, and the local list
        // grows from one to two.
        QJsonArray onShow = m_service.templates.value(kSlug);
        ShowTemplate teammate;
        teammate.name = QStringLiteral("チームの型");
        QJsonObject wire = teammate.toJson();
        wire.insert(QStringLiteral("createdAt"), QStringLiteral("2026-12-01T09:00:00Z"));
        onShow.append(wire);
        m_service.templates.insert(kSlug, onShow);
        QTest::mouseClick(panel->fetchButton(), Qt::LeftButton);
        QTRY_COMPARE(m_screen->cloudStatus().value_or(QString()),
            QStringLiteral("1 件を取り込み(番組に 2 件)"));
        QCOMPARE(m_screen->templates().size(), 2);
        shot(*m_view, QStringLiteral("template-fetched"));
    }

    void narrowLayout()
    {
        m_screen->setControlTab(Tab::Layout);
        m_view->resize(520, 860);
        // The switch to the compact layout follows the resize event, so it is awaited rather than
        // checked at once.
        QTRY_VERIFY(m_view->isCompact());
        shot(*m_view, QStringLiteral("narrow"));
        m_view->resize(1280, 860);
    }
};

QUILTRA_TEST_MAIN(TestDesignScreenWalkthrough)
#include "tst_DesignScreenWalkthrough.moc"
