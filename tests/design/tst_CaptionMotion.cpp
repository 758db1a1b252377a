#include "design/CaptionMotion.h"
#include "support/TestMain.h"

#include <cmath>
#include <numbers>

class TestCaptionMotion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fadeOut_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("factor");
        QTest::newRow("2 s caption before its last 0.3 s") << true << 1.7 << 2.0 << 1.0;
        QTest::newRow("2 s caption halfway through its fade") << true << 1.85 << 2.0 << 0.5;
        QTest::newRow("0.4 s caption before its last 0.2 s") << true << 0.2 << 0.4 << 1.0;
        QTest::newRow("0.4 s caption halfway through its fade") << true << 0.3 << 0.4 << 0.5;
        QTest::newRow("at the end") << true << 2.0 << 2.0 << 0.0;
        QTest::newRow("past the end") << true << 2.5 << 2.0 << 0.0;
        QTest::newRow("not animated") << false << 1.99 << 2.0 << 1.0;
        QTest::newRow("zero duration") << true << 0.0 << 0.0 << 1.0;
        QTest::newRow("negative duration") << true << 1.0 << -1.0 << 1.0;
    }
    void fadeOut()
    {
        QFETCH(bool, animated);
        QFETCH(double, t);
        QFETCH(double, duration);
        QFETCH(double, factor);
        QVERIFY(std::abs(captionFadeOutFactor(animated, t, duration) - factor) < 1e-9);
    }

    void emphasisMotion_data()
    {
        QTest::addColumn<int>("motion");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("offset");
        const double pi = std::numbers::pi;
        QTest::newRow("none") << int(EmphasisMotion::None) << 3 << 0.7 << 1.0 << 0.0;
        QTest::newRow("pulse starts at rest")
            << int(EmphasisMotion::Pulse) << 0 << 0.0 << 1.0 << 0.0;
        QTest::newRow("pulse peak") << int(EmphasisMotion::Pulse) << 0 << pi / 8.4 << 1.09 << 0.0;
        QTest::newRow("pulse trough")
            << int(EmphasisMotion::Pulse) << 0 << 3 * pi / 8.4 << 0.91 << 0.0;
        QTest::newRow("pulse neighbour is out of step")
            << int(EmphasisMotion::Pulse) << 1 << 0.0 << 1.0 + 0.09 * std::sin(0.6) << 0.0;
        QTest::newRow("bounce at a multiple of pi")
            << int(EmphasisMotion::Bounce) << 0 << pi / 3.2 << 1.0 << 0.0;
        QTest::newRow("bounce peak")
            << int(EmphasisMotion::Bounce) << 0 << pi / 6.4 << 1.0 << -0.16;
        QTest::newRow("bounce phase by index")
            << int(EmphasisMotion::Bounce) << 2 << 0.0 << 1.0 << -0.16 * std::sin(1.2);
    }
    void emphasisMotion()
    {
        QFETCH(int, motion);
        QFETCH(int, index);
        QFETCH(double, t);
        QFETCH(double, scale);
        QFETCH(double, offset);
        const auto m = emphasisMotionTransform(EmphasisMotion(motion), index, t);
        QVERIFY2(std::abs(m.scale - scale) < 1e-9, qPrintable(QString::number(m.scale)));
        QVERIFY(std::abs(m.verticalOffset - offset) < 1e-9);
    }

    void pulseStaysWithinNinePercent()
    {
        for (int i = 0; i < 4; ++i) {
            for (double t = 0; t < 5; t += 0.013) {
                const double s = emphasisMotionTransform(EmphasisMotion::Pulse, i, t).scale;
                QVERIFY(s >= 0.91 - 1e-12 && s <= 1.09 + 1e-12);
            }
        }
    }

    void bandReveal_data()
    {
        QTest::addColumn<int>("reveal");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("offset");
        const int kinds[] = { int(BandReveal::WithText), int(BandReveal::Wipe),
            int(BandReveal::Grow), int(BandReveal::SlideIn), int(BandReveal::Fade) };
        for (int k : kinds) {
            const QByteArray name = enumText(BandReveal(k)).toLatin1();
            QTest::addRow("%s before start", name.constData())
                << k << 0.0 << 0.0 << 0.0 << 0.0 << -1.0;
            QTest::addRow("%s negative time", name.constData())
                << k << -0.2 << 0.0 << 0.0 << 0.0 << -1.0;
            QTest::addRow("%s done", name.constData()) << k << 0.32 << 1.0 << 1.0 << 1.0 << 0.0;
            QTest::addRow("%s long done", name.constData()) << k << 3.0 << 1.0 << 1.0 << 1.0 << 0.0;
        }
        QTest::newRow("withText halfway")
            << int(BandReveal::WithText) << 0.16 << 0.5 << 1.0 << 1.0 << 0.0;
        QTest::newRow("fade halfway") << int(BandReveal::Fade) << 0.16 << 0.5 << 1.0 << 1.0 << 0.0;
        QTest::newRow("wipe halfway") << int(BandReveal::Wipe) << 0.16 << 1.0 << 0.75 << 1.0 << 0.0;
        QTest::newRow("slideIn halfway")
            << int(BandReveal::SlideIn) << 0.16 << 1.0 << 1.0 << 1.0 << -0.25;
        // x = -0.5: 1 + 2.70158 * -0.125 + 1.70158 * 0.25
        QTest::newRow("grow halfway")
            << int(BandReveal::Grow) << 0.16 << 1.0 << 1.0 << 1.0 - 0.3376975 + 0.425395 << 0.0;
        QTest::newRow("grow quarter") << int(BandReveal::Grow) << 0.08 << 0.5 << 1.0
                                      << 1.0 + 2.70158 * -0.421875 + 1.70158 * 0.5625 << 0.0;
    }
    void bandReveal()
    {
        QFETCH(int, reveal);
        QFETCH(double, elapsed);
        QFETCH(double, opacity);
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(double, offset);
        const BandRevealState s = bandRevealProgress(BandReveal(reveal), elapsed);
        QVERIFY(std::abs(s.opacity - opacity) < 1e-9);
        QVERIFY(std::abs(s.widthFraction - width) < 1e-9);
        QVERIFY2(std::abs(s.horizontalScale - scale) < 1e-6,
            qPrintable(QString::number(s.horizontalScale)));
        QVERIFY(std::abs(s.horizontalOffsetFraction - offset) < 1e-9);
    }

    void growOvershootsAndSettles()
    {
        double peak = 0;
        for (double e = 0.01; e < 0.32; e += 0.001)
            peak = std::max(peak, bandRevealProgress(BandReveal::Grow, e).horizontalScale);
        QVERIFY(peak > 1.09 && peak < 1.11);
    }

    void backEaseOutShape()
    {
        QCOMPARE(backEaseOut(0.0), 0.0);
        QCOMPARE(backEaseOut(1.0), 1.0);
        QVERIFY(std::abs(backEaseOut(0.5) - 1.0876975) < 1e-6);
    }
};

QUILTRA_TEST_MAIN(TestCaptionMotion)
#include "tst_CaptionMotion.moc"
