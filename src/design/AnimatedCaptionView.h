#pragma once

#include "design/CaptionRasterizer.h"
#include "design/KaraokeHighlight.h"
#include "design/KaraokeWordInput.h"
#include "model/VideoDesign.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// One caption on the design canvas, drawn as the exported video draws it: rasterised
// once by the caption renderer (cached process-wide by its inputs), placed by the
// export's rules inside the view (the video frame), with its band reveal, text
// entrance, karaoke highlight, emphasis motion and idle wiggle. The entrance plays
// once, when the view first appears. Interface thread.
class AnimatedCaptionView final : public QWidget
{
    Q_OBJECT
public:
    struct Slice {
        int id = 0; // index of the rectangle it was cut for
        QImage cg;
        double x = 0.0; // points from the caption's top-left corner
        double y = 0.0;
        double w = 0.0;
        double h = 0.0;
    };
    struct RenderedCaption {
        QSizeF sizePts;
        QImage band;
        QImage text; // or the karaoke base text
        QList<Slice> slices;
        QImage highlight;
        QList<KaraokeSpan> words;
        double demoDuration = 0.0;
        QList<Slice> emphasisSlices;
    };

    explicit AnimatedCaptionView(CaptionRasterizer rasterizer, QWidget* parent = nullptr);
    // A rendering it started and nobody took is called off, or waited for once begun.
    ~AnimatedCaptionView() override;

    void setText(const QString& text);
    void setTelop(const TelopStyle& telop);
    void setDesign(const VideoDesign& design);
    void setApplyEmphasis(bool applyEmphasis);
    // The file of the style's band image, when the canvas has one.
    void setBandFile(const std::optional<QString>& path);
    void setKaraokeWords(const QList<KaraokeWordInput>& words);
    void setKaraokeTime(std::optional<double> seconds);
    void setScaleFactor(double pixelsPerPoint);
    void setDemoPeriod(double seconds);
    // Wall-clock seconds for the animations; tests substitute their own clock.
    void setClock(std::function<double()> clock);

    bool shown() const { return m_shown; }
    QString cacheKey() const;
    std::optional<RenderedCaption> render() const;
    // Starts rendering the caption as it now stands (text, style and size) on a thread
    // of the pool, unless it is kept already: the next paint takes that rendering over
    // rather than starting its own, so the caller's other work runs meanwhile.
    void prepareRendering();
    // The caption's still rectangle in the view (points), without the wiggle.
    std::optional<QRectF> captionRect() const;
    // Whether frames are still being driven (an entrance running or a continuous motion).
    bool isAnimating() const { return m_frameTimer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What rendering reads, copied when it is done on another thread.
    struct RenderInputs {
        CaptionRasterizer rasterizer;
        QString text;
        TelopStyle telop;
        VideoDesign design;
        bool applyEmphasis = true;
        std::optional<QString> bandFile;
        QList<KaraokeWordInput> karaokeWords;
        double scaleFactor = 2.0;
        double demoPeriod = 2.6;
        QSize size;
    };
    RenderInputs renderInputs() const;
    static std::optional<RenderedCaption> render(const RenderInputs& in);
    std::optional<RenderedCaption> rendering() const;
    void changed();
    bool needsFrames(const RenderedCaption& caption, double elapsed) const;
    // An entrance (band or text reveal) still running.
    bool entering(const RenderedCaption& caption, double elapsed) const;
    bool movesEmphasis(const RenderedCaption& caption) const;

    RenderInputs m_in; // its size is the view's, set at each rendering
    std::optional<double> m_karaokeTime;
    std::function<double()> m_clock;
    bool m_shown = false;
    // What the caption can cover, wiggling included, when the last paint showed it
    // settled; none otherwise.
    std::optional<QRect> m_settledBounds;
    double m_shownAt = 0.0;
    QTimer m_frameTimer;
    // A rendering started by prepareRendering, with the key it was started for.
    struct Pending {
        QString key;
        QFuture<std::optional<RenderedCaption>> result;
    };
    mutable std::optional<Pending> m_pending;
};
