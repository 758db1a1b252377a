#include "design/AnimatedCaptionView.h"

#include "design/BandRevealModifier.h"
#include "design/CaptionMotion.h"
#include "design/CharEntrance.h"
#include "design/EntranceTiming.h"
#include "design/StripDrawing.h"
#include "model/PhraseBreaker.h"
#include "platform/SafeFile.h"

#include <QCache>
#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegion>
#include <QHideEvent>
#include <QShowEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// Read while the caption is drawn, on the main thread, so only a regular file: a FIFO
// planted in the package would hold the screen waiting for a writer. Null when
// unreadable: the caption is drawn without it.
QImage bandPictureAt(const QString& path)
{
    const std::unique_ptr<QFile> file = safefile::openDevice(path, safefile::Links::follow);
    if (!file)
        return {};
    QImageReader reader(file.get());
    return reader.read();
}

struct CachedRender {
    AnimatedCaptionView::RenderedCaption value;
};

// Renderings live for the process; the cost bound (in KiB of pixels) stands in for
// eviction under memory pressure.
QCache<QString, CachedRender>& renderCache()
{
    static QCache<QString, CachedRender> cache(256 * 1024);
    return cache;
}

int costOf(const AnimatedCaptionView::RenderedCaption& r)
{
    qsizetype bytes = r.band.sizeInBytes() + r.text.sizeInBytes() + r.highlight.sizeInBytes();
    for (const auto& s : r.slices)
        bytes += s.cg.sizeInBytes();
    for (const auto& s : r.emphasisSlices)
        bytes += s.cg.sizeInBytes();
    return int(std::max<qsizetype>(1, bytes / 1024));
}

QString number(double v)
{
    return QString::number(v, 'g', 17);
}

QString flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

bool revealsPerCharacter(TextReveal reveal)
{
    return int(reveal) >= int(TextReveal::Typewriter);
}

// Cuts each rectangle (pixels) out of the image; a rectangle outside it, under a
// pixel, or that cannot be cut gives no slice, and the others keep their indices.
QList<AnimatedCaptionView::Slice> cutSlices(
    const QImage& image, const QList<QRectF>& rects, double scale)
{
    QList<AnimatedCaptionView::Slice> out;
    const QRectF bounds(QPointF(0, 0), image.size());
    for (int k = 0; k < rects.size(); ++k) {
        const QRectF r = rects[k].intersected(bounds);
        if (r.isEmpty() || r.width() < 1 || r.height() < 1)
            continue;
        const QImage cut = image.copy(r.toAlignedRect());
        if (cut.isNull())
            continue;
        out.append({ k, cut, r.x() / scale, r.y() / scale, r.width() / scale, r.height() / scale });
    }
    return out;
}

bool sameEmphasis(const VideoDesign& a, const VideoDesign& b)
{
    return a.emphasisWords == b.emphasisWords && a.emphasisColorHex == b.emphasisColorHex
        && a.emphasisScale == b.emphasisScale && a.emphasisBold == b.emphasisBold
        && a.emphasisMarker == b.emphasisMarker
        && a.emphasisMarkerColorHex == b.emphasisMarkerColorHex
        && a.emphasisMotion == b.emphasisMotion
        && a.emphasisMarkerGradient == b.emphasisMarkerGradient
        && a.emphasisMarkerColor2Hex == b.emphasisMarkerColor2Hex;
}

double systemClock()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

AnimatedCaptionView::AnimatedCaptionView(CaptionRasterizer rasterizer, QWidget* parent)
    : QWidget(parent)
    , m_in { .rasterizer = std::move(rasterizer) }
    , m_clock(&systemClock)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frameTimer.setInterval(16);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    // Between two settled frames (entrances over, no emphasis moving) only the caption's
    // box and its wiggle change; otherwise the whole view. A change in between repaints
    // the whole view anyway.
    connect(&m_frameTimer, &QTimer::timeout, this,
        [this] { update(m_settledBounds ? QRegion(*m_settledBounds) : QRegion(rect())); });
}

AnimatedCaptionView::~AnimatedCaptionView()
{
    // No rendering outlives the view: at exit the fonts it uses go before the pool.
    if (m_pending) {
        m_pending->result.cancel();
        m_pending->result.waitForFinished();
    }
}

void AnimatedCaptionView::setText(const QString& text)
{
    if (m_in.text == text)
        return;
    m_in.text = text;
    changed();
}

void AnimatedCaptionView::setTelop(const TelopStyle& telop)
{
    if (m_in.telop == telop)
        return;
    m_in.telop = telop;
    changed();
}

void AnimatedCaptionView::setDesign(const VideoDesign& design)
{
    // Only the emphasis is drawn from the design: a drag of a layer changes nothing here.
    const bool same = sameEmphasis(m_in.design, design);
    m_in.design = design;
    if (!same)
        changed();
}

