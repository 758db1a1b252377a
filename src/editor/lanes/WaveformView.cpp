/*
 * Keeps a recording's peaks and markers as a ready-made pixmap and turns presses on it into a seek
 * or a slow scrub. A new path, or the view being shown, leads to reload, which gets the peaks in
 * the background; its continuation stores them with the duration, hands the duration to the
 * playhead and redraws the pixmap. Until a positive duration has arrived, presses do nothing and
 * no playhead line is placed. The playhead is a child widget that turns clock time into an x
 * position and lets a glide object move it there.
 */
#include "editor/lanes/WaveformView.h"

#include "audio/PlaybackClock.h"
#include "editor/blocks/PeakBars.h"
#include "editor/blocks/PeakCache.h"
#include "editor/blocks/PlayheadGlide.h"
#include "editor/lanes/ScrubZoomView.h"
#include "editor/lanes/WaveformPeaks.h"
#include "ui/AppTheme.h"
#include "ui/ThemeColors.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

WaveformView::WaveformView(PlaybackClock& clock, double scrubWindowSeconds, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_scrubWindowSeconds(scrubWindowSeconds)
{
    setObjectName(QStringLiteral("waveform"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumHeight(20);
    m_playhead = new WaveformPlayhead(clock, this);
}

WaveformView::~WaveformView()
{
    // The close-up is a child of the top-level window, so it would outlive this view if it were
    // not deleted here. If the window went first, the QPointer is already null and the delete does
    // nothing.
    delete m_zoom.data();
}

void WaveformView::setFilePath(const QString& path)
{
    // The identity is compared as well as the path, so a file rewritten under the same name is
    // read again.
    if (path == m_filePath && m_loadedIdentity == PeakCache::fileIdentity(path))
        return;
    m_filePath = path;
    reload();
}

void WaveformView::setMarkers(const QList<Marker>& markers)
{
    if (markers == m_markers)
        return;
    m_markers = markers;
    redrawPicture();
}

void WaveformView::reload()
{
    if (m_filePath.isEmpty())
        return;
    const auto identity = PeakCache::fileIdentity(m_filePath);
    if (!identity)
        return; // no file: nothing changes
    if (identity == m_loadedIdentity)
        return;
    // Each request takes a new number and its continuation compares it with the current one. If
    // request 1 finishes after request 2 has begun, 1 is not 2, so its result is dropped and
    // m_loading stays true until request 2 ends. The old peaks stay on screen meanwhile.
    const quint64 generation = ++m_generation;
    const QString path = m_filePath;
    m_loading = true;
    // Passing this as the context runs the continuation in the view's own thread, where widgets
    // may be touched, and keeps it from running once the view is destroyed.
    cachedPeaks(path, kBuckets)
        .then(this, [this, generation, identity](const std::optional<WaveformPeaks>& result) {
            // A read for a file the view no longer shows is dropped.
            if (generation != m_generation)
                return;
            m_loading = false;
            if (!result) {
                // Unreadable: the state stays, the next showing tries again.
                Q_EMIT peaksLoaded();
                return;
            }
            m_peaks = result->peaks;
            m_duration = result->duration;
            // This identity was taken before the read began. If the file changed during the read,
            // the next reload sees a different identity and reads again.
            m_loadedIdentity = identity;
            m_playhead->setDuration(m_duration);
            redrawPicture();
            Q_EMIT peaksLoaded();
        });
}

double WaveformView::timeAt(double x, double width) const
{
    if (width <= 0)
        return 0;
    // The pointer can leave the widget while the button is down, so x may be negative or beyond
    // the width. With 3600 s across 1200 px, x = 600 gives 1800 s, x = -5 gives 0 and x = 1300
    // gives 3600.
    return std::min(m_duration, std::max(0.0, x / width * m_duration));
}

WaveformView::ZoomSlice WaveformView::zoomSlice(
    const QList<float>& peaks, double duration, double t, double windowSeconds)
{
    ZoomSlice slice;
    // Near the start the window slides rather than shrinks: t = 5 with 20 s gives 0 to 20. Near
    // the end it is cut short: t = 3595 of 3600 gives 3585 to 3600.
    slice.start = std::max(0.0, t - windowSeconds / 2);
    slice.end = std::min(duration, slice.start + windowSeconds);
    const qsizetype n = peaks.size();
    // Keeps the divisions below from dividing by zero when the duration is 0.
    const double d = std::max(0.001, duration);
    const qsizetype i0 = qsizetype(double(n) * slice.start / d);
    // At least one peak is taken even when the window is narrower than a bucket, and never one
    // past the end. With 2400 peaks over 3600 s, 1790 to 1810 s gives i0 = 1193 and i1 = 1206, so
    // 13 peaks. With no peaks both indexes are 0 and the slice stays empty.
    const qsizetype i1 = std::min(n, std::max(i0 + 1, qsizetype(double(n) * slice.end / d)));
    if (i0 < i1 && i0 >= 0)
        slice.peaks = peaks.mid(i0, i1 - i0);
    return slice;
}

void WaveformView::redrawPicture()
{
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in widget coordinates: at a ratio of 2, a
    // view of 1200 by 60 gets 2400 by 120 pixels.
    m_picture = QPixmap(size() * dpr);
    m_picture.setDevicePixelRatio(dpr);
    m_picture.fill(Qt::transparent);
    QPainter p(&m_picture);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(background, colors::themeInsetFill());

    // Peaks above full scale give bars taller than the view; they are not clamped.
    const PeakBars bars = PeakBars::build(m_peaks, QRectF(rect()), 0.5, 0.5);
    // Without antialiasing the thin bars keep hard edges; it is turned on again for the marker
    // lines.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(bars.context, withOpacity(colors::themeAccentLight(), 55));
    p.setRenderHint(QPainter::Antialiasing);
    if (m_duration > 0) {
        for (const Marker& m : m_markers) {
            const double lineWidth = m.kind == MarkerKind::Topic ? 2.5 : 2.0;
            p.fillRect(QRectF(m.time / m_duration * w, 0, lineWidth, h),
                colors::markerColor(enumText(m.kind)));
        }
    }
    p.end();
    update();
}

void WaveformView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The kept picture holds the colours of the theme it was drawn in.
    if (event->type() == QEvent::PaletteChange) {
        redrawPicture();
        update();
    }
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void WaveformView::resizeEvent(QResizeEvent*)
{
    // The line's x is a share of the view's width, so the unchanged duration is passed again to
    // make the playhead work out its place anew.
    m_playhead->setDuration(m_duration);
    redrawPicture();
}

void WaveformView::showEvent(QShowEvent*)
{
    // Also the retry after a failed read; when the loaded identity still matches, reload returns
    // at once.
    reload();
}

void WaveformView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    change(event);
}

void WaveformView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        change(event);
}

void WaveformView::change(const QMouseEvent* event)
{
    const double w = width();
    if (m_duration <= 0 || w <= 0)
        return;
    const double x = event->position().x();
    if (!m_pressBeganAt) {
        m_pressBeganAt = qint64(event->timestamp());
        m_pressStartX = x;
    }
    // No timer runs, so the hold is measured when a mouse event arrives. Pressed at 1000 ms, a
    // move at 1200 ms (0.2 s) is ignored and one at 1400 ms (0.4 s) starts the scrub. From then on
    // m_isScrubbing lets every move through.
    const double held = double(qint64(event->timestamp()) - *m_pressBeganAt) / 1000.0;
    if (!m_isScrubbing && !(held > kHoldSeconds))
        return;
    const double anchor = timeAt(m_pressStartX, w);
    m_isScrubbing = true;
    // Movement is counted from the press point, and a full width is worth the scrub window, not
    // the recording. With 1000 px, a 20 s window and 3600 s, a press at x = 500 anchors at 1800 s
    // and 50 px to the right gives 1801 s.
    m_scrubTime = std::min(
        m_duration, std::max(0.0, (x - m_pressStartX) / w * m_scrubWindowSeconds + anchor));
    showScrubZoom();
}

void WaveformView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const double w = width();
    if (m_duration > 0 && w > 0 && onSeek) {
        const double time
            = m_isScrubbing && m_scrubTime ? *m_scrubTime : timeAt(event->position().x(), w);
        // The time is copied before the press state is cleared, so onSeek runs with the scrub over
        // and the close-up hidden.
        endPress();
        onSeek(time);
        return;
    }
    endPress();
}

