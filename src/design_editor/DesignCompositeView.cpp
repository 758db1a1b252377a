#include "design_editor/DesignCompositeView.h"

#include "design/AnimatedCaptionView.h"
#include "design/StripDrawing.h"
#include "design_editor/CanvasBox.h"
#include "design_editor/DesignImageCache.h"
#include "model/EnumText.h"
#include "platform/media/FrameSource.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QFuture>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainterPath>
#include <QTransform>
#include <QRegion>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <numeric>
#include <utility>
#include <cmath>
#include <cstring>

namespace
{

constexpr double kBoxCorner = 14;
constexpr int kCropGlideMs = 350;

NormRect blend(const NormRect& a, const NormRect& b, double t)
{
    return NormRect { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.w + (b.w - a.w) * t,
        a.h + (b.h - a.h) * t };
}

QSize devicePixels(const QSizeF& size, qreal ratio)
{
    return QSize(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
}

} // namespace

const QString DesignCompositeView::kTelopPlaceholder = QStringLiteral("ここに字幕が入ります");

DesignCompositeView::DesignCompositeView(CaptionRasterizer rasterizer, QWidget* parent)
    : QWidget(parent)
    , m_rasterizer(std::move(rasterizer))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_cropAnimation.setStartValue(0.0);
    m_cropAnimation.setEndValue(1.0);
    m_cropAnimation.setDuration(kCropGlideMs);
    m_cropAnimation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(
        &m_cropAnimation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_glide.animation(), &QVariantAnimation::valueChanged, this,
        qOverload<>(&QWidget::update));
    updateGlide(false);
    connect(&designImageCache(), &DesignImageCache::imageReady, this,
        [this](const QString& path, const QImage& image) {
            for (int i = 0; i < m_inputs.foregroundItems.size(); ++i)
                if (m_itemPresent.value(i) && m_inputs.foregroundItems[i].path == path) {
                    m_itemImages.insert(path, image);
                    update();
                    return;
                }
        });
}

DesignCompositeView::~DesignCompositeView() = default;

QSizeF DesignCompositeView::boxSize(const QSizeF& available, VideoExportOptions::Aspect aspect)
{
    return canvasbox::fit(available, canvasbox::ratio(aspect));
}

QRectF DesignCompositeView::boxRect() const
{
    return canvasbox::centred(size(), canvasbox::ratio(m_inputs.aspect));
}

std::optional<QImage> DesignCompositeView::loadImage(const std::optional<QString>& path)
{
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    return DesignImageCache::decode(*path);
}

QString DesignCompositeView::telopKey(const QString& text, const TelopStyle& style)
{
    return QStringLiteral("telop-") + text + QLatin1Char('-') + enumText(style.textReveal)
        + QLatin1Char('-') + enumText(style.bandReveal) + QLatin1Char('-')
        + style.bandImageName.value_or(QString()) + QLatin1Char('-')
        + (style.karaoke ? QStringLiteral("true") : QStringLiteral("false"));
}

QString DesignCompositeView::topicKey(const QString& text, const TelopStyle& style)
{
    return QStringLiteral("topic-") + text + QLatin1Char('-') + enumText(style.textReveal)
        + QLatin1Char('-') + enumText(style.bandReveal);
}

void DesignCompositeView::setInputs(const Inputs& inputs)
{
    const bool textChanged = m_hasInputs
        && (m_inputs.telopText.value_or(kTelopPlaceholder)
                != inputs.telopText.value_or(kTelopPlaceholder)
            || m_inputs.topicTitleText != inputs.topicTitleText);
    // A drag moves one item: only where it was and where it goes is painted again.
    const bool itemsOnly = movesOnlyItems(inputs);
    const QList<ForegroundItem> itemsBefore = m_inputs.foregroundItems;
    const QRegion reachBefore
        = itemsOnly ? itemsReach(itemsBefore, inputs.foregroundItems) : QRegion();
    const QList<bool> presentBefore = m_itemPresent;
    const QPointer<media::FrameSource> videoBefore = m_videoSource;
    const QList<QPointer<media::FrameSource>> overlaysBefore = m_overlaySources;
    m_inputs = inputs;
    m_hasInputs = true;
    loadLayerImage(m_background, inputs.backgroundPath);
    loadLayerImage(m_frame, inputs.framePath);

    // Asked at every composition, so a deleted item file leaves the canvas at once.
    m_itemPresent.clear();
    QSet<QString> shown;
    for (const ForegroundItem& item : inputs.foregroundItems) {
        const bool present = item.path && QFileInfo(*item.path).isFile();
        m_itemPresent.append(present);
        if (present)
            shown.insert(*item.path);
    }
    m_itemImages.removeIf([&](const auto& entry) { return !shown.contains(entry.key()); });
    // Asked once all are listed: a decode may land while the cache is asked.
    for (const QString& path : std::as_const(shown))
        if (!m_itemImages.contains(path))
            if (const std::optional<QImage> cached = designImageCache().image(path))
                m_itemImages.insert(path, *cached);

    m_videoSource = inputs.videoContent
        ? inputs.videoContent(!layergeometry::videoContain(inputs.design, inputs.layout))
        : nullptr;
    m_overlaySources.clear();
    for (const OverlayVideo& overlay : inputs.videoOverlays)
        m_overlaySources.append(
            overlay.content ? overlay.content(!overlay.placement.contain) : nullptr);
    bindSources();
    updateVideoCrop();
    updateGlide(textChanged);
    refreshCaptions();
    if (itemsOnly && m_itemPresent == presentBefore && m_videoSource == videoBefore
        && m_overlaySources == overlaysBefore && !m_glide.isGliding()
        && m_cropAnimation.state() != QAbstractAnimation::Running)
        update(reachBefore | itemsReach(itemsBefore, m_inputs.foregroundItems));
    else
        update();
}