void AnimatedCaptionView::setApplyEmphasis(bool applyEmphasis)
{
    if (m_in.applyEmphasis == applyEmphasis)
        return;
    m_in.applyEmphasis = applyEmphasis;
    changed();
}

void AnimatedCaptionView::setBandFile(const std::optional<QString>& path)
{
    if (m_in.bandFile == path)
        return;
    m_in.bandFile = path;
    changed();
}

void AnimatedCaptionView::setKaraokeWords(const QList<KaraokeWordInput>& words)
{
    if (m_in.karaokeWords == words)
        return;
    m_in.karaokeWords = words;
    changed();
}

void AnimatedCaptionView::setKaraokeTime(std::optional<double> seconds)
{
    if (m_karaokeTime == seconds)
        return;
    m_karaokeTime = seconds;
    changed();
}

void AnimatedCaptionView::setScaleFactor(double pixelsPerPoint)
{
    const double factor = pixelsPerPoint > 0 ? pixelsPerPoint : 1.0;
    if (factor == m_in.scaleFactor)
        return;
    m_in.scaleFactor = factor;
    changed();
}

void AnimatedCaptionView::setDemoPeriod(double seconds)
{
    if (m_in.demoPeriod == seconds)
        return;
    m_in.demoPeriod = seconds;
    changed();
}

void AnimatedCaptionView::setClock(std::function<double()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<double()>(&systemClock);
    changed();
}

void AnimatedCaptionView::changed()
{
    update();
    if (m_shown && isVisible())
        m_frameTimer.start();
}

void AnimatedCaptionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        m_shownAt = m_clock();
    }
    m_frameTimer.start();
}

void AnimatedCaptionView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_frameTimer.stop();
}

QString AnimatedCaptionView::cacheKey() const
{
    const TelopStyle& t = m_in.telop;
    QStringList words;
    for (const KaraokeWordInput& w : m_in.karaokeWords)
        words.append(
            w.text + QLatin1Char(':') + number(w.start) + QLatin1Char(':') + number(w.end));
    const QStringList parts {
        m_in.text,
        QString::number(int(width())) + QLatin1Char('x') + QString::number(int(height())),
        number(t.fontScale),
        t.textColorHex,
        enumText(t.band),
        t.bandColorHex,
        number(t.bandOpacity),
        flag(t.bold),
        flag(t.stroke),
        flag(t.doubleOutline),
        t.strokeColorHex,
        number(t.outlineWidth),
        t.outlineOuterHex,
        flag(t.vertical),
        flag(t.bandFullWidth),
        number(t.bandCornerFrac),
        number(t.bandPadH),
        number(t.bandPadV),
        enumText(t.textReveal),
        t.bandImageName.value_or(QString()),
        flag(m_in.applyEmphasis),
        flag(t.karaoke),
        t.karaokeColorHex,
        words.join(QLatin1Char(',')),
        QStringList(m_in.design.emphasisWords).join(QLatin1Char(',')),
        m_in.design.emphasisColorHex,
        number(m_in.design.emphasisScale),
        flag(m_in.design.emphasisBold),
        flag(m_in.design.emphasisMarker),
        m_in.design.emphasisMarkerColorHex,
        enumText(m_in.design.emphasisMotion),
        flag(m_in.design.emphasisMarkerGradient),
        m_in.design.emphasisMarkerColor2Hex,
    };
    return parts.join(QLatin1Char('|'));
}

AnimatedCaptionView::RenderInputs AnimatedCaptionView::renderInputs() const
{
    RenderInputs in = m_in;
    in.size = size();
    return in;
}

std::optional<AnimatedCaptionView::RenderedCaption> AnimatedCaptionView::render() const
{
    return render(renderInputs());
}

