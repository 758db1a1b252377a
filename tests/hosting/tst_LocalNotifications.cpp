#include "hosting/LocalNotifications.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <memory>

namespace
{

const QByteArray kTokyo = "Asia/Tokyo";
const QByteArray kBerlin = "Europe/Berlin";

NotificationTrigger at(int y, int mo, int d, int h, int mi)
{
    return { y, mo, d, h, mi };
}

QStringList idsOf(const QList<NotificationRequest>& requests, const QString& prefix)
{
    QStringList ids;
    for (const NotificationRequest& r : requests) {
        if (r.identifier.startsWith(prefix))
            ids.append(r.identifier);
    }
    return ids;
}

const NotificationRequest* find(const QList<NotificationRequest>& requests, const QString& id)
{
    for (const NotificationRequest& r : requests) {
        if (r.identifier == id)
            return &r;
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(NotificationTrigger)

class TestLocalNotifications : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<NotificationCenter> m_center;
    ReminderClock m_clock;

    // Planning "now" is 10:00 local time on 20 March 2026 in the given zone.
    void useZone(const QByteArray& zone)
    {
        m_clock.zone = QTimeZone(zone);
        const QDateTime now(QDate(2026, 3, 20), QTime(10, 0), m_clock.zone);
        m_clock.now = [now] { return now; };
    }
    QDateTime now() const { return m_clock.now(); }

    void seed(const QStringList& ids)
    {
        for (const QString& id : ids) {
            NotificationRequest r;
            r.identifier = id;
            r.trigger = at(2030, 1, 1, 0, 0);
            m_center->add(r);
        }
    }

    QList<NotificationRequest> planEdit(bool master, bool cadence, int hour, int minute,
        int unedited, bool nudge, int interval, const QList<QDateTime>& dates)
    {
        const QList<EditReminderShowEntry> shows { { QStringLiteral("s"), QStringLiteral("T"),
            dates } };
        scheduleEditReminders(m_center->pendingRequests(), *m_center, master, cadence, shows,
            { 7, 3, 1, 0 }, hour, minute, unedited, nudge, interval, m_clock);
        return m_center->pendingRequests();
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("n.json")));
        useZone(kTokyo);
        m_center = std::make_unique<NotificationCenter>(
            m_dir.filePath(QStringLiteral("n.json")), [this] { return now(); });
    }

