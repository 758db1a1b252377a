#include "live/GoLiveView.h"

#include "hosting/HostingAPI.h"
#include "library/SoundPresetLibrary.h"
#include "live/AdaptiveGridView.h"
#include "live/IcecastStreamer.h"
#include "live/LiveStore.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "support/AudioDeviceFixtures.h"
#include "support/FakeHostingService.h"
#include "support/IcecastListener.h"
#include "support/IcecastServer.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "support/ToneAnalysis.h"

#include <QAccessible>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using Kind = IcecastStreamer::State::Kind;
using Response = FakeHttpServer::Response;

namespace
{

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

const QDateTime kStart(QDate(2025, 3, 7), QTime(11, 0), Qt::UTC);

LiveReservation reservation(
    const QString& start = s("2025-03-07T20:00:00+09:00"), qint64 minutes = 30)
{
    LiveReservation r;
    r.id = s("res-1");
    r.slotStart = start;
    r.labelJst = s("3/7(金) 20:00");
    r.durationMin = minutes;
    r.status = s("approved");
    r.title = s("金曜の夜ふかし");
    return r;
}

} // namespace

class TestGoLiveView : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    IcecastServer m_server;
    FakeHostingService m_service;
    Defaults m_defaults;
    std::unique_ptr<NotificationCenter> m_center;
    std::unique_ptr<LiveStore> m_store;
    QDateTime m_now;

    FakeHttpServer& server() { return m_service.server(); }

    qsizetype requestsTo(const QByteArray& path) { return server().requestsTo(path).size(); }

    // The go-live answer for res-1: the test server's mount, with the password and
    // opening jingle given.
    void answerGoLive(const QString& password = QStringLiteral("mount-secret"),
        const std::optional<QString>& jingle = std::nullopt)
    {
        QJsonObject connection { { s("host"), s("127.0.0.1") }, { s("port"), m_server.port() },
            { s("mount"), m_server.mount() }, { s("username"), m_server.user() },
            { s("password"), password }, { s("tls"), false }, { s("format"), s("aac") } };
        QJsonObject info { { s("connection"), connection } };
        if (jingle)
            info.insert(s("openingJingleURL"), *jingle);
        server().route("GET", "/api/v1/live/reservations/res-1",
            Response::json(200, QJsonDocument(info).toJson(QJsonDocument::Compact)));
    }

    std::unique_ptr<GoLiveView> studio(const LiveReservation& r = reservation())
    {
        auto view = std::make_unique<GoLiveView>(
            r, *m_store, m_defaults, nullptr, [this] { return m_now; });
        view->resize(520, 860);
        view->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(view.get())); }();
        return view;
    }

    // Presses the start button until the stream is live. icecast2 frees a mount a moment
    // after its source left, so a start right after an earlier broadcast may be refused as
    // the slot being taken; that refusal is retried for a while.
    bool goLive(GoLiveView& view)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!QTest::qWaitFor([&] { return view.startButton()->isEnabled(); }, 20000))
                return false;
            view.startButton()->click();
            const bool settled = QTest::qWaitFor(
                [&] {
                    const Kind k = view.streamer().state().kind;
                    return !view.isConnecting() && (k == Kind::live || k == Kind::failed);
                },
                20000);
            if (!settled)
                return false;
            const Kind reached = view.streamer().state().kind;
            if (reached == Kind::live)
                return true;
            if (view.streamer().state().message != s("放送枠の時間外です"))
                return false;
            QTest::qWait(500);
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("mic.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 300));
        fixtures::useTestAudioDevices(raw);
        QVERIFY2(m_server.start(), qPrintable(m_server.errorLog()));
        m_service.configure(m_defaults);
        // An empty library: no built-in sounds in a test program, and the pads start empty.
        m_defaults.setBool(kDidSeedSoundsKey, true);
        m_center = std::make_unique<NotificationCenter>(
            m_dir.filePath(QStringLiteral("notifications.json")),
            [] { return QDateTime::currentDateTime(); });
    }
    void cleanupTestCase() { m_server.kill(); }
    void init()
    {
        m_service.reset();
        HostingAPI::saveSessionToken(m_service.sessionToken);
        m_store = std::make_unique<LiveStore>(*m_center);
        m_now = kStart;
        answerGoLive();
    }
    void cleanup() { m_store.reset(); }

    // A pad named "Q&A" reads so, and Alt+A fires no pad on air.
    void padNamesShowAsTyped()
    {
        auto view = studio();
        SoundPreset preset;
        preset.name = s("Q&A");
        preset.fileName = QStringLiteral("qa.wav");
        saveSoundPresets(m_defaults, { preset });
        view->loadPads();
        saveSoundPresets(m_defaults, {});
        auto* pad = qobject_cast<QPushButton*>(view->padGrid()->tile(0));
        QVERIFY(pad);
        QVERIFY(pad->shortcut().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(pad)->text(QAccessible::Name), s("Q&A"));
    }

    // A pad narrower than its sound's name shows the name cut with "…" instead of
    // clipped mid-character, and still answers to the whole name.
    void longPadNameIsCut()
    {
        const QString name = s("オープニングジングル・ロングバージョン・2025年春の特別編");
        auto view = studio();
        QVERIFY2(goLive(*view), qPrintable(view->streamer().state().message));
        SoundPreset preset;
        preset.name = name;
        preset.fileName = QStringLiteral("long.wav");
        saveSoundPresets(m_defaults, { preset });
        view->loadPads();
        saveSoundPresets(m_defaults, {});
        auto* pad = qobject_cast<QPushButton*>(view->padGrid()->tile(0));
        QVERIFY(pad);
        QTRY_VERIFY(pad->isVisible() && pad->width() > 0);
        QTRY_VERIFY(pad->fontMetrics().horizontalAdvance(pad->text())
            <= pad->width() - 2 * 8 - pad->iconSize().width());
        QVERIFY(pad->text().endsWith(QChar(0x2026)));
        QCOMPARE(QAccessible::queryAccessibleInterface(pad)->text(QAccessible::Name), name);
        view->stopBroadcast();
    }

    // Before the studio opens, then at its opening, then with a start that cannot be read.
    void waitingAndOpening()
    {
        m_now = kStart.addSecs(-545);
        auto view = studio();
        QCOMPARE(view->stateLabel()->text(), s("待機中"));
        QCOMPARE(view->statusLabel()->text(), s("開始まで 9:05"));
        QCOMPARE(view->startButton()->text(), s("まだ開始できません"));
        QVERIFY(!view->startButton()->isEnabled());
        QVERIFY(!view->padPanel()->isVisibleTo(view.get()));
        QVERIFY(!view->errorLabel()->isVisibleTo(view.get()));

        m_now = kStart.addSecs(-300);
        view->handleClockTick(m_now);
        QCOMPARE(view->stateLabel()->text(), s("準備完了"));
        QCOMPARE(view->statusLabel()->text(), s("枠内 ・ 残り 35:00(再開できます)"));
        QCOMPARE(view->startButton()->text(), s("生放送を開始"));
        QVERIFY(view->startButton()->isEnabled());

        auto unreadable = studio(reservation(s("2025-03-07 20:00")));
        QCOMPARE(unreadable->stateLabel()->text(), s("待機中"));
        QCOMPARE(unreadable->statusLabel()->text(), QString());
        QVERIFY(!unreadable->startButton()->isEnabled());
    }

    // The screen's own clock moves it: its timer reads the given clock every second.
    void clockTicks()
    {
        m_now = kStart.addSecs(-301);
        auto view = studio();
        QCOMPARE(view->stateLabel()->text(), s("待機中"));
        m_now = kStart.addSecs(-300);
        QTRY_COMPARE_WITH_TIMEOUT(view->stateLabel()->text(), s("準備完了"), 10000);
        QCOMPARE(view->now(), m_now);
    }

    // No connection in the answer, or no session: nothing starts and nothing is said.
    void withoutConnectionNothingStarts()
    {
        server().route("GET", "/api/v1/live/reservations/res-1", Response::json(200, "{}"));
        auto view = studio();
        view->startButton()->click();
        QVERIFY(view->isConnecting());
        QVERIFY(!view->startButton()->isEnabled());
        QTRY_VERIFY(!view->isConnecting());
        QCOMPARE(requestsTo("/api/v1/live/reservations/res-1"), 1);
        QCOMPARE(view->streamer().state().kind, Kind::idle);
        QVERIFY(!view->errorLabel()->isVisibleTo(view.get()));
        QVERIFY(view->startButton()->isEnabled());

        HostingAPI::deleteSessionToken();
        view->startButton()->click();
        QTRY_VERIFY(!view->isConnecting());
        QCOMPARE(requestsTo("/api/v1/live/reservations/res-1"), 1);
        QCOMPARE(view->streamer().state().kind, Kind::idle);
        QVERIFY(!view->errorLabel()->isVisibleTo(view.get()));
    }

    // On air with the pad panel; an imported pad is heard by a listener; the opening
    // jingle is fetched once per connect; stopping offers to start again.
    void onAirWithPads()
    {
        const QString jingle = m_service.server().baseUrl() + s("/files/generated.mp3");
        answerGoLive(QStringLiteral("mount-secret"), jingle);
        const QString pad = m_dir.filePath(QStringLiteral("ぴんぽん.wav"));
        QVERIFY(fixtures::tone(pad, 1.5, 2000, 44100, 1, 0.4));
        auto view = studio();
        QVERIFY2(goLive(*view), qPrintable(view->streamer().state().message));
        QCOMPARE(view->stateLabel()->text(), s("ON AIR"));
        QCOMPARE(view->remainingLabel()->text(), s("残り 30:00"));
        QVERIFY(view->elapsedLabel()->text().startsWith(s("経過 0:0")));
        QVERIFY(view->padPanel()->isVisibleTo(view.get()));
        QVERIFY(view->padEmptyLabel()->isVisibleTo(view.get()));
        QVERIFY(view->stopButton()->isVisibleTo(view.get()));
        QVERIFY(!view->startButton()->isVisibleTo(view.get()));
        QVERIFY(view->hasGoneLive());
        QTRY_COMPARE(requestsTo("/files/generated.mp3"), 1);

        view->importPadFile({ pad });
        QCOMPARE(view->jingles().size(), 1);
        QCOMPARE(view->jingles().last().name, s("ぴんぽん"));
        QCOMPARE(view->jingles().last().kind, SoundPresetKind::SoundEffect);
        auto* padButton = qobject_cast<QPushButton*>(view->padGrid()->tile(0));
        QVERIFY(padButton);
        QCOMPARE(padButton->text(), s("ぴんぽん"));
        QCOMPARE(padButton->property("padSymbol").toString(), s("bell"));
        QVERIFY(!view->padEmptyLabel()->isVisibleTo(view.get()));
        // On a short sheet the pads scroll; "放送を終了" stays in sight.
        view->resize(520, 590);
        QTRY_VERIFY(view->rect().contains(
            QRect(view->stopButton()->mapTo(view.get(), QPoint()), view->stopButton()->size())));
        QVERIFY(view->stopButton()->isVisible());

        const double rate = view->streamer().sampleRate();
        IcecastListener listener(m_server.port(), m_server.mount());
        QTRY_VERIFY_WITH_TIMEOUT(listener.seconds(rate) > 1.0, 20000);
        padButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(listener.seconds(rate) > 5.0, 60000);
        const QString capture = m_dir.filePath(QStringLiteral("pad.aac"));
        QFile out(capture);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(listener.frames());
        out.close();
        const testsupport::Heard heard
            = testsupport::listen(testsupport::decodeAudio(capture, rate).samples, rate);
        QCOMPARE(heard.jingleRuns, 1);
        QVERIFY2(heard.jingleWindows >= 25 && heard.jingleWindows <= 32,
            qPrintable(QString::number(heard.jingleWindows)));

        view->stopButton()->click();
        QCOMPARE(view->streamer().state().kind, Kind::idle);
        QCOMPARE(view->startButton()->text(), s("生放送を再開"));
        QVERIFY(view->startButton()->isEnabled());
        QVERIFY(!view->padPanel()->isVisibleTo(view.get()));
        QCOMPARE(view->statusLabel()->text(), s("枠内 ・ 残り 30:00(再開できます)"));

        QVERIFY2(goLive(*view), qPrintable(view->streamer().state().message));
        QTRY_COMPARE(requestsTo("/files/generated.mp3"), 2);
    }

    // An opening-jingle address that is no web address is skipped.
    void badJingleAddressIsSkipped()
    {
        answerGoLive(QStringLiteral("mount-secret"), s("file:///etc/passwd"));
        auto view = studio();
        QVERIFY2(goLive(*view), qPrintable(view->streamer().state().message));
        QTest::qWait(200);
        QCOMPARE(view->streamer().state().kind, Kind::live);
        QCOMPARE(requestsTo("/files/generated.mp3"), 0);
        view->stopBroadcast();
    }

    // The first tick at or after the slot's end stops the broadcast for good.
    void slotEndStopsTheBroadcast()
    {
        m_now = kStart.addSecs(29 * 60);
        auto view = studio();
        QVERIFY2(goLive(*view), qPrintable(view->streamer().state().message));
        view->handleClockTick(kStart.addSecs(30 * 60 - 1));
        QCOMPARE(view->streamer().state().kind, Kind::live);
        QCOMPARE(view->remainingLabel()->text(), s("残り 0:01"));
        m_now = kStart.addSecs(30 * 60);
        view->handleClockTick(m_now);
        QCOMPARE(view->streamer().state().kind, Kind::idle);
        QVERIFY(view->endedBySlot());
        QCOMPARE(view->statusLabel()->text(), s("枠が終了しました"));
        QCOMPARE(view->startButton()->text(), s("枠が終了しました"));
        QVERIFY(!view->startButton()->isEnabled());
        m_now = kStart.addSecs(30 * 60 + 1);
        view->handleClockTick(m_now);
        QCOMPARE(view->statusLabel()->text(), s("枠が終了しました"));
        QVERIFY(!view->startButton()->isEnabled());
    }

    // A refused connection shows the streamer's words; the next press fetches again and
    // starts anew from the failed state.
    void failureThenRetry()
    {
        answerGoLive(QStringLiteral("wrong"));
        auto view = studio();
        QVERIFY(!goLive(*view));
        QCOMPARE(view->stateLabel()->text(), s("エラー"));
        QVERIFY(view->errorLabel()->isVisibleTo(view.get()));
        QCOMPARE(view->errorLabel()->text(), s("認証に失敗しました(枠の資格情報が無効)"));
        QCOMPARE(view->startButton()->text(), s("生放送を開始"));
        QVERIFY(view->startButton()->isEnabled());

        answerGoLive();
        QVERIFY2(goLive(*view), qPrintable(view->streamer().state().message));
        QVERIFY(!view->errorLabel()->isVisibleTo(view.get()));
        view->stopBroadcast();
    }

    // Closing the sheet, or hiding the screen, ends the broadcast.
    void leavingStopsTheBroadcast()
    {
        QWidget home;
        home.resize(600, 800);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        QPointer<QDialog> sheet = GoLiveView::presentSheet(
            reservation(), *m_store, m_defaults, &home, [this] { return m_now; });
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->windowTitle(), s("生放送"));
        GoLiveView* view = sheet->findChild<GoLiveView*>();
        QVERIFY(view);
        QVERIFY2(goLive(*view), qPrintable(view->streamer().state().message));
        QList<Kind> states;
        connect(&view->streamer(), &IcecastStreamer::stateChanged, this,
            [&states, streamer = &view->streamer()] { states << streamer->state().kind; });
        sheet->findChild<QToolButton*>(s("closeSheet"))->click();
        QTRY_VERIFY(!sheet);
        QCOMPARE(states.value(states.size() - 1, Kind::live), Kind::idle);

        auto hidden = studio();
        QVERIFY2(goLive(*hidden), qPrintable(hidden->streamer().state().message));
        hidden->hide();
        QCOMPARE(hidden->streamer().state().kind, Kind::idle);
    }
};

QUILTRA_TEST_MAIN(TestGoLiveView)
#include "tst_GoLiveView.moc"
