#include "design/AnimatedCaptionView.h"
#include "render/CaptionRenderer.h"
#include "support/Repaints.h"
#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <numbers>
#include <thread>

Q_DECLARE_METATYPE(TextReveal)

namespace
{

const QColor kBand(0x20, 0x40, 0xC0);

// The real renderer, counting its calls and keeping the texts it was given.
struct CountingRasterizer {
    int layersCalls = 0;
    int karaokeCalls = 0;
    QStringList texts;
    QList<QList<KaraokeWordInput>> karaokeInputs;

    CaptionRasterizer make()
    {
        CaptionRasterizer r;
        r.renderLayers = [this](const QString& text, const TelopStyle& style,
                             const std::optional<CaptionEmphasis>& emphasis, const QImage& band,
                             double fontSize, double boxWidth) {
            ++layersCalls;
            texts.append(text);
            return CaptionRenderer::renderLayers(text, style, emphasis, band, fontSize, boxWidth);
        };
        r.renderKaraoke = [this](const QString& text, const TelopStyle& style, const QImage& band,
                              const QList<KaraokeWordInput>& words, double fontSize,
                              double boxWidth) {
            ++karaokeCalls;
            karaokeInputs.append(words);
            return CaptionRenderer::renderKaraoke(text, style, band, words, fontSize, boxWidth);
        };
        return r;
    }
};

TelopStyle style()
{
    TelopStyle s;
    s.fontScale = 0.1;
    s.stroke = false;
    s.doubleOutline = false;
    s.band = TelopStyle::Band::Solid;
    s.bandColorHex = kBand.name();
    s.bandOpacity = 1.0;
    s.textColorHex = QStringLiteral("#FFFFFF");
    s.textReveal = TextReveal::None;
    s.bandReveal = BandReveal::WithText;
    s.karaokeColorHex = QStringLiteral("#FF0000");
    return s;
}

// A view on a fake clock, shown at time 0.
struct Fixture {
    CountingRasterizer counter;
    double now = 1000.0;
    AnimatedCaptionView view { counter.make() };

    Fixture(const QString& text, const TelopStyle& telop, QSize box = QSize(400, 300))
    {
        // Only the caption, without a window background behind it.
        view.setAttribute(Qt::WA_TranslucentBackground);
        view.setClock([this] { return now; });
        view.setText(text);
        view.setTelop(telop);
        view.resize(box);
        view.show();
    }
    QImage at(double elapsed)
    {
        now = 1000.0 + elapsed;
        return view.grab().toImage();
    }
    QRectF caption() const { return *view.captionRect(); }
};

bool near(const QColor& a, const QColor& b, int tolerance = 30)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance
        && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QColor px(const QImage& image, QPointF p)
{
    return image.pixelColor(p.toPoint());
}

bool blank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
    return true;
}

} // namespace

