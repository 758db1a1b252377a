#pragma once

#include "camera/CameraCaptureEngine.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The camera tests run on the lavfi test source. Every program sets the same cameras
// before it makes its first CameraDevices.
namespace cameratest
{

inline void useTestCameras()
{
    qputenv("QUILTRA_TEST_CAMERAS",
        "a|テストカメラ A|size=320x240;"
        "b|テストカメラ B|size=320x240;"
        "noport|音声だけの機器|noport;"
        "busy|帯域の足りないカメラ|size=160x120,refuse;"
        "hang|止まらないカメラ|size=160x120,hang;"
        "stall|閉じるのが遅いカメラ|size=160x120,hang,slowclose=2500;"
        "slow|ゆっくり閉じるカメラ|size=160x120,slowclose=2500");
}

// How long the main thread was held at most while it runs: the worst lateness of a
// 10 ms timer.
class MainThreadWatch
{
public:
    MainThreadWatch()
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.elapsed();
            m_worst = std::max(m_worst, now - m_last - 10);
            m_last = now;
        });
        m_timer.start();
    }
    qint64 worstMs() const { return m_worst; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// Waits until the engine has shown count new pictures of the camera: a wait on frames
// actually captured, not on time.
inline bool waitForFrames(CameraCaptureEngine& engine, const QString& id, int count)
{
    int seen = 0;
    const auto connection = QObject::connect(
        &engine, &CameraCaptureEngine::previewFrameChanged, &engine, [&](const QString& changed) {
            if (changed == id)
                ++seen;
        });
    const bool ok = QTest::qWaitFor([&] { return seen >= count; }, 30000);
    QObject::disconnect(connection);
    return ok;
}

// ffprobe's view of a movie: its streams and format.
inline QJsonObject probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
            QStringLiteral("-show_streams"), QStringLiteral("-show_format"), QStringLiteral("-of"),
            QStringLiteral("json"), path });
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// The display rotation ffprobe reads from the stream's side data; 0 without one.
inline double probedRotation(const QJsonObject& stream)
{
    for (const QJsonValue& side : stream.value(QStringLiteral("side_data_list")).toArray())
        if (side.toObject().contains(QStringLiteral("rotation")))
            return side.toObject().value(QStringLiteral("rotation")).toDouble();
    return 0;
}

// The movie's first picture as ffmpeg decodes it, turned by the display matrix when
// autorotate is on (as players show it).
inline QImage firstFrame(const QString& movie, bool autorotate)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("frame.png"));
    QStringList args { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y") };
    if (!autorotate)
        args << QStringLiteral("-noautorotate");
    args << QStringLiteral("-i") << movie << QStringLiteral("-frames:v") << QStringLiteral("1")
         << png;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Mean absolute difference per channel (0–255) of two pictures of one size; 255 when
// the sizes differ.
inline double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x]))
                + std::abs(qBlue(pa[x]) - qBlue(pb[x]));
    }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace cameratest
