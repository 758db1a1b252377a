/*
 * Draws a block's waveform and turns a press, move and release on its trim handles into a trim
 * callback. Painting looks up the block's time window, loads peaks when its key changes, and maps
 * seconds to points with the same layout that hit testing uses, so a handle is grabbed where it is
 * drawn. A press on a handle creates m_drag, moves store edge deltas in it for painting to add,
 * and release consumes it and reports the new edge. Clock ticks reach the screen through m_glide,
 * which asks for repaints as the line moves. Peak continuations and the clock connection hang on
 * m_context and end with it.
 */
#include "editor/blocks/BlockWaveformStrip.h"

#include "audio/PlaybackClock.h"
#include "editor/blocks/PeakBars.h"
#include "editor/blocks/PlayheadGlide.h"
#include "editor/blocks/ShapePictures.h"
#include "editor/blocks/StripEdgeZoomView.h"
#include "editor/blocks/StripPeaks.h"
#include "editor/blocks/StripPlayhead.h"
#include "ui/AppTheme.h"
#include "ui/ThemeColors.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace
{

// Strips remembered by block; past this the old ones are forgotten (their peaks
// stay in the shared cache).
constexpr qsizetype kMaxWindows = 4096;

// Whole tenths, cut toward zero: 12.37 gives "123", as does 12.34. The clamp keeps the product
// inside qint64, and a non-finite time counts as 0, since converting either would be undefined.
QString tenths(double seconds)
{
    return QString::number(
        qint64(std::isfinite(seconds) ? std::clamp(seconds, -1e12, 1e12) * 10 : 0.0));
}

} // namespace

// The gesture's own copy of the row as it was at the press, so later moves do not depend on the
// row's input or on m_windows, which may be cleared meanwhile.
struct BlockWaveformStrip::Drag {
    QString blockID;
    TranscriptBlock block;
    QString audioPath;
    std::optional<double> prevEnd;
    std::optional<double> nextStart;
    QRectF rect;
    double secondsPerPoint = 0;
    QPointF pressAt;
    bool startHandle = true;
    // Stays false until the pointer has travelled kDragDistance; a press released before that
    // trims nothing.
    bool dragging = false;
    TrimCallback onTrim;
    // Seconds added to the block's edges while painting; just the grabbed handle's delta changes,
    // the other stays 0.
    double startDelta = 0;
    double endDelta = 0;
};

BlockWaveformStrip::BlockWaveformStrip(QWidget* host)
    : m_host(host)
    , m_context(std::make_unique<QObject>())
    , m_glide(new PlayheadGlide(m_context.get()))
{
    m_glide->onMove = [this](std::optional<double> from, std::optional<double> to) {
        playheadMoved(from, to);
    };
}

BlockWaveformStrip::~BlockWaveformStrip()
{
    // No smart pointer owns the zoom view. The QPointer reads null if it was destroyed earlier,
    // and deleting null does nothing.
    delete m_zoomView.data();
}

QString BlockWaveformStrip::windowTaskKey(const TranscriptBlock& block, const QString& audioPath)
{
    return block.id + QLatin1Char('-') + tenths(block.start) + QLatin1Char('-') + tenths(block.end)
        + QLatin1Char('-')
        + (audioPath.isEmpty() ? QString() : QFileInfo(audioPath).fileName())
        // The full path too: two files of one name in different packages.
        + QLatin1Char('-') + audioPath;
}

double BlockWaveformStrip::snapped(double t, std::optional<double> target, double threshold)
{
    // Strictly closer: with a threshold of 0.12, 4.95 becomes a target of 5.0, while 4.8 stays.
    if (target && std::abs(t - *target) < threshold)
        return *target;
    return t;
}

std::optional<BlockWaveformStrip::WindowState> BlockWaveformStrip::windowOf(
    const QString& blockID) const
{
    // A plain lookup: asking about an unknown block neither adds an entry nor starts a load.
    const auto it = m_windows.constFind(blockID);
    if (it == m_windows.constEnd())
        return std::nullopt;
    return *it;
}

bool BlockWaveformStrip::isDragging() const
{
    return m_drag && m_drag->dragging;
}

