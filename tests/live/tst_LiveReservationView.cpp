#include "live/LiveReservationView.h"

#include "hosting/HostingAPI.h"
#include "live/AdaptiveGridView.h"
#include "live/BroadcasterOnboardingView.h"
#include "live/GoLiveView.h"
#include "live/LiveStore.h"
#include "live/LiveWidgets.h"
#include "live/SlotBookingSheet.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "support/FakeHostingService.h"
#include "support/TestMain.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using Response = FakeHttpServer::Response;

namespace
{

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

const QString kCreated = s("予約しました。枠の時間になったら「生放送する」から配信できます。");

QJsonObject slotJson(const QString& start, const QString& label)
{
    return QJsonObject { { s("startUTC"), start }, { s("labelJst"), label },
        { s("durationMin"), 30 }, { s("available"), true } };
}

QJsonObject reservationJson(const QString& id, const QDateTime& start,
    const std::optional<QString>& title = std::nullopt, const QString& status = s("approved"))
{
    QJsonObject r { { s("id"), id }, { s("slotStart"), start.toString(Qt::ISODate) },
        { s("labelJst"), QString(s("ラベル ") + id) }, { s("durationMin"), 30 },
        { s("status"), status } };
    if (title)
        r.insert(s("title"), *title);
    return r;
}

// The visible texts of the labels under root, in order.
QStringList texts(const QWidget* root)
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            out << label->text();
    }
    return out;
}

template <typename T> QList<T*> visible(const QWidget* root, const QString& name)
{
    QList<T*> out;
    for (T* w : root->findChildren<T*>(name)) {
        if (w->isVisibleTo(root))
            out << w;
    }
    return out;
}

// Typing as an input method does (the text arrives whole).
void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(field, &event);
}

} // namespace

class TestLiveReservationView : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    FakeHostingService m_service;
    Defaults m_defaults;
    std::unique_ptr<NotificationCenter> m_center;
    std::unique_ptr<LiveReservationView> m_view;

    FakeHttpServer& server() { return m_service.server(); }

    qsizetype requestsTo(const QByteArray& method, const QByteArray& path)
    {
        qsizetype n = 0;
        for (const FakeHttpServer::Request& r : server().requests())
            n += r.method == method && r.path == path;
        return n;
    }

    QJsonObject lastBooking()
    {
        QJsonObject body;
        for (const FakeHttpServer::Request& r : server().requestsTo("/api/v1/live/reservations")) {
            if (r.method == "POST")
                body = QJsonDocument::fromJson(r.body).object();
        }
        return body;
    }

    // Shows the screen and waits for its first load.
    LiveReservationView& open()
    {
        m_view = std::make_unique<LiveReservationView>(*m_center, m_defaults);
        m_view->resize(560, 800);
        m_view->show();
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
            QTRY_VERIFY(requestsTo("GET", "/api/v1/live/reservations") >= 1);
            QTRY_VERIFY(!m_view->store().isBusy());
            // Cards the last change put in the layout are shown by a queued call.
            QCoreApplication::sendPostedEvents();
        }();
        return *m_view;
    }

    QPushButton* chip(const QString& day, const QString& time)
    {
        for (QWidget* group : visible<QWidget>(m_view.get(), s("dayGroup"))) {
            if (group->findChild<QLabel*>(s("dayLabel"))->text() != day)
                continue;
            for (QPushButton* c : visible<QPushButton>(group, s("chip"))) {
                if (c->text() == time)
                    return c;
            }
        }
        return nullptr;
    }

    // Books the first chip with a title through the sheet and waits for the outcome.
    void bookFirstChip(const QString& title = {})
    {
        // After a booking the slots are fetched again; the chips return with them.
        QList<QPushButton*> chips;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(chips = visible<QPushButton>(m_view.get(), s("chip"))).isEmpty(), 10000);
        chips.first()->click();
        QPointer<SlotBookingSheet> sheet = m_view->bookingSheet();
        QVERIFY(sheet && sheet->isVisible());
        type(sheet->titleField(), title);
        sheet->bookButton()->click();
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QTRY_VERIFY(!m_view->store().isBusy());
    }

