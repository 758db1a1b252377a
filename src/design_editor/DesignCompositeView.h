#pragma once

#include "design/CaptionRasterizer.h"
#include "design/KaraokeWordInput.h"
#include "design_editor/LayerGlide.h"
#include "design_editor/PlacedLayer.h"
#include "model/LayerPlacement.h"
#include "model/NormRect.h"
#include "model/VideoDesign.h"
#include "model/VideoExportOptions.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRegion>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class AnimatedCaptionView;

namespace media
{
class FrameSource;
}

// The live picture of a designed video inside a box of the export's aspect: backdrop,
// background image, main video, picture-in-picture videos, frame image, foreground
// items, caption and chapter title, painted here with QPainter (rounded clips and
// rotation), captions as AnimatedCaptionView children. Edits nothing. Images decode on
// workers; videos come from frame sources the caller keeps in step; the layers under the
// items are composed in bands on the thread pool. Main thread.
class DesignCompositeView final : public QWidget
{
    Q_OBJECT
public:
    // A picture-in-picture video: its placement and the frames to draw.
    struct OverlayVideo {
        QString id;
        LayerPlacement placement;
        double opacity = 1;
        double rotation = 0;
        // Called with fill = not the placement's contain; none draws nothing.
        std::function<media::FrameSource*(bool fill)> content;
    };
    struct ForegroundItem {
        QString id;
        std::optional<QString> path;
        LayerPlacement placement;
        double opacity = 1;
        double rotation = 0;
    };
    struct Inputs {
        VideoExportOptions::Aspect aspect = VideoExportOptions::Aspect::Landscape;
        // Fit fits the main video inside its rectangle as the export does.
        VideoExportOptions::Layout layout = VideoExportOptions::Layout::Fill;
        VideoDesign design;
        std::optional<QString> backgroundPath;
        std::optional<QString> framePath;
        std::optional<QString> telopBandPath;
        std::optional<QString> topicBandPath;
        QList<KaraokeWordInput> karaokeWords;
        std::optional<double> karaokeTime;
        std::optional<QString> telopText; // none: the placeholder
        std::optional<QString> topicTitleText;
        std::optional<NormRect> videoCrop; // replaces the video layer's crop
        QList<ForegroundItem> foregroundItems;
        QList<OverlayVideo> videoOverlays;
        // The main video's frames for fill = not contain; none draws the placeholder.
        std::function<media::FrameSource*(bool fill)> videoContent;
    };

    static const QString kTelopPlaceholder; // "ここに字幕が入ります"

    explicit DesignCompositeView(CaptionRasterizer rasterizer, QWidget* parent = nullptr);
    ~DesignCompositeView() override;

    // Recomposes from new inputs; the view keeps no project state beyond them.
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    // The box for an offered size: the largest of the aspect's ratio, 0 × 0 for an
    // empty size.
    static QSizeF boxSize(const QSizeF& available, VideoExportOptions::Aspect aspect);
    // The box in this view's coordinates, centred.
    QRectF boxRect() const;
    // A picture file, uncached, read with an allocation limit; nothing when missing
    // or not a picture. Any thread.
    static std::optional<QImage> loadImage(const std::optional<QString>& path);

