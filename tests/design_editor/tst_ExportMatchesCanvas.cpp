#include "StillFrames.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/VideoDesignView.h"
#include "platform/media/VideoReader.h"
#include "render/CaptionRenderer.h"
#include "render/VideoExportEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>

using namespace VideoExportEngine;

namespace
{

bool isRed(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90;
}
bool isBlue(QRgb p)
{
    return qBlue(p) > 150 && qRed(p) < 90 && qGreen(p) < 90;
}
bool isCamera(QRgb p)
{
    return isRed(p) || isBlue(p);
}
bool isMagenta(QRgb p)
{
    return qRed(p) > 150 && qBlue(p) > 150 && qGreen(p) < 90;
}

// Bounding box of the pixels within area that match.
QRect extent(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match)
{
    QRect found;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (match(image.pixel(x, y)))
                found |= QRect(x, y, 1, 1);
    return found;
}

// Where the camera's red left half meets its blue right half, along row y.
int seam(const QImage& image, int y, const QRect& within)
{
    for (int x = within.left(); x < within.right(); ++x)
        if (isRed(image.pixel(x, y)) && isBlue(image.pixel(x + 2, y)))
            return x + 1;
    return -1;
}

bool near(const QRect& a, const QRect& b, int tolerance = 2)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance
        && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

QString text(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3×%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Pixels with some light in a band of rows: a caption or title drawn there.
int litPixels(const QImage& image, int top, int bottom)
{
    int lit = 0;
    for (int y = top; y < bottom; y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) > 80)
                ++lit;
    return lit;
}

TranscriptBlock speech(
    const QString& id, double start, double end, const QString& words, bool deleted = false)
{
    TranscriptBlock b;
    b.id = id;
    b.start = start;
    b.end = end;
    b.text = words;
    b.isDeleted = deleted;
    return b;
}

} // namespace