bool DesignCompositeView::movesOnlyItems(const Inputs& next) const
{
    const Inputs& shown = m_inputs;
    if (!m_hasInputs || shown.foregroundItems.size() != next.foregroundItems.size())
        return false;
    for (qsizetype i = 0; i < next.foregroundItems.size(); ++i)
        if (shown.foregroundItems[i].id != next.foregroundItems[i].id
            || shown.foregroundItems[i].path != next.foregroundItems[i].path)
            return false;
    if (shown.videoOverlays.size() != next.videoOverlays.size())
        return false;
    for (qsizetype i = 0; i < next.videoOverlays.size(); ++i) {
        const OverlayVideo& a = shown.videoOverlays[i];
        const OverlayVideo& b = next.videoOverlays[i];
        if (a.id != b.id || a.placement != b.placement || a.opacity != b.opacity
            || a.rotation != b.rotation)
            return false;
    }
    // The design holds the items too: compared without them.
    VideoDesign design = next.design;
    design.foregroundItems = shown.design.foregroundItems;
    return design == shown.design && shown.aspect == next.aspect && shown.layout == next.layout
        && shown.backgroundPath == next.backgroundPath && shown.framePath == next.framePath
        && shown.telopBandPath == next.telopBandPath && shown.topicBandPath == next.topicBandPath
        && shown.karaokeWords == next.karaokeWords && shown.karaokeTime == next.karaokeTime
        && shown.telopText == next.telopText && shown.topicTitleText == next.topicTitleText
        && shown.videoCrop == next.videoCrop;
}

QRectF DesignCompositeView::itemReach(const PlacedLayer& layer)
{
    return QTransform()
        .translate(layer.centre().x(), layer.centre().y())
        .rotate(layer.rotation)
        .mapRect(QRectF(QPointF(-layer.frameSize().width() / 2, -layer.frameSize().height() / 2),
            layer.frameSize()));
}

QRegion DesignCompositeView::itemsReach(
    const QList<ForegroundItem>& before, const QList<ForegroundItem>& after) const
{
    const QRectF box = boxRect();
    QRegion region;
    if (box.isEmpty())
        return region;
    for (int i = 0; i < m_inputs.foregroundItems.size(); ++i) {
        const ForegroundItem& a = before.value(i);
        const ForegroundItem& b = after.value(i);
        const bool moved
            = a.placement != b.placement || a.opacity != b.opacity || a.rotation != b.rotation;
        if (!m_itemPresent.value(i) || !moved)
            continue;
        const LayerGlide::Pose pose = shownItem(i);
        const QRectF reach = itemReach(PlacedLayer::of(box.size(), pose.placement, pose.rotation))
            & QRectF(QPointF(0, 0), box.size());
        // A pixel more on each side for the smoothed edges.
        region += reach.translated(box.topLeft()).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
    }
    return region;
}

bool DesignCompositeView::isLoadingImages() const
{
    if (m_background.loading || m_frame.loading)
        return true;
    for (int i = 0; i < m_inputs.foregroundItems.size(); ++i)
        if (m_itemPresent.value(i)
            && designImageCache().isPending(*m_inputs.foregroundItems[i].path))
            return true;
    return false;
}

