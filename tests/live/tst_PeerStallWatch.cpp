#include "live/PeerStallWatch.h"

#include "support/TestMain.h"

// Looks a second apart, as the streamer's ticker makes them, with a three-second limit.
class TestPeerStallWatch : public QObject
{
    Q_OBJECT

    // Audio acknowledged at a steady rate, look after look.
    static QList<quint64> acknowledged(qsizetype looks)
    {
        QList<quint64> acked;
        for (qsizetype i = 0; i < looks; ++i)
            acked.append(quint64(i) * 12000);
        return acked;
    }

private Q_SLOTS:
    void stallIsToldFromAReader_data()
    {
        QTest::addColumn<QList<quint32>>("windows");
        QTest::addColumn<QList<quint64>>("acked");
        QTest::addColumn<bool>("stalled_expected");

        // A server frozen while the kernel takes our audio: only shrinks.
        QTest::newRow("frozen reader")
            << QList<quint32> { 60000, 48000, 36000, 24000, 12000, 6000 }
            << QList<quint64> { 0, 12000, 24000, 36000, 48000, 54000 } << true;
        // One dip, then a reader that keeps pace: the window holds while audio is
        // acknowledged. This ended healthy broadcasts after three seconds.
        QTest::newRow("dip then steady reader")
            << QList<quint32> { 60000, 58000, 58000, 58000, 58000, 58000, 58000 }
            << QList<quint64> { 0, 12000, 24000, 36000, 48000, 60000, 72000 } << false;
        QTest::newRow("reader that catches up")
            << QList<quint32> { 60000, 50000, 40000, 60000, 50000, 40000 }
            << QList<quint64> { 0, 12000, 24000, 36000, 48000, 60000 } << false;
        // Nothing acknowledged between looks (our own sending held up on a busy
        // machine) says nothing: a frozen reader is still told.
        QTest::newRow("frozen, with looks that saw nothing acknowledged")
            << QList<quint32> { 60000, 48000, 48000, 36000, 36000, 24000 }
            << QList<quint64> { 0, 12000, 12000, 24000, 24000, 36000 } << true;
        // The kernel of a stopped server keeps its window for a look now and then.
        QTest::newRow("frozen, window held for single looks")
            << QList<quint32> { 60000, 48000, 48000, 36000, 36000, 24000, 24000 }
            << QList<quint64> { 0, 12000, 24000, 36000, 48000, 60000, 72000 } << true;
        QTest::newRow("short dip") << QList<quint32> { 60000, 50000, 40000, 40000 }
                                   << QList<quint64> { 0, 12000, 24000, 36000 } << false;
        // A reader's kernel moves its window a step or two as our writes vary in size,
        // and lets it settle back after a rise (seen with icecast2 on loopback); it stays
        // within where it stood. Each of these ended healthy broadcasts.
        const QList<quint32> steps { 71680, 70656, 71680, 72704, 73728, 73728, 72704, 72704, 71680,
            71680, 70656, 71680, 72704 };
        QTest::newRow("reader whose window steps down within its recent range")
            << steps << acknowledged(steps.size()) << false;
        const QList<quint32> rise { 73728, 72704, 73728, 73728, 84992, 84992, 84992, 84992, 84992,
            84992, 81920, 79872, 75776, 73728, 72704, 72704, 73728 };
        QTest::newRow("reader whose window settles back after a rise")
            << rise << acknowledged(rise.size()) << false;
        const QList<quint32> longRise { 65536, 69632, 93184, 93184, 93184, 93184, 93184, 93184,
            93184, 93184, 93184, 93184, 93184, 93184, 89088, 86016, 82944, 82944, 78848, 78848,
            74752, 73728, 73728 };
        QTest::newRow("reader whose window settles back after a long rise")
            << longRise << acknowledged(longRise.size()) << false;
        // A server that stops just after its window rose is told once the window sinks
        // below where it stood before.
        const QList<quint32> frozen { 72704, 72704, 72704, 84992, 84992, 84992, 80896, 76800, 72704,
            68608, 64512, 60416, 56320, 52224 };
        QTest::newRow("frozen just after a rise") << frozen << acknowledged(frozen.size()) << true;
    }

    void stallIsToldFromAReader()
    {
        QFETCH(QList<quint32>, windows);
        QFETCH(QList<quint64>, acked);
        PeerStallWatch watch;
        bool stalled = false;
        for (qsizetype i = 0; i < windows.size() && !stalled; ++i)
            stalled = watch.look(PeerFlow { windows[i], acked[i] }, i * 1000 + 10, 3000);
        QFETCH(bool, stalled_expected);
        QCOMPARE(stalled, stalled_expected);
    }
};

QUILTRA_TEST_MAIN(TestPeerStallWatch)
#include "tst_PeerStallWatch.moc"