void WaveformView::endPress()
{
    m_pressBeganAt.reset();
    m_isScrubbing = false;
    m_scrubTime.reset();
    if (m_zoom)
        m_zoom->hide();
}

void WaveformView::showScrubZoom()
{
    if (!m_scrubTime || m_duration <= 0)
        return;
    QWidget* top = window();
    if (!m_zoom)
        m_zoom = new ScrubZoomView(top);
    const ZoomSlice slice = zoomSlice(m_peaks, m_duration, *m_scrubTime, m_scrubWindowSeconds);
    m_zoom->setState(slice.peaks, slice.start, slice.end, *m_scrubTime);
    // The view's width less 16, kept within 40 to 360: a 300 px view gives 284, a 1000 px view
    // gives 360.
    const int zoomWidth = std::max(40, std::min(360, width() - 16));
    m_zoom->resize(zoomWidth, m_zoom->height());
    const QPoint centre = mapTo(top, QPoint(width() / 2, 8));
    m_zoom->move(centre.x() - zoomWidth / 2, centre.y() - m_zoom->height() / 2);
    m_zoom->raise();
    m_zoom->show();
}

WaveformPlayhead::WaveformPlayhead(PlaybackClock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("waveformPlayhead"));
    // Presses on the line must reach the waveform beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_glide = new PlayheadGlide(this);
    m_glide->onMove = [this](std::optional<double>, std::optional<double> to) { place(to); };
    connect(&clock, &PlaybackClock::sourceTimeChanged, this, [this] { follow(); });
}