void DesignCompositeView::loadLayerImage(LoadedImage& slot, const std::optional<QString>& path)
{
    // The same path is not read again while the canvas lives.
    if (slot.path == path && (slot.loading || !slot.image.isNull() || !path))
        return;
    slot.path = path;
    if (!path) {
        slot.image = QImage();
        slot.loading = false;
        return;
    }
    slot.loading = true;
    QtConcurrent::run([path] {
        return loadImage(path);
    }).then(this, [this, &slot, path](const std::optional<QImage>& image) {
        if (slot.path != path)
            return; // a newer path took over
        slot.loading = false;
        slot.image = image.value_or(QImage());
        update();
    });
}

void DesignCompositeView::bindSources()
{
    for (const QPointer<media::FrameSource>& source : std::as_const(m_bound))
        if (source)
            disconnect(source, nullptr, this, nullptr);
    m_bound.clear();
    QList<media::FrameSource*> all { m_videoSource.data() };
    for (const QPointer<media::FrameSource>& source : std::as_const(m_overlaySources))
        all.append(source.data());
    for (media::FrameSource* source : all) {
        if (!source)
            continue;
        connect(source, &media::FrameSource::frameChanged, this, qOverload<>(&QWidget::update));
        connect(
            source, &media::FrameSource::displaySizeChanged, this, qOverload<>(&QWidget::update));
        m_bound.append(source);
    }
}

NormRect DesignCompositeView::shownVideoCrop() const
{
    if (m_cropAnimation.state() != QAbstractAnimation::Running)
        return m_cropTo;
    return blend(m_cropFrom, m_cropTo, m_cropAnimation.currentValue().toDouble());
}

void DesignCompositeView::updateVideoCrop()
{
    const NormRect target = m_inputs.videoCrop.value_or(m_inputs.design.video.crop);
    if (m_hasCrop && target == m_cropTo)
        return;
    const bool glide = m_hasCrop && m_inputs.design.focusTransition == FocusTransition::Smooth;
    m_cropFrom = shownVideoCrop();
    m_cropTo = target;
    m_hasCrop = true;
    m_cropAnimation.stop();
    if (glide)
        m_cropAnimation.start();
}

void DesignCompositeView::updateGlide(bool textChanged)
{
    const auto pose = [](const LayerPlacement& placement, double opacity, double rotation) {
        return LayerGlide::Pose { placement, opacity, rotation };
    };
    const VideoDesign& design = m_inputs.design;
    QList<LayerGlide::Target> targets;
    targets.reserve(3 + m_inputs.videoOverlays.size() + m_inputs.foregroundItems.size());
    targets.append({ QStringLiteral("background"), pose(design.background, 1, 0) });
    // The video's crop is left out: it has its own glide, or none with a cut.
    LayerPlacement video = design.video;
    video.crop = NormRect {};
    video.contain = layergeometry::videoContain(design, m_inputs.layout);
    targets.append({ QStringLiteral("video"), pose(video, 1, 0) });
    targets.append({ QStringLiteral("frame"), pose(design.frame, 1, 0) });
    for (const OverlayVideo& overlay : m_inputs.videoOverlays)
        targets.append({ QStringLiteral("overlay:") + overlay.id,
            pose(overlay.placement, overlay.opacity, overlay.rotation) });
    for (const ForegroundItem& item : m_inputs.foregroundItems)
        targets.append({ QStringLiteral("item:") + item.id,
            pose(item.placement, item.opacity, item.rotation) });
    m_glide.retarget(targets, textChanged);
}

LayerGlide::Pose DesignCompositeView::shownVideo() const
{
    LayerGlide::Pose video = m_glide.shown(1);
    video.placement.crop = shownVideoCrop();
    return video;
}

LayerGlide::Pose DesignCompositeView::shownOverlay(int index) const
{
    return m_glide.shown(3 + index);
}

LayerGlide::Pose DesignCompositeView::shownItem(int index) const
{
    return m_glide.shown(3 + int(m_inputs.videoOverlays.size()) + index);
}

