/*
 * Checks how DesignCompositeView stacks, glides, clips and repaints its layers, and how
 * DesignImageCache keeps to its budget, by reading pixels and poses back. A typical test fills
 * Inputs from plain(), passes them to canvas() and reads the result through picture(), which first
 * waits for images that load in the background. Glide tests call setInputs() again with a changed
 * text, hold the animation at a moment with glideAt(), and compare the pose with easeOut() and
 * mix(). Pictures come from files in the shared temporary folder that initTestCase() fills, and
 * video frames from StillFrames objects reached through callbacks.
 */
#include "StillFrames.h"
#include "design/AnimatedCaptionView.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/DesignImageCache.h"
#include "render/CaptionRenderer.h"
#include "support/FifoWatch.h"
#include "support/Repaints.h"
#include "support/TestMain.h"

#include <QFile>
#include <QRegion>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <sys/stat.h>

// Lets NormRect be a column type in QTest::addColumn() and QFETCH(), as
// itemMovesRepaintOnlyWhereTheyWere_data() needs. The macro has to stand at global scope and
// before the first use of the type in a meta type.
Q_DECLARE_METATYPE(NormRect)

namespace
{

// The default 64 × 36 is 16:9 like the canvas, so such a picture can fill the box without bars or
// cropping. The suffix of the path chooses the file format, and false means the file could not be
// written.
bool writePicture(const QString& path, const QColor& color, QSize size = QSize(64, 36))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path);
}

// Alpha is not compared, only the three colour channels. The default tolerance of 12 absorbs
// scaling and blending; callers pass 0 where a pixel must be untouched and 40 where even a strong
// tint of the colour must be ruled out.
bool isColor(QRgb pixel, const QColor& color, int tolerance = 12)
{
    return qAbs(qRed(pixel) - color.red()) <= tolerance
        && qAbs(qGreen(pixel) - color.green()) <= tolerance
        && qAbs(qBlue(pixel) - color.blue()) <= tolerance;
}

// The ease-out bezier (0,0)-(0.58,1)-(1,1) solved by bisection, apart from QEasingCurve.
// How far two pictures of one size are apart: pixels that differ, and the largest
// difference in any channel.
struct Difference {
    int pixels = 0;
    int largest = 0;
};

// Walks the size of a, so b must have the same size for the result to mean anything. Pixels
// 0xff102030 and 0xff112030 count as one differing pixel with a largest difference of 1.
Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p == q)
                continue;
            ++d.pixels;
            // The shifts pick blue, green, red and alpha in turn, so a difference in transparency
            // counts as much as one in colour.
            for (const int shift : { 0, 8, 16, 24 })
                d.largest = std::max(
                    d.largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
        }
    return d;
}

// The expected progress of a glide at the time fraction t, worked out without the animation's own
// easing code so that the two check each other. The first control point is at the origin and drops
// out of both sums; the second gives x the factor 0.58 and y the factor 1.
double easeOut(double t)
{
    // Time as a function of the curve parameter s. It rises steadily from 0 to 1 for s in 0..1,
    // which is what makes bisection valid.
    const auto x = [](double s) { return 3 * (1 - s) * s * s * 0.58 + s * s * s; };
    double lo = 0;
    double hi = 1;
    // Sixty halvings shrink the interval to the limits of a double. For t = 0.5 it closes on s of
    // about 0.626, where the height of the curve is about 0.685: halfway in time, a glide has
    // covered over two thirds of its way.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (x(mid) < t ? lo : hi) = mid;
    }
    return 3 * (1 - lo) * lo * lo + lo * lo * lo;
}

double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Each of the four numbers moves on its own, so position and size arrive together. From x 0 to x
// 0.5 at an eased progress of 0.685 the left edge stands at 0.342.
NormRect mix(const NormRect& a, const NormRect& b, double t)
{
    return NormRect { mix(a.x, b.x, t), mix(a.y, b.y, t), mix(a.w, b.w, t), mix(a.h, b.h, t) };
}

// The tolerance is a fraction of the box: 0.001 is 0.4 pixels across a 400 pixel canvas. It is
// meant for poses in mid-glide; where a glide has ended the tests use QCOMPARE on the target
// itself.
bool near(const NormRect& a, const NormRect& b)
{
    constexpr double tolerance = 1e-3;
    return qAbs(a.x - b.x) < tolerance && qAbs(a.y - b.y) < tolerance && qAbs(a.w - b.w) < tolerance
        && qAbs(a.h - b.h) < tolerance;
}

