/*
 * Draws a slim seek bar and turns a mouse drag into a single seek. The knob stands at the drag
 * time while there is one and at the clock's source time otherwise, scaled by the file's length,
 * which reload() reads on a worker. Until a length is known the knob stays at the start, no
 * markers are drawn and the mouse has no effect. Dragging moves only knob and label; the seek
 * comes with the release.
 */
#include "editor/lanes/SeekBarView.h"

#include "audio/PlaybackClock.h"
#include "editor/blocks/PeakCache.h"
#include "editor/lanes/WaveformPeaks.h"
#include "platform/AudioFileReader.h"
#include "ui/AppTheme.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace
{

// The time above the knob: white on a dark capsule.
class DragTimeLabel final : public QWidget
{
public:
    explicit DragTimeLabel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("seekDragLabel"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    void setText(const QString& text)
    {
        m_text = text;
        // The size is measured with the current font, so the font has to be set before the text.
        const QFontMetrics metrics(font());
        resize(metrics.horizontalAdvance(text) + 14, metrics.height() + 6);
        update();
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(pill, QColor(0, 0, 0, 191));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

SeekBarView::SeekBarView(PlaybackClock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("seekBar"));
    setFixedHeight(kHeight);
    connect(&clock, &PlaybackClock::sourceTimeChanged, this, [this] { update(); });
}

SeekBarView::~SeekBarView()
{
    // The label is a child of the window and would not go away with the bar.
    delete m_label.data();
}

void SeekBarView::setFilePath(const QString& path)
{
    // The path alone is not enough: a file replaced under the same path has another identity and
    // is read again.
    if (path == m_filePath && m_loadedIdentity == PeakCache::fileIdentity(path))
        return;
    m_filePath = path;
    reload();
}

void SeekBarView::setMarkers(const QList<Marker>& markers)
{
    if (markers == m_markers)
        return;
    m_markers = markers;
    update();
}

void SeekBarView::reload()
{
    const auto identity = PeakCache::fileIdentity(m_filePath);
    // Each show calls this too, so a file already loaded ends here.
    if (m_filePath.isEmpty() || !identity || identity == m_loadedIdentity)
        return;
    // Numbers the loads. If file A starts as 1 and B as 2, a late result for A finds 2 and is
    // dropped.
    const quint64 generation = ++m_generation;
    // Only the length is read; an exact length may scan a compressed file, so off
    // the main thread.
    QtConcurrent::run([path = m_filePath]() -> double {
        try {
            AudioFileReader reader(path);
            if (reader.sampleRate() > 0 && reader.frameCount() >= 1)
                return double(reader.frameCount()) / reader.sampleRate();
        } catch (...) {
        }
        // Stands for every failure. The continuation then leaves m_loadedIdentity alone, so the
        // next show tries again, yet still emits durationLoaded().
        return 0;
    }).then(this, [this, generation, identity](double duration) {
        // Having this as context, the continuation runs on the bar's own thread, and not at all
        // once the bar is destroyed.
        if (generation != m_generation)
            return;
        if (duration > 0) {
            m_duration = duration;
            m_loadedIdentity = identity;
            update();
        }
        Q_EMIT durationLoaded();
    });
}

double SeekBarView::progress() const
{
    if (m_duration <= 0)
        return 0;
    return std::clamp(m_dragTime.value_or(m_clock.sourceTime()) / m_duration, 0.0, 1.0);
}

double SeekBarView::labelX(double knobX, double width)
{
    // On a bar 400 wide, a knob at 200 puts the label at 172, one at 10 at 0, and one at 395 at
    // 340.
    return std::min(width - 60, std::max(0.0, knobX - 28));
}

double SeekBarView::timeAt(double x) const
{
    // Points outside the bar give its ends, as a drag may leave it. Callers check the width first,
    // since it is the divisor.
    return std::min(m_duration, std::max(0.0, x / width() * m_duration));
}

void SeekBarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double mid = height() / 2.0;
    const double X = progress() * w;

    QPainterPath track;
    track.addRoundedRect(QRectF(0, mid - 2.5, w, 5), 2.5, 2.5);
    p.fillPath(track, colors::themeInk(10));

    // At least 3 wide, so the start of the track is coloured even at time 0.
    const double filled = std::max(3.0, X);
    QLinearGradient gradient(0, 0, filled, 0);
    gradient.setColorAt(0, colors::themeAccentBright());
    gradient.setColorAt(1, colors::themeAccentLight());
    QPainterPath progressPath;
    progressPath.addRoundedRect(QRectF(0, mid - 2.5, filled, 5), 2.5, 2.5);
    p.fillPath(progressPath, gradient);

    if (m_duration > 0) {
        for (const Marker& m : m_markers) {
            QPainterPath tick;
            tick.addRoundedRect(QRectF(m.time / m_duration * w - 1, mid - 5, 2, 10), 1, 1);
            p.fillPath(tick, colors::markerColor(enumText(m.kind)));
        }
    }

    const QRectF knob(X - 6.5, mid - 6.5, 13, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knob.translated(0, 1).adjusted(-1, -1, 1, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    p.setPen(QPen(colors::themeAccentBright(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(knob.adjusted(1, 1, -1, -1));
}

void SeekBarView::showEvent(QShowEvent*)
{
    reload();
}

void SeekBarView::mousePressEvent(QMouseEvent* event)
{
    // A press counts as a first move, so a plain click shows knob and time there at once.
    if (event->button() == Qt::LeftButton)
        mouseMoveEvent(event);
}

void SeekBarView::mouseMoveEvent(QMouseEvent* event)
{
    // Move events carry no single button, so the held buttons are tested.
    if (!(event->buttons() & Qt::LeftButton) || m_duration <= 0 || width() <= 0)
        return;
    m_dragTime = timeAt(event->position().x());
    showLabel();
    update();
}

void SeekBarView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool usable = m_duration > 0 && width() > 0;
    const double time = usable ? timeAt(event->position().x()) : 0;
    // Cleared before onSeek runs, so that the bar already follows the clock again when the seek
    // arrives.
    m_dragTime.reset();
    if (m_label)
        m_label->hide();
    update();
    if (usable && onSeek)
        onSeek(time);
}

void SeekBarView::showLabel()
{
    // Needs m_dragTime to be set. The label belongs to the window because it is centred 24 above
    // the bar's middle, which is outside the bar's own area.
    QWidget* top = window();
    if (!m_label) {
        auto* label = new DragTimeLabel(top);
        label->setFont(textFont(TextStyle::caption2, QFont::DemiBold));
        m_label = label;
    }
    auto* label = static_cast<DragTimeLabel*>(m_label.data());
    label->setText(seekTimeText(*m_dragTime));
    const double x = labelX(progress() * width(), width());
    const QPoint at = mapTo(top, QPoint(int(x), height() / 2 - 24 - label->height() / 2));
    label->move(at);
    label->raise();
    label->show();
}
