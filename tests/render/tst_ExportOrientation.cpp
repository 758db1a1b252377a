#include "platform/media/VideoReader.h"
#include "render/VideoExportEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>

using namespace VideoExportEngine;

namespace
{

// Writes a display matrix (a, b, c, d; no translation) into the first track header of
// an MP4 file, as a camera would have stored it.
bool setDisplayMatrix(const QString& path, int a, int b, int c, int d)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = file.readAll();
    const qsizetype type = data.indexOf("tkhd");
    if (type < 4)
        return false;
    const qsizetype box = type - 4;
    const qsizetype matrix = box + (data.at(box + 8) == 1 ? 60 : 48);
    // 16.16 for a, b, c, d, x, y; 2.30 for u, v, w.
    const std::array<qint32, 9> values { a * 65536, b * 65536, 0, c * 65536, d * 65536, 0, 0, 0,
        1 << 30 };
    for (size_t i = 0; i < values.size(); ++i)
        qToBigEndian(values[i], data.data() + matrix + 4 * qsizetype(i));
    return file.seek(0) && file.write(data) == data.size();
}

QColor pixel(const QString& movie, double t, int x, int y)
{
    media::VideoReader reader(movie);
    return QColor(reader.frameAt(t).pixel(x, y));
}

bool isRed(const QColor& c)
{
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

} // namespace

class TestExportOrientation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Blue with a red top-left quarter, as stored.
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { "-v", "error", "-y", "-f", "lavfi", "-i",
                "color=c=blue:s=64x64:r=30:d=0.5,drawbox=x=0:y=0:w=32:h=32:color=red:t=fill",
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                path(QStringLiteral("plain.mp4")) }));
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { "-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "0.5",
                "-c:a", "pcm_s16le", path(QStringLiteral("mix.wav")) }));
    }

    // Only the three plain turns turn the picture; every other matrix shows it as stored.
    void orientationTable_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("quarter"); // where the red quarter lands: 0 TL, 1 TR, 2 BL, 3 BR
        QTest::newRow("identity") << 1 << 0 << 0 << 1 << 1 << 0;
        QTest::newRow("quarter turn clockwise") << 0 << 1 << -1 << 0 << 6 << 1;
        QTest::newRow("quarter turn counter-clockwise") << 0 << -1 << 1 << 0 << 8 << 2;
        QTest::newRow("half turn") << -1 << 0 << 0 << -1 << 3 << 3;
        QTest::newRow("left-right mirror") << -1 << 0 << 0 << 1 << 1 << 0;
        QTest::newRow("transpose") << 0 << 1 << 1 << 0 << 1 << 0;
        QTest::newRow("transverse") << 0 << -1 << -1 << 0 << 1 << 0;
    }
    void orientationTable()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, d);
        QFETCH(int, orientation);
        QFETCH(int, quarter);
        const QString movie = path(QStringLiteral("%1%2%3%4.mp4").arg(a).arg(b).arg(c).arg(d));
        QVERIFY(QFile::copy(path(QStringLiteral("plain.mp4")), movie));
        QVERIFY(setDisplayMatrix(movie, a, b, c, d));
        {
            media::VideoReader reader(movie);
            const media::DisplayTransform t = reader.displayTransform();
            QCOMPARE(QList<double>({ t.a, t.b, t.c, t.d }),
                QList<double>({ double(a), double(b), double(c), double(d) }));
            QCOMPARE(media::imageOrientation(t), orientation);
        }

        ExportRequest r;
        r.videoPath = movie;
        r.mixedAudioPath = path(QStringLiteral("mix.wav"));
        r.to = path(QStringLiteral("out-") + QFileInfo(movie).fileName());
        r.composeThreads = 2;
        r.options.resolution = VideoExportOptions::Resolution::P720;
        r.options.aspect = VideoExportOptions::Aspect::Square;
        r.design.telop.enabled = false;
        TranscriptBlock block;
        block.start = 0;
        block.end = 0.5;
        block.kind = BlockKind::Silence;
        r.blocks = { block };
        exportVideo(r);
        const QList<QPoint> centres { { 180, 180 }, { 540, 180 }, { 180, 540 }, { 540, 540 } };
        for (int k = 0; k < centres.size(); ++k)
            QCOMPARE(isRed(pixel(r.to, 0.2, centres[k].x(), centres[k].y())), k == quarter);
    }
};

QUILTRA_TEST_MAIN(TestExportOrientation)

#include "tst_ExportOrientation.moc"