    void live_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("startsInMinutes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("firstTitle");
        QTest::addColumn<NotificationTrigger>("firstTrigger");
        for (const QByteArray& zone : { kTokyo, kBerlin }) {
            const QByteArray z = "(" + zone + ")";
            QTest::newRow(QByteArray("in 7 minutes " + z).constData()) << zone << "R" << 7 << QStringList { "live-R-5" }
                                               << "生放送まで5分" << at(2026, 3, 20, 10, 2);
            QTest::newRow(QByteArray("in 2 hours " + z).constData())
                << zone << "R" << 120
                << QStringList { "live-R-60", "live-R-30", "live-R-10", "live-R-5" }
                << "生放送まで1時間" << at(2026, 3, 20, 11, 0);
            QTest::newRow(QByteArray("already started " + z).constData())
                << zone << "R" << -1 << QStringList() << QString() << NotificationTrigger();
        }
        QTest::newRow("id with dashes")
            << kTokyo << "a-b" << 30 << QStringList { "live-a-b-10", "live-a-b-5" }
            << "生放送まで10分" << at(2026, 3, 20, 10, 20);
    }
    void live()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, id);
        QFETCH(int, startsInMinutes);
        QFETCH(QStringList, expected);
        QFETCH(QString, firstTitle);
        QFETCH(NotificationTrigger, firstTrigger);
        useZone(zone);
        seed({ QStringLiteral("live-old-5"), QStringLiteral("edit-nudge-1") });
        scheduleLiveReminders(m_center->pendingRequests(), *m_center,
            { { id, QStringLiteral("深夜の雑談"), now().addSecs(startsInMinutes * 60) } }, m_clock);
        const QList<NotificationRequest> pending = m_center->pendingRequests();
        QCOMPARE(idsOf(pending, QStringLiteral("live-")), expected);
        QCOMPARE(idsOf(pending, QStringLiteral("edit-")), QStringList { "edit-nudge-1" });
        if (expected.isEmpty())
            return;
        const NotificationRequest* first = find(pending, expected.first());
        QCOMPARE(first->title, firstTitle);
        QCOMPARE(first->body,
            QStringLiteral(
                "「深夜の雑談」の生放送枠が近づいています。スタジオに入って準備しましょう。"));
        QCOMPARE(*first->trigger, firstTrigger);
        QVERIFY(first->categoryIdentifier.isEmpty());
        QVERIFY(first->userInfo.isEmpty());
    }

    void noEntriesRemovesEveryLiveReminder()
    {
        seed({ QStringLiteral("live-a-5"), QStringLiteral("live-b-60") });
        scheduleLiveReminders(m_center->pendingRequests(), *m_center, {}, m_clock);
        QVERIFY(m_center->pendingRequests().isEmpty());
    }

    void cadence_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("unedited");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("Tokyo") << kTokyo << 0 << QString();
        QTest::newRow("Berlin") << kBerlin << 0 << QString();
        QTest::newRow("three unedited")
            << kTokyo << 3 << QStringLiteral(" 未編集の収録が3件あります。");
    }
    void cadence()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, unedited);
        QFETCH(QString, sentence);
        useZone(zone);
        const QList<NotificationRequest> pending
            = planEdit(true, true, 21, 30, unedited, false, 1, { now().addDays(8) });
        QCOMPARE(idsOf(pending, QStringLiteral("edit-")),
            (QStringList {
                "edit-cad-s-0-7", "edit-cad-s-0-3", "edit-cad-s-0-1", "edit-cad-s-0-0" }));
        const NotificationRequest* week = find(pending, QStringLiteral("edit-cad-s-0-7"));
        QCOMPARE(week->title, QStringLiteral("『T』配信まであと7日"));
        QCOMPARE(
            week->body, QStringLiteral("配信日が近づいています。編集を進めましょう。") + sentence);
        QCOMPARE(*week->trigger, at(2026, 3, 21, 21, 30));
        QCOMPARE(week->categoryIdentifier, QStringLiteral("EDIT_REMINDER"));
        QCOMPARE(
            week->userInfo, (QMap<QString, QString> { { "kind", "cadence" }, { "slug", "s" } }));
        const NotificationRequest* day = find(pending, QStringLiteral("edit-cad-s-0-0"));
        QCOMPARE(day->title, QStringLiteral("『T』配信日です"));
        QCOMPARE(day->body, QStringLiteral("配信予定日です。仕上げて公開しましょう。") + sentence);
        QCOMPARE(*day->trigger, at(2026, 3, 28, 21, 30));
    }

    void nudgesFollowTheInterval_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QList<int>>("days");
        QTest::newRow("every 2 days") << 2 << QList<int> { 22, 24, 26 };
        QTest::newRow("0 acts as 1") << 0 << QList<int> { 21, 22, 23 };
        QTest::newRow("negative acts as 1") << -4 << QList<int> { 21, 22, 23 };
    }
    void nudgesFollowTheInterval()
    {
        QFETCH(int, interval);
        QFETCH(QList<int>, days);
        // Cadence off still plans the nudges.
        const QList<NotificationRequest> pending
            = planEdit(true, false, 9, 15, 3, true, interval, { now().addDays(8) });
        QCOMPARE(idsOf(pending, QStringLiteral("edit-")),
            (QStringList { "edit-nudge-1", "edit-nudge-2", "edit-nudge-3" }));
        for (int n = 1; n <= 3; ++n) {
            const NotificationRequest* r = find(pending, QStringLiteral("edit-nudge-%1").arg(n));
            QCOMPARE(*r->trigger, at(2026, 3, days[n - 1], 9, 15));
            QCOMPARE(r->title, QStringLiteral("未編集の収録が3件"));
            QCOMPARE(r->body,
                QStringLiteral("録りっぱなしの収録がたまっています。ひと区切り編集しませんか?"));
            QCOMPARE(r->userInfo, (QMap<QString, QString> { { "kind", "unedited" } }));
        }
    }

    void clampsAndSwitches()
    {
        // hour 25 → 23, minute -5 → 0
        QList<NotificationRequest> pending
            = planEdit(true, true, 25, -5, 0, true, 1, { now().addDays(8) });
        QCOMPARE(*find(pending, QStringLiteral("edit-cad-s-0-0"))->trigger, at(2026, 3, 28, 23, 0));
        QVERIFY(idsOf(pending, QStringLiteral("edit-nudge")).isEmpty()); // nothing unedited

        seed({ QStringLiteral("live-R-5") });
        pending = planEdit(false, true, 21, 0, 3, true, 1, { now().addDays(8) });
        QCOMPARE(idsOf(pending, QStringLiteral("edit-")), QStringList());
        QCOMPARE(idsOf(pending, QStringLiteral("live-")), QStringList { "live-R-5" });
    }

    void todayOnlyWhileTheTimeIsAhead()
    {
        QCOMPARE(
            idsOf(planEdit(true, true, 9, 59, 0, false, 1, { now() }), QStringLiteral("edit-")),
            QStringList());
        QCOMPARE(
            idsOf(planEdit(true, true, 10, 1, 0, false, 1, { now() }), QStringLiteral("edit-")),
            QStringList { "edit-cad-s-0-0" });
    }

    // Skipped wall-clock times move to the first existing minute; repeated ones take the first.
    void daylightSaving_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QDateTime>("expected");
        const Qt::TimeSpec utc = Qt::UTC;
        QTest::newRow("gap") << QDate(2026, 3, 29) << QTime(2, 30)
                             << QDateTime(QDate(2026, 3, 29), QTime(1, 0), utc);
        QTest::newRow("overlap") << QDate(2026, 10, 25) << QTime(2, 30)
                                 << QDateTime(QDate(2026, 10, 25), QTime(0, 30), utc);
        QTest::newRow("ordinary") << QDate(2026, 7, 1) << QTime(8, 0)
                                  << QDateTime(QDate(2026, 7, 1), QTime(6, 0), utc);
    }
    void daylightSaving()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QDateTime, expected);
        const QDateTime moment
            = wallClockMoment(date, time.hour(), time.minute(), QTimeZone(kBerlin));
        QCOMPARE(moment.toUTC(), expected);
    }

    void immediateNoticeHasAFreshId()
    {
        NotificationCenter center(
            m_dir.filePath(QStringLiteral("other.json")), [this] { return now(); });
        QSignalSpy delivered(&center, &NotificationCenter::delivered);
        postLocalNotification(
            center, QStringLiteral("書き出しが完了しました"), QStringLiteral("本文"));
        QVERIFY(delivered.wait());
        QVERIFY(QUuid::fromString(delivered.first().first().toString()).isNull() == false);
    }
};

QUILTRA_TEST_MAIN(TestLocalNotifications)
#include "tst_LocalNotifications.moc"
