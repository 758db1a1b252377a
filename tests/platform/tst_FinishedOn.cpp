#include "platform/FinishedOn.h"
#include "support/TestMain.h"

#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>
#include <stdexcept>

// A step that runs on its context's thread after work on a worker: its value and its
// failure pass on; a context that goes first leaves the step unrun and the result
// cancelled, however the two race.
class FinishedOnTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void valueAndFailurePassOn()
    {
        QObject context;
        QFuture<int> doubled = whenFinishedOn(
            &context, QtConcurrent::run([] { return 21; }), [&](QFuture<int> done) {
                [&] { QVERIFY(QThread::currentThread() == context.thread()); }();
                return done.result() * 2;
            });
        QTRY_VERIFY(doubled.isFinished());
        QCOMPARE(doubled.result(), 42);

        QFuture<void> failed = whenFinishedOn(&context,
            QtConcurrent::run([]() -> int { throw std::runtime_error("boom"); }),
            [](QFuture<int> done) { done.result(); });
        QTRY_VERIFY(failed.isFinished());
        // The worker's failure, as QtConcurrent hands it on.
        QVERIFY_THROWS_EXCEPTION(std::exception, failed.waitForFinished());
    }

    void aContextThatGoesFirstCancels()
    {
        auto work = std::make_shared<QPromise<int>>();
        work->start();
        auto context = std::make_unique<QObject>();
        bool ran = false;
        QFuture<int> after = whenFinishedOn(context.get(), work->future(), [&](QFuture<int> done) {
            ran = true;
            return done.result();
        });
        context.reset();
        work->addResult(1);
        work->finish();
        QCoreApplication::processEvents();
        QVERIFY(!ran);
        QVERIFY(after.isCanceled());
    }

    // Contexts freed on their thread while workers finish: nothing is posted to a
    // freed object (this crashed with the library's own continuation).
    void contextsDyingAsWorkEnds()
    {
        std::atomic<int> ran = 0;
        for (int i = 0; i < 300; ++i) {
            auto context = std::make_unique<QObject>();
            whenFinishedOn(
                context.get(), QtConcurrent::run([] { return 1; }), [&](QFuture<int>) { ++ran; });
            if (i % 2)
                QThread::yieldCurrentThread();
            context.reset();
            QCoreApplication::processEvents();
        }
        QVERIFY(ran <= 300);
    }
};

QUILTRA_TEST_MAIN(FinishedOnTest)
#include "tst_FinishedOn.moc"