std::optional<double> BlockWaveformStrip::playheadX() const
{
    return m_playhead ? m_glide->current() : std::nullopt;
}

std::optional<double> BlockWaveformStrip::zoomEdgeTime() const
{
    return m_zoomEdgeTime;
}

StripEdgeZoomView* BlockWaveformStrip::edgeZoom() const
{
    return m_zoomView.data();
}

void BlockWaveformStrip::repaint(const QString& blockID)
{
    if (requestRepaint)
        requestRepaint(blockID);
}

// Finds or creates the block's window and starts a load when its key changed. The reference points
// into m_windows, so it must not be kept across a call that may insert another block.
BlockWaveformStrip::WindowState& BlockWaveformStrip::windowFor(const BlockStripInput& input)
{
    const QString& id = input.block.id;
    const QString key = windowTaskKey(input.block, input.audioPath);
    // Loads still running for forgotten blocks find no entry, or one with another generation, and
    // are dropped.
    if (m_windows.size() >= kMaxWindows && !m_windows.contains(id))
        m_windows.clear();
    WindowState& w = m_windows[id];
    // Edges that move within the same tenth keep the window and its peaks; layoutOf still places
    // them by their exact times.
    if (w.key == key)
        return w;
    w.key = key;
    if (input.audioPath.isEmpty())
        return w;
    // The old peaks stay drawn across the new window until the new ones arrive; a
    // result whose load was superseded is dropped.
    w.start = std::max(0.0, input.block.start - kContextSeconds);
    // A block from 5 to 8 s gets the window 4 to 9 s; one that starts at 0.4 s gets a window from
    // 0.
    w.end = input.block.end + kContextSeconds;
    // The counter is shared by all blocks, so an entry that was cleared and made again cannot
    // match a load of its predecessor. It starts at 1, leaving 0 to entries that never loaded.
    w.generation = m_nextGeneration++;
    const quint64 generation = w.generation;
    cachedStripPeaks(input.audioPath, kBins, w.start, w.end)
        .then(m_context.get(), [this, id, generation](const QList<float>& peaks) {
            // Looked up again by id, because the entry may have moved or gone since the load
            // began.
            const auto it = m_windows.find(id);
            if (it == m_windows.end() || it->generation != generation)
                return;
            it->peaks = peaks;
            repaint(id);
        });
    return w;
}

// Maps seconds to points. startX and endX count from the strip's left edge, while the handle
// rectangles are in the coordinates of rect. With a window of 4 to 9 s, a block of 5 to 8 s and a
// width of 500, startX is 100 and endX 400. The floor on d prevents a division by zero.
BlockWaveformStrip::Layout BlockWaveformStrip::layoutOf(const QRectF& rect,
    const WindowState& window, const TranscriptBlock& block, double startDelta,
    double endDelta) const
{
    const double w = rect.width();
    const double h = rect.height();
    const double d = std::max(0.001, window.end - window.start);
    Layout l;
    l.startX = (block.start + startDelta - window.start) / d * w;
    l.endX = (block.end + endDelta - window.start) / d * w;
    const auto handle = [&](double cx) {
        return QRectF(rect.left() + cx - kHandleWidth / 2, rect.top() + h / 2 - kHandleHeight / 2,
            kHandleWidth, kHandleHeight);
    };
    // The start handle's centre stays at least 5 points from the left edge and the end handle's at
    // least 5 from the right. startX and endX are left unclamped, so the kept range still shows
    // the true edges.
    l.startHandle = handle(std::max(5.0, l.startX));
    l.endHandle = handle(std::min(w - 5, l.endX));
    return l;
}