private Q_SLOTS:
    void initTestCase() { m_service.configure(m_defaults); }
    void init()
    {
        m_service.reset();
        m_service.configure(m_defaults);
        HostingAPI::saveSessionToken(m_service.sessionToken);
        m_center = std::make_unique<NotificationCenter>(
            m_dir.filePath(QStringLiteral("notifications.json")),
            [] { return QDateTime::currentDateTime(); });
    }
    void cleanup()
    {
        m_view.reset();
        m_center.reset();
    }

    // A new user applies: guidelines, name and consent; the screen then shows the review.
    void applyingShowsTheReview()
    {
        m_service.broadcaster = QJsonObject { { s("status"), s("none") } };
        LiveReservationView& view = open();
        QCOMPARE(visible<QWidget>(&view, s("applicationCard")).size(), 1);
        QVERIFY(texts(&view).contains(
            s("出演には初回のオンボーディング(ガイドライン同意)が必要です。")));
        visible<QPushButton>(&view, s("becomeBroadcaster")).value(0)->click();

        QPointer<BroadcasterOnboardingView> sheet = view.onboardingSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QTRY_COMPARE(sheet->guidelinesLabel()->text(), s("放送ガイドラインを守ってください。"));
        QVERIFY(!sheet->applyButton()->isEnabled());
        type(sheet->nameField(), s("　 \t"));
        sheet->consentSwitch()->click();
        QVERIFY(!sheet->applyButton()->isEnabled());
        sheet->nameField()->clear();
        type(sheet->nameField(), s(" そらまめ 2 "));
        QVERIFY(sheet->applyButton()->isEnabled());
        sheet->consentSwitch()->click();
        QVERIFY(!sheet->applyButton()->isEnabled());
        sheet->consentSwitch()->click();
        sheet->applyButton()->click();
        QTRY_VERIFY(!sheet || !sheet->isVisible());

        QCOMPARE(m_service.broadcaster.value(s("displayName")).toString(), s("そらまめ 2"));
        QTRY_COMPARE(visible<QWidget>(&view, s("reviewCard")).size(), 1);
        QVERIFY(texts(&view).contains(s("審査中です")));
        QVERIFY(visible<QWidget>(&view, s("applicationCard")).isEmpty());
    }

    // Server texts stay plain text; a refused application keeps the sheet and its input.
    void refusedApplicationStaysOnTheSheet()
    {
        m_service.broadcaster = QJsonObject { { s("status"), s("rejected") } };
        server().route("GET", "/api/v1/live/onboarding",
            Response::json(200,
                R"({"broadcaster":{"status":"rejected"},"guidelines":"<b>守る</b>\n二行目"})"));
        server().route("POST", "/api/v1/live/onboarding",
            Response::json(500, R"({"message":"<i>混雑</i>しています"})"));
        LiveReservationView& view = open();
        QVERIFY(texts(&view).contains(
            s("前回の申請は承認されませんでした。内容を見直して再申請できます。")));
        view.presentOnboarding();
        QPointer<BroadcasterOnboardingView> sheet = view.onboardingSheet();
        QTRY_COMPARE(sheet->guidelinesLabel()->text(), s("<b>守る</b>\n二行目"));
        QCOMPARE(sheet->guidelinesLabel()->textFormat(), Qt::PlainText);
        type(sheet->nameField(), s("そらまめ"));
        sheet->consentSwitch()->click();
        sheet->applyButton()->click();
        QTRY_VERIFY(sheet->errorLabel()->isVisibleTo(sheet));
        QCOMPARE(sheet->errorLabel()->text(), s("サーバーエラー(500): <i>混雑</i>しています"));
        QCOMPARE(sheet->errorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->nameField()->text(), s("そらまめ"));
        QVERIFY(sheet->consentSwitch()->isChecked());
    }

    // Open slots by day, a chip to the sheet, a blank title sent as none, the banner.
    void bookingAChip()
    {
        m_service.slots = QJsonArray { slotJson(s("2025-03-07T11:00:00Z"), s("3/7(金) 20:00")),
            slotJson(s("2025-03-08T11:00:00Z"), s("3/8(土) 20:00")),
            slotJson(s("2025-03-07T12:00:00Z"), s("3/7(金) 21:00")) };
        m_service.reservations = {};
        LiveReservationView& view = open();
        QStringList days;
        for (QWidget* group : visible<QWidget>(&view, s("dayGroup")))
            days << group->findChild<QLabel*>(s("dayLabel"))->text();
        QCOMPARE(days, (QStringList { s("3/7(金)"), s("3/8(土)") }));
        QVERIFY(chip(s("3/7(金)"), s("20:00")) && chip(s("3/7(金)"), s("21:00")));
        QVERIFY(chip(s("3/8(土)"), s("20:00")));
        QVERIFY(visible<QWidget>(&view, s("reservations")).isEmpty());

        chip(s("3/7(金)"), s("21:00"))->click();
        QPointer<SlotBookingSheet> sheet = view.bookingSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(view.pendingSlot()->startUTC, s("2025-03-07T12:00:00Z"));
        QCOMPARE(sheet->titleField()->text(), QString());
        QCOMPARE(sheet->showPicker()->currentText(), s("わたしの番組"));
        sheet->showPicker()->setCurrentIndex(0); // 番組なし
        type(sheet->titleField(), s("　 "));
        QTest::keyClick(sheet->titleField(), Qt::Key_Return);
        QTest::qWait(50);
        QCOMPARE(requestsTo("POST", "/api/v1/live/reservations"), 0);
        QVERIFY(sheet->isVisible());
        sheet->bookButton()->click();
        QTRY_VERIFY(!sheet);
        QVERIFY(!view.pendingSlot());

        const QJsonObject body = lastBooking();
        QCOMPARE(body.value(s("slotStartUTC")).toString(), s("2025-03-07T12:00:00Z"));
        QVERIFY(!body.contains(s("title")));
        QVERIFY(!body.contains(s("showSlug")));
        QTRY_COMPARE(view.bannerLabel()->text(), kCreated);
        QVERIFY(view.bannerLabel()->isVisibleTo(&view));
        QTRY_COMPARE(visible<QWidget>(&view, s("reservationCard")).size(), 1);

        // Selecting again starts over: empty title, the first show.
        chip(s("3/8(土)"), s("20:00"))->click();
        sheet = view.bookingSheet();
        QCOMPARE(sheet->titleField()->text(), QString());
        QCOMPARE(sheet->showPicker()->currentText(), s("わたしの番組"));
        type(sheet->titleField(), s(" 夜 "));
        sheet->bookButton()->click();
        QTRY_VERIFY(!sheet);
        const QJsonObject second = lastBooking();
        QCOMPARE(second.value(s("title")).toString(), s("夜"));
        QCOMPARE(second.value(s("showSlug")).toString(), s("my-show"));
    }

    // The user without shows gets no show block and books without one.
    void noShowsNoPicker()
    {
        m_service.shows = {};
        LiveReservationView& view = open();
        visible<QPushButton>(&view, s("chip")).value(0)->click();
        QVERIFY(view.bookingSheet());
        QVERIFY(!view.bookingSheet()->showPicker());
        QVERIFY(!view.selectedShowSlug());
        view.bookingSheet()->close();
        QVERIFY(!view.pendingSlot());
    }

    // Shows that arrive while the sheet is open bring the show block, with no show
    // chosen; the one picked then goes with the booking.
    void showsArrivingLaterBringThePicker()
    {
        const QJsonArray shows = m_service.shows;
        m_service.shows = {};
        LiveReservationView& view = open();
        const QList<QPushButton*> chips = visible<QPushButton>(&view, s("chip"));
        QVERIFY(!chips.isEmpty());
        chips.first()->click();
        QPointer<SlotBookingSheet> sheet = view.bookingSheet();
        QVERIFY(sheet && !sheet->showPicker());

        m_service.shows = shows;
        view.refreshStore();
        QTRY_VERIFY(sheet->showPicker() && sheet->showPicker()->isVisible());
        QCOMPARE(sheet->showPicker()->currentText(), s("番組なし"));
        QVERIFY(!view.selectedShowSlug());
        QTRY_VERIFY(sheet->bookButton()->isEnabled());
        sheet->showPicker()->setCurrentIndex(1);
        QCOMPARE(sheet->showPicker()->currentText(), s("わたしの番組"));
        sheet->bookButton()->click();
        QTRY_VERIFY(!sheet);
        QCOMPARE(lastBooking().value(s("showSlug")).toString(), s("my-show"));
    }

    // Each outcome lands on the screen once the sheet has gone.
    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("banner"); // empty: none shown
        QTest::addColumn<bool>("onboarding");
        QTest::newRow("refused, reason word for word")
            << 409
            << QByteArray(R"({"code":"slot_taken","message":"この枠は <b>埋まり</b>ました"})")
            << s("この枠は <b>埋まり</b>ました") << false;
        QTest::newRow("needs onboarding")
            << 403 << QByteArray(R"({"code":"onboarding_required"})") << QString() << true;
        QTest::newRow("onboarding pending")
            << 403 << QByteArray(R"({"code":"onboarding_pending"})") << QString() << false;
    }
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        LiveReservationView& view = open();
        bookFirstChip();
        QTRY_COMPARE(view.bannerLabel()->text(), kCreated);

        server().route("POST", "/api/v1/live/reservations", Response::json(status, answer));
        bookFirstChip();
        QFETCH(QString, banner);
        QFETCH(bool, onboarding);
        QTRY_COMPARE(view.banner().value_or(QString()), banner);
        QCOMPARE(view.bannerLabel()->isVisibleTo(&view), !banner.isEmpty());
        QCOMPARE(view.bannerLabel()->textFormat(), Qt::PlainText);
        if (onboarding)
            QTRY_VERIFY(view.onboardingSheet() && view.onboardingSheet()->isVisible());
        else
            QVERIFY(!view.onboardingSheet());
    }

    // A booking whose answer cannot be read keeps the banner and shows the store's error.
    void failedBookingShowsTheError()
    {
        LiveReservationView& view = open();
        bookFirstChip();
        QTRY_COMPARE(view.bannerLabel()->text(), kCreated);
        server().route("POST", "/api/v1/live/reservations", Response::json(201, R"({"id":7})"));
        bookFirstChip();
        QTRY_VERIFY(view.errorLabel()->isVisibleTo(&view));
        QVERIFY(!view.errorLabel()->text().isEmpty());
        QCOMPARE(view.errorLabel()->palette().color(QPalette::WindowText), livescreen::liveRed());
        QCOMPARE(view.bannerLabel()->text(), kCreated);
        QVERIFY(!view.bookingSheet());
    }

    // Reserved slots: the open one can go live; the trash cancels without a question.
    void reservationCards()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        m_service.reservations
            = QJsonArray { reservationJson(s("r-open"), now.addSecs(-60), s("夜の部")),
                  reservationJson(s("r-later"), now.addDays(2)),
                  reservationJson(s("r-pending"), now.addDays(3), std::nullopt, s("pending")) };
        m_service.slots = {};
        LiveReservationView& view = open();
        QTRY_VERIFY(texts(&view).contains(s("空き枠がありません。")));
        const QList<QWidget*> cards = visible<QWidget>(&view, s("reservationCard"));
        QCOMPARE(cards.size(), 2);
        QVERIFY(texts(cards[0]).contains(s("夜の部")));
        QVERIFY(texts(cards[0]).contains(s("放送可能")));
        QCOMPARE(cards[0]->findChild<QPushButton*>(s("studioLink"))->text(), s("生放送する"));
        QVERIFY(texts(cards[1]).contains(s("生放送")));
        QVERIFY(!texts(cards[1]).contains(s("放送可能")));
        QCOMPARE(cards[1]->findChild<QPushButton*>(s("studioLink"))->text(), s("スタジオを開く"));

        cards[1]->findChild<QPushButton*>(s("cancelReservation"))->click();
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_COMPARE(requestsTo("DELETE", "/api/v1/live/reservations/r-later"), 1);
        QTRY_COMPARE(visible<QWidget>(&view, s("reservationCard")).size(), 1);
    }

    // A programme title longer than the card is wide wraps: the badge, the studio link
    // and the trash button stay inside the screen.
    void longTitleKeepsTheCardsControlsInSight()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString title = s("金曜の夜ふかしトーク 特別編 リスナーから届いたお便りを朝まで全部"
                                "読み切る三時間スペシャル");
        m_service.reservations
            = QJsonArray { reservationJson(s("r-open"), now.addSecs(-60), title) };
        m_service.slots = {};
        LiveReservationView& view = open();
        // As wide as the account page's sheet that pushes the screen.
        view.resize(520, 800);
        const QList<QWidget*> cards = visible<QWidget>(&view, s("reservationCard"));
        QCOMPARE(cards.size(), 1);
        QVERIFY(texts(cards[0]).contains(title));
        const auto inSight = [&view](const QWidget* w) {
            return w && w->isVisible()
                && view.rect().contains(QRect(w->mapTo(&view, QPoint()), w->size()));
        };
        // The layout settles after the resize.
        QTRY_VERIFY(inSight(cards[0]));
        QVERIFY(inSight(cards[0]->findChild<QPushButton*>(s("cancelReservation"))));
        QVERIFY(inSight(cards[0]->findChild<QPushButton*>(s("studioLink"))));
        QVERIFY(inSight(cards[0]->findChild<QLabel*>(s("openBadge"))));
    }

    // The studio opens as a page of the screen and leaving it reloads the list.
    void studioOpensInTheStack()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        m_service.reservations = QJsonArray { reservationJson(s("r-open"), now, s("夜の部")) };
        LiveReservationView& view = open();
        visible<QWidget>(&view, s("reservationCard"))
            .value(0)
            ->findChild<QPushButton*>(s("studioLink"))
            ->click();
        QPointer<GoLiveView> studio = view.studio();
        QVERIFY(studio && studio->isVisible());
        QCOMPARE(studio->reservation().id, s("r-open"));
        QCOMPARE(studio->stateLabel()->text(), s("準備完了"));
        const qsizetype loads = requestsTo("GET", "/api/v1/live/slots");
        view.findChild<QToolButton*>(s("studioBack"))->click();
        QTRY_VERIFY(!studio);
        QTRY_COMPARE(requestsTo("GET", "/api/v1/live/slots"), loads + 1);
    }

    // Ctrl+R and the refresh button stand in for pulling the list down.
    void refreshByKeyAndButton()
    {
        LiveReservationView& view = open();
        QTRY_VERIFY(!view.store().isBusy());
        const qsizetype loads = requestsTo("GET", "/api/v1/live/slots");
        view.activateWindow();
        view.setFocus();
        QTest::keySequence(&view, QKeySequence(Qt::CTRL | Qt::Key_R));
        QTRY_COMPARE(requestsTo("GET", "/api/v1/live/slots"), loads + 1);
        QTRY_VERIFY(!view.store().isBusy());
        view.findChild<QToolButton*>(s("reload"))->click();
        QTRY_COMPARE(requestsTo("GET", "/api/v1/live/slots"), loads + 2);
    }

    // While the store works the booking card waits and the book button spins.
    void busyStore()
    {
        m_service.slots = {};
        LiveReservationView& view = open();
        QTRY_VERIFY(texts(&view).contains(s("空き枠がありません。")));
        server().route("GET", "/api/v1/live/slots", Response::none());
        view.refreshStore();
        QVERIFY(view.store().isBusy());
        QTRY_VERIFY(texts(&view).contains(s("読み込み中…")));
        view.selectSlot(LiveSlot { s("2025-03-07T11:00:00Z"), s("3/7(金) 20:00"), 30, true });
        QVERIFY(!view.bookingSheet()->bookButton()->isEnabled());
        QVERIFY(livewidgets::isShowingSpinner(view.bookingSheet()->bookButton()));
        // The held request ends before the program does: a reply still in flight at
        // exit leaves the network thread's objects behind.
        server().clearRoutes();
        server().closeConnections();
        QTRY_VERIFY(!view.store().isBusy());
    }
};

QUILTRA_TEST_MAIN(TestLiveReservationView)
#include "tst_LiveReservationView.moc"
