#include "design/KaraokeHighlight.h"
#include "support/TestMain.h"

#include <QPainter>

namespace
{

KaraokeHighlight highlight(const QList<KaraokeSpan>& words)
{
    KaraokeHighlight h;
    h.words = words;
    return h;
}

double totalWidth(const QList<QRectF>& rects)
{
    double w = 0;
    for (const QRectF& r : rects)
        w += r.width();
    return w;
}

} // namespace

class TestKaraokeHighlight : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sungRects_data()
    {
        QTest::addColumn<QList<KaraokeSpan>>("words");
        QTest::addColumn<double>("t");
        QTest::addColumn<QList<QRectF>>("sung");
        const QList<KaraokeSpan> two { { 1.0, 2.0, { QRectF(0, 0, 40, 20) } },
            { 2.0, 3.0, { QRectF(40, 0, 60, 20) } } };
        QTest::newRow("before the first word") << two << 0.5 << QList<QRectF> {};
        QTest::newRow("after the last word")
            << two << 3.0 << QList<QRectF> { QRectF(0, 0, 40, 20), QRectF(40, 0, 60, 20) };
        QTest::newRow("second word halfway")
            << two << 2.5 << QList<QRectF> { QRectF(0, 0, 40, 20), QRectF(40, 0, 30, 20) };
        const QList<KaraokeSpan> wrapped { { 0.0, 1.0,
            { QRectF(0, 0, 100, 20), QRectF(0, 20, 50, 20) } } };
        QTest::newRow("word over two lines halfway")
            << wrapped << 0.5 << QList<QRectF> { QRectF(0, 0, 75, 20) };
        const QList<KaraokeSpan> instant { { 1.0, 1.0, { QRectF(0, 0, 10, 20) } } };
        QTest::newRow("instant word before") << instant << 0.99 << QList<QRectF> {};
        QTest::newRow("instant word at its end")
            << instant << 1.0 << QList<QRectF> { QRectF(0, 0, 10, 20) };
        const QList<KaraokeSpan> shortWord { { 1.0, 1.005, { QRectF(0, 0, 10, 20) } } };
        QTest::newRow("short word counts 0.01 s")
            << shortWord << 1.004 << QList<QRectF> { QRectF(0, 0, 4, 20) };
        QTest::newRow("short word ended")
            << shortWord << 1.005 << QList<QRectF> { QRectF(0, 0, 10, 20) };
        const QList<KaraokeSpan> empty { { 0.0, 1.0, {} } };
        QTest::newRow("word without rectangles") << empty << 0.5 << QList<QRectF> {};
    }
    void sungRects()
    {
        QFETCH(QList<KaraokeSpan>, words);
        QFETCH(double, t);
        QFETCH(QList<QRectF>, sung);
        const QList<QRectF> got = highlight(words).sungRects(t);
        QCOMPARE(got.size(), sung.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(std::abs(got[i].width() - sung[i].width()) < 1e-9
                    && got[i].topLeft() == sung[i].topLeft(),
                qPrintable(QString::number(got[i].width())));
    }

    void maskLeavesOutSlivers()
    {
        const KaraokeHighlight h = highlight({ { 0.0, 1.0, { QRectF(0, 0, 100, 20) } } });
        const QList<QRectF> early = h.sungRects(0.002);
        QVERIFY(std::abs(totalWidth(early) - 0.2) < 1e-9);
        QVERIFY(KaraokeMask { early }.path().isEmpty());
        QVERIFY(KaraokeMask { { QRectF(0, 0, 50, 0) } }.path().isEmpty());
        QVERIFY(!KaraokeMask { { QRectF(0, 0, 0.6, 0.6) } }.path().isEmpty());
    }

    void paintShowsOnlyTheSungPart_data()
    {
        QTest::addColumn<bool>("synced");
        QTest::addColumn<double>("syncedTime");
        QTest::addColumn<double>("demo");
        QTest::addColumn<double>("wallClock");
        QTest::addColumn<int>("litColumns");
        QTest::newRow("synced halfway") << true << 0.5 << 0.0 << 0.0 << 50;
        QTest::newRow("no time, no demo: whole") << false << 0.0 << 0.0 << 0.0 << 100;
        QTest::newRow("demo restarts each period") << false << 0.0 << 2.0 << 10.5 << 25;
    }
    void paintShowsOnlyTheSungPart()
    {
        QFETCH(bool, synced);
        QFETCH(double, syncedTime);
        QFETCH(double, demo);
        QFETCH(double, wallClock);
        QFETCH(int, litColumns);
        QImage red(200, 40, QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        KaraokeHighlight h;
        h.highlight = red;
        h.sizePts = QSizeF(100, 20);
        h.scale = 2;
        h.words = { { 0.0, demo > 0 ? demo : 1.0, { QRectF(0, 0, 100, 20) } } };
        if (synced)
            h.syncedTime = syncedTime;
        h.demoDuration = demo;
        QCOMPARE(h.isContinuous(), !synced && demo > 0);
        QImage canvas(100, 20, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter p(&canvas);
            h.paint(p, wallClock);
        }
        int lit = 0;
        for (int x = 0; x < 100; ++x)
            lit += canvas.pixelColor(x, 10).alpha() > 128 ? 1 : 0;
        QVERIFY2(std::abs(lit - litColumns) <= 1, qPrintable(QString::number(lit)));
    }
};

QUILTRA_TEST_MAIN(TestKaraokeHighlight)
#include "tst_KaraokeHighlight.moc"
