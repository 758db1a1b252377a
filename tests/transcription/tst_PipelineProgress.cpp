/*
 * Tests a progress model for a four-step run and the widget that draws it. The model is driven
 * directly through its start, status, detail and finish calls, while its greeting ends on a timer
 * of its own, so the checks wait with QTRY macros, which keep the event loop turning. The widget
 * test changes the same model and then reads circle scales and grabbed pixels, so it covers the
 * path from model to drawing.
 */
#include "support/TestMain.h"
#include "transcription/PipelineProgress.h"
#include "transcription/PipelineStepper.h"
#include "ui/ThemeColors.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>

using Step = PipelineProgress::Step;
using Status = PipelineProgress::Status;

class TestPipelineProgress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this slot first, then runs the slot of the same name once per row. A step of
    // -1 marks text that must not parse: matching is exact, so one trailing space is enough for a
    // refusal.
    void stepRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("step");
        QTest::newRow("transcribe") << QStringLiteral("文字起こし") << int(Step::transcribe);
        QTest::newRow("claps") << QStringLiteral("クラップ検出") << int(Step::claps);
        QTest::newRow("topics") << QStringLiteral("トピック抽出") << int(Step::topics);
        QTest::newRow("cuts") << QStringLiteral("カット検出") << int(Step::cuts);
        QTest::newRow("trailing space") << QStringLiteral("カット検出 ") << -1;
        QTest::newRow("english") << QStringLiteral("cuts") << -1;
    }
    void stepRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, step);
        const auto parsed = PipelineProgress::stepFromRawValue(raw);
        QCOMPARE(parsed.has_value(), step >= 0);
        if (parsed)
            QCOMPARE(int(*parsed), step);
    }

    void runLifecycle()
    {
        PipelineProgress progress;
        QVERIFY(progress.status().isEmpty());
        QCOMPARE(progress.statusOf(Step::cuts), Status::pending);

        // Leaves an old detail line and an old status behind, so that the checks after start()
        // prove it clears both.
        progress.setDetail(QStringLiteral("前回の行"));
        progress.setStatus(Step::claps, Status::done);
        // Started before the greeting, so the measured time can't come out shorter than the
        // greeting really lasted.
        QElapsedTimer shown;
        shown.start();
        progress.start();
        QVERIFY(progress.isActive());
        QVERIFY(progress.showGreeting());
        QCOMPARE(progress.detail(), QString());
        QCOMPARE(progress.status().size(), 4);
        QCOMPARE(progress.statusOf(Step::claps), Status::pending);

        // The greeting hides itself after 2.4 s: never sooner (a coarse timer may
        // fire 5 % early), however late a busy machine lets it go.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.showGreeting(), 60000);
        // With 2400 ms the lower bound is 2400 * 95 / 100 = 2280 ms.
        QVERIFY2(shown.elapsed() >= PipelineProgress::kGreetingMs * 95 / 100,
            qPrintable(QString::number(shown.elapsed())));

        progress.setStatus(Step::transcribe, Status::done);
        auto done = progress.finish(0);
        QVERIFY(progress.isActive()); // on the next turn of the event loop
        QTRY_VERIFY(done.isFinished());
        QVERIFY(!progress.isActive());
        QCOMPARE(progress.statusOf(Step::transcribe), Status::done); // kept until the next start
    }

    void finishWhileGreetingLeavesTheGreetingToItsTimer()
    {
        PipelineProgress progress;
        progress.start();
        // Ends the run while the greeting still shows; the two flags must change independently.
        progress.finish(0);
        QTRY_VERIFY(!progress.isActive());
        QVERIFY(progress.showGreeting());
        QTRY_VERIFY_WITH_TIMEOUT(!progress.showGreeting(), 60000);
    }

    void stepperDrawsStatuses()
    {
        PipelineProgress progress;
        PipelineStepper stepper(progress);
        // expandedTo takes the larger value per dimension: at least 520 wide, with the hint's own
        // height kept.
        stepper.resize(stepper.sizeHint().expandedTo(QSize(520, 0)));
        progress.setStatus(Step::transcribe, Status::done);
        progress.setStatus(Step::claps, Status::skipped);
        progress.setStatus(Step::topics, Status::running);
        progress.setDetail(QStringLiteral("トピックを抽出しています…"));
        // Sized again because the hint may differ now that a detail line is set.
        stepper.resize(stepper.sizeHint().expandedTo(QSize(520, 0)));
        // A running circle may be caught in mid-animation, so only a lower bound holds; a done one
        // rests at exactly 1.0.
        QVERIFY(stepper.circleScale(Step::topics) >= 1.0);
        QCOMPARE(stepper.circleScale(Step::transcribe), 1.0);

        // The done step's circle is filled with the bright accent; its right edge area
        // is away from the check mark. Waited for, as the colours animate in.
        const QColor accent = colors::themeAccentBright();
        QImage image;
        const auto accentShown = [&] {
            // Captured by reference, so the last grab stays available for saving after the wait.
            image = stepper.grab().toImage();
            for (int x = 0; x < image.width() / 4; ++x) {
                for (int y = 0; y < image.height() / 2; ++y) {
                    const QColor c = image.pixelColor(x, y);
                    // Each channel may differ by up to 5 levels and still count as the accent.
                    if (std::abs(c.red() - accent.red()) < 6
                        && std::abs(c.green() - accent.green()) < 6
                        && std::abs(c.blue() - accent.blue()) < 6)
                        return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(accentShown(), 60000);
        if (!qEnvironmentVariableIsEmpty("QUILTRA_SHOTS"))
            image.save(qEnvironmentVariable("QUILTRA_SHOTS") + QStringLiteral("/stepper.png"));

        progress.setStatus(Step::topics, Status::done);
        // Waited for, as the circle need not be back at rest size the moment its step is done.
        QTRY_COMPARE(stepper.circleScale(Step::topics), 1.0);
    }
};

QUILTRA_TEST_MAIN(TestPipelineProgress)
#include "tst_PipelineProgress.moc"
