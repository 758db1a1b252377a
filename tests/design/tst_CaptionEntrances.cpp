#include "design/BandRevealModifier.h"
#include "design/CharEntrance.h"
#include "design/EntranceTiming.h"
#include "support/TestMain.h"

#include <cmath>

class TestCaptionEntrances : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void easeOutRunsItsDurationAfterTheDelay()
    {
        const EntranceTiming t = EntranceTiming::easeOut(0.3, 0.2);
        QCOMPARE(t.progress(0.2), 0.0);
        QVERIFY(t.progress(0.35) > 0.5); // ease-out is ahead of linear halfway
        QVERIFY(t.progress(0.35) < 1.0);
        QCOMPARE(t.progress(0.5), 1.0);
        QVERIFY(!t.finished(0.49));
        QVERIFY(t.finished(0.5));
        double last = 0;
        for (double e = 0.2; e <= 0.5; e += 0.01) {
            QVERIFY(t.progress(e) >= last);
            last = t.progress(e);
        }
    }

    void springOvershootsAndSettles()
    {
        const EntranceTiming t = EntranceTiming::spring(0.4, 0.5);
        double peak = 0;
        for (double e = 0; e < 1.0; e += 0.005)
            peak = std::max(peak, t.progress(e));
        QVERIFY(peak > 1.1 && peak < 1.3);
        QVERIFY(t.finished(3.0));
        QCOMPARE(t.progress(3.0), 1.0);
        QVERIFY(std::abs(t.progress(0.9) - 1.0) < 0.05);
    }

    void characterEntrance_data()
    {
        QTest::addColumn<int>("reveal");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        // font size 10, stagger 0.05, delay 0
        QTest::newRow("typewriter slice 10 waits 0.5 s")
            << int(TextReveal::Typewriter) << 10 << 0.5 << 0.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("typewriter slice 10 done at 0.6 s")
            << int(TextReveal::Typewriter) << 10 << 0.6 << 1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("riseUp hidden below")
            << int(TextReveal::RiseUp) << 0 << 0.0 << 0.0 << 1.0 << 0.0 << 7.0;
        QTest::newRow("pop hidden small")
            << int(TextReveal::Pop) << 0 << 0.0 << 0.0 << 0.4 << 0.0 << 0.0;
        QTest::newRow("wave hidden below")
            << int(TextReveal::Wave) << 0 << 0.0 << 0.0 << 1.0 << 0.0 << 9.0;
        QTest::newRow("assemble slice 0 left of its place")
            << int(TextReveal::Assemble) << 0 << 0.0 << 0.0 << 1.0 << -16.0
            << (2 * entranceNoise(0, 7.3) - 1) * 16.0;
        QTest::newRow("kinetic hidden large")
            << int(TextReveal::Kinetic) << 0 << 0.0 << 0.0 << 1.8 << 0.0 << 0.0;
        QTest::newRow("kinetic settled")
            << int(TextReveal::Kinetic) << 0 << 3.0 << 1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("riseUp at rest")
            << int(TextReveal::RiseUp) << 2 << 0.38 << 1.0 << 1.0 << 0.0 << 0.0;
    }
    void characterEntrance()
    {
        QFETCH(int, reveal);
        QFETCH(int, index);
        QFETCH(double, elapsed);
        QFETCH(double, opacity);
        QFETCH(double, scale);
        QFETCH(double, dx);
        QFETCH(double, dy);
        const CharEntrance e { TextReveal(reveal), index, 0.0, 0.05, 10.0, true };
        const CharEntrance::State s = e.state(elapsed);
        QVERIFY2(std::abs(s.opacity - opacity) < 1e-9, qPrintable(QString::number(s.opacity)));
        QVERIFY(std::abs(s.scale - scale) < 1e-9);
        QVERIFY(std::abs(s.dx - dx) < 1e-9);
        QVERIFY(std::abs(s.dy - dy) < 1e-9);
    }

    void notShownStaysHidden()
    {
        const CharEntrance e { TextReveal::Pop, 0, 0.0, 0.0, 10.0, false };
        QCOMPARE(e.state(100.0).opacity, 0.0);
        QCOMPARE(e.state(100.0).scale, 0.4);
    }

    void assembleScattersEveryIndexToItsOwnFixedPlace()
    {
        QSet<int> places;
        for (int i = 0; i < 20; ++i) {
            const CharEntrance e { TextReveal::Assemble, i, 0.0, 0.0, 10.0, true };
            const auto a = e.state(0);
            const auto b = e.state(0);
            QCOMPARE(a.dx, b.dx);
            QVERIFY(std::abs(a.dx) <= 16.0 && std::abs(a.dy) <= 16.0);
            places.insert(int(a.dx * 100) * 10000 + int(a.dy * 100));
        }
        QVERIFY(places.size() > 15);
    }

    void bandReveal_data()
    {
        QTest::addColumn<int>("reveal");
        QTest::addColumn<bool>("animated");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("offset");
        QTest::newRow("withText on a still style is visible at once")
            << int(BandReveal::WithText) << false << 0.0 << 1.0 << 1.0 << 1.0 << 0.0;
        QTest::newRow("withText on an animated style starts clear")
            << int(BandReveal::WithText) << true << 0.0 << 0.0 << 1.0 << 1.0 << 0.0;
        QTest::newRow("fade done after 0.32 s")
            << int(BandReveal::Fade) << true << 0.32 << 1.0 << 1.0 << 1.0 << 0.0;
        QTest::newRow("wipe starts with no width")
            << int(BandReveal::Wipe) << true << 0.0 << 1.0 << 0.0 << 1.0 << 0.0;
        QTest::newRow("grow starts flat")
            << int(BandReveal::Grow) << true << 0.0 << 1.0 << 1.0 << 0.001 << 0.0;
        QTest::newRow("slideIn starts one band left")
            << int(BandReveal::SlideIn) << true << 0.0 << 1.0 << 1.0 << 1.0 << -1.0;
        QTest::newRow("slideIn done")
            << int(BandReveal::SlideIn) << true << 0.4 << 1.0 << 1.0 << 1.0 << 0.0;
    }
    void bandReveal()
    {
        QFETCH(int, reveal);
        QFETCH(bool, animated);
        QFETCH(double, elapsed);
        QFETCH(double, opacity);
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(double, offset);
        const BandRevealModifier m { BandReveal(reveal), true, 0.0, animated };
        const BandRevealState s = m.state(elapsed);
        QVERIFY(std::abs(s.opacity - opacity) < 1e-9);
        QVERIFY(std::abs(s.widthFraction - width) < 1e-9);
        QVERIFY(std::abs(s.horizontalScale - scale) < 1e-9);
        QVERIFY(std::abs(s.horizontalOffsetFraction - offset) < 1e-9);
    }

    void bandWaitsForItsDelay()
    {
        const BandRevealModifier m { BandReveal::Wipe, true, 0.2, true };
        QCOMPARE(m.state(0.19).widthFraction, 0.0);
        QVERIFY(m.state(0.36).widthFraction > 0.5);
        QCOMPARE(m.state(0.52).widthFraction, 1.0);
        QVERIFY(!m.finished(0.5));
        QVERIFY(m.finished(0.52));
    }
};

QUILTRA_TEST_MAIN(TestCaptionEntrances)
#include "tst_CaptionEntrances.moc"