class TestExportMatchesCanvas : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Red left half, blue right half: the seam shows where the crop put it.
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { "-v", "error", "-y", "-f", "lavfi", "-i",
                "color=c=blue:s=1280x720:r=30:d=3,drawbox=x=0:y=0:w=640:h=720:color=red:t=fill",
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-qp", "5",
                path("camera.mp4") }));
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { "-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "2.5",
                "-c:a", "pcm_s16le", path("mix.wav") }));
        QImage item(200, 100, QImage::Format_RGB32);
        item.fill(QColor(255, 0, 255));
        QVERIFY(item.save(path("item.png")));
    }

    // The same design through the canvas and through the exported movie: the camera
    // (cropped to a shape unlike its rectangle), the foreground item, the round corners,
    // the caption and the chapter title agree at three moments.
    void exportedFramesMatchTheCanvas_data()
    {
        QTest::addColumn<bool>("portrait");
        QTest::addColumn<bool>("designFit");
        QTest::addColumn<bool>("sheetFit");
        QTest::addColumn<double>("cornerPixels");
        QTest::newRow("16:9 fill, square corners") << false << false << false << 0.0;
        QTest::newRow("16:9 fill, 24 px corners") << false << false << false << 24.0;
        QTest::newRow("16:9 fit from the export sheet, 24 px corners")
            << false << false << true << 24.0;
        QTest::newRow("16:9 fit from the design, square corners") << false << true << false << 0.0;
        QTest::newRow("9:16 fill, 24 px corners") << true << false << false << 24.0;
        QTest::newRow("9:16 fit from the design, 24 px corners") << true << true << false << 24.0;
    }
    void exportedFramesMatchTheCanvas()
    {
        QFETCH(bool, portrait);
        QFETCH(bool, designFit);
        QFETCH(bool, sheetFit);
        QFETCH(double, cornerPixels);

        PodProject project;
        // The chapter's first block is deleted: its title starts with the next one.
        project.blocks = { speech(QStringLiteral("D"), 0, 0.5, QStringLiteral("消えた"), true),
            speech(QStringLiteral("A"), 0.5, 2.0, QStringLiteral("はじめまして")),
            speech(QStringLiteral("B"), 2.0, 3.0, QStringLiteral("つづきです")) };
        BlockGroup chapter;
        chapter.title = QStringLiteral("第一章");
        chapter.blockIDs = { QStringLiteral("D"), QStringLiteral("A") };
        project.groups = { chapter };
        VideoDesign& design = project.videoDesign;
        design.telop.enabled = true;
        design.topicTitle.enabled = true;
        design.topicTitle.holdSeconds = 1.0;
        design.video.dest = { 0.05, 0.25, 0.5, 0.5 }; // 960 × 540 px, or 540 × 960
        design.video.crop = { 0.25, 0.1, 0.5, 0.8 }; // 640 × 576 px of the camera
        design.video.contain = designFit;
        design.video.cornerRadius = cornerPixels / 540.0;
        OverlayItem item;
        item.imageName = QStringLiteral("item.png");
        item.placement = { {}, { 0.7, 0.55, 0.2, 0.2 }, 0, false };
        design.foregroundItems = { item };
        project.videoExport.layout
            = sheetFit ? VideoExportOptions::Layout::Fit : VideoExportOptions::Layout::Fill;
        project.videoExport.aspect = portrait ? VideoExportOptions::Aspect::Portrait
                                              : VideoExportOptions::Aspect::Landscape;
        const QSize size = project.videoExport.exportRenderSize().toSize();
        const int width = size.width();
        const int height = size.height();
        const auto pixels = [&](const NormRect& r, int margin) {
            return QRect(qRound(r.x * width) - margin, qRound(r.y * height) - margin,
                qRound(r.w * width) + 2 * margin, qRound(r.h * height) + 2 * margin);
        };

        ExportRequest r;
        r.videoPath = path("camera.mp4");
        r.mixedAudioPath = path("mix.wav");
        r.blocks = project.blocks;
        r.options = project.videoExport;
        r.design = design;
        r.groups = project.groups;
        r.assets.foregroundItems = { { path("item.png"), item.placement, 1, 0 } };
        r.to = path("designed.mp4");
        r.composeThreads = 2;
        exportVideo(r);
        media::VideoReader movie(r.to);

        // The canvas plays the camera's picture as the movie holds it.
        QImage picture(1280, 720, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QPainter(&picture).fillRect(0, 0, 640, 720, Qt::red);
        StillFrames camera(picture);
        DesignCompositeView canvas(CaptionRenderer::rasterizer());
        canvas.resize(width, height);
        DesignCompositeView::Inputs inputs;
        inputs.aspect = project.videoExport.aspect;
        inputs.layout = project.videoExport.layout;
        inputs.design = design;
        inputs.foregroundItems = { { item.id, path("item.png"), item.placement, 1, 0 } };
        inputs.videoContent = [&camera](bool) { return &camera; };

        // Output times, with the recording times the canvas is played at.
        const QList<std::pair<double, double>> moments { { 0.5, 1.0 }, { 1.2, 1.7 }, { 2.0, 2.5 } };
        const QRect videoArea = pixels(design.video.dest, 10);
        const QRect itemArea = pixels(item.placement.dest, 10);
        for (const auto& [outputTime, sourceTime] : moments) {
            const QString at = QString::number(outputTime);
            const std::optional<QString> title
                = VideoDesignView::currentTopicTitle(project, sourceTime);
            inputs.topicTitleText = title;
            inputs.telopText
                = outputTime < 1.5 ? QStringLiteral("はじめまして") : QStringLiteral("つづきです");
            canvas.setInputs(inputs);
            QTRY_VERIFY(!canvas.isLoadingImages());
            const QImage drawn = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage frame = movie.frameAt(outputTime);
            QCOMPARE(frame.size(), QSize(width, height));

            const QRect canvasVideo = extent(drawn, videoArea, isCamera);
            const QRect movieVideo = extent(frame, videoArea, isCamera);
            QVERIFY2(near(canvasVideo, movieVideo),
                qPrintable(at + QStringLiteral(" s video ") + text(canvasVideo)
                    + QStringLiteral(" vs ") + text(movieVideo)));
            const int row = movieVideo.center().y();
            const int canvasSeam = seam(drawn, row, videoArea);
            const int movieSeam = seam(frame, row, videoArea);
            QVERIFY2(canvasSeam > 0 && std::abs(canvasSeam - movieSeam) <= 2,
                qPrintable(at + QStringLiteral(" s seam %1 vs %2").arg(canvasSeam).arg(movieSeam)));

            const QRect canvasItem = extent(drawn, itemArea, isMagenta);
            const QRect movieItem = extent(frame, itemArea, isMagenta);
            QVERIFY2(near(canvasItem, movieItem) && !movieItem.isEmpty(),
                qPrintable(at + QStringLiteral(" s item ") + text(canvasItem)
                    + QStringLiteral(" vs ") + text(movieItem)));

            // The corner: cut round on both sides, or square on both.
            const QPoint corner = movieVideo.topLeft();
            for (const QPoint& offset : { QPoint(3, 3), QPoint(12, 12), QPoint(3, 40) }) {
                const QPoint p = corner + offset;
                QVERIFY2(isCamera(drawn.pixel(p)) == isCamera(frame.pixel(p)),
                    qPrintable(at
                        + QStringLiteral(" s corner pixel +%1+%2")
                              .arg(offset.x())
                              .arg(offset.y())));
            }
            QCOMPARE(isCamera(frame.pixel(corner + QPoint(3, 3))), cornerPixels == 0);

            // Title and caption show on both at the same moments.
            QCOMPARE(canvas.topicView() != nullptr, title.has_value());
            QCOMPARE(
                litPixels(frame, height * 4 / 100, height * 21 / 100) > 200, title.has_value());
            QVERIFY(canvas.telopView() != nullptr);
            QVERIFY2(litPixels(frame, height * 81 / 100, height * 98 / 100) > 200, qPrintable(at));

            const QString shots = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
            if (!shots.isEmpty() && outputTime == 0.5) {
                QImage pair(width * 2 + 20, height, QImage::Format_RGB32);
                pair.fill(Qt::white);
                QPainter p(&pair);
                p.drawImage(0, 0, drawn);
                p.drawImage(width + 20, 0, frame);
                p.end();
                pair.save(
                    QDir(shots).filePath(QStringLiteral("canvas-vs-export-%1.png")
                                             .arg(QString::fromLatin1(QTest::currentDataTag())
                                                      .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                      .remove(QLatin1Char(',')))));
            }
        }
    }
};

QUILTRA_TEST_MAIN(TestExportMatchesCanvas)

#include "tst_ExportMatchesCanvas.moc"
