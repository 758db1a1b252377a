// Captions rasterised per second at 1080p: a two-line Japanese caption with a
// double outline and a solid band, as the export renders every caption once.
#include "render/CaptionRenderer.h"
#include "render/DesignCompositionCaption.h"
#include "model/PhraseBreaker.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace
{

TelopStyle outlinedBandStyle()
{
    TelopStyle s;
    s.band = TelopStyle::Band::Solid;
    s.bandOpacity = 0.8;
    s.stroke = true;
    s.doubleOutline = true;
    return s;
}

const QString& twoLineCaption()
{
    static const QString text = insertPhraseBreaks(QStringLiteral(
        "この番組では毎週新しい話題をお届けしています。今日のゲストは作曲家の山田さんです"));
    return text;
}

constexpr double kFontSize = 1080 * 0.048;
constexpr double kBoxWidth = 1920 * 0.92;

void renderImage(benchmark::State& state)
{
    const TelopStyle style = outlinedBandStyle();
    for (auto _ : state) {
        QImage image = CaptionRenderer::renderImage(
            twoLineCaption(), style, std::nullopt, QImage(), kFontSize, kBoxWidth);
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(renderImage)->Unit(benchmark::kMillisecond);

void renderLayers(benchmark::State& state)
{
    const TelopStyle style = outlinedBandStyle();
    for (auto _ : state) {
        auto layers = CaptionRenderer::renderLayers(
            twoLineCaption(), style, std::nullopt, QImage(), kFontSize, kBoxWidth);
        benchmark::DoNotOptimize(layers);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(renderLayers)->Unit(benchmark::kMillisecond);

// One exported frame's share: a typewriter caption with a wiping band over 1080p.
void drawAnimatedCaption(benchmark::State& state)
{
    const TelopStyle style = outlinedBandStyle();
    const auto layers = CaptionRenderer::renderLayers(
        twoLineCaption(), style, std::nullopt, QImage(), kFontSize, kBoxWidth);
    DesignCompositionCaption c;
    c.end = 4;
    c.boxW = layers->size.width();
    c.boxH = layers->size.height();
    c.originX = (1920 - c.boxW) / 2;
    c.originY = 900;
    c.bandCI = layers->band;
    c.textCI = layers->text;
    c.fontSize = kFontSize;
    c.textReveal = TextReveal::Typewriter;
    c.charStagger = 0.035;
    c.bandReveal = BandReveal::Wipe;
    c.animated = true;
    for (const QRectF& r : layers->charRects)
        c.slices.append({ layers->text.copy(r.toRect()), r.x(), r.y(), r.width(), r.height() });
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::darkGray);
    double t = 0;
    for (auto _ : state) {
        QPainter painter(&frame);
        c.draw(painter, t);
        t = t > 3.9 ? 0 : t + 1.0 / 30;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(drawAnimatedCaption)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
