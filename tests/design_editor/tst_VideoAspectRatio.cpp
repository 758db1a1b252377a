#include "design_editor/VideoAspectRatio.h"

#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <optional>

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
    QTest::addColumn<double>("expected"); // 0: none
    const QStringList source = { "-f", "lavfi", "-i", "color=c=red:s=1920x1080:d=0.2:r=10" };
    QTest::newRow("1920x1080 rotated 90 by metadata")
        << (source + QStringList { "-c:v", "libx264", "-preset", "ultrafast", "-metadata:s:v:0", "rotate=90" })
        << 0.5625;
    QTest::newRow("1920x1080 plain")
        << (source + QStringList { "-c:v", "libx264", "-preset", "ultrafast" }) << 16.0 / 9.0;
    QTest::newRow("one pixel")
        << QStringList { "-f", "lavfi", "-i", "color=c=red:s=1x1:d=0.2:r=10", "-c:v", "ffv1" }
        << 0.0;
}

void TestVideoAspectRatio::probedMovies()
{
    QFETCH(QStringList, ffmpegArguments);
    QFETCH(double, expected);
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')
        + (ffmpegArguments.contains("ffv1") ? ".mkv" : ".mp4"));
    QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
        QStringList { "-y", "-v", "error" } + ffmpegArguments + QStringList { path }));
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
