/*
 * Drives the editor's tools menu end to end, from a menu row to the markers, toast, alert or sheet
 * that results. Editor builds a window on a seeded six-block transcript, and swaps the program's
 * own cut, topic and sign-in services into the fixture, so a test picks its route by what it sets
 * up first: a saved token, a local model server, or neither. Tests fetch a row by its text,
 * trigger it and poll, since results arrive through the event loop. The session token is stored
 * outside the fixture and is cleared around each test. Pictures are saved only when an environment
 * variable names a folder.
 */
#include "EditorFixture.h"
#include "assist/EditShortcutsSheet.h"
#include "editor/ProjectView.h"
#include "editor/blocks/BlockListFactory.h"
#include "editor/toolbar/TransportBarView.h"
#include "hosting/HostingAPI.h"
#include "platform/LanguageModel.h"
#include "support/FakeHostingService.h"
#include "support/FakeLanguageModelServer.h"
#include "support/TestMain.h"
#include "ui/AlertDialog.h"
#include "ui/GuideFlags.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/TourAnchors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace
{

// Does nothing unless the folder variable is set, so a plain run writes no files. The name comes
// without its extension; a failed save is ignored and doesn't fail the test.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The whole screen, with the window's alerts over it.
void saveScreen(const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(100); // lets the alert paint; only for the picture
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The window's error alert, when it shows the text.
QWidget* errorWindowShowing(const QString& text)
{
    // Returns null until a visible alert has a label containing the text, which lets callers poll
    // it with QTRY_VERIFY. The match is by substring, so the label may hold more than the expected
    // message.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<AlertDialog*>(top);
        if (!alert || !alert->isVisible())
            continue;
        for (QLabel* label : alert->findChildren<QLabel*>())
            if (label->text().contains(text))
                return alert;
    }
    return nullptr;
}

// Depth-first search by exact text: a row is compared before its own submenu is entered, and the
// first match wins. Null means no row has that text.
QAction* findAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = findAction(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// Polls up to 20 s for a visible sheet and returns null on timeout. The wait's own result is
// dropped because the returned pointer already tells the caller whether a sheet was found.
EditShortcutsSheet* openSheet()
{
    EditShortcutsSheet* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<EditShortcutsSheet*>(w); s && s->isVisible())
                    found = s;
            return found != nullptr;
        },
        20000);
    return found;
}

// Lays the words end to end at 0.4 s each and joins them without spaces. Three words from 0 take
// 0–0.4, 0.4–0.8 and 0.8–1.2, so the block ends at 1.2, where the next seeded block starts.
TranscriptBlock timed(double start, const QStringList& words)
{
    TranscriptBlock b;
    b.start = start;
    double t = start;
    for (const QString& w : words) {
        b.words.append({ w, t, t + 0.4 });
        b.text += w;
        t += 0.4;
    }
    b.end = t;
    return b;
}

// A silence block has a time range but no words or text.
TranscriptBlock pause(double start, double end)
{
    TranscriptBlock b;
    b.kind = BlockKind::Silence;
    b.start = start;
    b.end = end;
    return b;
}

