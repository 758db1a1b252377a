/*
 * Checks how a tracked call becomes a stored event: the recorder stamps it with ids, a sequence
 * number, version, plan and properties, then passes it to the queue, which asks for a flush once
 * enough events are pending. Most tests build their own recorder on a temporary setup and read the
 * result back from the queue's file. The last one goes through the free tracking functions
 * instead, which reach a queue only while a UsageAnalytics object exists. The install id is shared
 * by the whole process, so its test has to run first.
 */
#include "AnalyticsTestSupport.h"

#include "app/AnalyticsQueue.h"
#include "app/AnalyticsRecorder.h"
#include "app/AnalyticsSwitch.h"
#include "app/UsageAnalytics.h"
#include "platform/QuiltraError.h"
#include "platform/SecretStore.h"
#include "platform/UsageEvents.h"
#include "support/TestMain.h"
#include "ui/WhatsNew.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>
#include <QMap>
#include <QThread>

#include <atomic>
#include <memory>

using namespace analyticstest;

namespace {

const AnalyticsRecorder::AppInfo kInfo{QStringLiteral("1.4"), 812, QStringLiteral("ja_JP")};

// The recorder is built from the switch, the queue and the flush counter, so it is declared last
// and destroyed first. Its flush callback only counts, which means nothing is sent from here.
struct Fixture : Setup {
    AnalyticsSwitch enabled{defaults};
    AnalyticsQueue queue{enabled, queueFile};
    std::atomic<int> flushes = 0;
    AnalyticsRecorder recorder{enabled, queue, [this] { ++flushes; }, kInfo};

    // Waits for the outstanding writes, then reads the file rather than the queue's memory.
    QList<AnalyticsEvent> stored()
    {
        queue.isEmpty();
        return readEvents(queueFile);
    }
};

} // namespace

class TestAnalyticsRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // First, while no id is cached: concurrent first calls agree.
    void installIdIsMadeOnceAndKeptInTheKeyring()
    {
        QList<QThread*> threads;
        // The list has its six places before any thread starts, so each thread fills its own and
        // the list never grows meanwhile.
        QList<QString> ids(6);
        for (int t = 0; t < ids.size(); ++t)
            threads.append(QThread::create([&ids, t] { ids[t] = analyticsInstallID(); }));
        for (QThread* t : threads)
            t->start();
        // The first call waits for the main thread, so keep it running meanwhile.
        for (QThread* t : threads) {
            // The macro keeps the event loop running while it waits. A blocking wait on the thread
            // would hold up the main thread, which the first call needs, and neither would ever
            // finish.
            QTRY_VERIFY_WITH_TIMEOUT(t->isFinished(), 60000);
            delete t;
        }
        const QString id = analyticsInstallID();
        // A UUID in text form without braces: 32 hex digits and 4 hyphens.
        QCOMPARE(id.size(), 36);
        QCOMPARE(id, id.toLower());
        for (const QString& other : ids)
            QCOMPARE(other, id);
        // Reading throws when there is no keyring. The threads' agreement has been checked by
        // then, so only the comparison with the stored value is skipped.
        try {
            const auto stored = SecretStore::read(QStringLiteral("com.velkmoor.Quiltra.analytics"),
                                                  QStringLiteral("install-id"));
            QCOMPARE(stored, std::optional<QString>(id));
        } catch (const QuiltraError&) {
            QSKIP("no keyring in this session (run scripts/test)");
        }
    }

    void stampsEveryField()
    {
        Fixture f;
        f.recorder.setPlanSource([] { return QStringLiteral("pro"); });
        const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        f.recorder.trackEvent(QStringLiteral("export_complete"),
                              {{QStringLiteral("duration_s"), 12.5}});
        const QList<AnalyticsEvent> events = f.stored();
        QCOMPARE(events.size(), 1);
        const AnalyticsEvent& e = events.first();
        QCOMPARE(e.name, QStringLiteral("export_complete"));
        // The millisecond of slack allows for rounding in the division. The upper bound also
        // catches a time given in milliseconds instead of seconds.
        QVERIFY(e.ts >= before - 0.001 && e.ts < before + 60);
        QCOMPARE(e.installID, analyticsInstallID());
        QCOMPARE(e.sessionID, f.recorder.sessionID());
        QCOMPARE(e.seq, 1);
        QCOMPARE(e.appVersion, QStringLiteral("1.4"));
        QCOMPARE(e.build, 812);
        QCOMPARE(e.platform, QStringLiteral("linux"));
        QCOMPARE(e.deviceClass, QStringLiteral("linux"));
        QVERIFY(e.osMajor > 0);
        QCOMPARE(e.locale, QStringLiteral("ja_JP"));
        QCOMPARE(e.plan, QStringLiteral("pro"));
        QCOMPARE(e.propsJSON, QStringLiteral(R"({"duration_s":12.5})"));
    }

    void switchedOffRecordsNothingAndKeepsTheSequence()
    {
        Fixture f;
        f.recorder.trackEvent(QStringLiteral("a"), {});
        f.queue.isEmpty(); // stored before the switch goes off
        f.defaults.setBool(QStringLiteral("analyticsEnabled"), false);
        f.recorder.trackEvent(QStringLiteral("b"), {});
        f.defaults.setBool(QStringLiteral("analyticsEnabled"), true);
        f.recorder.trackEvent(QStringLiteral("c"), {});
        const QList<AnalyticsEvent> events = f.stored();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[1].name, QStringLiteral("c"));
        // The event refused while switched off must not use up a number: "c" gets 2, not 3, so the
        // numbers show no gap.
        QCOMPARE(events[1].seq, 2);
    }

    void aNewSessionRestartsTheSequence()
    {
        Fixture f;
        f.recorder.trackEvent(QStringLiteral("a"), {});
        f.recorder.trackEvent(QStringLiteral("b"), {});
        const QString first = f.recorder.sessionID();
        f.recorder.startAnalyticsSession();
        f.recorder.trackEvent(QStringLiteral("c"), {});
        const QList<AnalyticsEvent> events = f.stored();
        // The number restarts at 1 with the new session, so seq identifies an event only together
        // with its sessionID.
        QCOMPARE(seqs(events), (QList<qint64>{1, 2, 1}));
        QCOMPARE(events[1].sessionID, first);
        QVERIFY(events[2].sessionID != first);
        QCOMPARE(events[2].sessionID, events[2].sessionID.toLower());
        QCOMPARE(events[2].sessionID.size(), 36);
    }

    void propertiesBecomeCompactJsonOrEmpty_data()
    {
        QTest::addColumn<QJsonObject>("props");
        QTest::addColumn<QString>("json");
        QTest::newRow("none") << QJsonObject() << "{}";
        // A null in the properties is valid JSON and is kept as it is.
        QTest::newRow("nested") << QJsonObject{{"list", QJsonArray{1, "x", QJsonValue()}}}
                                << R"({"list":[1,"x",null]})";
        // JSON has no NaN or infinity, and Qt would write null in their place. One such number
        // therefore empties the whole object instead of passing for a null.
        QTest::newRow("not a number") << QJsonObject{{"gain", qQNaN()}} << "{}";
        // The number sits in an array inside an object, so checking only the top level would miss
        // it.
        QTest::newRow("infinity deep inside")
            << QJsonObject{{"a", QJsonObject{{"b", QJsonArray{qInf()}}}}} << "{}";
    }
    void propertiesBecomeCompactJsonOrEmpty()
    {
        QFETCH(QJsonObject, props);
        QFETCH(QString, json);
        QCOMPARE(AnalyticsRecorder::propsJSON(props), json);
    }

    void unusablePropertiesStillRecordTheEvent()
    {
        Fixture f;
        // Bad properties cost only the properties: the event itself is still stored, with "{}".
        f.recorder.trackEvent(QStringLiteral("render"), {{QStringLiteral("lufs"), qQNaN()}});
        const QList<AnalyticsEvent> events = f.stored();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].name, QStringLiteral("render"));
        QCOMPARE(events[0].propsJSON, QStringLiteral("{}"));
    }

    void missingVersionsReadAsZero()
    {
        Setup s;
        AnalyticsSwitch enabled(s.defaults);
        AnalyticsQueue queue(enabled, s.queueFile);
        // Built without the fixture because the version info has to be empty. The flush callback
        // can be empty too, as a single event stays far below the threshold.
        AnalyticsRecorder recorder(enabled, queue, {}, {QString(), 0, {}});
        recorder.trackEvent(QStringLiteral("app_open"), {});
        queue.isEmpty();
        const QList<AnalyticsEvent> events = readEvents(s.queueFile);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].appVersion, QStringLiteral("0"));
        QCOMPARE(events[0].build, 0);
    }

    void stampsTheProgramsOwnVersion()
    {
        const AnalyticsRecorder::AppInfo info = AnalyticsRecorder::AppInfo::current();
        // Compared with the functions that supply the version, so this test needs no change when
        // the version does.
        QCOMPARE(info.shortVersion, shortVersionString());
        QCOMPARE(info.build, currentBuildNumber());
        QVERIFY(info.build > 0);
        QCOMPARE(info.locale, QLocale().name());
    }

    void thresholdAsksForAFlush()
    {
        Fixture f;
        for (int i = 0; i < 19; ++i)
            f.recorder.trackEvent(QStringLiteral("e"), {});
        f.queue.isEmpty();
        QCOMPARE(f.flushes.load(), 0);
        // The 20th pending event is the first to ask for a flush; the 19 before it must not.
        f.recorder.trackEvent(QStringLiteral("e"), {});
        f.queue.isEmpty();
        QCOMPARE(f.flushes.load(), 1);
    }

    void eventsFromManyThreadsAllArriveInOrderPerThread()
    {
        Fixture f;
        // 8 threads with 60 events each make 480, which stays under the queue's limit of 500. With
        // more, the oldest would be dropped and the counts below would fail.
        constexpr int kThreads = 8;
        constexpr int kEach = 60;
        QList<QThread*> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop changes it. The fixture is
            // captured by reference and outlives the threads, which are all waited for below.
            threads.append(QThread::create([&f, t] {
                for (int i = 0; i < kEach; ++i)
                    f.recorder.trackEvent(QStringLiteral("tick"),
                                          {{QStringLiteral("thread"), t}, {QStringLiteral("i"), i}});
            }));
        }
        for (QThread* t : threads)
            t->start();
        for (QThread* t : threads) {
            QTRY_VERIFY_WITH_TIMEOUT(t->isFinished(), 60000);
            delete t;
        }
        const QList<AnalyticsEvent> events = f.stored(); // every line must parse
        QCOMPARE(events.size(), kThreads * kEach);
        // Holds the next expected "i" for each thread, starting at 0 for a thread not seen yet.
        // Threads may interleave freely in the file, but each one's own events must run from 0 to
        // 59.
        QMap<int, int> next;
        QSet<qint64> seen;
        for (const AnalyticsEvent& e : events) {
            const QJsonObject props = QJsonDocument::fromJson(e.propsJSON.toUtf8()).object();
            const int t = props.value(QStringLiteral("thread")).toInt();
            QCOMPARE(props.value(QStringLiteral("i")).toInt(), next[t]);
            next[t] += 1;
            // Numbers are shared by all threads, so none may appear twice. Their order across
            // threads is not checked.
            QVERIFY(!seen.contains(e.seq));
            seen.insert(e.seq);
        }
        QCOMPARE(seen.size(), kThreads * kEach);
    }

    void trackEventFromAnyLayerReachesTheQueueAndOptOutClearsIt()
    {
        Setup s;
        {
            // While this object lives, the free tracking functions deliver to its queue, which
            // uses the default file and not the one from the setup. The inner block ends its life
            // before the last call below.
            UsageAnalytics analytics(s.defaults);
            trackScreenView(QStringLiteral("library"));
            trackScreenView(QStringLiteral("editor"), QStringLiteral("library"));
            trackError(QStringLiteral("publish"));
            trackError(QStringLiteral("publish"), 409, QStringLiteral("episode"));
            analytics.queue().isEmpty();
            const QList<AnalyticsEvent> events = readEvents(AnalyticsQueue::defaultFilePath());
            QCOMPARE(events.size(), 4);
            QCOMPARE(events[0].name, QStringLiteral("screen_view"));
            QCOMPARE(events[0].propsJSON, QStringLiteral(R"({"screen":"library"})"));
            // With more than one property the text is parsed before comparing, so the order of the
            // keys does not matter.
            QCOMPARE(QJsonDocument::fromJson(events[1].propsJSON.toUtf8()).object(),
                     (QJsonObject{{"screen", "editor"}, {"from", "library"}}));
            QCOMPARE(events[2].name, QStringLiteral("error"));
            // A code or context that was not given is left out, not written as zero or null.
            QCOMPARE(events[2].propsJSON, QStringLiteral(R"({"kind":"publish"})"));
            QCOMPARE(QJsonDocument::fromJson(events[3].propsJSON.toUtf8()).object(),
                     (QJsonObject{{"kind", "publish"}, {"code", 409}, {"context", "episode"}}));

            s.defaults.setBool(QStringLiteral("analyticsEnabled"), false);
            trackEvent(QStringLiteral("after_opt_out"));
            // Opting out has to remove the four events already stored as well as refuse the new
            // one, and the file must go with them.
            QVERIFY(analytics.queue().isEmpty());
            QVERIFY(!QFile::exists(AnalyticsQueue::defaultFilePath()));
        }
        trackEvent(QStringLiteral("no_sink")); // nothing installed any more: nothing happens
    }
};

QUILTRA_TEST_MAIN(TestAnalyticsRecorder)
#include "tst_AnalyticsRecorder.moc"