// Test data columns hold plain strings, so a null QString stands for "no text given" and becomes
// nullopt. A string that is empty but not null passes through as a real value, which the canvas
// treats differently: no caption rather than the placeholder.
std::optional<QString> textOrNone(const QString& text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and the slot of the same name then runs once for each row. The helpers stay out of the slots
// section so that they are not taken for tests.
class TestDesignCompositeView : public QObject
{
    Q_OBJECT

private:
    // A 400 × 225 landscape canvas (box = whole view).
    std::unique_ptr<DesignCompositeView> canvas(const DesignCompositeView::Inputs& inputs)
    {
        // The view gets its size before its inputs, so the first composition already has the final
        // box. It has no parent and belongs to the caller; a test declares its frame sources
        // before it, so that the view is destroyed first.
        auto view = std::make_unique<DesignCompositeView>(CaptionRenderer::rasterizer());
        view->resize(400, 225);
        view->setInputs(inputs);
        return view;
    }

    QImage picture(DesignCompositeView& view)
    {
        // QTRY_VERIFY contains a plain return, which does not compile in a function that returns a
        // value, hence the lambda. On a timeout the failure is recorded and only the lambda is
        // left, so a picture is still taken.
        [&] { QTRY_VERIFY(!view.isLoadingImages()); }();
        return view.grab().toImage();
    }

    static DesignCompositeView::Inputs plain()
    {
        // The telop is switched off so that no caption is drawn over the pixels a test probes. A
        // change of its text still starts a glide, and many tests below rely on that.
        DesignCompositeView::Inputs inputs;
        inputs.design.telop.enabled = false;
        return inputs;
    }

    static DesignCompositeView::OverlayVideo overlayAt(
        const QString& id, const NormRect& dest, StillFrames& frames)
    {
        DesignCompositeView::OverlayVideo overlay;
        overlay.id = id;
        overlay.placement.dest = dest;
        // The callback keeps a reference to frames, so the StillFrames object must live as long as
        // a view may ask for it. The bool argument makes no difference here: the same source is
        // returned for both values.
        overlay.content = [&frames](bool) { return &frames; };
        return overlay;
    }

    static DesignCompositeView::ForegroundItem itemAt(
        const QString& id, const QString& path, const NormRect& dest, double rotation = 0)
    {
        DesignCompositeView::ForegroundItem item;
        item.id = id;
        item.path = path;
        item.placement.dest = dest;
        item.rotation = rotation;
        return item;
    }

    // Holds the layers' glide at a moment: no timer moves it meanwhile.
    static void glideAt(DesignCompositeView& view, int ms)
    {
        // Pausing comes first because a running animation would go on with the clock between this
        // call and the checks. A paused one still accepts a new time and updates its value.
        // Setting the time to the full 350 ms ends the animation, so its state is Stopped
        // afterwards. A later text change sets it running again, which is why the state is tested
        // at every call.
        QVariantAnimation& glide = view.layoutGlide();
        if (glide.state() == QAbstractAnimation::Running)
            glide.pause();
        glide.setCurrentTime(ms);
    }

    // Shared by all tests of the run, so each file a test writes needs a name of its own. The
    // folder goes away with the test object.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(writePicture(m_dir.filePath(QStringLiteral("red.png")), Qt::red));
        QVERIFY(writePicture(m_dir.filePath(QStringLiteral("blue.png")), Qt::blue));
        // The file begins with a valid PNG signature followed by plain text, so it exists and
        // looks like a PNG but fails in decoding. That is a different path from the missing file,
        // and the background and cache tests use it.
        QFile broken(m_dir.filePath(QStringLiteral("broken.png")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("\x89PNG\r\n\x1a\n but not really");
    }

    void badBackgroundLeavesItOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("picture") << QStringLiteral("red.png") << true;
        QTest::newRow("missing") << QStringLiteral("absent.png") << false;
        QTest::newRow("undecodable") << QStringLiteral("broken.png") << false;
        QTest::newRow("none") << QString() << false;
    }

    // The rows without a usable picture must still compose: picture() has to see the loading end
    // even when the decode failed, and the probed pixel must not be red.
    void badBackgroundLeavesItOut()
    {
        QFETCH(QString, name);
        QFETCH(bool, drawn);
        DesignCompositeView::Inputs inputs = plain();
        if (!name.isEmpty())
            inputs.backgroundPath = m_dir.filePath(name);
        const auto view = canvas(inputs);
        const QImage shot = picture(*view);
        // Off the centre, where the video placeholder sits.
        QCOMPARE(isColor(shot.pixel(60, 60), Qt::red), drawn);
    }

    void layersStackInOrder()
    {
        // Background red under a green video in the left half; a blue frame image on
        // the right half; a red item over the video's centre.
        DesignCompositeView::Inputs inputs = plain();
        inputs.backgroundPath = m_dir.filePath(QStringLiteral("red.png"));
        inputs.framePath = m_dir.filePath(QStringLiteral("blue.png"));
        // On the 400 × 225 canvas the video covers x 0 to 200 and the frame image x 200 to 400.
        // The item covers x 80 to 120 and y 90 to 135, so the probe at (100, 112) hits its middle.
        // Red there can only be the item, as the red background lies under the green video.
        inputs.design.video.dest = NormRect { 0, 0, 0.5, 1 };
        inputs.design.frame.dest = NormRect { 0.5, 0, 0.5, 1 };
        StillFrames video(StillFrames::filled(QSize(1280, 720), Qt::green));
        inputs.videoContent = [&video](bool) { return &video; };
        DesignCompositeView::ForegroundItem item;
        item.id = QStringLiteral("item");
        item.path = m_dir.filePath(QStringLiteral("red.png"));
        item.placement.dest = NormRect { 0.2, 0.4, 0.1, 0.2 };
        item.placement.contain = false;
        inputs.foregroundItems = { item };
        const auto view = canvas(inputs);
        const QImage shot = picture(*view);
        QVERIFY(isColor(shot.pixel(40, 40), Qt::green));
        QVERIFY(isColor(shot.pixel(300, 112), Qt::blue));
        QVERIFY(isColor(shot.pixel(100, 112), Qt::red));
        // The video is asked for frames of the size drawn: a 16:9 picture covering 200 × 225.
        QCOMPARE(video.asked(), QSize(400, 225));
    }

    void rotatedOverlayAtItsOpacity()
    {
        DesignCompositeView::Inputs inputs = plain();
        StillFrames wipe(StillFrames::filled(QSize(64, 64), Qt::white));
        DesignCompositeView::OverlayVideo overlay;
        overlay.id = QStringLiteral("wipe");
        overlay.placement.dest = NormRect { 0.25, 0.25, 0.5, 0.5 };
        overlay.opacity = 1;
        overlay.rotation = 45;
        overlay.content = [&wipe](bool) { return &wipe; };
        inputs.videoOverlays = { overlay };
        const auto view = canvas(inputs);
        QImage shot = picture(*view);
        QVERIFY(isColor(shot.pixel(200, 112), Qt::white));
        // Rotated by 45°, the frame's corner area is left out.
        QVERIFY(!isColor(shot.pixel(103, 59), Qt::white));
        inputs.videoOverlays[0].opacity = 0.5;
        view->setInputs(inputs);
        shot = picture(*view);
        const QRgb half = shot.pixel(200, 112);
        // Half of white gives about 127, to which half of the backdrop is added, so the range
        // allows for a dark or medium backdrop while ruling out both a missing overlay and one at
        // full strength.
        QVERIFY(qRed(half) > 100 && qRed(half) < 200);
    }

    void deletedItemFileLeavesAtTheNextComposition()
    {
        // A file of its own, because the test deletes it and red.png and blue.png are needed by
        // others. The first picture proves the item was loaded and shown. The second setInputs()
        // passes identical inputs, so the canvas has to notice the missing file rather than a
        // changed path or go on showing the picture it had.
        const QString path = m_dir.filePath(QStringLiteral("item.png"));
        QVERIFY(writePicture(path, Qt::blue));
        DesignCompositeView::Inputs inputs = plain();
        DesignCompositeView::ForegroundItem item;
        item.path = path;
        item.placement.dest = NormRect { 0, 0, 1, 1 };
        item.placement.contain = false;
        inputs.foregroundItems = { item };
        const auto view = canvas(inputs);
        QVERIFY(isColor(picture(*view).pixel(200, 112), Qt::blue));
        QVERIFY(QFile::remove(path));
        view->setInputs(inputs);
        QVERIFY(!isColor(picture(*view).pixel(200, 112), Qt::blue));
    }

    void missingVideoShowsThePlaceholderOnly()
    {
        DesignCompositeView::Inputs inputs = plain();
        inputs.videoContent = [](bool) { return nullptr; };
        const auto view = canvas(inputs);
        const QImage shot = picture(*view);
        // Backdrop at the corner area, no crash, nothing green.
        QVERIFY(!isColor(shot.pixel(40, 40), Qt::green));
    }

    void droppedPlayerLeavesItsLayerEmpty()
    {
        DesignCompositeView::Inputs inputs = plain();
        auto video = std::make_unique<StillFrames>(StillFrames::filled(QSize(64, 36), Qt::green));
        // The callback hands out a plain pointer while the unique_ptr keeps ownership, so the
        // source can be destroyed while the view still has its inputs. update() only asks for a
        // repaint; setInputs() is not called again, so the layer has to become empty on the
        // strength of the destroyed source alone.
        StillFrames* raw = video.get();
        inputs.videoContent = [raw](bool) { return raw; };
        const auto view = canvas(inputs);
        QVERIFY(isColor(picture(*view).pixel(60, 60), Qt::green));
        video.reset(); // the owner drops its player without recomposing
        view->update();
        QVERIFY(!isColor(picture(*view).pixel(60, 60), Qt::green));
    }

    void captionsShowAndAreReplacedByKey()
    {
        DesignCompositeView::Inputs inputs;
        inputs.design.telop.enabled = true;
        const auto view = canvas(inputs);
        QVERIFY(view->telopView());
        QVERIFY(!view->topicView());
        // A QPointer becomes null when its object is destroyed, which tells a kept caption from
        // one replaced at the same place. As no event loop runs between setInputs() and the check,
        // the old caption must be deleted at once for the later check to hold, not by a deferred
        // delete.
        const QPointer<AnimatedCaptionView> first = view->telopView();

        // The karaoke time is not part of the caption's key. It changes all the time during
        // playback, and a new view for each value would play the entrance over and over.
        inputs.karaokeTime = 1.5;
        view->setInputs(inputs);
        QVERIFY(first);
        QCOMPARE(view->telopView(), first.data());

        inputs.design.telop.textReveal = TextReveal::Typewriter;
        view->setInputs(inputs);
        QVERIFY(!first); // replaced: its entrance plays again
        QVERIFY(view->telopView());

        // A null string inside the optional is a given text with nothing in it, so the caption
        // goes. An optional without a value would bring up the placeholder instead.
        inputs.telopText = QString();
        view->setInputs(inputs);
        QVERIFY(!view->telopView());

        inputs.design.topicTitle.enabled = true;
        inputs.topicTitleText = QStringLiteral("オープニング");
        view->setInputs(inputs);
        QVERIFY(view->topicView());
        QCOMPARE(view->topicView()->geometry(), view->boxRect().toRect());
        inputs.topicTitleText = QString();
        view->setInputs(inputs);
        QVERIFY(!view->topicView());
    }

    void captionKeys()
    {
        // The key decides when a caption is replaced, so it holds what should make the entrance
        // play again. The telop key joins the text, both reveals, the band image and the karaoke
        // flag. The topic key stops after the reveals, so with the same style a new band image or
        // karaoke flag changes the first key only.
        TelopStyle style;
        style.textReveal = TextReveal::RiseUp;
        style.bandReveal = BandReveal::SlideIn;
        style.bandImageName = QStringLiteral("band.png");
        style.karaoke = true;
        QCOMPARE(DesignCompositeView::telopKey(QStringLiteral("やあ"), style),
            QStringLiteral("telop-やあ-riseUp-slideIn-band.png-true"));
        QCOMPARE(DesignCompositeView::topicKey(QStringLiteral("章"), style),
            QStringLiteral("topic-章-riseUp-slideIn"));
    }

    void focusCropCutsOrGlides()
    {
        DesignCompositeView::Inputs inputs = plain();
        inputs.design.focusTransition = FocusTransition::Cut;
        const auto view = canvas(inputs);
        const NormRect crop { 0.2, 0.2, 0.5, 0.5 };
        inputs.videoCrop = crop;
        view->setInputs(inputs);
        QCOMPARE(view->shownVideoCrop(), crop);

        inputs.design.focusTransition = FocusTransition::Smooth;
        inputs.videoCrop = NormRect { 0, 0, 1, 1 };
        view->setInputs(inputs);
        // Straight after the change the crop must still be on its way from a width of 0.5. This
        // transition runs on the real clock and is not the one glideAt() holds, so the end is
        // awaited with QTRY_COMPARE. The extra parentheses keep the commas of the braces from
        // splitting the macro's arguments.
        QVERIFY(view->shownVideoCrop().w < 1);
        QTRY_COMPARE(view->shownVideoCrop(), (NormRect { 0, 0, 1, 1 }));
    }

    void textChangeGlidesLayers_data()
    {
        QTest::addColumn<QString>("telopBefore"); // null: none, the placeholder shows
        QTest::addColumn<QString>("telopAfter");
        QTest::addColumn<QString>("topicBefore");
        QTest::addColumn<QString>("topicAfter");
        QTest::addColumn<bool>("glides");
        const QString none;
        const QString a = QStringLiteral("こんにちは");
        const QString b = QStringLiteral("さようなら");
        QTest::newRow("telop text") << a << b << none << none << true;
        QTest::newRow("placeholder to text") << none << b << none << none << true;
        QTest::newRow("text to placeholder") << a << none << none << none << true;
        QTest::newRow("text to empty") << a << QString(QLatin1String("")) << none << none << true;
        // With no text the placeholder is shown, so giving the same words explicitly changes
        // nothing on the screen and must not start a glide. The comparison is thus between the
        // texts shown, not between the optionals.
        QTest::newRow("placeholder spelt out")
            << none << DesignCompositeView::kTelopPlaceholder << none << none << false;
        QTest::newRow("topic title") << a << a << a << b << true;
        QTest::newRow("topic title appears") << a << a << none << b << true;
        QTest::newRow("topic title goes") << a << a << a << none << true;
        QTest::newRow("no text change") << a << a << b << b << false;
    }

    void textChangeGlidesLayers()
    {
        QFETCH(QString, telopBefore);
        QFETCH(QString, telopAfter);
        QFETCH(QString, topicBefore);
        QFETCH(QString, topicAfter);
        QFETCH(bool, glides);
        // Every row moves the overlay in the same way, from x 0..100, y 0..56 to x 200..300, y
        // 112..168, so only the texts decide between a glide and a jump. The probes at (50, 28)
        // and (250, 140) are the centres of the two places.
        const NormRect from { 0, 0, 0.25, 0.25 };
        const NormRect to { 0.5, 0.5, 0.25, 0.25 };
        StillFrames wipe(StillFrames::filled(QSize(64, 64), Qt::white));
        DesignCompositeView::Inputs inputs = plain();
        inputs.design.video.dest = NormRect { 0, 0.8, 0.2, 0.2 }; // its placeholder out of the way
        inputs.telopText = textOrNone(telopBefore);
        inputs.topicTitleText = textOrNone(topicBefore);
        inputs.videoOverlays = { overlayAt(QStringLiteral("wipe"), from, wipe) };
        const auto view = canvas(inputs);
        // The first inputs are where the canvas starts, not a change.
        QCOMPARE(view->layoutGlide().state(), QAbstractAnimation::Stopped);
        QVERIFY(isColor(picture(*view).pixel(50, 28), Qt::white));

        inputs.telopText = textOrNone(telopAfter);
        inputs.topicTitleText = textOrNone(topicAfter);
        inputs.videoOverlays[0].placement.dest = to;
        view->setInputs(inputs);
        if (!glides) {
            QCOMPARE(view->layoutGlide().state(), QAbstractAnimation::Stopped);
            QCOMPARE(view->shownOverlay(0).placement.dest, to);
            QVERIFY(isColor(picture(*view).pixel(250, 140), Qt::white));
            return;
        }
        QCOMPARE(view->layoutGlide().state(), QAbstractAnimation::Running);
        glideAt(*view, 0);
        QCOMPARE(view->shownOverlay(0).placement.dest, from);
        QVERIFY(isColor(picture(*view).pixel(50, 28), Qt::white));

        // 175 ms is half of the 350 ms a glide lasts.
        glideAt(*view, 175);
        const NormRect half = mix(from, to, easeOut(0.5)); // x from 0.342: ahead of a linear 0.25
        QVERIFY2(near(view->shownOverlay(0).placement.dest, half),
            qPrintable(QString::number(view->shownOverlay(0).placement.dest.x)));
        // Inside the eased rectangle (137..237, 77..133), outside a linear one (100..200,
        // 56..112) and the end (200..300, 112..168).
        QImage shot = picture(*view);
        QVERIFY(isColor(shot.pixel(210, 100), Qt::white));
        QVERIFY(!isColor(shot.pixel(50, 28), Qt::white));

        glideAt(*view, 350);
        QCOMPARE(view->layoutGlide().state(), QAbstractAnimation::Stopped);
        QCOMPARE(view->shownOverlay(0).placement.dest, to);
        shot = picture(*view);
        QVERIFY(isColor(shot.pixel(250, 140), Qt::white));
        QVERIFY(!isColor(shot.pixel(210, 100), Qt::white));
    }

    void everyLayerValueGlidesButTheVideoCrop()
    {
        const QString path = m_dir.filePath(QStringLiteral("blue.png"));
        DesignCompositeView::Inputs inputs = plain();
        inputs.design.focusTransition = FocusTransition::Cut;
        inputs.telopText = QStringLiteral("一");
        inputs.design.video.dest = NormRect { 0, 0, 1, 1 };
        inputs.design.video.cornerRadius = 0;
        DesignCompositeView::ForegroundItem item;
        item.id = QStringLiteral("logo");
        item.path = path;
        item.placement.dest = NormRect { 0.1, 0.1, 0.2, 0.2 };
        item.placement.contain = true;
        item.opacity = 1;
        item.rotation = 0;
        inputs.foregroundItems = { item };
        const auto view = canvas(inputs);

        inputs.telopText = QStringLiteral("二");
        inputs.design.video.dest = NormRect { 0.5, 0, 0.5, 0.5 };
        inputs.design.video.cornerRadius = 0.2;
        inputs.videoCrop = NormRect { 0.25, 0.25, 0.5, 0.5 };
        inputs.foregroundItems[0].placement.contain = false;
        inputs.foregroundItems[0].opacity = 0.2;
        inputs.foregroundItems[0].rotation = 90;
        view->setInputs(inputs);
        glideAt(*view, 175);
        // With e at about 0.685 the video's corner radius should be near 0.137, the logo's opacity
        // near 0.452 and its rotation near 61.6°. Each value starts and ends somewhere different,
        // so a value that jumped or kept its start would be told apart.
        const double e = easeOut(0.5);
        const LayerGlide::Pose video = view->shownVideo();
        QVERIFY(
            near(video.placement.dest, mix(NormRect { 0, 0, 1, 1 }, inputs.design.video.dest, e)));
        QVERIFY(qAbs(video.placement.cornerRadius - 0.2 * e) < 1e-3);
        // The crop follows its own transition: a cut lands at once.
        QCOMPARE(video.placement.crop, *inputs.videoCrop);
        const LayerGlide::Pose logo = view->shownItem(0);
        QVERIFY(qAbs(logo.opacity - mix(1, 0.2, e)) < 1e-3);
        QVERIFY2(qAbs(logo.rotation / 90 - e) < 1e-3, qPrintable(QString::number(logo.rotation)));
        QCOMPARE(logo.placement.contain, false); // not a number: switches at once

        glideAt(*view, 350);
        // Exact comparisons at the end: the last pose must be the target itself and not a rounded
        // blend, or a layer at rest would stay slightly off its place.
        QCOMPARE(view->shownItem(0).opacity, 0.2);
        QCOMPARE(view->shownItem(0).rotation, 90.0);
        QCOMPARE(view->shownVideo().placement.dest, inputs.design.video.dest);
    }

    void glidingVideoKeepsItsFrameSizeTillTheEnd()
    {
        // A new size from the decoder at every frame of a glide would be wasted work.
        StillFrames video(StillFrames::filled(QSize(1280, 720), Qt::green));
        DesignCompositeView::Inputs inputs = plain();
        inputs.telopText = QStringLiteral("一");
        inputs.videoContent = [&video](bool) { return &video; };
        const auto view = canvas(inputs);
        picture(*view);
        QCOMPARE(video.asked(), QSize(400, 225));
        inputs.telopText = QStringLiteral("二");
        inputs.design.video.dest = NormRect { 0.5, 0, 0.5, 0.5 };
        view->setInputs(inputs);
        glideAt(*view, 175);
        // Halfway, the video reaches from x 137 to the right edge and from the top to about y 148.
        // That puts (300, 40) inside it and (100, 200) outside, which shows the layer is moving
        // although the size asked for has not changed.
        QImage shot = picture(*view);
        QCOMPARE(video.asked(), QSize(400, 225));
        QVERIFY(isColor(shot.pixel(300, 40), Qt::green)); // drawn from the frame it has
        QVERIFY(!isColor(shot.pixel(100, 200), Qt::green));
        glideAt(*view, 350);
        picture(*view);
        // The final place is 200 × 112.5 pixels, so only the width has an exact whole value to
        // compare.
        QCOMPARE(video.asked().width(), 200);
    }

    void layersAreMatchedByIdentity()
    {
        StillFrames frames(StillFrames::filled(QSize(16, 16), Qt::white));
        const NormRect a0 { 0, 0, 0.2, 0.2 };
        const NormRect a1 { 0.6, 0.6, 0.2, 0.2 };
        const NormRect b { 0.4, 0, 0.2, 0.2 };
        DesignCompositeView::Inputs inputs = plain();
        inputs.telopText = QStringLiteral("一");
        // Both lists have two entries, so a match by index would go unnoticed as a wrong count but
        // show in the poses: "b" would start at a0 and "a" would start at the place of "gone".
        inputs.videoOverlays = { overlayAt(QStringLiteral("a"), a0, frames),
            overlayAt(QStringLiteral("gone"), b, frames) };
        const auto view = canvas(inputs);

        // "b" is new in front of "a": it appears at its place while "a" glides from its
        // own, not from the first entry's; "gone" just goes.
        inputs.telopText = QStringLiteral("二");
        inputs.videoOverlays = { overlayAt(QStringLiteral("b"), b, frames),
            overlayAt(QStringLiteral("a"), a1, frames) };
        view->setInputs(inputs);
        glideAt(*view, 0);
        QCOMPARE(view->shownOverlay(0).placement.dest, b);
        QCOMPARE(view->shownOverlay(1).placement.dest, a0);
        glideAt(*view, 175);
        QCOMPARE(view->shownOverlay(0).placement.dest, b);
        QVERIFY(near(view->shownOverlay(1).placement.dest, mix(a0, a1, easeOut(0.5))));
    }

    void changesDuringAGlide()
    {
        StillFrames frames(StillFrames::filled(QSize(16, 16), Qt::white));
        const NormRect x { 0, 0, 0.2, 0.2 };
        const NormRect y { 0.8, 0, 0.2, 0.2 };
        const NormRect z { 0.8, 0.8, 0.2, 0.2 };
        DesignCompositeView::Inputs inputs = plain();
        inputs.telopText = QStringLiteral("一");
        inputs.videoOverlays = { overlayAt(QStringLiteral("a"), x, frames) };
        const auto view = canvas(inputs);
        inputs.telopText = QStringLiteral("二");
        inputs.videoOverlays[0].placement.dest = y;
        view->setInputs(inputs);
        glideAt(*view, 175);
        const double e = easeOut(0.5);
        // About x 0.548, y 0. The drag to z changes the target by 0.8 in y only, so the layer
        // should then be at x 0.548, y 0.8: the remaining way in x is kept and the change in y is
        // applied in full.
        const NormRect drawn = mix(x, y, e);
        QVERIFY(near(view->shownOverlay(0).placement.dest, drawn));

        // A drag with the same text lands at once: the layer moves by exactly the change
        // while what is left of the glide carries on.
        inputs.videoOverlays[0].placement.dest = z;
        view->setInputs(inputs);
        const NormRect dragged { drawn.x, drawn.y + (z.y - y.y), drawn.w, drawn.h };
        QVERIFY(near(view->shownOverlay(0).placement.dest, dragged));

        // A new text glides again from where the layer is drawn now.
        inputs.telopText = QStringLiteral("三");
        inputs.videoOverlays[0].placement.dest = x;
        view->setInputs(inputs);
        // The glide had been paused by glideAt(), so a running state here shows that the new text
        // started it afresh.
        QCOMPARE(view->layoutGlide().state(), QAbstractAnimation::Running);
        glideAt(*view, 0);
        QVERIFY(near(view->shownOverlay(0).placement.dest, dragged));
        glideAt(*view, 350);
        QCOMPARE(view->shownOverlay(0).placement.dest, x);
    }

    // The box's cut corners let what is behind show through, its outline runs along all
    // four sides and round the corners, and the layers cover the rest: at a whole-pixel
    // place, at a fractional one and on a box of fractional size.
    void boxOutlineAndCornersOverWhatIsBehind_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("whole box") << QSize(400, 225) << QPoint(0, 0);
        QTest::newRow("moved by whole pixels") << QSize(400, 225) << QPoint(3, 5);
        // A 16:9 box in 400 × 300 is 225 high and starts at y 37.5, while in 1000 × 562 the height
        // is the limit and the box is about 999.1 wide. The first has a fractional position, the
        // second a fractional size.
        QTest::newRow("box at half a pixel") << QSize(400, 300) << QPoint(0, 0);
        QTest::newRow("box of fractional size") << QSize(1000, 562) << QPoint(2, 1);
    }

    void boxOutlineAndCornersOverWhatIsBehind()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, offset);
        DesignCompositeView::Inputs inputs = plain();
        inputs.backgroundPath = m_dir.filePath(QStringLiteral("blue.png"));
        const auto view = canvas(inputs);
        view->resize(size);
        [&] { QTRY_VERIFY(!view->isLoadingImages()); }();
        const QColor behind(255, 0, 255);
        // The ten extra pixels each way leave room for the offset, so the shifted view is not
        // clipped at the right or bottom. The format has alpha because the cut corners are blended
        // over what is already there.
        QImage shot(size + QSize(10, 10), QImage::Format_ARGB32_Premultiplied);
        // Painted twice over the same picture: a kept base must give the same result.
        for (int pass = 0; pass < 2; ++pass) {
            shot.fill(behind);
            // Empty render flags leave out the window background, which QWidget::render() would
            // otherwise paint by default. It would cover the magenta in the cut corners and hide
            // whether the view leaves them open.
            view->render(&shot, offset, QRegion(), QWidget::RenderFlags());
        }
        // The aligned rectangle takes in pixels the box covers only in part, so the probes also
        // reach the outermost row and column of a box at a fractional place. The lambda below
        // counts from its top left corner.
        const QRect box = view->boxRect().toAlignedRect().translated(offset);
        const auto at = [&](int x, int y) { return shot.pixel(box.left() + x, box.top() + y); };
        const int w = box.width();
        const int h = box.height();
        for (const QPoint corner :
            { QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1) })
            QVERIFY2(isColor(at(corner.x(), corner.y()), behind, 0),
                qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
        // The outline's pixel at each side's middle differs from the layer just inside,
        // which covers what is behind.
        const struct {
            QPoint edge;
            QPoint inside;
        } sides[] = { { QPoint(w / 2, 0), QPoint(w / 2, 4) },
            { QPoint(w / 2, h - 1), QPoint(w / 2, h - 5) }, { QPoint(0, h / 2), QPoint(4, h / 2) },
            { QPoint(w - 1, h / 2), QPoint(w - 5, h / 2) } };
        for (const auto& side : sides) {
            const QString where = QStringLiteral("%1,%2").arg(side.edge.x()).arg(side.edge.y());
            QVERIFY2(at(side.edge.x(), side.edge.y()) != at(side.inside.x(), side.inside.y()),
                qPrintable(where));
            QVERIFY2(isColor(at(side.inside.x(), side.inside.y()), Qt::blue), qPrintable(where));
        }
        // On each corner's arc the outline passes over the layer, not over what is behind.
        const int arc = 4; // 45° on an arc of radius 14 sits about 4 pixels in from both sides
        for (const QPoint p : { QPoint(arc, arc), QPoint(w - 1 - arc, arc),
                 QPoint(arc, h - 1 - arc), QPoint(w - 1 - arc, h - 1 - arc) }) {
            const QRgb pixel = at(p.x(), p.y());
            // The wide tolerance against magenta refuses a pixel where what is behind shines
            // through strongly, and the zero tolerance against blue refuses a layer pixel the
            // outline did not touch. What remains is outline over layer.
            QVERIFY2(!isColor(pixel, behind, 40) && !isColor(pixel, Qt::blue, 0),
                qPrintable(QStringLiteral("arc %1,%2").arg(p.x()).arg(p.y())));
        }
    }

    // While the layers glide, their composition is painted straight into the window
    // rather than through the kept base: every frame gives the pixels the base gives,
    // cut corners over what is behind included; at a fractional place it keeps the base.
    void glideFramesInBandsMatchOnePainter_data()
    {
        // The bands column is the number of pieces the canvas should report through
        // composedBands(). It grows with the size of the box: 1 at 300 × 169, 3 at 400 × 225 and 7
        // at 1000 × 562.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<int>("bands");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("poolBusy");
        const QImage::Format argb = QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("whole box") << QSize(400, 225) << QPoint(0, 0) << 3 << argb << false;
        // Every thread of the pool taken by other work: the frame is composed here.
        QTest::newRow("pool busy") << QSize(400, 225) << QPoint(0, 0) << 3 << argb << true;
        QTest::newRow("moved by whole pixels")
            << QSize(400, 225) << QPoint(3, 5) << 3 << argb << false;
        // A window without alpha, as most desktops give.
        QTest::newRow("opaque window")
            << QSize(400, 225) << QPoint(3, 5) << 3 << QImage::Format_RGB32 << false;
        QTest::newRow("box at half a pixel")
            << QSize(400, 300) << QPoint(0, 0) << 3 << argb << false;
        // Its last row only partly covered: the bands clear their rows first.
        QTest::newRow("box of fractional size")
            << QSize(401, 301) << QPoint(0, 0) << 3 << argb << false;
        QTest::newRow("too low to share out")
            << QSize(300, 169) << QPoint(0, 0) << 1 << argb << false;
        QTest::newRow("many bands") << QSize(1000, 562) << QPoint(1, 0) << 7 << argb << false;
    }

    void glideFramesInBandsMatchOnePainter()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, offset);
        QFETCH(int, bands);
        QFETCH(QImage::Format, format);
        QFETCH(bool, poolBusy);
        // Colours change from pixel to pixel, so a band shifted by one row or scaled slightly
        // differently shows up in the comparison, as it would not with a plain fill. The video
        // uses the mirrored picture so that it stands out from the background.
        QImage gradient(96, 54, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < gradient.height(); ++y)
            for (int x = 0; x < gradient.width(); ++x)
                gradient.setPixel(x, y, qRgb(x * 2, y * 4, (x * y) % 256));
        const QString backgroundPath = m_dir.filePath(QStringLiteral("detail.png"));
        QVERIFY(gradient.save(backgroundPath));
        StillFrames video(gradient.mirrored(true, false));
        StillFrames wipe(StillFrames::filled(QSize(64, 64), Qt::white));

        DesignCompositeView::Inputs inputs = plain();
        inputs.telopText = QStringLiteral("一");
        inputs.backgroundPath = backgroundPath;
        inputs.framePath = m_dir.filePath(QStringLiteral("blue.png"));
        inputs.design.frame.dest = NormRect { 0.8, 0.8, 0.2, 0.2 };
        inputs.design.video.dest = NormRect { 0.05, 0.05, 0.6, 0.6 };
        inputs.design.video.cornerRadius = 0.1;
        inputs.videoContent = [&video](bool) { return &video; };
        DesignCompositeView::OverlayVideo overlay
            = overlayAt(QStringLiteral("wipe"), NormRect { 0.6, 0.1, 0.3, 0.3 }, wipe);
        overlay.opacity = 0.7;
        overlay.rotation = 12;
        inputs.videoOverlays = { overlay };
        // Items over the base: a rotated one, and one reaching a corner of the box.
        inputs.foregroundItems = { itemAt(QStringLiteral("tilted"),
                                       m_dir.filePath(QStringLiteral("red.png")),
                                       NormRect { 0.4, 0.5, 0.25, 0.25 }, 33),
            itemAt(QStringLiteral("cornered"), backgroundPath, NormRect { 0.85, 0, 0.15, 0.15 }) };
        DesignCompositeView::Inputs moved = inputs;
        moved.telopText = QStringLiteral("二");
        moved.foregroundItems[0].placement.dest = NormRect { 0.1, 0.55, 0.3, 0.3 };
        moved.design.background.dest = NormRect { 0.03, 0.04, 0.9, 0.9 };
        moved.design.video.dest = NormRect { 0.3, 0.25, 0.7, 0.7 };
        moved.videoOverlays[0].placement.dest = NormRect { 0, 0.6, 0.4, 0.4 };
        // Two views gliding alike: one composing its base in bands of rows on several
        // threads, the other with one painter.
        std::unique_ptr<DesignCompositeView> views[2];
        for (auto& view : views) {
            view = canvas(inputs);
            // The loop variable is a reference to the array element, so comparing addresses picks
            // out the first view as the one that works in bands. The images have to be loaded
            // before the moved inputs start the glide, or the two views could be compared with
            // different layers present.
            view->setComposeInBands(&view == &views[0]);
            view->resize(size);
            [&] { QTRY_VERIFY(!view->isLoadingImages()); }();
            view->setInputs(moved);
        }
        const QColor behind(255, 0, 255);
        const auto render = [&](DesignCompositeView& view) {
            QImage shot(size + QSize(10, 10), format);
            shot.fill(behind);
            view.render(&shot, offset, QRegion(), QWidget::RenderFlags());
            return shot;
        };
        // All moments lie before the end at 350 ms, since only a frame in mid-glide is composed
        // straight into the target.
        for (const int ms : { 20, 60, 110, 170, 240, 300 }) {
            glideAt(*views[0], ms);
            glideAt(*views[1], ms);
            QThreadPool& pool = *QThreadPool::globalInstance();
            QSemaphore taken;
            QSemaphore free;
            std::thread freeing;
            if (poolBusy) {
                // One task for each thread, and each reports through taken before it blocks on
                // free. The acquire below therefore returns only once every thread of the pool is
                // held, and rendering starts with none available.
                for (int i = 0; i < pool.maxThreadCount(); ++i)
                    pool.start([&] {
                        taken.release();
                        free.acquire();
                    });
                taken.acquire(pool.maxThreadCount());
                // The painter hands its largest fills to the pool and waits for them, so
                // the threads are given back a little later, as other work would end.
                freeing = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    free.release(pool.maxThreadCount());
                });
            }
            const QImage inBands = render(*views[0]);
            // Joined before the checks, because a failing QCOMPARE returns from the function and
            // destroying a thread that is still joinable ends the program. The pool is drained as
            // well: its tasks use the two semaphores, which live only for this round.
            if (freeing.joinable()) {
                freeing.join();
                pool.waitForDone();
            }
            QCOMPARE(views[0]->composedBands(), bands);
            const QImage whole = render(*views[1]);
            QCOMPARE(views[1]->composedBands(), 1);
            // The same picture: where the painter would have cut a fill into pieces for
            // its pool, a smoothed edge pixel may be one level apart.
            const Difference d = difference(inBands, whole);
            QVERIFY2(d.largest <= 1 && d.pixels <= 64,
                qPrintable(QStringLiteral("at %1 ms: %2 pixels apart, by up to %3")
                               .arg(ms)
                               .arg(d.pixels)
                               .arg(d.largest)));
        }
    }

    void itemMovesRepaintOnlyWhereTheyWere_data()
    {
        QTest::addColumn<NormRect>("from");
        QTest::addColumn<NormRect>("to");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("opacity");
        QTest::newRow("moved") << NormRect { 0.2, 0.2, 0.2, 0.2 }
                               << NormRect { 0.25, 0.3, 0.2, 0.2 } << 0.0 << 1.0;
        // 0.0013 of 400 pixels is about half a pixel, so the turned, smoothed edges change
        // although the item hardly moves. The area to repaint must be rounded outwards to take
        // them in.
        QTest::newRow("rotated, moved by a fraction")
            << NormRect { 0.2, 0.2, 0.2, 0.2 } << NormRect { 0.2013, 0.2, 0.2, 0.2 } << 30.0 << 1.0;
        QTest::newRow("into a corner")
            << NormRect { 0.3, 0.3, 0.2, 0.2 } << NormRect { 0.0, 0.0, 0.2, 0.2 } << 10.0 << 1.0;
        // The new right edge is at 1.1, a tenth of the width beyond the box. The opacity changes
        // along with the place, as the item starts from its default.
        QTest::newRow("partly out of the box")
            << NormRect { 0.7, 0.4, 0.2, 0.2 } << NormRect { 0.9, 0.45, 0.2, 0.2 } << 0.0 << 0.6;
        // The new place lies wholly inside the old one, so repainting the new area alone would
        // leave the rim of the larger picture behind.
        QTest::newRow("resized") << NormRect { 0.3, 0.3, 0.3, 0.3 }
                                 << NormRect { 0.35, 0.35, 0.1, 0.1 } << 0.0 << 1.0;
    }

    // A drag moves an item and the window repaints only where it was and where it goes:
    // the window then holds what a full repaint would.
    void itemMovesRepaintOnlyWhereTheyWere()
    {
        QFETCH(NormRect, from);
        QFETCH(NormRect, to);
        QFETCH(double, rotation);
        QFETCH(double, opacity);
        StillFrames video(StillFrames::filled(QSize(160, 90), Qt::darkGreen));
        DesignCompositeView::Inputs inputs = plain();
        inputs.backgroundPath = m_dir.filePath(QStringLiteral("blue.png"));
        inputs.design.video.dest = NormRect { 0.1, 0.1, 0.6, 0.6 };
        inputs.design.video.cornerRadius = 0.1;
        inputs.videoContent = [&video](bool) { return &video; };
        inputs.foregroundItems
            = { itemAt(QStringLiteral("still"), m_dir.filePath(QStringLiteral("blue.png")),
                    NormRect { 0.05, 0.7, 0.1, 0.1 }, 15),
                  itemAt(QStringLiteral("item"), m_dir.filePath(QStringLiteral("red.png")), from,
                      rotation) };
        const auto view = canvas(inputs);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        [&] { QTRY_VERIFY(!view->isLoadingImages()); }();
        // Flushes every pending repaint before the watch starts, so that the region it records
        // comes from the move alone.
        view->update();
        repaintDirty();

        PaintWatch watch(view.get());
        DesignCompositeView::Inputs moved = inputs;
        moved.foregroundItems[1].placement.dest = to;
        moved.foregroundItems[1].opacity = opacity;
        view->setInputs(moved);
        repaintDirty();
        // Something was painted, and some part of the view was not. Without the second check a
        // full repaint would pass the comparison below without testing anything.
        QVERIFY(!watch.painted().isEmpty());
        QVERIFY(!(QRegion(view->rect()) - watch.painted()).isEmpty());

        // The window's content is read before grab(), which paints the whole view anew and serves
        // as the reference. Both are brought to one pixel format, and not a single pixel may
        // differ.
        const QImage shown = windowPicture(*view);
        const QImage whole
            = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown.size(), whole.size());
        const Difference d = difference(shown, whole);
        QVERIFY2(d.pixels == 0,
            qPrintable(
                QStringLiteral("%1 pixels apart, by up to %2").arg(d.pixels).arg(d.largest)));
    }

    // A glide frame composed straight into the window of a canvas placed inside another
    // widget lands where a copy of the base would: against a twin composing with one
    // painter, over the window's background.
    void glideFrameInsideAWindowLandsInPlace()
    {
        StillFrames video(StillFrames::filled(QSize(160, 90), Qt::darkGreen));
        DesignCompositeView::Inputs inputs = plain(); // no caption: nothing follows the clock
        inputs.backgroundPath = m_dir.filePath(QStringLiteral("blue.png"));
        inputs.design.video.dest = NormRect { 0.1, 0.1, 0.5, 0.5 };
        inputs.design.video.cornerRadius = 0.1;
        inputs.videoContent = [&video](bool) { return &video; };
        inputs.telopText = QStringLiteral("一");
        DesignCompositeView::Inputs moved = inputs;
        moved.telopText = QStringLiteral("二"); // starts the glide
        moved.design.video.dest = NormRect { 0.4, 0.3, 0.6, 0.6 };

        QWidget window;
        window.resize(460, 300);
        // The window owns this view as its child, so it needs no unique_ptr. The odd offset of 13,
        // 7 makes a frame painted in the view's own coordinates land visibly wrong in the window.
        auto* view = new DesignCompositeView(CaptionRenderer::rasterizer(), &window);
        view->setGeometry(13, 7, 400, 225);
        view->setInputs(inputs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        [&] { QTRY_VERIFY(!view->isLoadingImages()); }();
        const auto twin = canvas(inputs);
        twin->setComposeInBands(false);
        [&] { QTRY_VERIFY(!twin->isLoadingImages()); }();
        view->setInputs(moved);
        twin->setInputs(moved);
        glideAt(*view, 120);
        glideAt(*twin, 120);
        view->update();
        repaintDirty();
        // Proves the frame did take the way through several bands; a frame composed by one painter
        // would make the comparison below meaningless.
        QVERIFY(view->composedBands() > 1);

        QImage reference(view->size(), QImage::Format_ARGB32_Premultiplied);
        // The twin is rendered without a window background, so the reference starts with the
        // colour the real window has behind the canvas. Otherwise the cut corners would differ.
        reference.fill(window.palette().color(QPalette::Window));
        twin->render(&reference, QPoint(), QRegion(), QWidget::RenderFlags());
        const QImage shown = windowPicture(window).copy(view->geometry());
        const Difference d = difference(shown, reference);
        QVERIFY2(d.largest <= 1 && d.pixels <= 64,
            qPrintable(
                QStringLiteral("%1 pixels apart, by up to %2").arg(d.pixels).arg(d.largest)));
    }

    // A caption band read while the caption is drawn: a FIFO planted in the package
    // must not hold the screen waiting for a writer.
    void bandFifoDoesNotHoldTheCanvas()
    {
        const QString fifo = m_dir.filePath(QStringLiteral("band-fifo.png"));
        const QByteArray native = QFile::encodeName(fifo);
        // Opening a FIFO for reading normally blocks until something opens it for writing, so a
        // plain open on the thread that paints would freeze the interface. The call needs the path
        // in the file system's own encoding.
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        FifoReaderWatch watch(native);
        {
            DesignCompositeView::Inputs inputs;
            inputs.design.telop.enabled = true;
            inputs.design.telop.bandImageName = QStringLiteral("band-fifo.png");
            inputs.telopText = QStringLiteral("バンドつき");
            inputs.telopBandPath = fifo;
            const auto view = canvas(inputs);
            QVERIFY(view->telopView());
            QVERIFY(view->telopView()->captionRect());
            picture(*view);
            FifoReaderWatch::settle();
        }
        QVERIFY2(!watch.readerWaited(), "the caption waited on a FIFO for a writer");
    }

    // Pictures the shared cache cannot keep (one larger than its budget, or two that
    // push each other out) are still shown, and are not decoded again at every repaint.
    void itemsBeyondTheCacheBudgetStayShown_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        // Decoded pictures take four bytes a pixel. 400 × 400 needs 640,000 bytes, more than the
        // 409,600 of the reduced budget. 300 × 300 needs 360,000 and fits alone, but two together
        // do not.
        QTest::newRow("one larger than the budget") << QList<QSize> { QSize(400, 400) };
        QTest::newRow("two that do not fit together")
            << QList<QSize> { QSize(300, 300), QSize(300, 300) };
    }

    void itemsBeyondTheCacheBudgetStayShown()
    {
        QFETCH(QList<QSize>, sizes);
        const qint64 budget = designImageCache().budgetBytes();
        designImageCache().setBudgetBytes(400 * 1024);
        // The cache is shared by the whole process and a failing check leaves the function early,
        // so a guard puts the old budget back in either case.
        const auto restore = qScopeGuard([&] { designImageCache().setBudgetBytes(budget); });

        const QList<QColor> colors { Qt::red, Qt::blue };
        DesignCompositeView::Inputs inputs = plain();
        for (int i = 0; i < sizes.size(); ++i) {
            // The name carries the row's tag, so each row has paths the shared cache has not seen
            // and the number of decodes starts from nothing.
            const QString path
                = m_dir.filePath(QStringLiteral("%1-%2.png")
                                     .arg(QString::fromLatin1(QTest::currentDataTag()))
                                     .arg(i));
            QVERIFY(writePicture(path, colors[i], sizes[i]));
            DesignCompositeView::ForegroundItem item;
            item.id = QString::number(i);
            item.path = path;
            item.placement.dest = NormRect { 0.5 * i, 0, 0.5, 1 };
            item.placement.contain = false;
            inputs.foregroundItems.append(item);
        }
        // Connected before the canvas exists, because setting the inputs starts the loading and an
        // early signal would be missed.
        QSignalSpy decoded(&designImageCache(), &DesignImageCache::imageReady);
        const auto view = canvas(inputs);
        QTRY_COMPARE(decoded.size(), sizes.size());
        for (int round = 0; round < 3; ++round) {
            const QImage shot = picture(*view);
            // The items fill the left and the right half, so the probes are at x 50 and x 250.
            // Passing the same inputs again after each round gives the canvas a reason to look the
            // pictures up once more, which must not start another decode.
            for (int i = 0; i < sizes.size(); ++i)
                QVERIFY2(isColor(shot.pixel(50 + 200 * i, 112), colors[i]),
                    qPrintable(QStringLiteral("item %1, round %2").arg(i).arg(round)));
            view->setInputs(inputs);
        }
        // Runs the event loop a little longer so that the signal of an unwanted late decode can
        // arrive before the final count.
        QTest::qWait(50);
        QCOMPARE(decoded.size(), sizes.size());
    }

    void cacheStaysWithinItsBudget()
    {
        // A cache of its own, so that other tests cannot fill it. At 160,000 bytes a picture two
        // fit into the budget and the third would bring it to 480,000, so from then on older
        // pictures have to go.
        DesignImageCache cache(400 * 1024);
        QStringList paths;
        for (int i = 0; i < 6; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("big-%1.png").arg(i));
            QVERIFY(writePicture(path, Qt::red, QSize(200, 200))); // 160 KB decoded
            paths << path;
            // The first request for a path returns nothing and starts the decode; the repeated
            // calls of QTRY_VERIFY then pick up the result once it is there.
            QVERIFY(!cache.image(path));
            QTRY_VERIFY(cache.image(path).has_value());
            QVERIFY(cache.usedBytes() <= cache.budgetBytes());
        }
        QVERIFY(!cache.image(m_dir.filePath(QStringLiteral("broken.png"))));
        // A failed decode must end the pending state too, or a canvas waiting for its images would
        // wait for good. Asking again afterwards still gives nothing.
        QTRY_VERIFY(!cache.isPending(m_dir.filePath(QStringLiteral("broken.png"))));
        QVERIFY(!cache.image(m_dir.filePath(QStringLiteral("broken.png"))));
    }
};

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// here at the end, after the full class. Without it the class's meta-object, through which Qt Test
// finds the slots, would be undefined.
QUILTRA_TEST_MAIN(TestDesignCompositeView)
#include "tst_DesignCompositeView.moc"
