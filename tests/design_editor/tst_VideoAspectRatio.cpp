#include "design_editor/VideoAspectRatio.h"

#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <QtEndian>

#include <optional>

namespace
{

// Writes a quarter-turn display matrix into the first track header of an MP4, as a
// phone does for a portrait recording stored as landscape pixels.
bool turnQuarter(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype type = bytes.indexOf("tkhd");
    if (type < 0)
        return false;
    const bool longTimes = bytes.at(type + 4) == 1;
    const qsizetype matrix = type + 4 + 4 + (longTimes ? 32 : 20) + 16;
    const qint32 values[9] = { 0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000 };
    for (int i = 0; i < 9; ++i)
        qToBigEndian(values[i], bytes.data() + matrix + 4 * i);
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

} // namespace

class TestVideoAspectRatio : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void displayRatio_data();
    void displayRatio();
    void probedMovies_data();
    void probedMovies();
    void failuresGiveNone();

private:
    QTemporaryDir m_dir;
};

void TestVideoAspectRatio::displayRatio_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("expected"); // 0: none
    QTest::newRow("landscape") << QSize(1920, 1080) << 0.0 << 16.0 / 9.0;
    QTest::newRow("turned 90") << QSize(1920, 1080) << 90.0 << 0.5625;
    QTest::newRow("turned -90") << QSize(1920, 1080) << -90.0 << 0.5625;
    QTest::newRow("turned 270") << QSize(1920, 1080) << 270.0 << 0.5625;
    QTest::newRow("upside down") << QSize(1920, 1080) << 180.0 << 16.0 / 9.0;
    QTest::newRow("one pixel wide") << QSize(1, 1080) << 0.0 << 0.0;
    QTest::newRow("one pixel high, turned") << QSize(1920, 1) << 90.0 << 0.0;
    QTest::newRow("empty") << QSize(0, 0) << 0.0 << 0.0;
    QTest::newRow("two by two") << QSize(2, 2) << 0.0 << 1.0;
}

void TestVideoAspectRatio::displayRatio()
{
    QFETCH(QSize, stored);
    QFETCH(double, rotation);
    QFETCH(double, expected);
    const std::optional<double> ratio = displayAspectRatio(stored, rotation);
    if (expected == 0) {
        QVERIFY(!ratio);
        return;
    }
    QVERIFY(ratio);
    QCOMPARE(*ratio, expected);
}

void TestVideoAspectRatio::probedMovies_data()
{
    QTest::addColumn<QStringList>("ffmpegArguments");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<double>("expected"); // 0: none
    const QStringList hd = { "-f", "lavfi", "-i", "color=c=red:s=1920x1080:d=0.2:r=10", "-c:v",
        "libx264", "-preset", "ultrafast" };
    QTest::newRow("1920x1080 rotated 90 in its track header") << hd << true << 0.5625;
    QTest::newRow("1920x1080 plain") << hd << false << 16.0 / 9.0;
    QTest::newRow("one pixel")
        << QStringList { "-f", "lavfi", "-i", "color=c=red:s=8x8:d=0.2:r=10", "-vf", "scale=1:1",
               "-c:v", "ffv1" }
        << false << 0.0;
}

void TestVideoAspectRatio::probedMovies()
{
    QFETCH(QStringList, ffmpegArguments);
    QFETCH(bool, turned);
    QFETCH(double, expected);
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')
        + (ffmpegArguments.contains("ffv1") ? ".mkv" : ".mp4"));
    QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
        QStringList { "-y", "-v", "error" } + ffmpegArguments + QStringList { path }));
    if (turned)
        QVERIFY(turnQuarter(path));
    const auto probing = videoAspectRatio(path);
    QVERIFY(testsupport::waitFor(probing));
    const std::optional<double> ratio = probing.result();
    if (expected == 0) {
        QVERIFY(!ratio);
        return;
    }
    QVERIFY(ratio);
    QVERIFY2(qAbs(*ratio - expected) < 1e-9, qPrintable(QString::number(*ratio)));
}

void TestVideoAspectRatio::failuresGiveNone()
{
    const auto missing = videoAspectRatio(m_dir.filePath("missing.mp4"));
    QVERIFY(testsupport::waitFor(missing));
    QVERIFY(!missing.result());
    QFile text(m_dir.filePath("not-a-movie.mp4"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    QVERIFY(!probeVideoAspectRatio(text.fileName()));
    QVERIFY(!probeVideoAspectRatio(m_dir.path()));
}

QUILTRA_TEST_MAIN(TestVideoAspectRatio)
#include "tst_VideoAspectRatio.moc"
