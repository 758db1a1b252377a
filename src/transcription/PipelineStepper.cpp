#include "transcription/PipelineStepper.h"

#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

using Step = PipelineProgress::Step;
using Status = PipelineProgress::Status;

constexpr int kCircle = 30;
constexpr int kHPad = 16;
constexpr int kVPad = 12;
constexpr int kShadow = 14; // room around the panel for its shadow
constexpr int kCellSpacing = 5;
constexpr int kRowSpacing = 8;
constexpr double kRadius = 14.0;

QString pendingSymbol(Step step)
{
    switch (step) {
    case Step::transcribe: return QStringLiteral("text.bubble");
    case Step::claps: return QStringLiteral("hands.clap");
    case Step::topics: return QStringLiteral("sparkles");
    case Step::cuts: return QStringLiteral("scissors");
    }
    return {};
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

bool lightsConnector(Status s)
{
    return s == Status::done || s == Status::skipped;
}

} // namespace

PipelineStepper::PipelineStepper(PipelineProgress& progress, QWidget* parent)
    : QWidget(parent), m_progress(progress)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(1.0);
    m_pulse->setKeyValueAt(0.5, 1.12);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1400); // 0.7 s each way
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

    m_connectorAnim = new QVariantAnimation(this);
    m_connectorAnim->setStartValue(0.0);
    m_connectorAnim->setEndValue(1.0);
    m_connectorAnim->setDuration(500);
    m_connectorAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_connectorAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        for (Step step : PipelineProgress::allSteps()) {
            const double target = lightsConnector(m_progress.statusOf(step)) ? 1.0 : 0.0;
            const double from = m_connectorFrom.value(step, target);
            m_connectorLight[step] = from + (target - from) * t;
        }
        update();
    });

    for (Step step : PipelineProgress::allSteps())
        m_connectorLight[step] = lightsConnector(m_progress.statusOf(step)) ? 1.0 : 0.0;
    connect(&m_progress, &PipelineProgress::changed, this, &PipelineStepper::refresh);
    refresh();
}

void PipelineStepper::refresh()
{
    bool anyRunning = false;
    bool connectorsMove = false;
    for (Step step : PipelineProgress::allSteps()) {
        const Status s = m_progress.statusOf(step);
        anyRunning = anyRunning || s == Status::running;
        if (m_connectorLight.value(step) != (lightsConnector(s) ? 1.0 : 0.0))
            connectorsMove = true;
    }
    if (anyRunning && m_pulse->state() != QAbstractAnimation::Running) {
        m_pulse->start();
        m_spin->start();
    } else if (!anyRunning) {
        m_pulse->stop();
        m_spin->stop();
    }
    if (connectorsMove) {
        m_connectorFrom = m_connectorLight;
        m_connectorAnim->stop();
        m_connectorAnim->start();
    }
    updateGeometry();
    update();
}

double PipelineStepper::circleScale(Step step) const
{
    if (m_progress.statusOf(step) != Status::running)
        return 1.0;
    return m_pulse->state() == QAbstractAnimation::Running ? m_pulse->currentValue().toDouble() : 1.0;
}

QSize PipelineStepper::sizeHint() const
{
    const QFontMetrics title(textFont(TextStyle::caption2, QFont::Bold));
    int cells = 0;
    for (Step step : PipelineProgress::allSteps())
        cells += std::max(kCircle, title.horizontalAdvance(PipelineProgress::title(step)));
    const int minConnectors = 3 * 24;
    int height = kVPad * 2 + kCircle + kCellSpacing + title.height();
    if (!m_progress.detail().isEmpty())
        height += kRowSpacing + QFontMetrics(textFont(TextStyle::caption2)).height();
    return {cells + minConnectors + kHPad * 2 + kShadow * 2, height + kShadow * 2};
}

