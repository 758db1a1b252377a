// Not a test: a new user's walk through the publishing panel and the account page in
// the real program, against the fake hosting service. Signs in through the fake
// authorize page, creates a show, joins one with a code, opens a dashboard, publishes
// a WAV from the sheet form (progress, then the success screen), tries a file that is
// too large, and opens the account page signed in and out. Writes screenshots of the
// whole screen to argv[1] (run under xvfb-run, inside a D-Bus session with an
// unlocked keyring).
#include "app/AppHomeView.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/HomeWindow.h"
#include "app/MyPageView.h"
#include "app/QuiltraApp.h"
#include "editor/toolbar/TransportBar.h"
#include "editor/toolbar/TransportBarView.h"
#include "hosting/AppleWebSignInCoordinator.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingPanel.h"
#include "hosting/HostingStore.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "support/FakeHostingService.h"
#include "support/ScreenshotRun.h"
#include "support/TestMain.h"
#include "ui/GuideFlags.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace
{

using screenshots::say;

void shoot(const char* name)
{
    screenshots::shoot(name, 250);
}

void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
}

// A silent 16-bit mono WAV of the given length.
void writeWav(const QString& path, int seconds)
{
    const quint32 rate = 44100;
    const quint32 data = rate * 2 * quint32(seconds);
    QByteArray header;
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            header.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](quint16 v) {
        header.append(char(v & 0xff));
        header.append(char(v >> 8));
    };
    header.append("RIFF");
    u32(36 + data);
    header.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    header.append("data");
    u32(data);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(header);
    file.write(QByteArray(qsizetype(data), '\0'));
}

// Scrolls the page so that w is on screen.
void reveal(QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(w, 0, 40);
            return;
        }
    }
}

HostingPanel* homePanel(HomeWindow& home)
{
    return home.homeView()->findChild<HostingPanel*>();
}

