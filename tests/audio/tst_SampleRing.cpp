#include "audio/SampleRing.h"
#include "support/TestMain.h"

#include <vector>

class TestSampleRing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Frames come out in order and whole across many wraps of the storage, for
    // chunk sizes that do and do not divide the capacity.
    void framesSurviveWraps_data()
    {
        QTest::addColumn<int>("writeChunk");
        QTest::addColumn<int>("readChunk");
        QTest::newRow("1024 in, 4096 out") << 1024 << 4096;
        QTest::newRow("997 in, 13 out") << 997 << 13;
        QTest::newRow("5000 in, 3000 out") << 5000 << 3000;
    }
    void framesSurviveWraps()
    {
        QFETCH(int, writeChunk);
        QFETCH(int, readChunk);
        SampleRing ring(3, 7001);
        std::vector<std::vector<float>> in(3, std::vector<float>(size_t(writeChunk)));
        std::vector<std::vector<float>> out(3, std::vector<float>(size_t(readChunk)));
        float* inPlanes[3] = { in[0].data(), in[1].data(), in[2].data() };
        float* outPlanes[3] = { out[0].data(), out[1].data(), out[2].data() };
        qint64 written = 0;
        qint64 read = 0;
        while (read < 100000) {
            // Frames that did not fit are offered again from where they stopped.
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < writeChunk; ++i)
                    in[size_t(c)][size_t(i)] = float((written + i) * 3 + c);
            written += ring.write(inPlanes, writeChunk);
            QVERIFY(ring.readable() <= ring.capacity());
            const qint64 got = ring.read(outPlanes, readChunk);
            for (int c = 0; c < 3; ++c)
                for (qint64 i = 0; i < got; ++i)
                    QCOMPARE(out[size_t(c)][size_t(i)], float((read + i) * 3 + c));
            read += got;
        }
    }
};

QUILTRA_TEST_MAIN(TestSampleRing)
#include "tst_SampleRing.moc"
