#include "editor/blocks/PlayheadGlide.h"
#include "support/TestMain.h"

#include <QTest>

#include <utility>
#include <vector>

class TestPlayheadGlide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A line that was not drawn takes its place at once; a drawn one glides there,
    // every step repainting from where the previous one ended.
    void glidesBetweenPlaces()
    {
        PlayheadGlide glide;
        std::vector<std::pair<std::optional<double>, std::optional<double>>> moves;
        glide.onMove = [&](std::optional<double> from, std::optional<double> to) {
            moves.emplace_back(from, to);
        };
        glide.setTarget(100.0);
        QCOMPARE(glide.current(), std::optional<double>(100.0));
        QCOMPARE(moves.size(), size_t(1));
        QVERIFY(!glide.isGliding());

        moves.clear();
        glide.setTarget(160.0);
        QCOMPARE(glide.current(), std::optional<double>(100.0)); // not there yet
        QCOMPARE(glide.target(), std::optional<double>(160.0));
        QVERIFY(glide.isGliding());
        QTRY_COMPARE(glide.current(), std::optional<double>(160.0));
        QVERIFY(!moves.empty());
        std::optional<double> at = 100.0;
        for (const auto& [from, to] : moves) {
            QCOMPARE(from, at);
            QVERIFY(*to > *from && *to <= 160.0);
            at = to;
        }
    }

    // A new place while gliding starts from where the line is drawn, not from the
    // old target.
    void retargetsFromWhereItIs()
    {
        PlayheadGlide glide;
        glide.setTarget(0.0);
        glide.setTarget(50.0);
        QVERIFY(QTest::qWaitFor([&] { return *glide.current() > 0.0; }));
        const double drawn = *glide.current();
        std::optional<double> firstFrom;
        glide.onMove = [&](std::optional<double> from, std::optional<double>) {
            if (!firstFrom)
                firstFrom = from;
        };
        glide.setTarget(-20.0);
        QTRY_COMPARE(glide.current(), std::optional<double>(-20.0));
        QVERIFY(firstFrom);
        QVERIFY(*firstFrom >= drawn);
    }

    void disappearsAndJumpsAtOnce()
    {
        PlayheadGlide glide;
        glide.setTarget(10.0);
        glide.setTarget(90.0);
        glide.setTarget(std::nullopt);
        QVERIFY(!glide.current());
        QVERIFY(!glide.isGliding());
        glide.setTarget(40.0);
        QCOMPARE(glide.current(), std::optional<double>(40.0));
        glide.setTarget(80.0);
        glide.jumpTo(20.0);
        QCOMPARE(glide.current(), std::optional<double>(20.0));
        QVERIFY(!glide.isGliding());
        QTest::qWait(2 * PlayheadGlide::kGlideMilliseconds);
        QCOMPARE(glide.current(), std::optional<double>(20.0));
    }
};

QUILTRA_TEST_MAIN(TestPlayheadGlide)
#include "tst_PlayheadGlide.moc"