PendingEpisode pending(const QString& path)
{
    PendingEpisode p;
    p.audioFilePath = path;
    p.suggestedTitle = QStringLiteral("第1回 はじめまして");
    p.notes = QStringLiteral("初回の収録です。");
    p.durationSec = 3725.9;
    p.chapters = { HostingChapter { 0, QStringLiteral("オープニング") },
        HostingChapter { 600, QStringLiteral("本編") } };
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::prepareEnvironment();
    qputenv("QT_QPA_PLATFORM", "xcb");
    AppleWebSignInCoordinator::registerCallbackScheme();
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("orvanta-studio"));
    screenshots::useFolderFrom(argc, argv);
    QTemporaryDir scratch;

    FakeHostingService service;
    service.reset();
    {
        Defaults settings;
        service.configure(settings);
        settings.setBool("didOnboard", true);
        guide::recordConsent(settings, false);
    }
    QuiltraApp app;
    app.start();
    HomeWindow& home = app.home();
    (void)QTest::qWaitForWindowExposed(&home);
    (void)QTest::qWaitFor([&] { return !home.homeView()->isSplashVisible(); }, 20000);
    if (home.whatsNew())
        home.whatsNew()->close();
    home.homeView()->setSelectedTab(2);
    HostingPanel* panel = homePanel(home);
    if (!panel) {
        say(QStringLiteral("no publishing panel in the publish tab"));
        return 1;
    }
    shoot("publish-tab-signed-out");

    // Sign in through the fake authorize page.
    panel->signInButton()->click();
    const bool signedIn = QTest::qWaitFor(
        [&] { return panel->isSignedIn() && !panel->showRows().isEmpty(); }, 60000);
    say(QStringLiteral("signed in: %1, shows: %2")
            .arg(signedIn)
            .arg(panel->store().shows().size()));
    shoot("signed-in-list");

    // Create a show; the feed ID is sent trimmed and lower-cased.
    panel->openCreateForm();
    QTest::qWait(50);
    type(panel->titleField(), QStringLiteral("Night Talk"));
    type(panel->slugField(), QStringLiteral("ab"));
    say(QStringLiteral("two-letter feed ID, 作成 enabled: %1")
            .arg(panel->createButton()->isEnabled()));
    type(panel->slugField(), QStringLiteral("  Night-Talk "));
    shoot("create-form");
    panel->createButton()->click();
    (void)QTest::qWaitFor([&] { return !panel->isCreatingShow(); }, 20000);
    (void)QTest::qWaitFor([&] { return panel->showRows().size() == 2; }, 20000);
    say(QStringLiteral("after creating: %1 shows").arg(panel->store().shows().size()));
    shoot("created");

    // Join with a code (7 characters first: the button stays off).
    panel->openJoinForm();
    QTest::qWait(50);
    type(panel->joinField(), QStringLiteral("ABCD123"));
    say(QStringLiteral("7 characters, 参加 enabled: %1").arg(panel->joinButton()->isEnabled()));
    type(panel->joinField(), QStringLiteral(" ABCD1234 "));
    say(QStringLiteral("8 with spaces, 参加 enabled: %1").arg(panel->joinButton()->isEnabled()));
    shoot("join-form");
    panel->joinButton()->click();
    (void)QTest::qWaitFor([&] { return !panel->isJoiningShow(); }, 20000);
    shoot("joined");

    // A show opens its dashboard.
    panel->tapShow(panel->store().shows().first());
    (void)QTest::qWaitFor(
        [&] { return panel->dashboard() && !panel->dashboard()->isLoading(); }, 20000);
    shoot("dashboard");
    if (panel->dashboard())
        panel->dashboard()->close();
    QTest::qWait(200);

    // The sheet form with an exported WAV.
    const QString wav = scratch.filePath(QStringLiteral("episode.wav"));
    writeWav(wav, 600);
    QDialog* sheet = HostingPanel::present(pending(wav), app.publisher(), app.defaults(), &home);
    auto* publisher = sheet->findChild<HostingPanel*>();
    (void)QTest::qWaitFor(
        [&] { return publisher->episodeTitle() == QStringLiteral("第1回 はじめまして"); }, 20000);
    shoot("sheet-choose-show");
    publisher->tapShow(publisher->store().shows().first());
    QTest::qWait(100);
    reveal(publisher->publishButton());
    shoot("sheet-ready");
    bool shotProgress = false;
    QObject::connect(&publisher->store(), &HostingStore::uploadProgressChanged, publisher, [&] {
        const auto p = publisher->store().uploadProgress();
        if (!shotProgress && p && *p > 0.2) {
            shotProgress = true;
            QCoreApplication::processEvents();
            reveal(publisher->uploadBar());
            say(QStringLiteral("progress text: ") + publisher->store().statusText());
            shoot("sheet-uploading");
        }
    });
    publisher->publishButton()->click();
    (void)QTest::qWaitFor([&] { return publisher->successScreen() != nullptr; }, 60000);
    shoot("sheet-published");
    HostingPanel::copyFeedURL(publisher->store().shows().first());
    say(QStringLiteral("feed shown: ") + publisher->feedAddressLabel()->text());
    say(QStringLiteral("clipboard: ") + QGuiApplication::clipboard()->text());
    sheet->close();
    QTest::qWait(200);

    // A file over the limit.
    const QString big = scratch.filePath(QStringLiteral("huge.wav"));
    {
        QFile file(big);
        file.open(QIODevice::WriteOnly);
        file.resize(HostingStore::kMaxAudioBytes + 1);
    }
    sheet = HostingPanel::present(pending(big), app.publisher(), app.defaults(), &home);
    publisher = sheet->findChild<HostingPanel*>();
    (void)QTest::qWaitFor([&] { return !publisher->episodeTitle().isEmpty(); }, 20000);
    publisher->tapShow(publisher->store().shows().first());
    publisher->publishButton()->click();
    (void)QTest::qWaitFor([&] { return publisher->errorCard() != nullptr; }, 20000);
    say(QStringLiteral("error: ") + publisher->store().lastError()->title
        + QStringLiteral(" / title kept: ") + publisher->episodeTitle());
    QTest::qWait(100);
    reveal(publisher->errorCard());
    shoot("sheet-too-large");
    sheet->close();
    QTest::qWait(200);

    // From an editor window: the sheet is closed at about 30 % of the upload; the
    // publish goes on, the reopened sheet shows it, and its end is reported.
    {
        const QString package = scratch.filePath(QStringLiteral("第2回.quiltra"));
        QDir().mkpath(package + QStringLiteral("/Audio"));
        writeWav(package + QStringLiteral("/Audio/take.wav"), 30);
        {
            QuiltraDocument document;
            document.updateProject(nullptr, [](PodProject& p) {
                p.name = QStringLiteral("第2回");
                Track track;
                track.name = QStringLiteral("収録");
                track.fileName = QStringLiteral("take.wav");
                p.tracks = { track };
            });
            document.save(package);
        }
        DocumentWindow* window = app.documents().openPackage(package);
        window->resize(1280, 800);
        (void)QTest::qWaitForWindowExposed(window);
        auto* bar = window->findChild<TransportBarView*>();
        const QString episode2 = scratch.filePath(QStringLiteral("episode2.wav"));
        writeWav(episode2, 2400);
        PendingEpisode second = pending(episode2);
        second.suggestedTitle = QStringLiteral("第2回 閉じても公開");
        bar->bar().hooks().presentHosting(second);
        auto findSheet = [&] {
            for (QDialog* d : window->findChildren<QDialog*>()) {
                if (d->isVisible() && d->findChild<HostingPanel*>())
                    return d;
            }
            return static_cast<QDialog*>(nullptr);
        };
        QPointer<QDialog> sheet2 = findSheet();
        auto* panel2 = sheet2->findChild<HostingPanel*>();
        (void)QTest::qWaitFor([&] { return !panel2->store().shows().isEmpty(); }, 20000);
        panel2->tapShow(panel2->store().shows().first());
        (void)QTest::qWaitFor([&] { return panel2->publishButton()->isEnabled(); }, 20000);
        HostingStore& shared = panel2->store();
        bool closed = false;
        QObject::connect(&shared, &HostingStore::uploadProgressChanged, sheet2, [&] {
            const auto p = shared.uploadProgress();
            if (!closed && p && *p >= 0.3) {
                closed = true;
                QCoreApplication::processEvents();
                shoot("editor-sheet-at-30");
                say(QStringLiteral("closing the sheet at %1 %").arg(int(*p * 100)));
                sheet2->close();
            }
        });
        panel2->publishButton()->click();
        (void)QTest::qWaitFor([&] { return closed; }, 60000);
        shoot("editor-sheet-closed");
        if (shared.isBusy()) {
            bar->bar().hooks().presentHosting(std::nullopt); // "番組管理" while it runs
            sheet2 = findSheet();
            say(QStringLiteral("reopened: ")
                + sheet2->findChild<HostingPanel*>()->progressText()->text());
            shoot("editor-sheet-reopened");
            sheet2->close();
        }
        (void)QTest::qWaitFor([&] { return !shared.isBusy(); }, 120000);
        QTest::qWait(300);
        say(QStringLiteral("episode records sent: %1")
                .arg(service.server()
                         .requestsTo(
                             "/api/v1/shows/" + shared.shows().first().slug.toUtf8() + "/episodes")
                         .size()));
        shoot("editor-publish-reported");
        window->close();
        QTest::qWait(300);
    }

    // The account page, signed in, then signed out.
    home.homeView()->presentMyPage();
    (void)QTest::qWaitFor(
        [&] {
            auto* page = home.findChild<MyPageView*>();
            return page && page->userInfo().has_value();
        },
        20000);
    shoot("account-signed-in");
    auto* page = home.findChild<MyPageView*>();
    page->signOutAndClose();
    QTest::qWait(300);
    say(QStringLiteral("after sign-out: token %1, cache %2, page open %3")
            .arg(HostingAPI::loadSessionToken().has_value())
            .arg(QFile::exists(HostingStore::showsCachePath()))
            .arg(home.findChild<MyPageView*>() != nullptr));
    shoot("after-sign-out");
    home.homeView()->presentMyPage();
    QTest::qWait(300);
    shoot("account-signed-out");
    return 0;
}
