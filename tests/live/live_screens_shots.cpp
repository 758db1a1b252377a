// Not a test: a new user's walk through the live screens in the real program, against
// the fake hosting service and a local icecast2. From the account page: the application
// card, the broadcaster application, the review, the approval, booking a chip, a refusal,
// a booking that needs the application; then the studio before its window, inside it, on
// air with the pads (a pad's tone checked at a listener), stopped, and ended by the slot;
// the home banner's studio sheet; a failed refresh in red. Writes screenshots of the whole
// screen to argv[1] (run under xvfb-run, inside a D-Bus session with an unlocked keyring).
#include "app/AppHomeView.h"
#include "app/HomeWindow.h"
#include "app/LiveBannerView.h"
#include "app/MyPageView.h"
#include "app/QuiltraApp.h"
#include "hosting/HostingAPI.h"
#include "live/AdaptiveGridView.h"
#include "live/BroadcasterOnboardingView.h"
#include "live/GoLiveView.h"
#include "live/IcecastStreamer.h"
#include "live/LiveReservationView.h"
#include "live/LiveStore.h"
#include "live/SlotBookingSheet.h"
#include "platform/Defaults.h"
#include "support/AudioDeviceFixtures.h"
#include "support/FakeHostingService.h"
#include "support/IcecastListener.h"
#include "support/IcecastServer.h"
#include "support/MediaFixtures.h"
#include "support/ScreenshotRun.h"
#include "support/TestMain.h"
#include "support/ToneAnalysis.h"
#include "ui/GuideFlags.h"
#include "ui/ToggleSwitch.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

using Response = FakeHttpServer::Response;
using Kind = IcecastStreamer::State::Kind;

namespace
{

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

using screenshots::say;

void shoot(const char* name)
{
    screenshots::shoot(name, 300);
}

void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->clear();
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(field, &event);
}

void reveal(QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(w, 0, 40);
            return;
        }
    }
}

// "3/7(金) 20:00" in Japan time.
QString jstLabel(const QDateTime& utc)
{
    static const char* const days[] = { "月", "火", "水", "木", "金", "土", "日" };
    const QDateTime jst = utc.toTimeZone(QTimeZone(9 * 3600));
    return QStringLiteral("%1/%2(%3) %4")
        .arg(jst.date().month())
        .arg(jst.date().day())
        .arg(s(days[jst.date().dayOfWeek() - 1]))
        .arg(jst.toString(QStringLiteral("HH:mm")));
}

QJsonObject slotJson(const QDateTime& start)
{
    return QJsonObject { { s("startUTC"), start.toString(Qt::ISODate) },
        { s("labelJst"), jstLabel(start) }, { s("durationMin"), 30 }, { s("available"), true } };
}

QJsonObject reservationJson(const QString& id, const QDateTime& start, const QString& title)
{
    return QJsonObject { { s("id"), id }, { s("slotStart"), start.toString(Qt::ISODate) },
        { s("labelJst"), jstLabel(start) }, { s("durationMin"), 30 },
        { s("status"), s("approved") }, { s("title"), title } };
}

template <typename T> T* shown(QWidget* root, const QString& name)
{
    for (T* w : root->findChildren<T*>(name)) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

// The studio link of a reservation's card, once the card is on screen.
QPushButton* studioLinkOf(QWidget* root, const QString& id)
{
    QPushButton* link = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* card : root->findChildren<QWidget*>(s("reservationCard"))) {
                if (card->isVisible() && card->property("reservationId").toString() == id)
                    link = card->findChild<QPushButton*>(s("studioLink"));
            }
            return link != nullptr;
        },
        20000);
    if (!link) {
        say(QStringLiteral("no card for ") + id);
        std::exit(1);
    }
    return link;
}