void DesignCompositeView::refreshCaptions()
{
    const VideoDesign& design = m_inputs.design;
    const QString telopText = m_inputs.telopText.value_or(kTelopPlaceholder);
    const bool showTelop = design.telop.enabled && !telopText.isEmpty();
    const QString newTelopKey = showTelop ? telopKey(telopText, design.telop) : QString();
    if (newTelopKey != m_telopKey || !showTelop) {
        delete m_telop;
        m_telop = nullptr;
    }
    m_telopKey = newTelopKey;
    if (showTelop) {
        const bool fresh = !m_telop;
        if (fresh)
            m_telop = new AnimatedCaptionView(m_rasterizer, this);
        m_telop->setText(telopText);
        m_telop->setTelop(design.telop);
        m_telop->setDesign(design);
        m_telop->setApplyEmphasis(true);
        m_telop->setBandFile(m_inputs.telopBandPath);
        m_telop->setKaraokeWords(m_inputs.karaokeWords);
        m_telop->setKaraokeTime(m_inputs.karaokeTime);
        m_telop->setScaleFactor(2);
        m_telop->setDemoPeriod(2.6);
        if (fresh)
            m_telop->show();
    }

    const QString topicText = m_inputs.topicTitleText.value_or(QString());
    const bool showTopic = design.topicTitle.enabled && !topicText.isEmpty();
    const QString newTopicKey
        = showTopic ? topicKey(topicText, design.topicTitle.style) : QString();
    if (newTopicKey != m_topicKey || !showTopic) {
        delete m_topic;
        m_topic = nullptr;
    }
    m_topicKey = newTopicKey;
    if (showTopic) {
        const bool fresh = !m_topic;
        if (fresh)
            m_topic = new AnimatedCaptionView(m_rasterizer, this);
        m_topic->setText(topicText);
        m_topic->setTelop(design.topicTitle.style);
        m_topic->setDesign(design);
        m_topic->setApplyEmphasis(false);
        m_topic->setBandFile(m_inputs.topicBandPath);
        m_topic->setKaraokeWords({});
        m_topic->setKaraokeTime(std::nullopt);
        m_topic->setScaleFactor(2);
        m_topic->setDemoPeriod(2.6);
        if (fresh)
            m_topic->show();
    }
    placeCaptions();
    // A new caption is rendered while the layers are composed for the same frame.
    if (m_telop)
        m_telop->prepareRendering();
    if (m_topic)
        m_topic->prepareRendering();
}

void DesignCompositeView::placeCaptions()
{
    const QRect box = boxRect().toRect();
    if (m_telop)
        m_telop->setGeometry(box);
    if (m_topic) {
        m_topic->setGeometry(box);
        m_topic->raise();
    }
}

void DesignCompositeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCaptions();
}

std::optional<DesignCompositeView::BaseLayer> DesignCompositeView::imageLayer(
    const PlacedLayer& layer, const QString& key, const QImage& image, double opacity, bool moving)
{
    const QRectF target = layer.contentRect(image.size());
    if (target.isEmpty())
        return std::nullopt;
    // Shrunk once per size and kept; an enlargement is left to the painter, so a tiny
    // crop never allocates a giant copy, and so is a gliding layer, whose size changes
    // at every frame.
    const QSize pixels = devicePixels(target.size(), devicePixelRatioF());
    const bool shrink
        = !moving && pixels.width() < image.width() && pixels.height() < image.height();
    return BaseLayer { layer, image.size(),
        shrink ? designImageCache().scaled(key, image, pixels) : image, target, opacity, true,
        false };
}

std::optional<DesignCompositeView::BaseLayer> DesignCompositeView::videoLayer(
    const PlacedLayer& layer, media::FrameSource* source, double opacity, bool placeholder,
    bool moving)
{
    if (!source) {
        if (!placeholder)
            return std::nullopt;
        const QPointF centre = layer.centre();
        const QPixmap symbol = symbols::pixmap(
            QStringLiteral("video.slash"), colors::themeAccentLight(), 30, devicePixelRatioF());
        return BaseLayer { layer, layer.frameSize(), symbol.toImage(),
            QRectF(QPointF(centre.x() - 15, centre.y() - 15), QSizeF()), 0.5, false, true };
    }
    const QSize display = source->displaySize();
    const QRectF target = layer.contentRect(display);
    if (target.isEmpty())
        return std::nullopt;
    // The decoder scales to what is drawn, never above the movie's own size; a gliding
    // layer keeps the frames it has rather than asking for a new size at every frame.
    const QSize wanted = devicePixels(target.size(), devicePixelRatioF());
    if (!moving)
        source->setFrameSize(wanted.width() > display.width() || wanted.height() > display.height()
                ? display
                : wanted);
    const QImage frame = source->currentFrame();
    if (frame.isNull())
        return std::nullopt;
    return BaseLayer { layer, QSizeF(display), frame, target, opacity,
        layer.rotation != 0 || frame.size() != wanted, false };
}

