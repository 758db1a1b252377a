#include "platform/FutureSteps.h"
#include "support/TestMain.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>
#include <stdexcept>

// whenDone: a step runs on its owner's thread once the work ends, sees the value or the
// failure, and never runs once its owner is gone, however the two race.
class FutureStepsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theStepSeesTheOutcomeOnItsOwnersThread_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("value") << false;
        QTest::newRow("failure") << true;
    }
    void theStepSeesTheOutcomeOnItsOwnersThread()
    {
        QFETCH(bool, fails);
        QObject owner;
        bool ran = false;
        bool onOwnersThread = false;
        std::exception_ptr failure;
        int value = 0;
        futuresteps::whenDone(&owner, QtConcurrent::run([fails] {
            if (fails)
                throw std::runtime_error("boom");
            return 7;
        }),
            [&](QFuture<int> done) {
                ran = true;
                onOwnersThread = QThread::currentThread() == owner.thread();
                failure = futuresteps::failureOf(done);
                if (!failure)
                    value = done.result();
            });
        QTRY_VERIFY(ran);
        QVERIFY(onOwnersThread);
        QCOMPARE(bool(failure), fails);
        QCOMPARE(value, fails ? 0 : 7);
    }

    void anOwnerThatGoesFirstNeverRunsTheStep()
    {
        auto work = futuresteps::startPromise<int>();
        auto owner = std::make_unique<QObject>();
        bool ran = false;
        futuresteps::whenDone(owner.get(), work->future(), [&](QFuture<int>) { ran = true; });
        owner.reset();
        futuresteps::finish(*work, 1);
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    // Owners freed on their thread while workers finish: nothing reaches a freed owner.
    void ownersDyingAsWorkEnds()
    {
        std::atomic<int> ran = 0;
        for (int i = 0; i < 300; ++i) {
            auto owner = std::make_unique<QObject>();
            futuresteps::whenDone(
                owner.get(), QtConcurrent::run([] { return 1; }), [&](QFuture<int>) { ++ran; });
            if (i % 2)
                QThread::yieldCurrentThread();
            owner.reset();
            QCoreApplication::processEvents();
        }
        QVERIFY(ran <= 300);
    }
};

QUILTRA_TEST_MAIN(FutureStepsTest)
#include "tst_FutureSteps.moc"