void WaveformPlayhead::setDuration(double duration)
{
    m_duration = duration;
    follow();
}

std::optional<double> WaveformPlayhead::lineX() const
{
    const double t = m_clock.sourceTime();
    // At time 0 there is no line; a time past the end is pinned to the right edge below.
    if (!(m_duration > 0) || !(t > 0) || !parentWidget())
        return std::nullopt;
    return std::min(1.0, t / m_duration) * parentWidget()->width();
}

std::optional<double> WaveformPlayhead::drawnX() const
{
    return m_glide->current();
}

void WaveformPlayhead::follow()
{
    const auto x = lineX();
    if (!x)
        hide();
    m_glide->setTarget(x);
}

void WaveformPlayhead::place(std::optional<double> x)
{
    // The widget is only as wide as the line and its glow; moving it repaints the
    // strip it leaves (from the parent's picture) and the one it enters.
    if (!x || !parentWidget()) {
        hide();
        return;
    }
    // For x = 300.7 the widget starts at 296 and is 11 px wide. The line is then at 4.7 inside it
    // and the widest glow ends at 10.2, so nothing is cut off.
    setGeometry(int(std::floor(*x)) - kGlow, 0, 2 * kGlow + 3, parentWidget()->height());
    show();
    // A step from 300.2 to 300.7 leaves the geometry unchanged, so the repaint has to be asked
    // for.
    update();
}

void WaveformPlayhead::paintEvent(QPaintEvent*)
{
    const auto x = m_glide->current();
    if (!x)
        return;
    QPainter p(this);
    const double local = *x - pos().x();
    QColor glow = colors::brandCoral();
    // The strips overlap, widest and faintest first, so the glow builds up towards the line: alpha
    // goes from 0.036 at i = 4 to 0.144 at i = 1.
    for (int i = kGlow; i >= 1; --i) {
        glow.setAlphaF(0.8f * 0.18f * float(kGlow - i + 1) / float(kGlow));
        p.fillRect(QRectF(local - i, 0, 1.5 + 2 * i, height()), glow);
    }
    p.fillRect(QRectF(local, 0, 1.5, height()), colors::brandCoral());
}