QList<qint64> DesignCompositeView::baseKey(const QSize& pixels) const
{
    // Everything the layers under the items depend on; a drag of an item or a caption
    // leaves it unchanged, so the base is reused.
    const auto bits = [](double v) {
        qint64 out = 0;
        std::memcpy(&out, &v, sizeof out);
        return out;
    };
    const auto placement = [&](QList<qint64>& key, const LayerPlacement& p) {
        for (double v : { p.crop.x, p.crop.y, p.crop.w, p.crop.h, p.dest.x, p.dest.y, p.dest.w,
                 p.dest.h, p.cornerRadius })
            key.append(bits(v));
        key.append(p.contain);
    };
    const auto frame = [](media::FrameSource* source) {
        return source ? source->currentFrame().cacheKey() : qint64(-1);
    };
    // Drawn poses: a glide of these layers recomposes every frame, one of the items does not.
    QList<qint64> key { pixels.width(), pixels.height(), m_background.image.cacheKey(),
        m_frame.image.cacheKey(), frame(m_videoSource.data()), qint64(colors::forestDeep().rgba()),
        qint64(colors::forestNight().rgba()) };
    placement(key, m_glide.shown(0).placement);
    placement(key, m_glide.shown(2).placement);
    placement(key, shownVideo().placement);
    for (int i = 0; i < m_inputs.videoOverlays.size(); ++i) {
        const LayerGlide::Pose overlay = shownOverlay(i);
        placement(key, overlay.placement);
        key << bits(overlay.opacity) << bits(overlay.rotation)
            << frame(m_overlaySources.value(i).data());
    }
    return key;
}

DesignCompositeView::BasePlan DesignCompositeView::basePlan(const QSizeF& size)
{
    BasePlan plan;
    plan.size = size;
    plan.deep = colors::forestDeep();
    plan.night = colors::forestNight();
    const auto add = [&](std::optional<BaseLayer> layer) {
        if (layer)
            plan.layers.append(std::move(*layer));
    };
    if (!m_background.image.isNull())
        add(imageLayer(PlacedLayer::of(size, m_glide.shown(0).placement), *m_background.path,
            m_background.image, 1, m_glide.isMoving(0)));

    add(videoLayer(PlacedLayer::of(size, shownVideo().placement), m_videoSource.data(), 1, true,
        m_glide.isMoving(1)));

    for (int i = 0; i < m_inputs.videoOverlays.size(); ++i) {
        const LayerGlide::Pose overlay = shownOverlay(i);
        add(videoLayer(PlacedLayer::of(size, overlay.placement, overlay.rotation),
            m_overlaySources.value(i).data(), overlay.opacity, false, m_glide.isMoving(3 + i)));
    }

    if (!m_frame.image.isNull())
        add(imageLayer(PlacedLayer::of(size, m_glide.shown(2).placement), *m_frame.path,
            m_frame.image, 1, m_glide.isMoving(2)));

    // The box's round corners, cut once at the end instead of clipping every layer.
    if (m_cornersSize != size) {
        QPainterPath corners;
        corners.addRect(QRectF(QPointF(0, 0), size));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(QPointF(0, 0), size), kBoxCorner, kBoxCorner);
        m_corners = corners.subtracted(inside);
        m_cornersSize = size;
    }
    plan.corners = m_corners;
    return plan;
}

void DesignCompositeView::paintLayer(QPainter& painter, const BaseLayer& layer, bool inStrips)
{
    layer.placed.paint(painter, layer.natural, [&](QPainter& p) {
        p.setOpacity(p.opacity() * layer.opacity);
        if (layer.atPoint) {
            p.drawImage(layer.target.topLeft(), layer.image);
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform, layer.smooth);
        if (inStrips)
            drawImageInStrips(p, layer.target, layer.image);
        else
            p.drawImage(layer.target, layer.image);
    });
}