// The editor window with the toolbar, on the program's own services (hosting client,
// local model), with a transcript holding a retake and fillers.
struct Editor {
    Editor()
    {
        fixtures::tone(
            w.packagePath + QStringLiteral("/Audio/take.wav"), 12.0, 440.0, 48000, 1, 0.2);
        // The null first argument keeps the seeding out of the undo stack; the sheet test relies
        // on this when it expects a count of exactly 1. The blocks run without gaps from 0 to 8.0
        // s, inside the 12 s tone.
        w.document.updateProject(nullptr, [](PodProject& p) {
            p.name = QStringLiteral("第12回");
            p.blocks = { timed(0,
                             { QStringLiteral("えーと"), QStringLiteral("今日は"),
                                 QStringLiteral("ゲストを") }),
                timed(1.2,
                    { QStringLiteral("あ、"), QStringLiteral("間違えた。"),
                        QStringLiteral("ここカットで") }),
                pause(2.4, 4.4),
                timed(4.4,
                    { QStringLiteral("今日は"), QStringLiteral("あの"),
                        QStringLiteral("ゲストをお迎えしています") }),
                pause(5.6, 7.6), timed(7.6, { QStringLiteral("よろしくお願いします") }) };
        });
        // Just these five services are replaced; the others stay as the fixture made them. They
        // are built on the fixture's own defaults, so a server address configured there later
        // reaches them.
        const EditorServices standard = EditorServices::standard(*w.defaults);
        EditorServices& s = w.model->services();
        s.sessionToken = standard.sessionToken;
        s.suggestCuts = standard.suggestCuts;
        s.suggestTopics = standard.suggestTopics;
        s.languageModelAvailable = standard.languageModelAvailable;
        s.detectCuts = standard.detectCuts;

        guide::suppressOrientation(*w.defaults); // no coach marks over the pictures
        ProjectView::Slots slots;
        slots.blockList = makeBlockList; // the program's own, so the marks show
        // Keeps a pointer to the toolbar as the view asks for it, because the tests need its menu.
        // The parent passed in owns the bar.
        slots.toolbar = [this](ProjectViewModel& model, QWidget* parent) -> QWidget* {
            bar = new TransportBarView(model, {}, parent);
            return bar;
        };
        view = std::make_unique<ProjectView>(*w.model, anchors, slots);
        view->resize(1100, 700);
        new OrvantaThemeRoot(view.get(), themes); // dressed as the program dresses its windows
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    // Refills the menu before each lookup, so the enabled state read is the current one. The tests
    // fetch the row again for later steps instead of holding on to an earlier action.
    QAction* row(const QString& text)
    {
        bar->populateToolsMenu();
        return findAction(bar->toolsMenu(), text);
    }
    int cutMarkers() const
    {
        return int(std::count_if(w.document.project().markers.cbegin(),
            w.document.project().markers.cend(),
            [](const Marker& m) { return m.kind == MarkerKind::Cut; }));
    }

    // Declaration order matters: the fixture comes first because the themes and the view use its
    // defaults and model, and the view comes last so that it is destroyed before everything it
    // refers to.
    WindowFixture w;
    ThemeManager themes { *w.defaults };
    TourAnchors anchors;
    TransportBarView* bar = nullptr;
    std::unique_ptr<ProjectView> view;
};

// The alert text expected when neither route is open: it says that on-device detection is
// unsupported here and that cloud detection needs a sign-in.
const QString kNoRoute = QStringLiteral("カット検出に失敗: この端末はオンデバイス検出に非対応です。"
                                        "クラウド検出には番組タブでのサインインが必要です。");

} // namespace

class ToolbarAIViewTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Cleared before as well as after, so a token left by an interrupted run can't turn a
    // signed-out test into a signed-in one.
    void init() { HostingAPI::deleteSessionToken(); }
    void cleanup() { HostingAPI::deleteSessionToken(); }

    // The rows stay enabled with no route available; the reason is given on use, by the alert. A
    // failed detection must leave the project equal to its copy and the row usable again.
    void signedOutWithoutAModelShowsWhy()
    {
        Editor e;
        QAction* cuts = e.row(QStringLiteral("カット候補を検出"));
        QVERIFY(cuts && cuts->isEnabled());
        QVERIFY(e.row(QStringLiteral("トピック抽出"))->isEnabled());
        const PodProject before = e.w.document.project();
        e.row(QStringLiteral("カット候補を検出"))->trigger();
        QTRY_VERIFY(errorWindowShowing(kNoRoute));
        QVERIFY(e.row(QStringLiteral("カット候補を検出"))->isEnabled());
        QCOMPARE(e.w.document.project(), before);
        QWidget* alert = errorWindowShowing(kNoRoute);
        new OrvantaThemeRoot(alert, e.themes);
        saveScreen(QStringLiteral("01-signed-out-error"));
        saveShot(*alert, QStringLiteral("01-error-card"));
    }

    void signedInTheHostingServiceMarksTheCuts()
    {
        FakeHostingService service;
        Defaults appDefaults;
        service.configure(appDefaults);
        // The token is in place before the row is triggered, which is what sends detection to the
        // hosting service.
        HostingAPI::saveSessionToken(service.sessionToken);
        Editor e;
        e.row(QStringLiteral("カット候補を検出"))->trigger();
        QTRY_COMPARE(e.cutMarkers(), 1);
        QCOMPARE(service.server().requestsTo("/api/v1/ai/cuts").size(), 1);
        QCOMPARE(e.w.toast.current()->text, QStringLiteral("1 件のカット候補に印を付けました"));
        saveShot(*e.view, QStringLiteral("02-hosting-cuts"));
    }

    void theLocalModelMarksTheCuts()
    {
        Editor e;
        FakeLanguageModelServer fake;
        fake.configure(*e.w.defaults);
        // Availability turns true some time after the server is configured. Triggering before that
        // would find neither a model nor a token, as in the signed-out test.
        QTRY_VERIFY(e.w.model->services().languageModelAvailable());
        // The reply is queued before the trigger, ready for the request. Its indexes are block
        // positions: 0 to 1 covers the first two blocks, the false start and the retake remark.
        fake.replies.append(FakeLanguageModelServer::completion({ { QStringLiteral("cuts"),
            QJsonArray { QJsonObject { { QStringLiteral("startIndex"), 0 },
                { QStringLiteral("endIndex"), 1 },
                { QStringLiteral("phrase"), QStringLiteral("ここカットで") } } } } }));
        e.row(QStringLiteral("カット候補を検出"))->trigger();
        // One candidate spanning two blocks gives two markers, yet the toast below still says 1,
        // because it counts candidates.
        QTRY_COMPARE(e.cutMarkers(), 2);
        QCOMPARE(fake.requests().size(), 1);
        // The prompt's first line carries the block index in brackets, the same numbering that the
        // reply's startIndex and endIndex use.
        QCOMPARE(fake.requests().first().prompt.section(QLatin1Char('\n'), 0, 0),
            QStringLiteral("[0] えーと今日はゲストを"));
        QCOMPARE(e.w.toast.current()->text, QStringLiteral("1 件のカット候補に印を付けました"));
        saveShot(*e.view, QStringLiteral("03-device-cuts"));
    }

    void theSheetTidiesFillersAndPauses()
    {
        Editor e;
        e.row(QStringLiteral("フィラー削除・間を詰める"))->trigger();
        EditShortcutsSheet* sheet = openSheet();
        QVERIFY(sheet);
        new OrvantaThemeRoot(sheet, e.themes);
        // The three fillers are えーと, あ、 and あの, one in each of the first three speech blocks; the
        // two silences are the 2 s pauses.
        QCOMPARE(sheet->fillerCaption(), QStringLiteral("「えー」「あの」等 3 個を検出"));
        QCOMPARE(sheet->silenceCaption(), QStringLiteral("2 箇所の無音をこの長さまで短縮"));
        saveShot(*sheet, QStringLiteral("04-sheet-before"));
        const qsizetype before = e.w.document.project().blocks.size();
        // Closing may delete the sheet, so the wait accepts either a null pointer or a hidden
        // sheet, and the raw pointer isn't used after the click.
        const QPointer<EditShortcutsSheet> open(sheet);
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        QTRY_VERIFY(!open || !open->isVisible());
        // Six blocks become seven. あの sits between two words, so removing it splits its block,
        // while えーと and あ、 lead theirs and just drop off. Shortened pauses remain blocks.
        QCOMPARE(e.w.document.project().blocks.size(), before + 1); // "今日は" | "ゲストを…"
        QCOMPARE(e.w.document.project().blocks.first().text, QStringLiteral("今日はゲストを"));
        // Fillers and pauses are changed in a single undo step.
        QCOMPARE(e.w.undo.count(), 1);
        saveShot(*e.view, QStringLiteral("05-after-apply"));
    }
};

QUILTRA_TEST_MAIN(ToolbarAIViewTest)
#include "tst_ToolbarAIView.moc"
