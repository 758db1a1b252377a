#pragma once

#include "editor/blocks/BlockStrip.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class StripEdgeZoomView;
class QWidget;

// The waveform strip of the speech rows: the block's stretch of the recording with
// a second of context on each side, the kept range, the neighbours' boundaries, two
// trim handles that snap onto those boundaries, an edge zoom while a handle moves
// and the playhead of the playing block. Peaks come from the shared cache; a load
// that a newer one superseded is dropped. Main thread.
class BlockWaveformStrip final : public BlockStrip
{
public:
    static constexpr double kContextSeconds = 1.0;
    static constexpr double kZoomSpan = 1.2;
    static constexpr double kSnapThreshold = 0.12;
    static constexpr int kBins = 140;
    static constexpr int kZoomBins = 120;
    static constexpr double kHandleWidth = 5;
    static constexpr double kHandleHeight = 28;
    static constexpr double kHandleSlop = 10;
    static constexpr double kDragDistance = 10;

    // The edge zoom floats over host's window; host is the list's viewport.
    explicit BlockWaveformStrip(QWidget* host = nullptr);
    ~BlockWaveformStrip() override;

    void paint(QPainter& painter, const QRectF& rect, const BlockStripInput& input) override;
    bool press(const QRectF& rect, const BlockStripInput& input, QPointF position,
        TrimCallback onTrim) override;
    void move(QPointF position) override;
    void release(QPointF position) override;
    bool isHandleAt(const QRectF& rect, const BlockStripInput& input, QPointF position) override;

    // Repaints the part of a block's row between two x positions (the playhead's
    // old and new places, each step of its glide); when unset the whole row is
    // repainted.
    std::function<void(const QString& blockID, double left, double right)> requestRepaintBand;

    // What the strip shows for a block, for tests and the views around it.
    struct WindowState {
        QString key;
        double start = 0;
        double end = 1;
        QList<float> peaks;
        quint64 generation = 0;
    };
    std::optional<WindowState> windowOf(const QString& blockID) const;
    bool isDragging() const;
    // Where the playing block's playhead is drawn now (strip coordinates).
    std::optional<double> playheadX() const;
    std::optional<double> zoomEdgeTime() const;
    const QList<float>& zoomPeaks() const { return m_zoomPeaks; }
    StripEdgeZoomView* edgeZoom() const;

    // Changes whenever the block, the file or a block edge in tenths of a second does.
    static QString windowTaskKey(const TranscriptBlock& block, const QString& audioPath);
    // t, or target when it lies strictly closer than threshold.
    static double snapped(double t, std::optional<double> target, double threshold);

private:
    struct Drag;
    struct Layout {
        double startX = 0;
        double endX = 0;
        QRectF startHandle;
        QRectF endHandle;
    };
    Layout layoutOf(const QRectF& rect, const WindowState& window, const TranscriptBlock& block,
        double startDelta, double endDelta) const;
    WindowState& windowFor(const BlockStripInput& input);
    void updateEdgeZoom(double t);
    void showEdgeZoom();
    void watchClock(PlaybackClock* clock);
    void onClockTick();
    void playheadMoved(std::optional<double> from, std::optional<double> to);
    void repaint(const QString& blockID);

    QPointer<QWidget> m_host;
    std::unique_ptr<QObject> m_context; // continuations die with the strip
    QHash<QString, WindowState> m_windows;
    quint64 m_nextGeneration = 1;
    std::unique_ptr<Drag> m_drag;
    std::optional<double> m_zoomEdgeTime;
    QList<float> m_zoomPeaks;
    double m_zoomStart = 0;
    double m_zoomEnd = 1;
    quint64 m_zoomGeneration = 0;
    QPointer<StripEdgeZoomView> m_zoomView;
    QPointer<PlaybackClock> m_clock;
    // The playing block's strip as last painted; m_glide holds where its playhead is.
    struct PlayheadSpot {
        QString blockID;
        QRectF rect;
        double windowStart = 0;
        double windowDuration = 0;
        bool operator==(const PlayheadSpot&) const = default;
    };
    std::optional<PlayheadSpot> m_playhead;
    class PlayheadGlide* m_glide = nullptr;
    bool m_quietGlide = false; // placing it while painting asks for no repaint
};
