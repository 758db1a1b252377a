#include "platform/media/FFmpegScaler.h"
#include "render/DesignVideoCompositor.h"
#include "support/TestMain.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstring>

using Instruction = DesignCompositionInstruction;

namespace
{

QImage solid(int w, int h, const QColor& colour)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

Instruction::Focus segment(double start, double end, NormRect crop, int track = 0)
{
    Instruction::Focus f;
    f.start = start;
    f.end = end;
    f.crop = crop;
    f.trackID = track;
    return f;
}

// A picture with detail in every channel: ramps across, stripes down.
QImage pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, (y / 4 % 2) * 160 + 40, 255 - y * 255 / h));
    return image;
}

// A caption image of translucent and opaque parts, as anti-aliased text has.
QImage captionArt(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, w, h), QColor(0, 0, 0, 110));
    painter.setBrush(QColor(255, 230, 40));
    painter.setPen(QPen(QColor(250, 250, 250), 3));
    painter.drawEllipse(QRectF(4, 3, w - 8, h - 6));
    return image;
}

} // namespace

class TestDesignVideoCompositor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void focusOverTime_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("track");
        const double a = 0.0;
        const double b = 0.4;
        QTest::newRow("before the first: the first crop") << -1.0 << a << 0;
        QTest::newRow("at a segment's end: the next one") << 2.0 << a << 2;
        QTest::newRow("gap: the first crop") << 4.5 << a << 0;
        QTest::newRow("glide halfway") << 5.175 << b / 2 << 2;
        QTest::newRow("glide done") << 5.35 << b << 2;
        QTest::newRow("after the last: the last") << 99.0 << b << 2;
    }
    void focusOverTime()
    {
        QFETCH(double, t);
        QFETCH(double, x);
        QFETCH(int, track);
        Instruction instruction;
        instruction.transition = 0.35;
        instruction.focusSegments = { segment(0, 2, { 0.0, 0, 0.5, 0.5 }),
            segment(2, 4, { 0.0, 0, 0.5, 0.5 }, 2), segment(5, 6, { 0.4, 0, 0.5, 0.5 }, 2) };
        const auto focus = instruction.focus(t);
        QVERIFY2(std::abs(focus.crop.x - x) < 1e-9, qPrintable(QString::number(focus.crop.x)));
        QCOMPARE(focus.trackID, track);
    }

    void faceFollowingStaysInsideThePicture()
    {
        Instruction instruction;
        Instruction::Focus f = segment(0, 10, { 0.3, 0.3, 0.5, 0.4 });
        f.track = { { 1.0, 0.02, 0.5 } };
        instruction.focusSegments = { f };
        QCOMPARE(instruction.focus(5).crop.x, 0.0);
        QCOMPARE(instruction.focus(0).crop.y, 0.3); // a single point holds at all times
        f.track = { { 1.0, 0.2, 0.5 }, { 3.0, 0.6, 0.5 } };
        QCOMPARE(f.point(2.0), QPointF(0.4, 0.5));
    }

    void composesLayersInOrder()
    {
        Instruction instruction;
        instruction.videoTrackID = 1;
        instruction.background
            = Instruction::ImageLayer { solid(10, 10, Qt::green), {}, {}, 0, false, 1, 0 };
        instruction.videoDest = { 0.25, 0.25, 0.5, 0.5 };
        Instruction::VideoOverlayLayer overlay;
        overlay.trackID = 2;
        overlay.dest = { 0, 0, 0.25, 0.25 };
        overlay.opacity = 0.5;
        instruction.videoOverlays = { overlay };
        Instruction::ImageLayer item { solid(10, 10, Qt::white), {}, { 0.75, 0.75, 0.25, 0.25 }, 0,
            false, -1, 0 };
        instruction.foregroundItems = { item };
        CompositionRequest request;
        request.sources.insert(1, solid(100, 100, Qt::red));
        request.sources.insert(2, solid(100, 100, Qt::blue));
        const QImage frame = DesignVideoCompositor::composeFrame(request, 200, 200, instruction);
        QVERIFY(near(frame.pixelColor(100, 100), Qt::red));
        QVERIFY(near(frame.pixelColor(150, 20), Qt::green));
        QVERIFY(near(frame.pixelColor(20, 20), QColor(0, 128, 128), 4)); // half blue over green
        QVERIFY(near(frame.pixelColor(180, 180), Qt::green)); // opacity −1: invisible
    }

    // The background is drawn once per export and each frame starts from a copy of it:
    // the frames must come out exactly as when every layer is drawn anew.
    void framesOverTheBaseAreTheSame_data()
    {
        QTest::addColumn<int>("design");
        QTest::newRow("background scaled up") << 0;
        QTest::newRow("background cropped, fitted and rounded") << 1;
        QTest::newRow("every layer") << 2;
    }

    void framesOverTheBaseAreTheSame()
    {
        QFETCH(int, design);
        QImage gradient(64, 36, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&gradient);
        QLinearGradient fill(0, 0, 64, 36);
        fill.setColorAt(0, QColor(20, 40, 90));
        fill.setColorAt(1, QColor(200, 120, 60, 180));
        painter.fillRect(gradient.rect(), fill);
        painter.end();
        Instruction instruction;
        instruction.videoTrackID = 1;
        instruction.background = Instruction::ImageLayer { gradient, {}, {}, 0, false, 1, 0 };
        if (design == 1)
            instruction.background = Instruction::ImageLayer { gradient, { 0.1, 0.2, 0.7, 0.5 },
                { 0.05, 0.1, 0.8, 0.7 }, 0.2, true, 1, 0 };
        CompositionRequest request;
        request.time = 1;
        QImage camera = gradient.scaled(160, 90).mirrored(true, false);
        request.sources.insert(1, camera);
        if (design == 2) {
            instruction.staticCrop = { 0.1, 0.1, 0.8, 0.8 };
            instruction.videoDest = { 0.05, 0.05, 0.6, 0.6 };
            Instruction::VideoOverlayLayer overlay;
            overlay.trackID = 2;
            overlay.dest = { 0.675, 0.6, 0.3, 0.3 };
            overlay.opacity = 0.8;
            overlay.corner = 0.1;
            instruction.videoOverlays = { overlay };
            request.sources.insert(2, solid(64, 36, QColor(0, 0, 255)));
            instruction.foregroundItems = { { solid(10, 10, QColor(255, 255, 255, 128)), {},
                { 0.8, 0.1, 0.1, 0.2 }, 0, false, 0.7, 15 } };
        } else {
            instruction.videoDest = { 0.3, 0.3, 0.4, 0.4 };
        }
        const QImage base = DesignVideoCompositor::baseCanvas(instruction, 320, 180);
        QVERIFY(!base.isNull());
        const QImage drawn = DesignVideoCompositor::composeFrame(request, 320, 180, instruction);
        const QImage copied
            = DesignVideoCompositor::composeFrame(request, 320, 180, instruction, base);
        QCOMPARE(copied, drawn);
        // The base itself stays as it was for the next frame.
        QCOMPARE(DesignVideoCompositor::baseCanvas(instruction, 320, 180), base);
        // A base of another size is not used.
        const QImage other = DesignVideoCompositor::baseCanvas(instruction, 160, 90);
        QCOMPARE(DesignVideoCompositor::composeFrame(request, 320, 180, instruction, other), drawn);
    }

    void noBaseWithoutABackground()
    {
        Instruction instruction;
        instruction.videoTrackID = 1;
        QVERIFY(DesignVideoCompositor::baseCanvas(instruction, 320, 180).isNull());
    }

    void missingCameraFallsBackToTheMainVideo()
    {
        Instruction instruction;
        instruction.videoTrackID = 1;
        instruction.focusSegments = { segment(0, 10, { 0.5, 0, 0.5, 1 }, 3) };
        CompositionRequest request;
        QImage main = solid(100, 100, Qt::red);
        for (int y = 0; y < 100; ++y)
            for (int x = 50; x < 100; ++x)
                main.setPixelColor(x, y, Qt::yellow);
        request.sources.insert(1, main);
        request.time = 1;
        const QImage frame = DesignVideoCompositor::composeFrame(request, 100, 100, instruction);
        // The segment's crop (right half) of the main video.
        QVERIFY(near(frame.pixelColor(10, 50), Qt::yellow));
    }

    void rotationTurnsClockwiseAboutTheDestination()
    {
        Instruction instruction;
        instruction.videoTrackID = 1;
        QImage arrow = solid(40, 10, Qt::white); // wide bar
        instruction.foregroundItems = { { arrow, {}, { 0.3, 0.45, 0.4, 0.1 }, 0, false, 1, 90 } };
        const QImage frame
            = DesignVideoCompositor::composeFrame(CompositionRequest {}, 100, 100, instruction);
        QVERIFY(near(frame.pixelColor(50, 30), Qt::white)); // now tall
        QVERIFY(near(frame.pixelColor(35, 50), Qt::black));
    }

    void captionsEndBeforeTheirEnd()
    {
        auto caption = std::make_shared<DesignCompositionCaption>();
        caption->start = 1;
        caption->end = 2;
        caption->boxW = 50;
        caption->boxH = 50;
        caption->textCI = solid(50, 50, Qt::white);
        CompositionRequest request;
        request.captions = { caption };
        Instruction instruction;
        request.time = 1.5;
        QVERIFY(near(
            DesignVideoCompositor::composeFrame(request, 100, 100, instruction).pixelColor(10, 10),
            Qt::white));
        request.time = 2.0;
        QVERIFY(near(
            DesignVideoCompositor::composeFrame(request, 100, 100, instruction).pixelColor(10, 10),
            Qt::black));
    }

    void mainAloneIsOnlyTheWholeUprightMainVideo_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("alone");
        QTest::newRow("nothing else") << 0 << true;
        QTest::newRow("background") << 1 << false;
        QTest::newRow("overlay") << 2 << false;
        QTest::newRow("placed in part of the frame") << 3 << false;
        QTest::newRow("cropped") << 4 << false;
        QTest::newRow("turned") << 5 << false;
        QTest::newRow("focus crops") << 6 << false;
        QTest::newRow("foreground item") << 7 << false;
    }
    void mainAloneIsOnlyTheWholeUprightMainVideo()
    {
        QFETCH(int, change);
        QFETCH(bool, alone);
        Instruction instruction;
        instruction.videoTrackID = 1;
        const Instruction::ImageLayer layer { solid(4, 4, Qt::red), {}, {}, 0, false, 1, 0 };
        switch (change) {
        case 1:
            instruction.background = layer;
            break;
        case 2:
            instruction.videoOverlays.append({ 2, 1, {}, { 0.5, 0.5, 0.5, 0.5 }, false, 1, 0 });
            break;
        case 3:
            instruction.videoDest = { 0.1, 0.1, 0.8, 0.8 };
            break;
        case 4:
            instruction.staticCrop = { 0, 0, 0.5, 0.5 };
            break;
        case 5:
            instruction.orientation = 6;
            break;
        case 6:
            instruction.focusSegments.append(segment(0, 5, { 0, 0, 0.5, 0.5 }));
            break;
        case 7:
            instruction.foregroundItems.append(layer);
            break;
        }
        QCOMPARE(DesignVideoCompositor::showsMainAlone(instruction), alone);
    }

    // Captions laid over the decoded 4:2:0 picture look as when the frame is composed in
    // RGB and converted for the encoder, and rows they cannot reach keep their exact bytes.
    void captionsOverTheDecodedPictureMatchTheRgbFrame_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("fading");
        QTest::addColumn<int>("originY");
        QTest::newRow("opaque, mid frame") << 1.5 << false << 60;
        QTest::newRow("fading in, odd row") << 1.15 << true << 71;
        QTest::newRow("at the top edge") << 1.5 << false << 0;
        QTest::newRow("at the bottom edge") << 1.5 << false << 150;
    }
    void captionsOverTheDecodedPictureMatchTheRgbFrame()
    {
        QFETCH(double, t);
        QFETCH(bool, fading);
        QFETCH(int, originY);
        constexpr int kW = 240;
        constexpr int kH = 180;
        auto caption = std::make_shared<DesignCompositionCaption>();
        caption->start = 1;
        caption->end = 3;
        caption->originX = 31;
        caption->originY = originY;
        caption->boxW = 150;
        caption->boxH = 30;
        caption->fontSize = 5;
        caption->textCI = captionArt(150, 30);
        caption->textReveal = fading ? TextReveal::Fade : TextReveal::None;

        media::FFmpegScaler scaler(1);
        const media::VideoPicture decoded
            = media::VideoPicture::fromImage(pattern(kW, kH), QSize(kW, kH), scaler);
        QVERIFY(decoded.isYuv420());

        const auto lumaBytes = [kH](const media::VideoPicture& p) {
            return QByteArray(reinterpret_cast<const char*>(p.plane(0)), p.stride(0) * kH);
        };
        const QByteArray before = lumaBytes(decoded);
        media::VideoPicture overlaid = decoded;
        QVERIFY(DesignVideoCompositor::drawCaptions(overlaid, { caption }, t));
        // The decoder's picture, shared until then, is not written.
        QCOMPARE(lumaBytes(decoded), before);

        Instruction instruction;
        instruction.videoTrackID = 1;
        CompositionRequest request;
        request.time = t;
        request.sources.insert(1, decoded.toImage({}, scaler));
        request.captions = { caption };
        const QImage rgbFrame = DesignVideoCompositor::composeFrame(request, kW, kH, instruction);
        // The RGB frame as the encoder would get it.
        const media::VideoPicture expected
            = media::VideoPicture::fromImage(rgbFrame, QSize(kW, kH), scaler);
        // Brightness everywhere, colour inside the caption's solid middle; its edges
        // differ only by how each way averages colour over 2 × 2 pixels.
        int lumaDifference = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                lumaDifference = std::max(lumaDifference,
                    std::abs(int(overlaid.plane(0)[y * overlaid.stride(0) + x])
                        - int(expected.plane(0)[y * expected.stride(0) + x])));
        QVERIFY2(lumaDifference <= 4, qPrintable(QString::number(lumaDifference)));
        for (int plane : { 1, 2 })
            for (int y = (originY + 10) / 2; y < std::min(kH, originY + 20) / 2; ++y)
                for (int x = (31 + 60) / 2; x < (31 + 90) / 2; ++x) {
                    const int got = overlaid.plane(plane)[y * overlaid.stride(plane) + x];
                    const int want = expected.plane(plane)[y * expected.stride(plane) + x];
                    QVERIFY2(std::abs(got - want) <= 4,
                        qPrintable(QStringLiteral("plane %1 (%2, %3): %4 vs %5")
                                       .arg(plane)
                                       .arg(x)
                                       .arg(y)
                                       .arg(got)
                                       .arg(want)));
                }
        // And the caption is there: the yellow middle.
        const QColor centre
            = overlaid.toImage({}, scaler).pixelColor(31 + 75, std::min(originY + 15, kH - 1));
        QVERIFY2((centre.red() > 180 && centre.green() > 160 && centre.blue() < 120) || fading
                || originY + 15 >= kH,
            qPrintable(centre.name()));

        // Rows farther than the motion margin from the caption are untouched.
        const int margin = int(3 * caption->fontSize + 0.1 * caption->boxH + 4) + 2;
        for (int y = 0; y < kH; ++y) {
            if (y >= originY - margin && y < originY + 30 + margin)
                continue;
            QVERIFY2(std::memcmp(overlaid.plane(0) + y * overlaid.stride(0),
                         decoded.plane(0) + y * decoded.stride(0), kW)
                    == 0,
                qPrintable(QStringLiteral("row %1 changed").arg(y)));
        }
    }

    void captionsOutsideTheirTimeLeaveThePictureShared()
    {
        auto caption = std::make_shared<DesignCompositionCaption>();
        caption->start = 1;
        caption->end = 2;
        caption->boxW = 50;
        caption->boxH = 20;
        caption->fontSize = 5;
        caption->textCI = solid(50, 20, Qt::white);
        media::FFmpegScaler scaler(1);
        const media::VideoPicture decoded
            = media::VideoPicture::fromImage(solid(64, 48, Qt::red), QSize(64, 48), scaler);
        media::VideoPicture frame = decoded;
        QVERIFY(DesignVideoCompositor::drawCaptions(frame, { caption }, 2.0));
        QCOMPARE(frame.plane(0), decoded.plane(0));
    }
};

QUILTRA_TEST_MAIN(TestDesignVideoCompositor)
#include "tst_DesignVideoCompositor.moc"
