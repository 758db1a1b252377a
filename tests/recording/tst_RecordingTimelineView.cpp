#include "RecordingTestSupport.h"

#include "platform/Defaults.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingTimelineBars.h"
#include "recording/RecordingTimelineView.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"
#include "ui/ThemeColors.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

class TestRecordingTimelineView : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    static QStringList labelsOf(const QWidget& view)
    {
        QStringList texts;
        for (const QLabel* label : view.findChildren<QLabel*>())
            texts.append(label->text());
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 10.0));
        fixtures::useTestAudioDevices(raw);
    }

    void timeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "00:00:00";
        QTest::newRow("125.9 truncates") << 125.9 << "00:02:05";
        QTest::newRow("95.5") << 95.5 << "00:01:35";
        QTest::newRow("hours") << 3725.0 << "01:02:05";
    }
    void timeText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(RecordingTimelineView::timeText(seconds), text);
    }

    void noPointsDrawsNothing()
    {
        const auto bars = RecordingTimelineBars::layout({}, 11.71875, 30, QSizeF(702, 46));
        QVERIFY(bars.bars.isEmpty());
        QVERIFY(!bars.playhead);
    }

    // 48 kHz: 351 bars fill a 30 s window; 12 points sit at the right end.
    void barsAreRightAlignedAgainstThePlayhead()
    {
        QCOMPARE(RecordingTimelineBars::visibleCount(48000.0 / 4096, 30), 351);
        QCOMPARE(RecordingTimelineBars::visibleCount(0.5, 30), 30);
        const QList<float> points(12, 0.2f);
        const QSizeF size(702, 46);
        const auto bars = RecordingTimelineBars::layout(points, 48000.0 / 4096, 30, size);
        QCOMPARE(bars.bars.size(), 12);
        const double step = 702.0 / 351;
        QCOMPARE(bars.bars.first().width(), step - 0.5);
        QCOMPARE(bars.bars.last().x() + step, 702.0);
        QCOMPARE(bars.bars.first().x(), 702.0 - 12 * step);
        QCOMPARE(*bars.playhead, QRectF(702 - 1.5, 0, 1.5, 46));
        QVERIFY(std::abs(bars.bars.first().height() - 0.44 * 46) < 1e-4);
        QCOMPARE(bars.bars.first().center().y(), 23.0);
    }

    void barHeights_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<double>("height");
        QTest::newRow("silence: a 1 pt line") << 0.0f << 1.0;
        QTest::newRow("0.4545 fills the lane") << 0.4546f << 46.0;
        QTest::newRow("beyond full scale is clamped") << 3.0f << 46.0;
    }
    void barHeights()
    {
        QFETCH(float, value);
        QFETCH(double, height);
        const auto bars = RecordingTimelineBars::layout({ value }, 12, 30, QSizeF(360, 46));
        QCOMPARE(bars.bars.size(), 1);
        QVERIFY(std::abs(bars.bars.first().height() - height) < 1e-3);
    }

    void moreThanAWindowShowsTheNewest()
    {
        QList<float> points;
        for (int i = 0; i < 500; ++i)
            points.append(i < 149 ? 0.0f : 0.4f);
        const auto bars
            = RecordingTimelineBars::layout(points, 48000.0 / 4096, 30, QSizeF(351, 46));
        QCOMPARE(bars.bars.size(), 351);
        QCOMPARE(bars.bars.first().x(), 0.0);
        QVERIFY(bars.bars.first().height() > 1); // the oldest 149 points fell out
        QCOMPARE(bars.bars.first().width(), 0.5); // a step of 1 leaves the minimum width
    }

    // Lane names come from the mixer strips the user named; they are shown as typed.
    void laneNamesShowAsTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("markup") << QStringLiteral("<b>Host</b>");
        QTest::newRow("image") << QStringLiteral("<img src=\"/tmp/x.png\">");
        QTest::newRow("japanese") << QStringLiteral("ゲスト<1>");
    }

    void laneNamesShowAsTyped()
    {
        QFETCH(QString, name);
        Defaults defaults(m_dir.filePath(QStringLiteral("names.json")));
        RecordingEngine engine(defaults);
        RecordingTimelineView view(engine, { 0 }, { name }, 30);
        QLabel* lane = nullptr;
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (label->text() == name)
                lane = label;
        }
        QVERIFY(lane);
        QCOMPARE(lane->textFormat(), Qt::PlainText);
    }

    // A take from the four-channel test device: four lanes and Main, the lanes
    // without a label named after their channel.
    void takeShowsFourLanesAndMain()
    {
        Defaults defaults(m_dir.filePath(QStringLiteral("defaults.json")));
        RecordingEngine engine(defaults);
        double now = 0;
        engine.setClock([&now] { return now; });
        RecordingTimelineView view(
            engine, { 0, 1, 2, 3 }, { QStringLiteral("Mic 1"), QStringLiteral("Mic 2") }, 30);
        view.resize(720, 6 * 46 + 4 * 6 + 2 * 12 + 24);
        view.setStyleSheet(QStringLiteral("background: %1").arg(colors::themeBgMid().name()));
        TakeGate gate(12.0);
        engine.setOnRecordingBuffer(gate.callback());
        engine.setWriterFactory(
            ScriptedWriter::factory(std::make_shared<ScriptedWriter::Script>()));
        engine.start(m_dir.filePath(QStringLiteral("takes")), QStringLiteral("rec-view.m4a"));
        QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 60000);
        QTRY_VERIFY(engine.mixWaveform().size() >= 140);
        now = 12.3;
        QTRY_COMPARE(engine.elapsed(), 12.3);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QStringList texts = labelsOf(view);
        for (const QString& lane : { QStringLiteral("Mic 1"), QStringLiteral("Mic 2"),
                 QStringLiteral("CH 3"), QStringLiteral("CH 4"), QStringLiteral("Main"),
                 QStringLiteral("REC"), QStringLiteral("00:00:00"), QStringLiteral("00:00:12") })
            QVERIFY2(texts.contains(lane), qPrintable(lane));

        const QImage shot = view.grab().toImage();
        if (const QByteArray folder = qgetenv("QUILTRA_SHOT_DIR"); !folder.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(folder));
            shot.save(QString::fromLocal8Bit(folder) + QStringLiteral("/timeline-studio_mic4.png"));
        }
        // Each lane's playhead: a coral column at the right edge of its canvas.
        const QColor coral = colors::brandCoral();
        int coralRows = 0;
        const int x = int((view.width() - 12 - 1) * shot.devicePixelRatio());
        for (int y = 0; y < shot.height(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            coralRows += std::abs(c.red() - coral.red()) < 8
                && std::abs(c.green() - coral.green()) < 8 && std::abs(c.blue() - coral.blue()) < 8;
        }
        QVERIFY2(coralRows >= 5 * 40, qPrintable(QString::number(coralRows)));
        engine.stop();
        gate.release();
        engine.stopInput();
    }
};

QUILTRA_TEST_MAIN(TestRecordingTimelineView)
#include "tst_RecordingTimelineView.moc"