void DesignCompositeView::paintPlan(
    QPainter& painter, const BasePlan& plan, const QImage& backdrop, qsizetype from, qsizetype to)
{
    if (to < 0)
        to = plan.layers.size();
    if (from == 0 && backdrop.isNull()) {
        QLinearGradient gradient(QPointF(0, 0), QPointF(plan.size.width(), plan.size.height()));
        gradient.setColorAt(0, plan.deep);
        gradient.setColorAt(1, plan.night);
        painter.fillRect(QRectF(QPointF(0, 0), plan.size), gradient);
    } else if (from == 0) {
        // The same gradient painted once on nothing: copying it gives the pixels filling
        // gives, on a base that is opaque or was cleared.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), backdrop);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    for (qsizetype i = from; i < to; ++i)
        paintLayer(painter, plan.layers[i]);
    if (to == plan.layers.size())
        cutCorners(painter, plan.corners);
}

void DesignCompositeView::cutCorners(QPainter& painter, const QPainterPath& corners)
{
    if (corners.isEmpty())
        return;
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(corners, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

namespace
{

// Squares at the box's corners that hold its cut corners whole: the radius rounded up,
// and a pixel more for the edge's smoothing.
constexpr int kCornerSquare = int(kBoxCorner) + (kBoxCorner > double(int(kBoxCorner)) ? 1 : 0) + 1;

// The base less its corner squares: opaque, so copied or painted in place alike.
std::array<QRect, 3> insideParts(int w, int h)
{
    const int c = kCornerSquare;
    return { QRect(0, c, w, h - 2 * c), QRect(c, 0, w - 2 * c, c), QRect(c, h - c, w - 2 * c, c) };
}

std::array<QRect, 4> cornerSquares(int w, int h)
{
    const int c = kCornerSquare;
    return { QRect(0, 0, c, c), QRect(w - c, 0, c, c), QRect(0, h - c, c, c),
        QRect(w - c, h - c, c, c) };
}

} // namespace

bool DesignCompositeView::copiesBase(const QPainter& painter, const QPointF& at) const
{
    return copiesBaseOf(painter, at, m_base.size(), m_base.devicePixelRatio());
}

bool DesignCompositeView::copiesBaseOf(
    const QPainter& painter, const QPointF& at, const QSize& pixels, qreal ratio) const
{
    // The backdrop is opaque, so the base is opaque everywhere but in its cut corners and
    // on a partly covered last row or column: there a copy gives what blending would, at
    // a fraction of its cost. Only on whole device pixels, where both land alike.
    const QPointF device = painter.deviceTransform().map(at);
    return ratio == 1 && painter.deviceTransform().type() <= QTransform::TxTranslate
        && device == QPointF(std::round(device.x()), std::round(device.y()))
        && painter.opacity() >= 1 && m_baseOpaque && pixels.width() > 2 * kCornerSquare
        && pixels.height() > 2 * kCornerSquare;
}

void DesignCompositeView::drawBase(QPainter& painter, const QPointF& at) const
{
    if (!copiesBase(painter, at)) {
        painter.drawImage(at, m_base);
        return;
    }
    const QPoint origin = at.toPoint();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& part : insideParts(m_base.width(), m_base.height()))
        painter.drawImage(origin + part.topLeft(), m_base, part);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QRect& part : cornerSquares(m_base.width(), m_base.height()))
        painter.drawImage(origin + part.topLeft(), m_base, part);
}

namespace
{

// Rows of the base one worker paints. Below the raster engine's own threshold for
// sharing a fill out, so a band painted on the main thread does not wait for workers.
constexpr int kBandRows = 90;

} // namespace

const QImage& DesignCompositeView::backdrop(const BasePlan& plan, const QSize& pixels)
{
    if (m_backdrop.size() != pixels || m_backdropSize != plan.size || m_backdropDeep != plan.deep
        || m_backdropNight != plan.night) {
        m_backdrop = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_backdrop.fill(Qt::transparent);
        QPainter painter(&m_backdrop);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPlan(painter, BasePlan { plan.size, plan.deep, plan.night, {}, {} }, QImage());
        m_backdropSize = plan.size;
        m_backdropDeep = plan.deep;
        m_backdropNight = plan.night;
    }
    return m_backdrop;
}

bool DesignCompositeView::composesInBands(int rows, qreal ratio) const
{
    return m_composeInBands && ratio == 1 && rows >= 2 * kBandRows;
}

void DesignCompositeView::composeBase(const QSizeF& size)
{
    composeBase(basePlan(size), m_base);
    QPainter base(&m_base);
    base.setRenderHint(QPainter::Antialiasing);
    cutCorners(base, m_corners);
}

void DesignCompositeView::composeBase(BasePlan plan, QImage& into)
{
    // The corners are cut by the caller, once: a path keeps what painting it works out
    // inside itself, unguarded, so the bands cannot share it.
    plan.corners = QPainterPath();
    const int w = into.width();
    const int h = into.height();
    if (!composesInBands(h, into.devicePixelRatio())) {
        if (!m_baseOpaque)
            into.fill(Qt::transparent);
        QPainter base(&into);
        base.setRenderHint(QPainter::Antialiasing);
        paintPlan(base, plan, QImage());
        m_lastBands = 1;
        return;
    }
    // Bands of rows painted at once on the pool, the main thread taking its share: each
    // painter covers the whole base, clipped to its rows, so a layer lands on the same
    // pixels with the same steps as under one painter. Not so a rotated layer: the
    // painter steps its slanted edges down from the top of the clip, so those are
    // painted by one painter over all their rows, between the bands of the others.
    const QImage& picture = backdrop(plan, into.size());
    uchar* bits = into.bits();
    const qsizetype stride = into.bytesPerLine();
    const QImage::Format format = into.format();
    const int count = (h + kBandRows - 1) / kBandRows;
    QList<int> bands(count);
    std::iota(bands.begin(), bands.end(), 0);
    const qsizetype n = plan.layers.size();
    const auto slanted = [&](qsizetype i) { return plan.layers[i].placed.rotation != 0; };
    qsizetype from = 0;
    do {
        const bool whole = from < n && slanted(from);
        qsizetype to = from;
        while (to < n && slanted(to) == whole)
            ++to;
        if (whole) {
            QPainter base(&into);
            base.setRenderHint(QPainter::Antialiasing);
            paintPlan(base, plan, picture, from, to);
        } else {
            const bool clear = from == 0 && !m_baseOpaque;
            QtConcurrent::blockingMap(bands, [&](int band) {
                const int top = band * h / count;
                const int bottom = (band + 1) * h / count;
                if (clear)
                    std::memset(bits + top * stride, 0, size_t((bottom - top) * stride));
                QImage rows(bits, w, h, stride, format);
                QPainter painter(&rows);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setClipRect(QRect(0, top, w, bottom - top));
                paintPlan(painter, plan, picture, from, to);
            });
        }
        from = to;
    } while (from < n);
    m_lastBands = count;
}

QImage DesignCompositeView::windowRows(
    const QPainter& painter, const QRegion& painted, const QSize& pixels) const
{
    // Only where a copy of the base would land exactly, over the whole box, in a picture
    // whose rows the bands can paint as they paint the base's.
    const QRect box(QPoint(0, 0), pixels);
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image
        || !composesInBands(pixels.height(), devicePixelRatioF())
        || !copiesBaseOf(painter, QPointF(0, 0), pixels, devicePixelRatioF())
        || !(QRegion(painter.transform().mapRect(box)) - painted).isEmpty())
        return QImage();
    auto* window = static_cast<QImage*>(device);
    const QPoint origin = painter.deviceTransform().map(QPointF(0, 0)).toPoint();
    if ((window->format() != QImage::Format_ARGB32_Premultiplied
            && window->format() != QImage::Format_RGB32)
        || window->devicePixelRatio() != 1 || !window->rect().contains(QRect(origin, pixels)))
        return QImage();
    return QImage(window->bits() + origin.y() * window->bytesPerLine() + origin.x() * 4,
        pixels.width(), pixels.height(), window->bytesPerLine(), window->format());
}