std::optional<AnimatedCaptionView::RenderedCaption> AnimatedCaptionView::render(
    const RenderInputs& in)
{
    const double s = in.scaleFactor;
    const double fontSize = s * in.size.height() * in.telop.fontScale;
    const double maxWidth = s * in.size.width() * 0.92;

    QImage bandPicture;
    if (in.telop.bandImageName && in.bandFile)
        bandPicture = bandPictureAt(*in.bandFile);

    RenderedCaption out;
    if (in.telop.karaoke) {
        if (!in.rasterizer.renderKaraoke)
            return std::nullopt;
        QList<KaraokeWordInput> inputs = in.karaokeWords;
        if (inputs.isEmpty())
            inputs.append({ in.text, 0.0, in.demoPeriod });
        const auto layout = in.rasterizer.renderKaraoke(
            in.text, in.telop, bandPicture, inputs, fontSize, maxWidth);
        if (!layout)
            return std::nullopt;
        out.sizePts = QSizeF(layout->size) / s;
        out.band = layout->bandCG;
        out.text = layout->baseTextCG;
        out.highlight = layout->highlightTextCG;
        for (const auto& span : layout->wordSpans) {
            KaraokeSpan k { span.start, span.end, {} };
            for (const QRectF& r : span.rects)
                k.rects.append(QRectF(r.topLeft() / s, r.size() / s));
            out.words.append(k);
        }
        out.demoDuration = in.karaokeWords.isEmpty() ? in.demoPeriod : 0.0;
        return out;
    }

    if (!in.rasterizer.renderLayers)
        return std::nullopt;
    const VideoDesign& design = in.design;
    std::optional<CaptionEmphasis> emphasis;
    if (in.applyEmphasis && !design.emphasisWords.isEmpty()) {
        emphasis = CaptionEmphasis { QStringList(design.emphasisWords), design.emphasisColorHex,
            design.emphasisMarker, design.emphasisMarkerColorHex, design.emphasisScale,
            design.emphasisBold, design.emphasisMarkerGradient, design.emphasisMarkerColor2Hex };
    }
    // Break hints would hide the emphasised words from the search.
    const QString text = emphasis ? in.text : insertPhraseBreaks(in.text);
    const auto layers
        = in.rasterizer.renderLayers(text, in.telop, emphasis, bandPicture, fontSize, maxWidth);
    if (!layers)
        return std::nullopt;
    out.sizePts = QSizeF(layers->size) / s;
    out.band = layers->band;
    out.text = layers->text;
    if (revealsPerCharacter(in.telop.textReveal) && !layers->text.isNull())
        out.slices = cutSlices(layers->text, layers->charRects, s);
    if (design.emphasisMotion != EmphasisMotion::None && in.applyEmphasis && !layers->text.isNull())
        out.emphasisSlices = cutSlices(layers->text, layers->emphasisRects, s);
    return out;
}

void AnimatedCaptionView::prepareRendering()
{
    // Only what a paint will ask for.
    if (!isVisible() || width() <= 1 || height() <= 1)
        return;
    QString key = cacheKey();
    // One rendering at a time: a change while one runs is rendered by the paint, as
    // without preparing, so quick changes do not pile work up on the pool.
    if (m_pending && (m_pending->key == key || !m_pending->result.isFinished()))
        return;
    if (renderCache().contains(key))
        return;
    m_pending = Pending { std::move(key),
        QtConcurrent::run([in = renderInputs()] { return render(in); }) };
}

std::optional<AnimatedCaptionView::RenderedCaption> AnimatedCaptionView::rendering() const
{
    if (width() <= 1 || height() <= 1)
        return std::nullopt;
    const QString key = cacheKey();
    if (const CachedRender* hit = renderCache().object(key))
        return hit->value;
    // Waiting takes the work over when no thread has started it yet.
    auto rendered = m_pending && m_pending->key == key ? m_pending->result.result() : render();
    m_pending.reset();
    if (!rendered)
        return std::nullopt;
    renderCache().insert(key, new CachedRender { *rendered }, costOf(*rendered));
    return rendered;
}

std::optional<QRectF> AnimatedCaptionView::captionRect() const
{
    const auto caption = rendering();
    if (!caption)
        return std::nullopt;
    double fx = 0.5;
    double fy = 0.88;
    if (m_in.telop.customPos) {
        fx = std::clamp(m_in.telop.posX, 0.0, 1.0);
        fy = std::clamp(m_in.telop.posY, 0.0, 1.0);
    } else if (m_in.telop.position == TelopStyle::Position::Top) {
        fy = 0.12;
    } else if (m_in.telop.position == TelopStyle::Position::Center) {
        fy = 0.5;
    }
    const QPointF centre(width() * fx, height() * fy);
    return QRectF(centre - QPointF(caption->sizePts.width(), caption->sizePts.height()) / 2,
        caption->sizePts);
}

bool AnimatedCaptionView::needsFrames(const RenderedCaption& caption, double elapsed) const
{
    const TelopStyle& t = m_in.telop;
    if (t.idleWiggle)
        return true;
    if (movesEmphasis(caption))
        return true;
    if (t.karaoke && !m_karaokeTime && caption.demoDuration > 0)
        return true;
    return entering(caption, elapsed);
}

bool AnimatedCaptionView::movesEmphasis(const RenderedCaption& caption) const
{
    return m_in.design.emphasisMotion != EmphasisMotion::None && !caption.emphasisSlices.isEmpty();
}