bool goLive(GoLiveView& view)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!QTest::qWaitFor([&] { return view.startButton()->isEnabled(); }, 20000))
            return false;
        view.startButton()->click();
        if (!QTest::qWaitFor(
                [&] {
                    const Kind k = view.streamer().state().kind;
                    return !view.isConnecting() && (k == Kind::live || k == Kind::failed);
                },
                20000))
            return false;
        if (view.streamer().state().kind == Kind::live)
            return true;
        if (view.streamer().state().message != s("放送枠の時間外です"))
            return false;
        QTest::qWait(500);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::prepareEnvironment();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("orvanta-studio"));
    screenshots::useFolderFrom(argc, argv);
    QTemporaryDir scratch;

    const QString raw = scratch.filePath(QStringLiteral("mic.raw"));
    fixtures::multichannelRaw(raw, 400);
    fixtures::useTestAudioDevices(raw);
    IcecastServer icecast;
    if (!icecast.start()) {
        say(QStringLiteral("icecast2 did not start: ") + icecast.errorLog());
        return 1;
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QTime t = now.time();
    const QDateTime soon(now.date(), QTime(t.hour(), t.minute()), Qt::UTC);
    FakeHostingService service;
    service.reset();
    service.broadcaster = QJsonObject { { s("status"), s("none") } };
    service.reservations = {};
    service.slots = QJsonArray { slotJson(soon.addSecs(120)), slotJson(soon.addDays(1)),
        slotJson(soon.addSecs(3600)), slotJson(soon.addDays(1).addSecs(1800)),
        slotJson(soon.addDays(2)) };
    QJsonObject connection { { s("host"), s("127.0.0.1") }, { s("port"), icecast.port() },
        { s("mount"), icecast.mount() }, { s("username"), icecast.user() },
        { s("password"), icecast.password() }, { s("tls"), false }, { s("format"), s("aac") } };
    for (const char* id : { "res-1", "res-2", "res-3", "res-ending" })
        service.server().route("GET", QByteArray("/api/v1/live/reservations/") + id,
            Response::json(200,
                QJsonDocument(QJsonObject { { s("connection"), connection } })
                    .toJson(QJsonDocument::Compact)));
    {
        Defaults settings;
        service.configure(settings);
        settings.setBool("didOnboard", true);
        guide::recordConsent(settings, false);
    }
    HostingAPI::saveSessionToken(service.sessionToken);

    QuiltraApp app;
    app.start();
    HomeWindow& home = app.home();
    (void)QTest::qWaitForWindowExposed(&home);
    (void)QTest::qWaitFor([&] { return !home.homeView()->isSplashVisible(); }, 20000);
    if (home.whatsNew())
        home.whatsNew()->close();

    // The account page's live row.
    home.homeView()->presentMyPage();
    MyPageView* page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = home.findChild<MyPageView*>()) != nullptr; }, 5000);
    if (!page) {
        say(QStringLiteral("no account page"));
        return 1;
    }
    page->window()->resize(620, 900);
    QTest::qWait(200);
    QWidget* row = page->liveRow();
    reveal(row);
    QTest::qWait(100);
    QWidget* target = row->childAt(row->rect().center());
    QTest::mouseClick(target ? target : row, Qt::LeftButton, {},
        (target ? target : row)->mapFrom(row, row->rect().center()));
    LiveReservationView* live = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (live = page->findChild<LiveReservationView*>()) != nullptr; }, 5000);
    if (!live) {
        say(QStringLiteral("the live row opened nothing"));
        return 1;
    }
    (void)QTest::qWaitFor([&] { return !live->store().isBusy(); }, 20000);
    say(QStringLiteral("status: ") + live->store().broadcaster().status);
    shoot("application-card");

    // Apply.
    shown<QPushButton>(live, s("becomeBroadcaster"))->click();
    BroadcasterOnboardingView* onboarding = live->onboardingSheet();
    (void)QTest::qWaitFor([&] { return !live->store().guidelines().isEmpty(); }, 20000);
    shoot("onboarding-sheet");
    type(onboarding->nameField(), s("　　 "));
    onboarding->consentSwitch()->click();
    say(QStringLiteral("name of spaces, consent on: apply enabled %1")
            .arg(onboarding->applyButton()->isEnabled()));
    type(onboarding->nameField(), s(" 木曜ラジオ そらまめ "));
    shoot("onboarding-filled");
    onboarding->applyButton()->click();
    (void)QTest::qWaitFor([&] { return !live->onboardingSheet(); }, 20000);
    QTest::qWait(200);
    say(QStringLiteral("sent name: [%1]")
            .arg(service.broadcaster.value(s("displayName")).toString()));
    shoot("review-pending");

    // The operators approve; refresh.
    service.broadcaster = QJsonObject { { s("status"), s("approved") } };
    live->findChild<QToolButton*>(s("reload"))->click();
    (void)QTest::qWaitFor([&] { return !live->store().availableSlots().isEmpty(); }, 20000);
    QTest::qWait(200);
    shoot("approved-slots");

    // Book the first chip.
    shown<QPushButton>(live, s("chip"))->click();
    SlotBookingSheet* booking = live->bookingSheet();
    type(booking->titleField(), s(" 金曜の夜ふかしトーク "));
    shoot("booking-sheet");
    booking->bookButton()->click();
    (void)QTest::qWaitFor([&] { return !live->bookingSheet() && !live->store().isBusy(); }, 20000);
    QTest::qWait(200);
    say(QStringLiteral("banner: ") + live->banner().value_or(QString()));
    shoot("booked-banner");

    // A refusal, word for word.
    service.server().route("POST", "/api/v1/live/reservations",
        Response::json(
            409, R"({"code":"weekly_limit","message":"今週の予約上限(1回)に達しています"})"));
    shown<QPushButton>(live, s("chip"))->click();
    live->bookingSheet()->bookButton()->click();
    (void)QTest::qWaitFor([&] { return !live->bookingSheet() && !live->store().isBusy(); }, 20000);
    QTest::qWait(200);
    say(QStringLiteral("banner: ") + live->banner().value_or(QString()));
    shoot("refused-banner");

    // The service asks for the application first.
    service.server().route(
        "POST", "/api/v1/live/reservations", Response::json(403, R"({"code":"onboarding"})"));
    shown<QPushButton>(live, s("chip"))->click();
    live->bookingSheet()->bookButton()->click();
    (void)QTest::qWaitFor([&] { return live->onboardingSheet() != nullptr; }, 20000);
    QTest::qWait(200);
    say(QStringLiteral("needs onboarding: sheet open %1").arg(live->onboardingSheet() != nullptr));
    shoot("needs-onboarding");
    live->onboardingSheet()->close();
    service.server().clearRoutes();
    for (const char* id : { "res-1", "res-2", "res-3", "res-ending" })
        service.server().route("GET", QByteArray("/api/v1/live/reservations/") + id,
            Response::json(200,
                QJsonDocument(QJsonObject { { s("connection"), connection } })
                    .toJson(QJsonDocument::Compact)));

    // A later booked slot: the studio waits.
    service.reservations.append(
        reservationJson(s("res-2"), soon.addSecs(3 * 3600 + 300), s("深夜の部")));
    live->refreshStore();
    (void)QTest::qWaitFor([&] { return !live->store().isBusy(); }, 20000);
    QTest::qWait(200);
    shoot("reservations");
    studioLinkOf(live, s("res-2"))->click();
    QTest::qWait(200);
    say(QStringLiteral("waiting studio: %1 / %2 / %3")
            .arg(live->studio()->stateLabel()->text(), live->studio()->statusLabel()->text(),
                live->studio()->startButton()->text()));
    shoot("studio-waiting");
    live->closeStudio();
    (void)QTest::qWaitFor([&] { return !live->store().isBusy(); }, 20000);

    // The booked slot two minutes away: its studio is open.
    studioLinkOf(live, s("res-1"))->click();
    QTest::qWait(200);
    GoLiveView* studio = live->studio();
    say(QStringLiteral("open studio: %1 / %2 / %3")
            .arg(studio->stateLabel()->text(), studio->statusLabel()->text(),
                studio->startButton()->text()));
    shoot("studio-ready");
    const QString pad = scratch.filePath(QStringLiteral("ぴんぽん.wav"));
    fixtures::tone(pad, 1.5, 2000, 44100, 1, 0.4);
    if (!goLive(*studio)) {
        say(QStringLiteral("not live: ") + studio->streamer().state().message);
        return 1;
    }
    studio->importPadFile({ pad });
    QTest::qWait(300);
    shoot("on-air-pads");
    const double rate = studio->streamer().sampleRate();
    IcecastListener listener(icecast.port(), icecast.mount());
    (void)QTest::qWaitFor([&] { return listener.seconds(rate) > 1.0; }, 20000);
    auto* last
        = qobject_cast<QPushButton*>(studio->padGrid()->tile(studio->padGrid()->tileCount() - 1));
    say(QStringLiteral("pads: %1, pressing %2")
            .arg(studio->padGrid()->tileCount())
            .arg(last->text()));
    last->click();
    (void)QTest::qWaitFor([&] { return listener.seconds(rate) > 5.0; }, 60000);
    const QString capture = scratch.filePath(QStringLiteral("listener.aac"));
    {
        QFile out(capture);
        out.open(QIODevice::WriteOnly);
        out.write(listener.frames());
    }
    const testsupport::Heard heard
        = testsupport::listen(testsupport::decodeAudio(capture, rate).samples, rate);
    say(QStringLiteral("listener heard the pad's 2 kHz in %1 runs, %2 windows of 50 ms")
            .arg(heard.jingleRuns)
            .arg(heard.jingleWindows));
    studio->stopButton()->click();
    QTest::qWait(200);
    say(QStringLiteral("stopped: %1").arg(studio->startButton()->text()));
    shoot("stopped-restart");
    live->closeStudio();
    (void)QTest::qWaitFor([&] { return !live->store().isBusy(); }, 20000);

    // A slot that ends in a minute, on air until its end.
    const QDateTime endingStart = QDateTime::currentDateTimeUtc().addSecs(-29 * 60 - 15);
    service.reservations.append(reservationJson(s("res-ending"), endingStart, s("終わりかけの枠")));
    live->refreshStore();
    (void)QTest::qWaitFor([&] { return !live->store().isBusy(); }, 20000);
    studioLinkOf(live, s("res-ending"))->click();
    QTest::qWait(200);
    studio = live->studio();
    if (goLive(*studio)) {
        shoot("ending-on-air");
        (void)QTest::qWaitFor([&] { return studio->endedBySlot(); }, 120000);
        QTest::qWait(300);
        say(QStringLiteral("slot over: %1 / %2")
                .arg(studio->statusLabel()->text(), studio->startButton()->text()));
        shoot("ended-by-slot");
    }
    live->closeStudio();
    (void)QTest::qWaitFor([&] { return !live->store().isBusy(); }, 20000);

    // A failed refresh shows the store's error in red.
    service.server().route(
        "GET", "/api/v1/live/slots", Response::json(500, R"({"message":"メンテナンス中です"})"));
    live->refreshStore();
    (void)QTest::qWaitFor([&] { return !live->store().isBusy(); }, 20000);
    QTest::qWait(200);
    say(QStringLiteral("error: ") + live->errorLabel()->text());
    reveal(live->errorLabel());
    shoot("refresh-error");
    page->window()->close();
    QTest::qWait(300);

    // The home window's banner opens the studio in a sheet.
    service.server().clearRoutes();
    home.homeView()->refreshLive();
    (void)QTest::qWaitFor([&] { return home.homeView()->liveBanner()->isVisible(); }, 20000);
    shoot("home-banner");
    LiveBannerView* banner = home.homeView()->liveBanner();
    QTest::mouseClick(banner, Qt::LeftButton, {}, banner->rect().center());
    QTest::qWait(500);
    GoLiveView* sheetStudio = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = w->findChild<GoLiveView*>(); found && w->isVisible())
            sheetStudio = found;
    }
    say(QStringLiteral("home sheet studio: %1").arg(sheetStudio != nullptr));
    shoot("home-studio-sheet");
    if (sheetStudio)
        sheetStudio->window()->close();
    QTest::qWait(300);
    icecast.kill();
    return 0;
}