void DesignCompositeView::composeInWindow(const BasePlan& plan, QImage& rows)
{
    // What is behind the corners, before the base covers it.
    const std::array<QRect, 4> squares = cornerSquares(rows.width(), rows.height());
    std::array<QImage, 4> behind;
    for (size_t i = 0; i < squares.size(); ++i)
        behind[i] = rows.copy(squares[i]);
    composeBase(plan, rows);
    // Each corner as a copy of the base would leave it: cut, then over what was behind.
    QPainter window(&rows);
    window.setCompositionMode(QPainter::CompositionMode_Source);
    for (size_t i = 0; i < squares.size(); ++i) {
        // Cut where it can be see-through, as the base is.
        QImage corner = rows.copy(squares[i]).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter cut(&corner);
            cut.setRenderHint(QPainter::Antialiasing);
            cut.translate(-squares[i].topLeft());
            cutCorners(cut, m_corners);
        }
        {
            QPainter over(&behind[i]);
            over.drawImage(0, 0, corner);
        }
        window.drawImage(squares[i].topLeft(), behind[i]);
    }
}

void DesignCompositeView::paintEvent(QPaintEvent* event)
{
    const QRectF box = boxRect();
    if (box.isEmpty())
        return;
    const QSizeF size = box.size();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = devicePixels(size, ratio);
    const QList<qint64> key = baseKey(pixels);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    const bool rebuild = key != m_baseKey || m_base.isNull();
    // While the layers change at every frame (a glide) they are composed straight into the
    // window where a copy of the base would land, saving the copy; the base is made again
    // at the next paint that finds it missing.
    QImage rows;
    if (rebuild) {
        // An opaque backdrop over every whole pixel leaves nothing of the last picture.
        m_baseOpaque = colors::forestDeep().alpha() == 255 && colors::forestNight().alpha() == 255
            && size.width() * ratio >= pixels.width() && size.height() * ratio >= pixels.height();
        if (m_glide.isGliding() || m_cropAnimation.state() == QAbstractAnimation::Running)
            rows = windowRows(painter, event->region(), pixels);
    }
    if (!rows.isNull()) {
        // On a thread of the pool the raster engine paints a fill of many spans (every
        // slanted edge of a rotated layer) itself; from here it hands each out and waits.
        // What to draw is worked out here, where the layers' sources and caches live;
        // only the painting goes there, while this thread waits.
        const BasePlan plan = basePlan(size);
        const QList<ItemLayer> items = itemLayers(size);
        const QColor ink = colors::themeInk(14);
        QSemaphore done;
        const auto compose = [&] {
            composeInWindow(plan, rows);
            {
                QPainter over(&rows);
                over.setRenderHint(QPainter::Antialiasing);
                paintItems(over, size, items);
                paintOutline(over, size, ink);
            }
            done.release();
        };
        // With every thread of the pool taken, waiting for one could take as long as
        // their work; then it is painted here.
        if (!QThreadPool::globalInstance()->tryStart(compose))
            compose();
        done.acquire();
        m_baseKey.clear();
    } else if (rebuild) {
        // Kept at its size: a glide recomposes at every frame.
        if (m_base.size() != pixels || m_base.devicePixelRatio() != ratio) {
            m_base = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_base.setDevicePixelRatio(ratio);
        }
        composeBase(size);
        m_baseKey = key;
    }
    if (rows.isNull()) {
        drawBase(painter, QPointF(0, 0));
        paintItems(painter, size, itemLayers(size));
        paintOutline(painter, size, colors::themeInk(14));
    }
}