bool AnimatedCaptionView::entering(const RenderedCaption& caption, double elapsed) const
{
    const TelopStyle& t = m_in.telop;
    if (!caption.band.isNull()
        && !BandRevealModifier { t.bandReveal, true, std::max(t.bandLeadDelay, 0.0),
            t.isAnimated() }
                .finished(elapsed))
        return true;
    const double textDelay = std::max(-t.bandLeadDelay, 0.0);
    if (!t.karaoke && t.textReveal == TextReveal::Fade)
        return !EntranceTiming::easeOut(0.3, textDelay).finished(elapsed);
    if (!t.karaoke && revealsPerCharacter(t.textReveal)) {
        for (const Slice& slice : caption.slices) {
            const CharEntrance entrance { t.textReveal, slice.id, textDelay, t.charStagger, 0.0,
                true };
            if (!entrance.finished(elapsed))
                return true;
        }
    }
    return false;
}

void AnimatedCaptionView::paintEvent(QPaintEvent*)
{
    const auto caption = rendering();
    const auto placed = captionRect();
    const double now = m_clock();
    const double elapsed = m_shown ? now - m_shownAt : 0.0;
    m_settledBounds.reset();
    if (!caption || !placed) {
        m_frameTimer.stop();
        return;
    }
    if (!needsFrames(*caption, elapsed))
        m_frameTimer.stop();
    if (m_shown && !movesEmphasis(*caption) && !entering(*caption, elapsed)) {
        // The wiggle moves the caption by at most its amplitude on each axis.
        const double a = m_in.telop.idleWiggle ? 0.035 * height() * m_in.telop.fontScale : 0.0;
        m_settledBounds
            = placed->adjusted(-a, -a, a, a).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
    }

    const TelopStyle& t = m_in.telop;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPointF origin = placed->topLeft();
    if (t.idleWiggle) {
        const double a = 0.035 * height() * t.fontScale;
        origin += QPointF(a * std::sin(1.7 * now), a * std::sin(1.15 * now + 1));
    }
    painter.translate(origin);
    const QSizeF size = caption->sizePts;
    const QRectF whole(QPointF(0, 0), size);

    if (!caption->band.isNull()) {
        const BandRevealModifier modifier { t.bandReveal, m_shown, std::max(t.bandLeadDelay, 0.0),
            t.isAnimated() };
        const BandRevealState band = modifier.state(elapsed);
        painter.save();
        painter.setOpacity(std::clamp(band.opacity, 0.0, 1.0));
        painter.setClipRect(
            QRectF(0, 0, size.width() * band.widthFraction, size.height()), Qt::IntersectClip);
        painter.translate(size.width() / 2 + band.horizontalOffsetFraction * size.width(), 0);
        painter.scale(band.horizontalScale, 1.0);
        painter.translate(-size.width() / 2, 0);
        drawImageInStrips(painter, whole, caption->band);
        painter.restore();
    }

    const double textDelay = std::max(-t.bandLeadDelay, 0.0);
    if (t.karaoke) {
        if (!caption->text.isNull())
            drawImageInStrips(painter, whole, caption->text);
        KaraokeHighlight { caption->highlight, size, m_in.scaleFactor, caption->words,
            m_karaokeTime, caption->demoDuration }
            .paint(painter, now);
    } else if (t.textReveal == TextReveal::None) {
        if (!caption->text.isNull())
            drawImageInStrips(painter, whole, caption->text);
    } else if (t.textReveal == TextReveal::Fade) {
        if (!caption->text.isNull()) {
            painter.save();
            painter.setOpacity(
                m_shown ? EntranceTiming::easeOut(0.3, textDelay).progress(elapsed) : 0.0);
            drawImageInStrips(painter, whole, caption->text);
            painter.restore();
        }
    } else {
        const double fontSizePts = height() * t.fontScale;
        for (const Slice& slice : caption->slices) {
            const CharEntrance entrance { t.textReveal, slice.id, textDelay, t.charStagger,
                fontSizePts, m_shown };
            const CharEntrance::State s = entrance.state(elapsed);
            if (s.opacity <= 0)
                continue;
            const QRectF r(slice.x, slice.y, slice.w, slice.h);
            painter.save();
            painter.setOpacity(s.opacity);
            painter.translate(r.center() + QPointF(s.dx, s.dy));
            painter.scale(s.scale, s.scale);
            painter.translate(-r.center());
            drawImageInStrips(painter, r, slice.cg);
            painter.restore();
        }
    }

    if (m_in.design.emphasisMotion != EmphasisMotion::None) {
        for (const Slice& slice : caption->emphasisSlices) {
            const double scale
                = emphasisMotionTransform(m_in.design.emphasisMotion, slice.id, now).scale;
            const QRectF r(slice.x, slice.y, slice.w, slice.h);
            painter.save();
            painter.translate(r.center());
            painter.scale(scale, scale);
            painter.translate(-r.center());
            drawImageInStrips(painter, r, slice.cg);
            painter.restore();
        }
    }
}
