#include "recording/RecordingTimelineView.h"

#include "recording/RecordingEngine.h"
#include "recording/RecordingScreenRules.h"
#include "recording/RecordingTimelineBars.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace
{

QString css(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

QFont digitsFont(TextStyle style, int weight)
{
    QFont font = textFont(style, weight);
    font.setFamilies({ QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace") });
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The recording dot: coral with a soft coral glow.
class RecordingDot final : public QWidget
{
public:
    RecordingDot() { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = rect().center() + QPointF(0.5, 0.5);
        QRadialGradient glow(centre, 8);
        QColor shadow = colors::brandCoral();
        shadow.setAlphaF(0.9f);
        glow.setColorAt(0.5, shadow);
        shadow.setAlphaF(0);
        glow.setColorAt(1.0, shadow);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, 8, 8);
        p.setBrush(colors::brandCoral());
        p.drawEllipse(centre, 4, 4);
    }
};

// One lane's bars on its inset background.
class LaneCanvas final : public QWidget
{
public:
    LaneCanvas(std::function<QList<float>()> points, std::function<double()> pointsPerSecond,
        double windowSeconds, QColor colour)
        : m_points(std::move(points))
        , m_pointsPerSecond(std::move(pointsPerSecond))
        , m_windowSeconds(windowSeconds)
        , m_colour(std::move(colour))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(background, colors::themeInsetFill());
        const RecordingTimelineBars bars = RecordingTimelineBars::layout(
            m_points(), m_pointsPerSecond(), m_windowSeconds, QSizeF(size()));
        if (!bars.playhead)
            return;
        QPainterPath path;
        for (const QRectF& bar : bars.bars)
            path.addRect(bar);
        QColor fill = m_colour;
        fill.setAlphaF(0.85f);
        p.fillPath(path, fill);
        p.fillRect(*bars.playhead, colors::brandCoral());
    }

private:
    std::function<QList<float>()> m_points;
    std::function<double()> m_pointsPerSecond;
    double m_windowSeconds;
    QColor m_colour;
};

} // namespace

RecordingTimelineView::RecordingTimelineView(RecordingEngine& recorder, QList<int> laneChannels,
    QStringList laneLabels, double windowSeconds, QWidget* parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_laneChannels(std::move(laneChannels))
    , m_windowSeconds(windowSeconds)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    column->setContentsMargins(12, 12, 12, 12);
    column->setAlignment(Qt::AlignTop);

    auto* header = new QHBoxLayout;
    header->addWidget(new RecordingDot);
    auto* rec = new QLabel(QStringLiteral("REC"));
    rec->setFont(textFont(TextStyle::caption2, QFont::Bold));
    rec->setStyleSheet(QStringLiteral("color: %1").arg(css(colors::brandBlush())));
    header->addWidget(rec);
    m_windowStart = new QLabel;
    m_windowStart->setFont(digitsFont(TextStyle::caption2, -1));
    header->addWidget(m_windowStart);
    header->addStretch();
    m_elapsed = new QLabel;
    m_elapsed->setFont(digitsFont(TextStyle::callout, QFont::Medium));
    m_elapsed->setStyleSheet(QStringLiteral("color: %1").arg(css(colors::brandBlush())));
    header->addWidget(m_elapsed);
    column->addLayout(header);

    const auto pointsPerSecond = [this] { return m_recorder.waveformPointsPerSecond(); };
    const auto addLane = [&](const QString& label, std::function<QList<float>()> points,
                             const QColor& colour) {
        auto* row = new QWidget;
        row->setFixedHeight(kLaneHeight);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* name = new QLabel(label);
        name->setTextFormat(Qt::PlainText); // a strip name the user typed, not markup
        name->setFont(textFont(TextStyle::caption2, QFont::Medium));
        name->setFixedWidth(kLabelWidth);
        name->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        m_laneNames.append(name);
        layout->addWidget(name);
        auto* canvas = new LaneCanvas(std::move(points), pointsPerSecond, m_windowSeconds, colour);
        layout->addWidget(canvas, 1);
        m_canvases.append(canvas);
        column->addWidget(row);
    };

    const QList<QColor> palette = colors::themeSpeakerPalette();
    for (qsizetype p = 0; p < m_laneChannels.size(); ++p) {
        const int c = m_laneChannels[p];
        const QString label
            = p < laneLabels.size() ? laneLabels[p] : QStringLiteral("CH %1").arg(c + 1);
        addLane(
            label,
            [this, c] {
                const auto& lanes = m_recorder.liveWaveforms();
                return c >= 0 && c < lanes.size() ? lanes[c] : QList<float>();
            },
            palette.isEmpty() ? colors::themeAccentLight() : palette[p % palette.size()]);
    }
    addLane(
        QStringLiteral("Main"), [this] { return m_recorder.mixWaveform(); },
        colors::themeAccentLight());

    restyle();
    connect(
        &m_recorder, &RecordingEngine::liveWaveformsChanged, this, &RecordingTimelineView::refresh);
    connect(
        &m_recorder, &RecordingEngine::mixWaveformChanged, this, &RecordingTimelineView::refresh);
    connect(&m_recorder, &RecordingEngine::elapsedChanged, this, &RecordingTimelineView::refresh);
    refresh();
}

void RecordingTimelineView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void RecordingTimelineView::restyle()
{
    m_windowStart->setStyleSheet(QStringLiteral("color: %1").arg(css(colors::themeInk(40))));
    for (QLabel* name : std::as_const(m_laneNames))
        name->setStyleSheet(QStringLiteral("color: %1").arg(css(colors::themeInk())));
}

QString RecordingTimelineView::timeText(double seconds)
{
    return recordingscreen::formatElapsed(seconds);
}

void RecordingTimelineView::refresh()
{
    const double elapsed = m_recorder.elapsed();
    m_windowStart->setText(timeText(std::max(elapsed - m_windowSeconds, 0.0)));
    m_elapsed->setText(timeText(elapsed));
    for (QWidget* canvas : std::as_const(m_canvases))
        canvas->update();
}