QList<DesignCompositeView::ItemLayer> DesignCompositeView::itemLayers(const QSizeF& size)
{
    // Items are clipped by the round box only where they reach a corner.
    const QRectF inner
        = QRectF(QPointF(0, 0), size).adjusted(kBoxCorner, kBoxCorner, -kBoxCorner, -kBoxCorner);
    QList<ItemLayer> layers;
    for (int i = 0; i < m_inputs.foregroundItems.size(); ++i) {
        const ForegroundItem& item = m_inputs.foregroundItems[i];
        if (!m_itemPresent.value(i))
            continue;
        const QImage* image
            = m_itemImages.contains(*item.path) ? &*m_itemImages.constFind(*item.path) : nullptr;
        if (!image)
            continue;
        const LayerGlide::Pose pose = shownItem(i);
        const PlacedLayer layer = PlacedLayer::of(size, pose.placement, pose.rotation);
        const QRectF reach = itemReach(layer);
        const bool nearSide = reach.left() < inner.left() || reach.right() > inner.right();
        const bool nearEnd = reach.top() < inner.top() || reach.bottom() > inner.bottom();
        if (std::optional<BaseLayer> drawn = imageLayer(layer, *item.path, *image, pose.opacity,
                m_glide.isMoving(3 + int(m_inputs.videoOverlays.size()) + i)))
            layers.append(ItemLayer { std::move(*drawn), nearSide && nearEnd });
    }
    return layers;
}

void DesignCompositeView::paintItems(
    QPainter& painter, const QSizeF& size, const QList<ItemLayer>& items)
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), size), kBoxCorner, kBoxCorner);
    for (const ItemLayer& item : items) {
        painter.save();
        if (item.inCorner)
            painter.setClipPath(outline);
        else
            painter.setClipRect(QRectF(QPointF(0, 0), size));
        paintLayer(painter, item.layer, true);
        painter.restore();
    }
}

void DesignCompositeView::paintOutline(QPainter& painter, const QSizeF& size, const QColor& ink)
{
    QPen border(ink);
    border.setWidthF(1);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // Stroked once per band along the sides: the painter fills a stroke's whole bounds,
    // which for the box's outline is the box. The bands hold all of it (its corners
    // within kBoxCorner of the sides), so the same pixels are drawn.
    const double band = std::ceil(kBoxCorner) + 2;
    const QRectF all(QPointF(0, 0), size);
    if (size.width() > 2 * band && size.height() > 2 * band) {
        for (const QRectF& part :
            { QRectF(0, 0, size.width(), band), QRectF(0, size.height() - band, size.width(), band),
                QRectF(0, band, band, size.height() - 2 * band),
                QRectF(size.width() - band, band, band, size.height() - 2 * band) }) {
            painter.save();
            painter.setClipRect(part, Qt::IntersectClip);
            painter.drawRoundedRect(
                all.adjusted(0.5, 0.5, -0.5, -0.5), kBoxCorner - 0.5, kBoxCorner - 0.5);
            painter.restore();
        }
    } else {
        painter.drawRoundedRect(
            all.adjusted(0.5, 0.5, -0.5, -0.5), kBoxCorner - 0.5, kBoxCorner - 0.5);
    }
}