class TestAnimatedCaptionView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placedLikeTheExport_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("bottom") << int(TelopStyle::Position::Bottom) << false << QPointF(200, 264);
        QTest::newRow("top") << int(TelopStyle::Position::Top) << false << QPointF(200, 36);
        QTest::newRow("center") << int(TelopStyle::Position::Center) << false << QPointF(200, 150);
        QTest::newRow("custom, clamped")
            << int(TelopStyle::Position::Top) << true << QPointF(400, 75);
    }
    void placedLikeTheExport()
    {
        QFETCH(int, position);
        QFETCH(bool, custom);
        QFETCH(QPointF, centre);
        TelopStyle s = style();
        s.position = TelopStyle::Position(position);
        s.customPos = custom;
        s.posX = 1.4;
        s.posY = 0.25;
        Fixture f(QStringLiteral("字幕"), s);
        const QRectF r = f.caption();
        QVERIFY(std::abs(r.center().x() - centre.x()) < 0.01);
        QVERIFY(std::abs(r.center().y() - centre.y()) < 0.01);
        // Rasterised at two pixels per point from a font of 0.1 of the box height.
        const auto m = CaptionRenderer::measure(QStringLiteral("字幕"), s, std::nullopt, 60, 736);
        QCOMPARE(r.size(), QSizeF(QSize(int(m->size.width()), int(m->size.height()))) / 2);
        if (!custom)
            QVERIFY(near(px(f.at(0), r.topLeft() + QPointF(r.width() / 2, 2)), kBand));
    }

    void tinyBoxShowsNothing()
    {
        Fixture f(QStringLiteral("字幕"), style(), QSize(1, 400));
        QVERIFY(blank(f.at(1.0)));
        QVERIFY(!f.view.captionRect());
        QCOMPARE(f.counter.layersCalls, 0);
    }

    void renderingsAreSharedAndPlacementIsNotPartOfTheKey()
    {
        const QString text = QStringLiteral("共有される字幕の描画");
        Fixture a(text, style());
        a.at(0);
        const int calls = a.counter.layersCalls;
        QCOMPARE(calls, 1);
        CountingRasterizer second;
        AnimatedCaptionView b(second.make());
        b.setAttribute(Qt::WA_TranslucentBackground);
        b.setText(text);
        b.setTelop(style());
        b.resize(400, 300);
        b.show();
        b.grab();
        QCOMPARE(second.layersCalls, 0);
        TelopStyle moved = style();
        moved.customPos = true;
        moved.posY = 0.3;
        a.view.setTelop(moved);
        a.at(0);
        QCOMPARE(a.counter.layersCalls, calls);
        QVERIFY(std::abs(a.caption().center().y() - 90) < 0.01);
    }

    // A caption prepared ahead is rendered once, on the pool, and the paint takes that
    // rendering over; one whose text or size changed meanwhile is rendered for what it
    // has become.
    void preparedRenderingIsTakenOver_data()
    {
        QTest::addColumn<QString>("prepared");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QSize>("box");
        const QSize same(400, 300);
        QTest::newRow("as prepared") << QStringLiteral("前もって描いておく字幕")
                                     << QStringLiteral("前もって描いておく字幕") << same;
        QTest::newRow("text changed")
            << QStringLiteral("古い字幕") << QStringLiteral("差し替えた新しい字幕") << same;
        QTest::newRow("resized") << QStringLiteral("大きさの変わる字幕")
                                 << QStringLiteral("大きさの変わる字幕") << QSize(600, 450);
    }

    void preparedRenderingIsTakenOver()
    {
        QFETCH(QString, prepared);
        QFETCH(QString, shown);
        QFETCH(QSize, box);
        Fixture f(prepared, style());
        f.view.prepareRendering();
        f.view.setText(shown);
        f.view.resize(box);
        const QImage image = f.at(1.0);
        // The counter is read once every rendering it was given has returned.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(!blank(image));
        const bool asPrepared = prepared == shown && box == QSize(400, 300);
        QCOMPARE(f.counter.layersCalls, asPrepared ? 1 : 2);
        QCOMPARE(QSet<QString>(f.counter.texts.cbegin(), f.counter.texts.cend()).size(),
            prepared == shown ? 1 : 2);
        // Prepared again as it is shown: kept already, so nothing more is rendered. Nor
        // while hidden, when no paint will ask for it.
        f.view.prepareRendering();
        f.view.hide();
        f.view.setText(shown + QStringLiteral("。"));
        f.view.prepareRendering();
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(f.counter.layersCalls, asPrepared ? 1 : 2);
    }

    // A view deleted before painting what it prepared leaves no rendering running: at
    // exit the fonts go before the pool's threads.
    void preparedRenderingEndsWithTheView()
    {
        std::atomic<int> begun = 0;
        std::atomic<int> ended = 0;
        CaptionRasterizer r;
        r.renderLayers = [&](const QString& text, const TelopStyle& telop,
                             const std::optional<CaptionEmphasis>& emphasis, const QImage& band,
                             double fontSize, double boxWidth) {
            ++begun;
            auto layers
                = CaptionRenderer::renderLayers(text, telop, emphasis, band, fontSize, boxWidth);
            ++ended;
            return layers;
        };
        auto view = std::make_unique<AnimatedCaptionView>(r);
        view->setText(QStringLiteral("消える前に準備した字幕"));
        view->setTelop(style());
        view->resize(1920, 1080); // long enough to be caught mid-way
        view->show();
        view->prepareRendering();
        // Caught as soon as it has begun, while it is still drawing.
        const QDeadlineTimer limit(10000);
        while (begun.load() == 0 && !limit.hasExpired())
            std::this_thread::yield();
        QCOMPARE(begun.load(), 1);
        view.reset();
        QCOMPARE(ended.load(), 1);
    }

    void cacheKeyListsTheInputs()
    {
        Fixture f(QStringLiteral("鍵"), style());
        const QStringList parts = f.view.cacheKey().split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 33);
        QCOMPARE(parts[0], QStringLiteral("鍵"));
        QCOMPARE(parts[1], QStringLiteral("400x300"));
        QCOMPARE(parts[4], QStringLiteral("solid"));
        QCOMPARE(parts[18], QStringLiteral("none"));
        QCOMPARE(parts[20], QStringLiteral("true"));
        f.view.setKaraokeWords({ { QStringLiteral("鍵"), 0, 0.5 } });
        QCOMPARE(f.view.cacheKey().split(QLatin1Char('|'))[23], QStringLiteral("鍵:0:0.5"));
    }

    void textEntrances_data()
    {
        QTest::addColumn<int>("reveal");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<int>("minAlpha");
        QTest::addColumn<int>("maxAlpha");
        QTest::newRow("none is there at once") << int(TextReveal::None) << 0.0 << 250 << 255;
        QTest::newRow("fade starts clear") << int(TextReveal::Fade) << 0.0 << 0 << 5;
        QTest::newRow("fade halfway") << int(TextReveal::Fade) << 0.15 << 120 << 250;
        QTest::newRow("fade done after 0.3 s") << int(TextReveal::Fade) << 0.3 << 250 << 255;
    }
    void textEntrances()
    {
        QFETCH(int, reveal);
        QFETCH(double, elapsed);
        QFETCH(int, minAlpha);
        QFETCH(int, maxAlpha);
        TelopStyle s = style();
        s.band = TelopStyle::Band::None;
        s.textReveal = TextReveal(reveal);
        Fixture f(QStringLiteral("■"), s);
        const int alpha = px(f.at(elapsed), f.caption().center()).alpha();
        QVERIFY2(alpha >= minAlpha && alpha <= maxAlpha, qPrintable(QString::number(alpha)));
    }

    void bandLeadDelay_data()
    {
        QTest::addColumn<double>("lead");
        QTest::addColumn<bool>("bandAt01");
        QTest::addColumn<bool>("textAt01");
        QTest::newRow("positive delays the band") << 0.2 << false << true;
        QTest::newRow("negative delays the text") << -0.2 << true << false;
    }
    void bandLeadDelay()
    {
        QFETCH(double, lead);
        QFETCH(bool, bandAt01);
        QFETCH(bool, textAt01);
        TelopStyle s = style();
        s.textReveal = TextReveal::Fade;
        s.bandReveal = BandReveal::Wipe;
        s.bandLeadDelay = lead;
        Fixture f(QStringLiteral("■"), s);
        const QImage image = f.at(0.1);
        const QRectF r = f.caption();
        QCOMPARE(near(px(image, r.topLeft() + QPointF(3, 3)), kBand), bandAt01);
        QCOMPARE(px(image, r.center()).alpha() > 60, textAt01);
        const QImage later = f.at(0.6);
        QVERIFY(near(px(later, r.topLeft() + QPointF(3, 3)), kBand));
        QVERIFY(near(px(later, r.center()), Qt::white));
        QVERIFY(!f.view.isAnimating());
    }

    void stillStyleShowsItsBandAtOnce()
    {
        Fixture f(QStringLiteral("字"), style());
        QVERIFY(near(px(f.at(0), f.caption().topLeft() + QPointF(3, 3)), kBand));
        TelopStyle animated = style();
        animated.idleWiggle = true;
        animated.fontScale = 0.1;
        Fixture g(QStringLiteral("字"), animated);
        QVERIFY(px(g.at(0), g.caption().center() - QPointF(0, g.caption().height() / 2 - 3)).alpha()
            < 10);
    }

    void animationFramesRepaintWhatMoves_data()
    {
        QTest::addColumn<TextReveal>("reveal");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<bool>("onlyTheCaption");
        QTest::newRow("settled, wiggling") << TextReveal::None << 5.0 << true;
        QTest::newRow("letters still coming in") << TextReveal::Typewriter << 0.05 << false;
    }

    // A wiggling caption that has settled repaints only around itself at each frame;
    // while it comes in, the whole view. Either way the window holds what a full
    // repaint at that moment gives.
    void animationFramesRepaintWhatMoves()
    {
        QFETCH(TextReveal, reveal);
        QFETCH(double, elapsed);
        QFETCH(bool, onlyTheCaption);
        TelopStyle telop = style();
        telop.idleWiggle = true;
        telop.fontScale = 0.3; // a wiggle of a few pixels
        telop.textReveal = reveal;
        // A window of its own, over the window's background as on the canvas.
        CountingRasterizer counter;
        // Shown so that the frame below falls where the wiggle moves fastest.
        const double settled = std::numbers::pi / 1.7 * 600 - 0.45;
        double now = settled - elapsed;
        AnimatedCaptionView view(counter.make());
        view.setClock([&now] { return now; });
        view.setText(QStringLiteral("字幕の揺れ"));
        view.setTelop(telop);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        now += elapsed;
        view.update();
        repaintDirty();

        PaintWatch watch(&view);
        now += 0.9; // the wiggle moves the caption by about four pixels
        QTRY_VERIFY(!watch.painted().isEmpty()); // the next frame
        const bool partial = !(QRegion(view.rect()) - watch.painted()).isEmpty();
        QCOMPARE(partial, onlyTheCaption);
        if (onlyTheCaption)
            QVERIFY(watch.painted().boundingRect().contains(
                view.captionRect()->toAlignedRect() & view.rect()));
        QCOMPARE(windowPicture(view),
            view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    void typewriterStaggersTheSlices()
    {
        TelopStyle s = style();
        s.band = TelopStyle::Band::None;
        s.textReveal = TextReveal::Typewriter;
        s.charStagger = 0.05;
        s.fontScale = 0.05;
        const QString text = QStringLiteral("■■■■■■■■■■■■");
        Fixture f(text, s, QSize(900, 300));
        const auto chars
            = CaptionRenderer::renderLayers(text, s, std::nullopt, QImage(), 30, 1656)->charRects;
        QCOMPARE(chars.size(), 12);
        const QPointF slice10 = f.caption().topLeft() + chars[10].center() / 2;
        const QPointF slice0 = f.caption().topLeft() + chars[0].center() / 2;
        QCOMPARE(px(f.at(0.49), slice10).alpha(), 0);
        QVERIFY(px(f.at(0.49), slice0).alpha() == 255);
        QVERIFY(px(f.at(0.55), slice10).alpha() > 100);
        QVERIFY(px(f.at(0.6), slice10).alpha() == 255);
    }

    void breakHintsOnlyWithoutEmphasis()
    {
        Fixture f(QStringLiteral("今日は晴れ"), style());
        f.at(0);
        QVERIFY(f.counter.texts.last().contains(QChar(0x200B)));
        VideoDesign design;
        design.emphasisWords = { QStringLiteral("晴れ") };
        f.view.setDesign(design);
        f.at(0);
        QCOMPARE(f.counter.texts.last(), QStringLiteral("今日は晴れ"));
        f.view.setApplyEmphasis(false);
        f.at(0);
        QVERIFY(f.counter.texts.last().contains(QChar(0x200B)));
    }

    void karaokeDemoSweepsTheWholeCaption()
    {
        TelopStyle s = style();
        s.band = TelopStyle::Band::None;
        s.karaoke = true;
        Fixture f(QStringLiteral("■■"), s);
        f.now = 0.05; // the sweep is in step with the wall clock
        const QImage start = f.view.grab().toImage();
        QCOMPARE(f.counter.karaokeInputs.last().size(), 1);
        QCOMPARE(f.counter.karaokeInputs.last()[0].end, 2.6);
        const QRectF r = f.caption();
        const QPointF left = r.center() - QPointF(r.width() / 4, 0);
        const QPointF right = r.center() + QPointF(r.width() / 4, 0);
        QVERIFY(near(px(start, left), Qt::white));
        f.now = 2.6 * 3 + 1.3;
        const QImage half = f.view.grab().toImage();
        QVERIFY(near(px(half, left), Qt::red));
        QVERIFY(near(px(half, right), Qt::white));
        QVERIFY(f.view.isAnimating());
    }

    void karaokeWithWordsButNoTimeIsFullyHighlighted()
    {
        TelopStyle s = style();
        s.band = TelopStyle::Band::None;
        s.karaoke = true;
        Fixture f(QStringLiteral("■■"), s);
        f.view.setKaraokeWords({ { QStringLiteral("■"), 0, 1 }, { QStringLiteral("■"), 1, 2 } });
        const QRectF r = f.caption();
        QVERIFY(near(px(f.at(0), r.center() + QPointF(r.width() / 4, 0)), Qt::red));
        f.view.setKaraokeTime(1.5);
        const QImage synced = f.at(0);
        QVERIFY(near(px(synced, r.center() - QPointF(r.width() / 4, 0)), Qt::red));
        const double font = 0.1 * 300; // points
        QVERIFY(near(px(synced, r.center() + QPointF(font * 0.25, 0)), Qt::red));
        QVERIFY(near(px(synced, r.center() + QPointF(font * 0.75, 0)), Qt::white));
    }

    void unreadableBandImageIsLeftOut()
    {
        QTemporaryDir dir;
        TelopStyle s = style();
        s.bandImageName = QStringLiteral("band.png");
        Fixture f(QStringLiteral("字"), s);
        f.view.setBandFile(dir.filePath(QStringLiteral("band.png")));
        QVERIFY(near(px(f.at(0), f.caption().topLeft() + QPointF(3, 3)), kBand));
        QImage green(8, 8, QImage::Format_ARGB32);
        green.fill(QColor(0, 200, 0));
        QVERIFY(green.save(dir.filePath(QStringLiteral("green.png"))));
        s.bandImageName = QStringLiteral("green.png");
        f.view.setTelop(s);
        f.view.setBandFile(dir.filePath(QStringLiteral("green.png")));
        QVERIFY(near(px(f.at(0), f.caption().topLeft() + QPointF(6, 6)), QColor(0, 200, 0)));
    }

    void pulseSwellsTheEmphasisedPieces()
    {
        TelopStyle s = style();
        s.band = TelopStyle::Band::None;
        s.fontScale = 0.3;
        VideoDesign design;
        design.emphasisWords = { QStringLiteral("■") };
        design.emphasisScale = 1.0;
        design.emphasisBold = true;
        design.emphasisColorHex = QStringLiteral("#FFFFFF");
        design.emphasisMotion = EmphasisMotion::Pulse;
        Fixture f(QStringLiteral("■"), s);
        f.view.setDesign(design);
        auto leftEdge = [&](double wall) {
            f.now = wall;
            const QImage image = f.view.grab().toImage();
            const QPointF c = f.caption().center();
            int x = int(c.x());
            while (x > 0 && image.pixelColor(x - 1, int(c.y())).alpha() > 128)
                --x;
            return x;
        };
        const int rest = leftEdge(0.0);
        const int swollen = leftEdge(std::numbers::pi / 8.4);
        QVERIFY2(swollen < rest - 1, qPrintable(QStringLiteral("%1 %2").arg(swollen).arg(rest)));
        QVERIFY(f.view.isAnimating());
    }
};

QUILTRA_TEST_MAIN(TestAnimatedCaptionView)
#include "tst_AnimatedCaptionView.moc"