    // The caption identity keys: a new key replaces the caption and replays its entrance.
    static QString telopKey(const QString& text, const TelopStyle& style);
    static QString topicKey(const QString& text, const TelopStyle& style);
    AnimatedCaptionView* telopView() const { return m_telop; }
    AnimatedCaptionView* topicView() const { return m_topic; }
    // The video crop drawn now (it glides to a new one with a smooth focus transition).
    NormRect shownVideoCrop() const;
    // True while background, frame and item images are still decoding.
    bool isLoadingImages() const;
    // Layers as drawn now: after a change of a caption's text they glide to their new
    // poses (the video's crop keeps its own glide).
    LayerGlide::Pose shownVideo() const;
    LayerGlide::Pose shownOverlay(int index) const;
    LayerGlide::Pose shownItem(int index) const;
    QVariantAnimation& layoutGlide() { return m_glide.animation(); }
    // The layers under the items are composed in bands of rows on several threads
    // (tests, benchmarks: off composes them with one painter); how many bands the last
    // composition had, 1 for one painter.
    void setComposeInBands(bool on) { m_composeInBands = on; }
    int composedBands() const { return m_lastBands; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct LoadedImage {
        std::optional<QString> path;
        QImage image;
        bool loading = false;
    };

    void loadLayerImage(LoadedImage& slot, const std::optional<QString>& path);
    void refreshCaptions();
    void placeCaptions();
    void updateVideoCrop();
    void updateGlide(bool textChanged);
    void bindSources();
    // Inputs that differ from the shown ones only in where the items are drawn.
    bool movesOnlyItems(const Inputs& next) const;
    // Where the items that differ between before and after are drawn now, in this view;
    // an item's reach in the box.
    QRegion itemsReach(
        const QList<ForegroundItem>& before, const QList<ForegroundItem>& after) const;
    static QRectF itemReach(const PlacedLayer& layer);
    QList<qint64> baseKey(const QSize& pixels) const;
    // One layer under the items, with the picture it draws: worked out on the main
    // thread (frame sources, the image cache), then painted on any thread.
    struct BaseLayer {
        PlacedLayer placed;
        QSizeF natural; // the content's size the placement is worked out for
        QImage image;
        QRectF target; // where the image lands; only its corner when atPoint
        double opacity = 1;
        bool smooth = true;
        bool atPoint = false; // drawn at its own size (the missing-video symbol)
    };
    struct BasePlan {
        QSizeF size;
        QColor deep; // the backdrop's gradient
        QColor night;
        QList<BaseLayer> layers; // bottom first
        QPainterPath corners; // cut out at the end; empty: none
    };
    BasePlan basePlan(const QSizeF& size);
    // One layer as the plan paints it; in strips on the main thread (drawImageInStrips).
    // Any thread.
    static void paintLayer(QPainter& painter, const BaseLayer& layer, bool inStrips = false);
    // Paints the plan's layers [from, to) (to < 0: to the end), the backdrop first when
    // from is 0 and the corners last when to is the end; with a backdrop picture that
    // picture is copied in instead of filling the gradient. Any thread.
    static void paintPlan(QPainter& painter, const BasePlan& plan, const QImage& backdrop,
        qsizetype from = 0, qsizetype to = -1);
    static void cutCorners(QPainter& painter, const QPainterPath& corners);
    const QImage& backdrop(const BasePlan& plan, const QSize& pixels);
    bool composesInBands(int rows, qreal ratio) const;
    // Composes the layers under the items into the base, its corners cut.
    void composeBase(const QSizeF& size);
    // Composes the plan's layers into a picture of the base's size, corners left whole.
    // Any thread, this one waiting.
    void composeBase(BasePlan plan, QImage& into);
    // The window's pixels under the box, to compose into in place of the base; null
    // where a copy of the base would not land on them exactly or would not cover the
    // whole box in this paint.
    QImage windowRows(const QPainter& painter, const QRegion& painted, const QSize& pixels) const;
    // Composes into those pixels what copying the plan's base there would leave. Any
    // thread, this one waiting.
    void composeInWindow(const BasePlan& plan, QImage& rows);
    struct ItemLayer {
        BaseLayer layer;
        bool inCorner = false; // clipped by the box's round outline, else by the box
    };
    QList<ItemLayer> itemLayers(const QSizeF& size);
    // The items over the base, then the box's outline. Any thread.
    static void paintItems(QPainter& painter, const QSizeF& size, const QList<ItemLayer>& items);
    static void paintOutline(QPainter& painter, const QSizeF& size, const QColor& ink);
    bool copiesBase(const QPainter& painter, const QPointF& at) const;
    // Whether a base of that size and pixel ratio, drawn at `at`, may be copied.
    bool copiesBaseOf(
        const QPainter& painter, const QPointF& at, const QSize& pixels, qreal ratio) const;
    void drawBase(QPainter& painter, const QPointF& at) const;
    std::optional<BaseLayer> imageLayer(const PlacedLayer& layer, const QString& key,
        const QImage& image, double opacity, bool moving);
    std::optional<BaseLayer> videoLayer(const PlacedLayer& layer, media::FrameSource* source,
        double opacity, bool placeholder, bool moving);

    CaptionRasterizer m_rasterizer;
    Inputs m_inputs;
    LoadedImage m_background;
    LoadedImage m_frame;
    QList<bool> m_itemPresent; // per foreground item: its file exists
    // The decoded pictures of the items shown, by path, whatever the shared cache keeps.
    QHash<QString, QImage> m_itemImages;
    // Guarded: the caller may drop a player while this view is hidden.
    QPointer<media::FrameSource> m_videoSource;
    QList<QPointer<media::FrameSource>> m_overlaySources;
    QList<QPointer<media::FrameSource>> m_bound;
    AnimatedCaptionView* m_telop = nullptr;
    AnimatedCaptionView* m_topic = nullptr;
    QString m_telopKey;
    QString m_topicKey;
    NormRect m_cropFrom;
    NormRect m_cropTo;
    bool m_hasCrop = false;
    QVariantAnimation m_cropAnimation;
    // Targets in this order: background, video, frame, overlays, items.
    LayerGlide m_glide;
    bool m_hasInputs = false;
    // The layers under the items, composed once per change of what they show.
    QImage m_base;
    QList<qint64> m_baseKey;
    bool m_composeInBands = true;
    int m_lastBands = 0;
    // The backdrop's gradient at the base's size, for copying into bands.
    QImage m_backdrop;
    QSizeF m_backdropSize;
    QColor m_backdropDeep;
    QColor m_backdropNight;
    bool m_baseOpaque = false; // but for the cut corners
    QPainterPath m_corners; // the parts of the box outside its round outline
    QSizeF m_cornersSize;
};
