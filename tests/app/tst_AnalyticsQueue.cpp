/*
 * Checks the queue that keeps pending events in a file with one JSON object per line. Events go in
 * through enqueue, are handed out oldest first by takeBatch, and stay pending until remove or
 * clear takes them out. Appending and handing out finish in the background, so the fixture's
 * helpers call isEmpty as a barrier before a test looks at the file or at a batch. Some tests
 * write the file themselves to see how damaged or oversized content is loaded.
 */
#include "AnalyticsTestSupport.h"

#include "app/AnalyticsQueue.h"
#include "app/AnalyticsSwitch.h"
#include "support/TestMain.h"

#include <QDir>
#include <QSaveFile>

#include <atomic>
#include <memory>

using namespace analyticstest;

namespace {

// The switch is declared before the queue because the queue is built from it. The queue sits
// behind a pointer so that a test can replace it with a new one on the same file.
struct Fixture : Setup {
    AnalyticsSwitch enabled{defaults};
    std::unique_ptr<AnalyticsQueue> queue = std::make_unique<AnalyticsQueue>(enabled, queueFile);

    void append(qint64 first, qint64 last, std::function<void()> action = {})
    {
        for (qint64 i = first; i <= last; ++i)
            queue->enqueue(makeEvent(i), action);
        queue->isEmpty(); // waits for the appends
    }
    // The callback writes to locals, so the isEmpty call has to come before the return. If the
    // callback never ran, the result is a list with one default event, which no test can mistake
    // for an empty batch.
    QList<AnalyticsEvent> batch()
    {
        QList<AnalyticsEvent> out;
        std::atomic<bool> done = false;
        queue->takeBatch([&](QList<AnalyticsEvent> b) {
            out = b;
            done = true;
        });
        queue->isEmpty();
        return done ? out : QList<AnalyticsEvent>{AnalyticsEvent()};
    }
    void writeFile(const QByteArray& bytes)
    {
        QSaveFile f(queueFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        QVERIFY(f.commit());
    }
    QByteArray line(qint64 seq)
    {
        return QJsonDocument(makeEvent(seq).toJson()).toJson(QJsonDocument::Compact) + '\n';
    }
};

} // namespace

class TestAnalyticsQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsTheNewest500WithTheNewestLast()
    {
        Fixture f;
        // One event more than the limit: number 1 is pushed out and 2 to 501 remain.
        f.append(1, 501);
        const QList<AnalyticsEvent> stored = readEvents(f.queueFile);
        QCOMPARE(seqs(stored), range(2, 501));
        const QByteArray bytes = readAll(f.queueFile);
        QCOMPARE(bytes.count('\n'), 500);
        QVERIFY(bytes.endsWith('\n'));
        QVERIFY(!bytes.contains("\n\n"));
    }

    void storedLinesAreCompactWithTheThirteenKeys()
    {
        Fixture f;
        f.append(1, 1);
        const QByteArray line = readAll(f.queueFile).trimmed();
        QVERIFY(!line.contains(' '));
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        QCOMPARE(o.size(), 13);
        QCOMPARE(o.value(QStringLiteral("propsJSON")).toString(), QStringLiteral("{}"));
    }

    void thresholdActionRunsFromThe20thPendingEventOn()
    {
        Fixture f;
        std::atomic<int> runs = 0;
        const auto count = [&] { ++runs; };
        f.append(1, 19, count);
        QCOMPARE(runs.load(), 0);
        // The action runs for each event added while at least 20 are pending, not just once: the
        // 20th gives 1 run, and 21 to 23 bring the total to 4.
        f.append(20, 20, count);
        QCOMPARE(runs.load(), 1);
        f.append(21, 23, count);
        QCOMPARE(runs.load(), 4);
    }

    void damagedLineIsDroppedAlone()
    {
        Fixture f;
        QByteArray lineWithoutSeq = f.line(2);
        // This relies on the compact form without spaces and on seq not being the last key, since
        // the comma after it goes too.
        lineWithoutSeq.replace("\"seq\":2,", "");
        f.writeFile(f.line(1) + "{\"name\":\"broken\n" + f.line(3) + lineWithoutSeq + "\n\n"
                    + f.line(4).replace("\"seq\":4", "\"seq\":\"4\"") + f.line(5));
        QCOMPARE(seqs(f.batch()), (QList<qint64>{1, 3, 5}));
        // The file is not rewritten by loading, only by the next change.
        QVERIFY(readAll(f.queueFile).contains("broken"));
        f.append(6, 6);
        QCOMPARE(seqs(readEvents(f.queueFile)), (QList<qint64>{1, 3, 5, 6}));
    }

