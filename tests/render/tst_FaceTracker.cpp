#include "platform/QuiltraError.h"
#include "render/FaceTracker.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <optional>

using FaceTracker::Follower;
using FaceTracker::Point;

namespace
{

using Frames = QList<QList<QPointF>>;

// A detector that answers from a script, one entry per call, each face a small square
// around the given centre; later calls see no face.
FaceTracker::Detector scripted(const Frames& frames, int* calls = nullptr)
{
    auto next = std::make_shared<int>(0);
    return [frames, next, calls](const QImage&) {
        QList<QRectF> faces;
        if (*next < frames.size())
            for (const QPointF& c : frames[*next])
                faces.append(QRectF(c.x() - 0.05, c.y() - 0.05, 0.1, 0.1));
        ++*next;
        if (calls)
            *calls = *next;
        return faces;
    };
}

QString faceFixture()
{
    return qEnvironmentVariable("QUILTRA_TEST_DATA") + QStringLiteral("/faces/astronaut-face.jpg");
}

// The face photo moving from left to right over a plain background.
bool panningFaceMovie(const QString& path, double seconds)
{
    return fixtures::run(QStringLiteral("ffmpeg"),
        { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("color=c=0x303840:s=640x360:r=30:d=%1").arg(seconds), "-loop", "1", "-i",
            faceFixture(), "-filter_complex",
            "[1]scale=200:-2[f];[0][f]overlay=x='20+t*90':y=60:shortest=1", "-c:v", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", path });
}

// A portrait picture with the face near its top-left corner, stored turned a quarter
// clockwise and tagged to be shown upright. ffmpeg 5.1 writes the display matrix only
// when copying, and its "rotate=90" turns the picture counter-clockwise for display.
bool sidewaysFaceMovie(const QString& path)
{
    const QString plain = path + QStringLiteral(".plain.mp4");
    return fixtures::run(QStringLiteral("ffmpeg"),
               { "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x303840:s=360x640:r=30:d=1.2",
                   "-loop", "1", "-i", faceFixture(), "-filter_complex",
                   "[1]scale=200:-2[f];[0][f]overlay=x=60:y=60:shortest=1,transpose=1", "-c:v",
                   "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", plain })
        && fixtures::run(QStringLiteral("ffmpeg"),
            { "-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v", "rotate=90", path });
}

} // namespace

class tst_FaceTracker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString movie(const QString& name, double seconds)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path) && !fixtures::video(path, seconds, 160, 120, false))
            return QString();
        return path;
    }