void PipelineStepper::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = colors::themeInk();
    const QColor bright = colors::themeAccentBright();
    const QColor light = colors::themeAccentLight();

    const QRectF panel = QRectF(rect()).adjusted(kShadow, kShadow - 4, -kShadow, -kShadow - 4);
    QPainterPath shape;
    shape.addRoundedRect(panel, kRadius, kRadius);
    // Soft shadow: black at 18 %, blurred about 10 pt, 4 pt down.
    for (int i = 10; i >= 1; --i) {
        QPainterPath s;
        s.addRoundedRect(panel.translated(0, 4).adjusted(-i, -i, i, i), kRadius + i, kRadius + i);
        p.fillPath(s, QColor(0, 0, 0, int(0.18 * 255 / 10.0 * (1.0 - i / 11.0))));
    }
    p.fillPath(shape, colors::themeBgBottomSoft());
    p.setPen(QPen(withAlpha(ink, 0.10), 1.0));
    p.drawPath(shape);

    const QFont regular = textFont(TextStyle::caption2);
    const QFont bold = textFont(TextStyle::caption2, QFont::Bold);
    const QRectF content = panel.adjusted(kHPad, kVPad, -kHPad, -kVPad);

    // Cell widths at their natural size; connectors share the rest.
    const QList<Step> steps = PipelineProgress::allSteps();
    QList<double> widths;
    double cellsWidth = 0;
    for (Step step : steps) {
        const bool running = m_progress.statusOf(step) == Status::running;
        const double w = std::max<double>(kCircle, QFontMetrics(running ? bold : regular)
                                                       .horizontalAdvance(PipelineProgress::title(step)));
        widths.append(w);
        cellsWidth += w;
    }
    const double connector = std::max(0.0, (content.width() - cellsWidth) / 3.0);
    const double circleTop = content.top();
    double x = content.left();
    for (int i = 0; i < steps.size(); ++i) {
        const Step step = steps[i];
        const Status status = m_progress.statusOf(step);
        const double cx = x + widths[i] / 2.0;
        const double cy = circleTop + kCircle / 2.0;

        // Circle, ring and glyph, scaled about the centre.
        p.save();
        p.translate(cx, cy);
        const double scale = circleScale(step);
        p.scale(scale, scale);
        const QRectF circle(-kCircle / 2.0, -kCircle / 2.0, kCircle, kCircle);
        QColor fill, ring;
        switch (status) {
        case Status::pending:
        case Status::skipped:
            fill = withAlpha(ink, 0.06);
            ring = withAlpha(ink, 0.12);
            break;
        case Status::running:
            fill = withAlpha(light, 0.18);
            ring = withAlpha(bright, 0.70);
            break;
        case Status::done:
            fill = bright;
            ring = bright;
            break;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, 1.5));
        p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        if (status == Status::running) {
            p.setPen(QPen(bright, 2.0, Qt::SolidLine, Qt::RoundCap));
            const int angle = int(m_spin->currentValue().toDouble() * 16);
            p.drawArc(QRectF(-7, -7, 14, 14), -angle, 270 * 16);
        } else {
            QString symbol;
            QColor tint;
            int size = 13;
            if (status == Status::pending) {
                symbol = pendingSymbol(step);
                tint = withAlpha(ink, 0.40);
                size = 12;
            } else if (status == Status::done) {
                symbol = QStringLiteral("checkmark");
                tint = Qt::white;
            } else {
                symbol = QStringLiteral("minus");
                tint = withAlpha(ink, 0.40);
            }
            const QPixmap glyph = symbols::pixmap(symbol, tint, size, devicePixelRatioF());
            if (!glyph.isNull())
                p.drawPixmap(QPointF(-size / 2.0, -size / 2.0), glyph);
        }
        p.restore();

        // Title, never wrapped.
        p.setFont(status == Status::running ? bold : regular);
        p.setPen(withAlpha(ink, status == Status::pending ? 0.45 : 0.85));
        const QRectF titleRect(x - 40, circleTop + kCircle + kCellSpacing, widths[i] + 80,
                               QFontMetrics(p.font()).height());
        p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   PipelineProgress::title(step));

        x += widths[i];
        if (i < steps.size() - 1) {
            const double lit = m_connectorLight.value(step);
            QColor off = withAlpha(ink, 0.15), on = withAlpha(bright, 0.70);
            QColor c;
            c.setRgbF(off.redF() + (on.redF() - off.redF()) * lit, off.greenF() + (on.greenF() - off.greenF()) * lit,
                      off.blueF() + (on.blueF() - off.blueF()) * lit,
                      off.alphaF() + (on.alphaF() - off.alphaF()) * lit);
            p.fillRect(QRectF(x, cy - 1.0, connector, 2.0), c);
            x += connector;
        }
    }

    if (!m_progress.detail().isEmpty()) {
        p.setFont(regular);
        p.setPen(withAlpha(ink, 0.60));
        const QFontMetrics fm(regular);
        const double top = circleTop + kCircle + kCellSpacing + QFontMetrics(bold).height() + kRowSpacing;
        const QString line = fm.elidedText(m_progress.detail(), Qt::ElideRight, int(content.width()));
        p.drawText(QRectF(content.left(), top, content.width(), fm.height()),
                   Qt::AlignHCenter | Qt::TextSingleLine, line);
    }
}
