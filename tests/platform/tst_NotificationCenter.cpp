#include "platform/NotificationCenter.h"
#include "support/FakeNotificationService.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace
{

NotificationTrigger minuteOf(const QDateTime& t)
{
    return { t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
        t.time().minute() };
}

} // namespace

class TestNotificationCenter : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeNotificationService> m_service;
    QTemporaryDir m_dir;
    QDateTime m_now;

    QString storePath() const { return m_dir.filePath(QStringLiteral("notifications.json")); }
    std::unique_ptr<NotificationCenter> newCenter()
    {
        return std::make_unique<NotificationCenter>(storePath(), [this] { return m_now; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service = std::make_unique<FakeNotificationService>();
        QVERIFY(m_service->isRegistered());
    }
    void init()
    {
        m_service->clear();
        QFile::remove(storePath());
        m_now = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 15));
    }

    void notifyCarriesTitleBodyAndAction()
    {
        auto center = newCenter();
        NotificationRequest r;
        r.identifier = QStringLiteral("edit-nudge-1");
        r.title = QStringLiteral("未編集の収録が3件");
        r.body = QStringLiteral("<b>太字</b> & 続き");
        r.categoryIdentifier = QStringLiteral("EDIT_REMINDER");
        center->add(r);
        QVERIFY(m_service->waitForNotices(1));
        const FakeNotificationService::Notice notice = m_service->notices().first();
        QCOMPARE(notice.summary, r.title);
        QCOMPARE(notice.body, QStringLiteral("&lt;b&gt;太字&lt;/b&gt; &amp; 続き"));
        QVERIFY(notice.actions.contains(QStringLiteral("EDIT_OPEN")));
        QCOMPARE(notice.actions.value(notice.actions.indexOf(QStringLiteral("EDIT_OPEN")) + 1),
            QStringLiteral("編集する"));
        QVERIFY(center->pendingRequests().isEmpty());
    }

    void plainNoticeHasNoEditAction()
    {
        auto center = newCenter();
        NotificationRequest r;
        r.identifier = QStringLiteral("A");
        r.title = QStringLiteral("文字起こしが完了しました");
        center->add(r);
        QVERIFY(m_service->waitForNotices(1));
        QVERIFY(!m_service->notices().first().actions.contains(QStringLiteral("EDIT_OPEN")));
    }

    void editOpenRaisesTheWindow()
    {
        auto center = newCenter();
        int raised = 0;
        center->setActivationHandler([&] { ++raised; });
        QSignalSpy delivered(center.get(), &NotificationCenter::delivered);
        NotificationRequest r;
        r.identifier = QStringLiteral("edit-cad-s-0-0");
        r.categoryIdentifier = QStringLiteral("EDIT_REMINDER");
        center->add(r);
        QVERIFY(delivered.wait());
        const uint id = m_service->notices().first().id;
        m_service->invokeAction(id + 100, QStringLiteral("EDIT_OPEN")); // not ours
        m_service->invokeAction(id, QStringLiteral("EDIT_OPEN"));
        QTRY_COMPARE(raised, 1);
    }

    void aTriggerWaitsForItsMinute()
    {
        auto center = newCenter();
        NotificationRequest r;
        r.identifier = QStringLiteral("live-r-5");
        r.trigger = minuteOf(m_now.addSecs(120));
        center->add(r);
        center->deliverDueRequests();
        QCOMPARE(center->pendingRequests().size(), 1);
        m_now = m_now.addSecs(100); // 09:31:55: not yet
        center->deliverDueRequests();
        QCOMPARE(center->pendingRequests().size(), 1);
        m_now = m_now.addSecs(5); // 09:32:00
        center->deliverDueRequests();
        QVERIFY(center->pendingRequests().isEmpty());
        QVERIFY(m_service->waitForNotices(1));
    }

    void missedRequestGoesOutOnceAfterRestart()
    {
        NotificationRequest r;
        r.identifier = QStringLiteral("edit-nudge-2");
        r.title = QStringLiteral("未編集の収録が1件");
        r.trigger = minuteOf(m_now.addSecs(300));
        newCenter()->add(r);
        QCOMPARE(newCenter()->pendingRequests(), QList<NotificationRequest> { r });

        m_now = m_now.addSecs(300 + 40 * 60); // its minute passed 40 minutes ago
        auto restarted = newCenter();
        QVERIFY(m_service->waitForNotices(1));
        QCOMPARE(m_service->notices().first().summary, r.title);
        QVERIFY(restarted->pendingRequests().isEmpty());
        restarted.reset();
        auto again = newCenter();
        QTest::qWait(200);
        QCOMPARE(m_service->notices().size(), 1);
    }

    // After days away, reminders whose moment is long gone (and a live slot's once the
    // slot has started) are not sent one by one: one summary says how many there were.
    void staleRequestsBecomeOneSummary()
    {
        QList<NotificationRequest> requests;
        for (int day = 1; day <= 3; ++day) {
            NotificationRequest r;
            r.identifier = QStringLiteral("edit-cad-show-0-%1").arg(day);
            r.title = QStringLiteral("『番組』配信まであと%1日").arg(day);
            r.trigger = minuteOf(m_now.addDays(day));
            requests.append(r);
        }
        NotificationRequest live;
        live.identifier = QStringLiteral("live-res-1-5");
        live.title = QStringLiteral("生放送まで5分");
        live.trigger = minuteOf(m_now.addSecs(10 * 60));
        live.expiry = minuteOf(m_now.addSecs(15 * 60));
        requests.append(live);
        NotificationRequest recent;
        recent.identifier = QStringLiteral("edit-nudge-1");
        recent.title = QStringLiteral("未編集の収録が2件");
        recent.trigger = minuteOf(m_now.addDays(5).addSecs(-20 * 60));
        requests.append(recent);
        {
            auto center = newCenter();
            for (const NotificationRequest& r : requests)
                center->add(r);
            QCOMPARE(center->pendingRequests().size(), 5);
        }
        // The live reminder's slot started long ago; the nudge is 20 minutes late.
        m_now = m_now.addDays(5);
        auto restarted = newCenter();
        QVERIFY(m_service->waitForNotices(2));
        QTest::qWait(200);
        QCOMPARE(m_service->notices().size(), 2);
        QStringList summaries;
        for (const auto& notice : m_service->notices())
            summaries.append(notice.summary);
        QVERIFY2(summaries.contains(recent.title), qPrintable(summaries.join(u'|')));
        QVERIFY2(summaries.contains(QStringLiteral("時刻を過ぎたお知らせが 4 件あります")),
            qPrintable(summaries.join(u'|')));
        QVERIFY(restarted->pendingRequests().isEmpty());
    }

    // A live reminder that is due after its slot began (the machine slept) is dropped.
    void liveReminderAfterTheSlotStartedIsDropped()
    {
        auto center = newCenter();
        NotificationRequest live;
        live.identifier = QStringLiteral("live-res-2-5");
        live.title = QStringLiteral("生放送まで5分");
        live.trigger = minuteOf(m_now.addSecs(120));
        live.expiry = minuteOf(m_now.addSecs(420));
        center->add(live);
        m_now = m_now.addSecs(8 * 60);
        center->deliverDueRequests();
        QVERIFY(center->pendingRequests().isEmpty());
        QVERIFY(m_service->waitForNotices(1));
        QCOMPARE(m_service->notices().first().summary,
            QStringLiteral("時刻を過ぎたお知らせが 1 件あります"));
    }

    void removingByIdentifier()
    {
        auto center = newCenter();
        for (const char* id : { "live-a-60", "live-a-30", "edit-nudge-1" }) {
            NotificationRequest r;
            r.identifier = QString::fromLatin1(id);
            r.trigger = minuteOf(m_now.addDays(1));
            center->add(r);
        }
        center->removePendingRequests({ QStringLiteral("live-a-60"), QStringLiteral("live-a-30") });
        QCOMPARE(newCenter()->pendingRequests().size(), 1);
    }

    void anUnreadableStoreIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // Plain strings: moc misreads unbalanced brackets in raw strings.
        QTest::newRow("not JSON") << QByteArray("[{\"identifier\":\"live-a-60\",\"tit");
        QTest::newRow("an object") << QByteArray("{\"identifier\":\"live-a-60\"}");
        QTest::newRow("a request without identifier") << QByteArray("[{\"title\":\"x\"}]");
        QTest::newRow("a trigger without minute")
            << QByteArray("[{\"identifier\":\"a\",\"trigger\":"
                          "{\"year\":2030,\"month\":1,\"day\":1,\"hour\":9}}]");
    }
    void anUnreadableStoreIsKeptAside()
    {
        QFETCH(QByteArray, stored);
        QFile::remove(storePath() + QStringLiteral(".bad"));
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(stored) == stored.size());
        file.close();

        auto center = newCenter();
        QVERIFY(center->pendingRequests().isEmpty());
        NotificationRequest r;
        r.identifier = QStringLiteral("edit-nudge-1");
        r.trigger = minuteOf(m_now.addDays(1));
        center->add(r);

        QFile bad(storePath() + QStringLiteral(".bad"));
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), stored);
        QCOMPARE(newCenter()->pendingRequests(), QList<NotificationRequest> { r });
    }
};

QUILTRA_TEST_MAIN(TestNotificationCenter)
#include "tst_NotificationCenter.moc"