void BlockWaveformStrip::paint(QPainter& p, const QRectF& rect, const BlockStripInput& input)
{
    watchClock(input.clock);
    const WindowState& window = windowFor(input);
    // Deltas apply to the dragged block alone; other rows are drawn from their stored times.
    const bool dragged = m_drag && m_drag->dragging && m_drag->blockID == input.block.id;
    const Layout l = layoutOf(rect, window, input.block, dragged ? m_drag->startDelta : 0,
        dragged ? m_drag->endDelta : 0);
    const double w = rect.width();
    const double h = rect.height();
    const double d = std::max(0.001, window.end - window.start);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    drawShape(p, rect, 8, colors::themeInsetFill(), Qt::transparent, 0);

    // Bars: context and kept ones, each one filled path.
    const PeakBars bars
        = PeakBars::build(window.peaks, rect, 0.4, 0.4, 2.2, 1.0, std::pair { l.startX, l.endX });
    // The range given to build already includes the drag deltas, so bars change sides as a handle
    // moves.
    p.fillPath(bars.context, colors::themeInk(13));
    p.fillPath(bars.kept, withOpacity(colors::themeAccentLight(), 65));

    // The kept range.
    const QRectF keptRect(rect.left() + l.startX, rect.top(), std::max(2.0, l.endX - l.startX), h);
    // The rectangle is at least 2 points wide, which keeps it visible when the edges meet or
    // cross.
    p.fillRect(keptRect, withOpacity(colors::themeAccentLight(), 12));
    p.setPen(QPen(withOpacity(colors::themeAccentLight(), 35), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(keptRect.adjusted(0.5, 0.5, -0.5, -0.5));

    // The neighbours' boundaries.
    for (const std::optional<double>& mark : { input.prevEnd, input.nextStart }) {
        // A neighbour's boundary outside the window, more than the second of context away, has no
        // place on the strip.
        if (mark && *mark >= window.start && *mark <= window.end) {
            const double x = (*mark - window.start) / d * w;
            p.fillRect(QRectF(rect.left() + x - 0.75, rect.top(), 1.5, h),
                withOpacity(colors::brandAmber(), 70));
        }
    }

    // The playhead of the playing block; its place is remembered for the clock's ticks,
    // which glide it from there. A new block or window puts it in place at once.
    if (input.isCurrent) {
        const PlayheadSpot spot { input.block.id, rect, window.start, d };
        // An unchanged spot leaves the glide alone. Each glide step asks for a repaint, so jumping
        // on every paint would cut the glide off at its first step.
        if (!m_playhead || !(*m_playhead == spot)) {
            m_playhead = spot;
            std::optional<double> x;
            if (input.clock)
                x = StripPlayhead::position(input.clock->sourceTime(), window.start, d, w);
            m_quietGlide = true;
            // jumpTo calls onMove, and so playheadMoved, before it returns; the flag stops that
            // call from asking for a repaint in the middle of this one.
            m_glide->jumpTo(x);
            m_quietGlide = false;
        }
        if (const auto x = m_glide->current())
            StripPlayhead::paint(p, rect, *x);
    } else if (m_playhead && m_playhead->blockID == input.block.id) {
        // Reached just for the block that holds the spot, so rows may be painted in any order:
        // once a new current block has taken it, the old one clears nothing.
        m_playhead.reset();
        m_quietGlide = true;
        m_glide->jumpTo(std::nullopt);
        m_quietGlide = false;
    }

    // Handles with their glow.
    for (const QRectF& handle : { l.startHandle, l.endHandle }) {
        QPainterPath glow;
        glow.addRoundedRect(handle.adjusted(-1.5, -1.5, 1.5, 1.5), 4, 4);
        p.fillPath(glow, withOpacity(colors::themeAccent(), 25));
        QPainterPath body;
        body.addRoundedRect(handle, 3, 3);
        p.fillPath(body, colors::themeAccentLight());
    }

    p.setPen(QPen(colors::themeInk(8), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.restore();
}

bool BlockWaveformStrip::isHandleAt(
    const QRectF& rect, const BlockStripInput& input, QPointF position)
{
    // Reads the stored window without windowFor, so hovering starts no load. A block that has no
    // entry yet is laid out with the default window.
    const auto it = m_windows.constFind(input.block.id);
    const WindowState window = it == m_windows.constEnd() ? WindowState() : *it;
    const Layout l = layoutOf(rect, window, input.block, 0, 0);
    const auto grown = [](const QRectF& r) {
        return r.adjusted(-kHandleSlop, -kHandleSlop, kHandleSlop, kHandleSlop);
    };
    // The slop grows a 5 by 28 handle to a target of 25 by 48 points.
    return grown(l.startHandle).contains(position) || grown(l.endHandle).contains(position);
}

bool BlockWaveformStrip::press(
    const QRectF& rect, const BlockStripInput& input, QPointF position, TrimCallback onTrim)
{
    // Brings the window up to date with the input before the handles are placed from it.
    const WindowState& window = windowFor(input);
    const Layout l = layoutOf(rect, window, input.block, 0, 0);
    const auto grown = [](const QRectF& r) {
        return r.adjusted(-kHandleSlop, -kHandleSlop, kHandleSlop, kHandleSlop);
    };
    const bool onStart = grown(l.startHandle).contains(position);
    const bool onEnd = grown(l.endHandle).contains(position);
    if (!onStart && !onEnd)
        return false;
    auto drag = std::make_unique<Drag>();
    drag->blockID = input.block.id;
    drag->block = input.block;
    drag->audioPath = input.audioPath;
    drag->prevEnd = input.prevEnd;
    drag->nextStart = input.nextStart;
    drag->rect = rect;
    // Fixed for the whole gesture: a 5 s window across 500 points gives 0.01 s per point. Both
    // floors keep the ratio finite and above zero.
    drag->secondsPerPoint
        = std::max(0.001, window.end - window.start) / std::max(1.0, rect.width());
    drag->pressAt = position;
    // Overlapping hit areas (a short block): the nearer handle.
    drag->startHandle = onStart
        && (!onEnd
            || std::abs(position.x() - l.startHandle.center().x())
                <= std::abs(position.x() - l.endHandle.center().x()));
    drag->onTrim = std::move(onTrim);
    m_drag = std::move(drag);
    return true;
}

void BlockWaveformStrip::move(QPointF position)
{
    if (!m_drag)
        return;
    Drag& drag = *m_drag;
    // The distance counts until it is first reached; after that the drag goes on even when the
    // pointer returns to where it was pressed.
    if (!drag.dragging && QLineF(drag.pressAt, position).length() < kDragDistance)
        return;
    drag.dragging = true;
    // Measured from the press, not from the last move, so errors do not add up and a snapped edge
    // can come loose again. At 0.01 s per point, 12 points left moves a start of 5.0 to 4.88; with
    // prevEnd at 4.8 it snaps there and startDelta is -0.2.
    const double shift = (position.x() - drag.pressAt.x()) * drag.secondsPerPoint;
    double t = 0;
    if (drag.startHandle) {
        t = snapped(drag.block.start + shift, drag.prevEnd, kSnapThreshold);
        drag.startDelta = t - drag.block.start;
    } else {
        t = snapped(drag.block.end + shift, drag.nextStart, kSnapThreshold);
        drag.endDelta = t - drag.block.end;
    }
    // Comes after the delta is stored, because showEdgeZoom reads both deltas.
    updateEdgeZoom(t);
    repaint(drag.blockID);
}

void BlockWaveformStrip::release(QPointF position)
{
    if (!m_drag)
        return;
    // Taken out of m_drag first, so the repaint and the callback below already see no drag, while
    // this copy keeps the snapshot and the callback alive.
    const std::unique_ptr<Drag> drag = std::move(m_drag);
    if (!drag->dragging)
        return;
    // Worked out from the release position, which may differ from that of the last move.
    const double shift = (position.x() - drag->pressAt.x()) * drag->secondsPerPoint;
    // Clearing the edge time also makes a zoom load that is still running drop its result.
    m_zoomEdgeTime.reset();
    m_zoomPeaks.clear();
    if (m_zoomView)
        m_zoomView->hide();
    repaint(drag->blockID);
    if (!drag->onTrim)
        return;
    // Exactly one edge is passed; the empty one marks the edge that was not dragged.
    if (drag->startHandle)
        drag->onTrim(
            snapped(drag->block.start + shift, drag->prevEnd, kSnapThreshold), std::nullopt);
    else
        drag->onTrim(
            std::nullopt, snapped(drag->block.end + shift, drag->nextStart, kSnapThreshold));
}

// Needs a live m_drag, which move guarantees. Peaks are loaded again when the wanted window has
// drifted far enough from the loaded one.
void BlockWaveformStrip::updateEdgeZoom(double t)
{
    const Drag& drag = *m_drag;
    m_zoomEdgeTime = t;
    // The window is centred on t but never starts before 0: t = 0.3 gives 0 to 1.2 s.
    const double s = std::max(0.0, t - kZoomSpan / 2);
    // m_zoomStart changes just on a reload, so small moves add up until they reach 0.1 s. Until
    // the first peaks arrive the list is empty and each move asks again.
    const bool keep = !m_zoomPeaks.isEmpty() && std::abs(s - m_zoomStart) < 0.1;
    if (!keep) {
        m_zoomStart = s;
        m_zoomEnd = s + kZoomSpan;
        if (!drag.audioPath.isEmpty()) {
            const quint64 generation = ++m_zoomGeneration;
            cachedStripPeaks(drag.audioPath, kZoomBins, s, s + kZoomSpan)
                .then(m_context.get(), [this, generation](const QList<float>& peaks) {
                    // Dropped once the drag ended or a newer window was asked for.
                    if (!m_zoomEdgeTime || generation != m_zoomGeneration)
                        return;
                    m_zoomPeaks = peaks;
                    showEdgeZoom();
                });
        }
    }
    // Shown without waiting for peaks, so the edge follows the pointer at once.
    showEdgeZoom();
}

void BlockWaveformStrip::showEdgeZoom()
{
    // Also reached from a finished load, when the host or the drag may be gone.
    if (!m_host || !m_drag || !m_zoomEdgeTime)
        return;
    const Drag& drag = *m_drag;
    const double t = *m_zoomEdgeTime;
    QWidget* top = m_host->window();
    // Made on first use and kept, since release merely hides it.
    if (!m_zoomView)
        m_zoomView = new StripEdgeZoomView(top);
    m_zoomView->setState(m_zoomPeaks, m_zoomStart, m_zoomEnd, drag.block.start + drag.startDelta,
        drag.block.end + drag.endDelta, t);
    const QPoint anchor
        = m_host->mapTo(top, QPoint(int(drag.rect.center().x()), int(drag.rect.top()) - 84));
    m_zoomView->showAt(anchor);
}

void BlockWaveformStrip::watchClock(PlaybackClock* clock)
{
    // Called on every paint, so the same clock must return early or each paint would add another
    // connection. A null clock leaves the watched one in place.
    if (!clock || clock == m_clock)
        return;
    if (m_clock)
        QObject::disconnect(m_clock, nullptr, m_context.get(), nullptr);
    m_clock = clock;
    QObject::connect(
        clock, &PlaybackClock::sourceTimeChanged, m_context.get(), [this] { onClockTick(); });
}

void BlockWaveformStrip::onClockTick()
{
    if (!m_playhead || !m_clock)
        return;
    const PlayheadSpot& spot = *m_playhead;
    // Uses the geometry of the last paint, so a tick needs no row input.
    m_glide->setTarget(StripPlayhead::position(
        m_clock->sourceTime(), spot.windowStart, spot.windowDuration, spot.rect.width()));
}

void BlockWaveformStrip::playheadMoved(std::optional<double> from, std::optional<double> to)
{
    // Only the playhead moves: the band between its old and new places is repainted.
    if (m_quietGlide || !m_playhead)
        return;
    const PlayheadSpot& spot = *m_playhead;
    if (!requestRepaintBand) {
        repaint(spot.blockID);
        return;
    }
    // Starts inside out, so the first position sets both sides; with no position it stays that way
    // and nothing is requested. With the strip at 20, a step from 100 to 104 gives the band 118 to
    // 128.
    double left = spot.rect.right();
    double right = spot.rect.left();
    for (const std::optional<double>& at : { from, to }) {
        if (at) {
            left = std::min(left, spot.rect.left() + *at - 2);
            right = std::max(right, spot.rect.left() + *at + 4);
        }
    }
    if (left < right)
        requestRepaintBand(spot.blockID, left, right);
}
