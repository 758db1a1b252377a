#include "StillFrames.h"
#include "design/AnimatedCaptionView.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/DesignImageCache.h"
#include "render/CaptionRenderer.h"
#include "support/TestMain.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>

namespace
{

bool writePicture(const QString& path, const QColor& color, QSize size = QSize(64, 36))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path);
}

bool isColor(QRgb pixel, const QColor& color, int tolerance = 12)
{
    return qAbs(qRed(pixel) - color.red()) <= tolerance
        && qAbs(qGreen(pixel) - color.green()) <= tolerance
        && qAbs(qBlue(pixel) - color.blue()) <= tolerance;
}

} // namespace

class TestDesignCompositeView : public QObject
{
    Q_OBJECT

private:
    // A 400 × 225 landscape canvas (box = whole view).
    std::unique_ptr<DesignCompositeView> canvas(const DesignCompositeView::Inputs& inputs)
    {
        auto view = std::make_unique<DesignCompositeView>(CaptionRenderer::rasterizer());
        view->resize(400, 225);
        view->setInputs(inputs);
        return view;
    }

    QImage picture(DesignCompositeView& view)
    {
        [&] { QTRY_VERIFY(!view.isLoadingImages()); }();
        return view.grab().toImage();
    }

    static DesignCompositeView::Inputs plain()
    {
        DesignCompositeView::Inputs inputs;
        inputs.design.telop.enabled = false;
        return inputs;
    }

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(writePicture(m_dir.filePath(QStringLiteral("red.png")), Qt::red));
        QVERIFY(writePicture(m_dir.filePath(QStringLiteral("blue.png")), Qt::blue));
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
        QVERIFY(qRed(half) > 100 && qRed(half) < 200);
    }

    void deletedItemFileLeavesAtTheNextComposition()
    {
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

    void captionsShowAndAreReplacedByKey()
    {
        DesignCompositeView::Inputs inputs;
        inputs.design.telop.enabled = true;
        const auto view = canvas(inputs);
        QVERIFY(view->telopView());
        QVERIFY(!view->topicView());
        const QPointer<AnimatedCaptionView> first = view->telopView();

        inputs.karaokeTime = 1.5;
        view->setInputs(inputs);
        QVERIFY(first);
        QCOMPARE(view->telopView(), first.data());

        inputs.design.telop.textReveal = TextReveal::Typewriter;
        view->setInputs(inputs);
        QVERIFY(!first); // replaced: its entrance plays again
        QVERIFY(view->telopView());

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
        QVERIFY(view->shownVideoCrop().w < 1);
        QTRY_COMPARE(view->shownVideoCrop(), (NormRect { 0, 0, 1, 1 }));
    }

    void cacheStaysWithinItsBudget()
    {
        DesignImageCache cache(400 * 1024);
        QStringList paths;
        for (int i = 0; i < 6; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("big-%1.png").arg(i));
            QVERIFY(writePicture(path, Qt::red, QSize(200, 200))); // 160 KB decoded
            paths << path;
            QVERIFY(!cache.image(path));
            QTRY_VERIFY(cache.image(path).has_value());
            QVERIFY(cache.usedBytes() <= cache.budgetBytes());
        }
        QVERIFY(!cache.image(m_dir.filePath(QStringLiteral("broken.png"))));
        QTRY_VERIFY(!cache.isPending(m_dir.filePath(QStringLiteral("broken.png"))));
        QVERIFY(!cache.image(m_dir.filePath(QStringLiteral("broken.png"))));
    }
};

QUILTRA_TEST_MAIN(TestDesignCompositeView)
#include "tst_DesignCompositeView.moc"