private Q_SLOTS:
    // The path rules, frame by frame.

    void firstFaceIsSmoothedFromTheStartPoint()
    {
        Follower f(0.5, 0.5);
        const auto p = f.observe(0, { QPointF(0.7, 0.5) });
        QVERIFY(p);
        QCOMPARE(p->t, 0.0);
        QVERIFY(qFuzzyCompare(p->x, 0.59));
        QCOMPARE(p->y, 0.5);
    }

    void firstFaceIsAcceptedHoweverFar()
    {
        Follower f(0.0, 0.0);
        QVERIFY(f.observe(0, { QPointF(0.9, 0.9) }));
        QVERIFY(f.locked());
    }

    void jumpGuard_data()
    {
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<QList<std::optional<QPointF>>>("expected");
        const auto none = std::optional<QPointF>();
        // Locking at (0.3, 0.5) from there: the smoothed point is the face itself.
        QTest::newRow("one far face adds nothing, a second near it jumps")
            << Frames { { { 0.3, 0.5 } }, { { 0.8, 0.5 } }, { { 0.85, 0.5 } } }
            << QList<std::optional<QPointF>> { QPointF(0.3, 0.5), none, QPointF(0.85, 0.5) };
        QTest::newRow("a near face after a far one is smoothed and forgets the jump")
            << Frames { { { 0.3, 0.5 } }, { { 0.8, 0.5 } }, { { 0.32, 0.5 } }, { { 0.85, 0.5 } } }
            << QList<std::optional<QPointF>> { QPointF(0.3, 0.5), none,
                   QPointF(0.3 + 0.02 * 0.45, 0.5), none };
        QTest::newRow("frames without a face keep the pending face")
            << Frames { { { 0.3, 0.5 } }, { { 0.8, 0.5 } }, {}, { { 0.82, 0.52 } } }
            << QList<std::optional<QPointF>> { QPointF(0.3, 0.5), none, none, QPointF(0.82, 0.52) };
        QTest::newRow("a far face away from the pending one replaces it")
            << Frames { { { 0.3, 0.5 } }, { { 0.8, 0.5 } }, { { 0.8, 0.9 } }, { { 0.8, 0.95 } } }
            << QList<std::optional<QPointF>> { QPointF(0.3, 0.5), none, none, QPointF(0.8, 0.95) };
        QTest::newRow("0.35 away is already far") << Frames { { { 0.3, 0.5 } },
            { { 0.65, 0.5 } } } << QList<std::optional<QPointF>> { QPointF(0.3, 0.5), none };
        QTest::newRow("of two faces the nearer is followed")
            << Frames { { { 0.3, 0.5 } }, { { 0.9, 0.5 }, { 0.4, 0.5 } } }
            << QList<std::optional<QPointF>> { QPointF(0.3, 0.5), QPointF(0.3 + 0.1 * 0.45, 0.5) };
        QTest::newRow("of two faces equally near the detector's first is followed")
            << Frames { { { 0.3, 0.5 } }, { { 0.3, 0.6 }, { 0.3, 0.4 } } }
            << QList<std::optional<QPointF>> { QPointF(0.3, 0.5), QPointF(0.3, 0.5 + 0.1 * 0.45) };
    }

    void jumpGuard()
    {
        QFETCH(Frames, frames);
        QFETCH(QList<std::optional<QPointF>>, expected);
        // Start on the first face so that the lock lands exactly on it.
        Follower f(frames.first().first().x(), frames.first().first().y());
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const auto p = f.observe(double(i), frames[i]);
            QCOMPARE(p.has_value(), expected[i].has_value());
            if (p) {
                QCOMPARE(p->t, double(i));
                QVERIFY2(
                    qAbs(p->x - expected[i]->x()) < 1e-12 && qAbs(p->y - expected[i]->y()) < 1e-12,
                    qPrintable(QStringLiteral("frame %1: %2, %3").arg(i).arg(p->x).arg(p->y)));
            }
        }
    }

    // Sampling a movie.

    void samplesAtEveryIntervalBelowTheLength_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QList<double>>("times");
        QTest::newRow("3.2 s") << 3.2 << QList<double> { 0, 0.5, 1, 1.5, 2, 2.5, 3 };
        QTest::newRow("3.0 s") << 3.0 << QList<double> { 0, 0.5, 1, 1.5, 2, 2.5 };
    }

    void samplesAtEveryIntervalBelowTheLength()
    {
        QFETCH(double, seconds);
        QFETCH(QList<double>, times);
        const QString path = movie(QStringLiteral("clip-%1.mp4").arg(seconds), seconds);
        QVERIFY(!path.isEmpty());
        int calls = 0;
        QList<double> progress;
        const QList<Point> points = FaceTracker::track(
            path, 0.5, 0.5, 0.5, [&](double p) { progress.append(p); }, {},
            scripted(Frames(times.size(), { QPointF(0.5, 0.5) }), &calls));
        QCOMPARE(calls, times.size());
        QCOMPARE(points.size(), times.size());
        for (qsizetype i = 0; i < times.size(); ++i)
            QCOMPARE(points[i].t, times[i]);
        // Progress follows the frames and never reaches 1 by itself.
        QCOMPARE(progress.size(), times.size());
        QCOMPARE(progress.first(), 0.0);
        QVERIFY(qAbs(progress.last() - times.last() / seconds) < 1e-3);
        QVERIFY(progress.last() < 1.0);
    }

    void aTooShortMovieGivesNoPoints()
    {
        const QString path = movie(QStringLiteral("tiny.mp4"), 0.05);
        QVERIFY(!path.isEmpty());
        int calls = 0;
        const QList<Point> points = FaceTracker::track(
            path, 0.5, 0.5, 0.5, {}, {}, scripted({ { QPointF(0.5, 0.5) } }, &calls));
        QVERIFY(points.isEmpty());
        QCOMPARE(calls, 0);
    }

    void noFaceAnywhereFails()
    {
        const QString path = movie(QStringLiteral("clip-2.mp4"), 2.0);
        QVERIFY(!path.isEmpty());
        try {
            FaceTracker::track(path, 0.5, 0.5, 0.5, {}, {}, scripted({}));
            QFAIL("tracking without faces succeeded");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.code(), int(FaceTracker::TrackError::noFaces));
            QCOMPARE(e.message(),
                QStringLiteral(
                    "顔が見つかりませんでした。人物がはっきり写っている動画で試してください。"));
        }
    }

    void pointsStartWhereTheFaceAppears()
    {
        const QString path = movie(QStringLiteral("clip-2.mp4"), 2.0);
        const QList<Point> points = FaceTracker::track(
            path, 0.5, 0.5, 0.5, {}, {}, scripted({ {}, {}, {}, { QPointF(0.5, 0.5) } }));
        QCOMPARE(points.size(), 1);
        QCOMPARE(points.first().t, 1.5);
    }

    void aMissingMovieFailsWithItsOpeningError()
    {
        try {
            FaceTracker::track(m_dir.filePath(QStringLiteral("absent.mp4")), 0.5, 0.5, 0.5, {});
            QFAIL("a missing movie was tracked");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), QStringLiteral("Media"));
        }
    }

    void cancellingKeepsThePointsSoFar()
    {
        const QString path = movie(QStringLiteral("clip-2.mp4"), 2.0);
        int asked = 0;
        int calls = 0;
        const QList<Point> points = FaceTracker::track(
            path, 0.5, 0.5, 0.5, {}, [&] { return ++asked > 2; },
            scripted(Frames(4, { QPointF(0.5, 0.5) }), &calls));
        QCOMPARE(calls, 2);
        QCOMPARE(points.size(), 2);
        // Cancelled before the first face: nothing accepted.
        QVERIFY_THROWS_EXCEPTION(QuiltraError,
            FaceTracker::track(
                path, 0.5, 0.5, 0.5, {}, [] { return true; },
                scripted(Frames(4, { QPointF(0.5, 0.5) }))));
    }

    void framesAreFittedIntoTheDetectionBox()
    {
        const QString path = m_dir.filePath(QStringLiteral("wide.mp4"));
        QVERIFY(fixtures::video(path, 0.6, 1280, 720, false));
        QSize seen;
        FaceTracker::track(path, 0.5, 0.5, 0.5, {}, {}, [&](const QImage& image) {
            seen = image.size();
            return QList<QRectF> { QRectF(0.4, 0.4, 0.2, 0.2) };
        });
        QCOMPARE(seen, QSize(480, 270));
    }

    // The real detector.

    void followsARealFaceMovingRight()
    {
        const QString path = m_dir.filePath(QStringLiteral("pan.mp4"));
        QVERIFY(panningFaceMovie(path, 4.0));
        const QList<Point> points = FaceTracker::track(path, 0.15, 0.45, 0.5, {});
        QVERIFY2(points.size() >= 6, qPrintable(QString::number(points.size())));
        for (qsizetype i = 1; i < points.size(); ++i)
            QVERIFY2(points[i].x > points[i - 1].x,
                qPrintable(QStringLiteral("x falls at %1 s").arg(points[i].t)));
        // The face's centre row: (60 + about 102) / 360.
        for (const Point& p : points)
            QVERIFY2(qAbs(p.y - 0.45) < 0.06, qPrintable(QString::number(p.y)));
        QVERIFY2(points.last().x > 0.55, qPrintable(QString::number(points.last().x)));
    }

    void pointsAreInTheDisplayedFrame()
    {
        const QString path = m_dir.filePath(QStringLiteral("sideways.mp4"));
        QVERIFY(sidewaysFaceMovie(path));
        QSize seen;
        FaceTracker::track(path, 0.5, 0.5, 0.5, {}, {}, [&](const QImage& image) {
            seen = image.size();
            return QList<QRectF> { QRectF(0.4, 0.4, 0.2, 0.2) };
        });
        QCOMPARE(seen, QSize(270, 480));
        // Shown upright, the face sits in the upper part: (60 + 100) / 360, (60 + 102) / 640.
        const QList<Point> points = FaceTracker::track(path, 0.4, 0.3, 0.5, {});
        const Point last = points.last();
        QVERIFY2(qAbs(last.x - 0.44) < 0.05 && qAbs(last.y - 0.25) < 0.05,
            qPrintable(QStringLiteral("%1, %2").arg(last.x).arg(last.y)));
    }
};

QUILTRA_TEST_MAIN(tst_FaceTracker)
#include "tst_FaceTracker.moc"