    void oversizedFileLoadsAsTheNewest500()
    {
        Fixture f;
        QByteArray bytes;
        for (qint64 i = 1; i <= 700; ++i)
            bytes += f.line(i);
        f.writeFile(bytes);
        // Of 700 lines the newest 500 are 201 to 700, and a batch is the oldest hundred of those.
        QCOMPARE(seqs(f.batch()), range(201, 300));
    }

    void batchesHandOutTheOldestHundredAndKeepThem()
    {
        Fixture f;
        QCOMPARE(f.batch().size(), 0);
        f.append(1, 250);
        QCOMPARE(seqs(f.batch()), range(1, 100));
        QCOMPARE(seqs(f.batch()), range(1, 100)); // still pending
    }

    void removeGoesByKeyAndKeepsLaterEvents()
    {
        Fixture f;
        f.append(1, 3);
        const QList<AnalyticsEvent> inFlight = f.batch();
        f.append(4, 5); // recorded while the batch was out
        f.queue->remove(inFlight);
        QCOMPARE(seqs(f.batch()), (QList<qint64>{4, 5}));
        QCOMPARE(seqs(readEvents(f.queueFile)), (QList<qint64>{4, 5}));
    }

    void eventsWithTheSameKeyAreRemovedTogether()
    {
        Fixture f;
        f.queue->enqueue(makeEvent(1), {});
        f.queue->enqueue(makeEvent(1), {});
        // Same number but another name: it survives the removal, so seq alone does not make the
        // key.
        f.queue->enqueue(makeEvent(1, QStringLiteral("other")), {});
        f.queue->remove({makeEvent(1)});
        const QList<AnalyticsEvent> left = f.batch();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().name, QStringLiteral("other"));
    }

    void removingTheLastEventsDeletesTheFile()
    {
        Fixture f;
        f.append(1, 2);
        QVERIFY(QFile::exists(f.queueFile));
        f.queue->remove(f.batch());
        QVERIFY(f.queue->isEmpty());
        QVERIFY(!QFile::exists(f.queueFile));
    }

    void clearForgetsTheOldFileForGood()
    {
        Fixture f;
        f.writeFile(f.line(1) + f.line(2));
        // The old file has not been read yet at this point. Clearing only the memory would let the
        // next append bring 1 and 2 back.
        f.queue->clear();
        f.append(3, 3);
        QCOMPARE(seqs(readEvents(f.queueFile)), (QList<qint64>{3}));
    }

    void eventsSurviveANewQueueObject()
    {
        Fixture f;
        f.append(1, 5);
        // The old queue must be gone before the new one opens the same file; assigning directly
        // would build the new one first.
        f.queue.reset();
        f.queue = std::make_unique<AnalyticsQueue>(f.enabled, f.queueFile);
        QCOMPARE(seqs(f.batch()), range(1, 5));
    }

    void nothingIsWrittenWhileSwitchedOff()
    {
        Fixture f;
        f.defaults.setBool(QStringLiteral("analyticsEnabled"), false);
        std::atomic<int> runs = 0;
        // 25 events would be enough to run the action if they were counted.
        f.append(1, 25, [&] { ++runs; });
        QVERIFY(!QFile::exists(f.queueFile));
        QVERIFY(f.queue->isEmpty());
        QCOMPARE(runs.load(), 0);
    }

    void defaultFileIsInTheApplicationData()
    {
        QVERIFY(AnalyticsQueue::defaultFilePath().endsWith(
            QStringLiteral("/orvanta-studio/Analytics/pending.jsonl")));
        QVERIFY(QDir(QFileInfo(AnalyticsQueue::defaultFilePath()).path()).exists());
    }
};

QUILTRA_TEST_MAIN(TestAnalyticsQueue)
#include "tst_AnalyticsQueue.moc"
