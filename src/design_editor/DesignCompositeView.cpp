#include "design_editor/DesignCompositeView.h"

#include "design/AnimatedCaptionView.h"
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
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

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
    connect(&m_cropAnimation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&designImageCache(), &DesignImageCache::imageReady, this, [this](const QString& path) {
        for (const ForegroundItem& item : m_inputs.foregroundItems)
            if (item.path == path) {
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
    m_inputs = inputs;
    loadLayerImage(m_background, inputs.backgroundPath);
    loadLayerImage(m_frame, inputs.framePath);

    // Asked at every composition, so a deleted item file leaves the canvas at once.
    m_itemPresent.clear();
    for (const ForegroundItem& item : inputs.foregroundItems) {
        const bool present = item.path && QFileInfo(*item.path).isFile();
        m_itemPresent.append(present);
        if (present)
            designImageCache().image(*item.path);
    }

    m_videoSource = inputs.videoContent ? inputs.videoContent(!inputs.design.video.contain)
                                        : nullptr;
    m_overlaySources.clear();
    for (const OverlayVideo& overlay : inputs.videoOverlays)
        m_overlaySources.append(
            overlay.content ? overlay.content(!overlay.placement.contain) : nullptr);
    bindSources();
    updateVideoCrop();
    refreshCaptions();
    update();
}

bool DesignCompositeView::isLoadingImages() const
{
    if (m_background.loading || m_frame.loading)
        return true;
    for (int i = 0; i < m_inputs.foregroundItems.size(); ++i)
        if (m_itemPresent.value(i) && designImageCache().isPending(*m_inputs.foregroundItems[i].path))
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
    QtConcurrent::run([path] { return loadImage(path); })
        .then(this, [this, &slot, path](const std::optional<QImage>& image) {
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
    QList<media::FrameSource*> all = m_overlaySources;
    all.prepend(m_videoSource);
    for (media::FrameSource* source : all) {
        if (!source)
            continue;
        connect(source, &media::FrameSource::frameChanged, this, qOverload<>(&QWidget::update));
        connect(source, &media::FrameSource::displaySizeChanged, this,
            qOverload<>(&QWidget::update));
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

void DesignCompositeView::paintImage(QPainter& painter, const PlacedLayer& layer,
    const QString& key, const QImage& image, double opacity)
{
    const QRectF target = layer.contentRect(image.size());
    if (target.isEmpty())
        return;
    // Shrunk once per size and kept; an enlargement is left to the painter, so a tiny
    // crop never allocates a giant copy.
    const QSize pixels = devicePixels(target.size(), devicePixelRatioF());
    const bool shrink = pixels.width() < image.width() && pixels.height() < image.height();
    const QImage drawn = shrink ? designImageCache().scaled(key, image, pixels) : image;
    layer.paint(painter, [&](QPainter& p) {
        p.setOpacity(p.opacity() * opacity);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(target, drawn);
    });
}

void DesignCompositeView::paintVideo(QPainter& painter, const PlacedLayer& layer,
    media::FrameSource* source, double opacity, bool placeholder)
{
    if (!source) {
        if (!placeholder)
            return;
        layer.paint(painter, [&](QPainter& p) {
            const QSizeF frame = layer.frameSize();
            const QPixmap symbol = symbols::pixmap(QStringLiteral("video.slash"),
                colors::themeAccentLight(), 30, devicePixelRatioF());
            p.setOpacity(p.opacity() * 0.5);
            p.drawPixmap(QPointF((frame.width() - 30) / 2, (frame.height() - 30) / 2), symbol);
        });
        return;
    }
    const QRectF target = layer.contentRect(source->displaySize());
    if (target.isEmpty())
        return;
    // The decoder scales to what is drawn, never above the movie's own size.
    const QSize display = source->displaySize();
    const QSize wanted = devicePixels(target.size(), devicePixelRatioF());
    source->setFrameSize(
        wanted.width() > display.width() || wanted.height() > display.height() ? display : wanted);
    const QImage frame = source->currentFrame();
    if (frame.isNull())
        return;
    layer.paint(painter, [&](QPainter& p) {
        p.setOpacity(p.opacity() * opacity);
        p.setRenderHint(QPainter::SmoothPixmapTransform, layer.rotation != 0 || frame.size() != wanted);
        p.drawImage(target, frame);
    });
}

void DesignCompositeView::paintEvent(QPaintEvent*)
{
    const QRectF box = boxRect();
    if (box.isEmpty())
        return;
    const VideoDesign& design = m_inputs.design;
    const QSizeF size = box.size();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), size), kBoxCorner, kBoxCorner);
    painter.save();
    painter.setClipPath(outline);

    QLinearGradient backdrop(QPointF(0, 0), QPointF(size.width(), size.height()));
    backdrop.setColorAt(0, colors::forestDeep());
    backdrop.setColorAt(1, colors::forestNight());
    painter.fillRect(QRectF(QPointF(0, 0), size), backdrop);

    if (!m_background.image.isNull())
        paintImage(painter, PlacedLayer::of(size, design.background), *m_background.path,
            m_background.image, 1);

    PlacedLayer video = PlacedLayer::of(size, design.video);
    video.crop = shownVideoCrop();
    paintVideo(painter, video, m_videoSource, 1, true);

    for (int i = 0; i < m_inputs.videoOverlays.size(); ++i) {
        const OverlayVideo& overlay = m_inputs.videoOverlays[i];
        paintVideo(painter, PlacedLayer::of(size, overlay.placement, overlay.rotation),
            m_overlaySources.value(i), overlay.opacity, false);
    }

    if (!m_frame.image.isNull())
        paintImage(painter, PlacedLayer::of(size, design.frame), *m_frame.path, m_frame.image, 1);

    for (int i = 0; i < m_inputs.foregroundItems.size(); ++i) {
        const ForegroundItem& item = m_inputs.foregroundItems[i];
        if (!m_itemPresent.value(i))
            continue;
        const std::optional<QImage> image = designImageCache().image(*item.path);
        if (!image)
            continue;
        paintImage(painter, PlacedLayer::of(size, item.placement, item.rotation), *item.path,
            *image, item.opacity);
    }
    painter.restore();

    QPen border(colors::themeInk(14));
    border.setWidthF(1);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(
        QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)), kBoxCorner - 0.5, kBoxCorner - 0.5);
}
