#include "design_editor/SliderRowView.h"

#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"
#include "ui/ThemeColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace
{

// The wheel scrolls the settings panel under the pointer; a slider it happens to
// cross never moves, so scrolling can't rewrite the project unnoticed.
class PanelSlider final : public QSlider
{
public:
    using QSlider::QSlider;

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

} // namespace

SliderRowView::SliderRowView(const QString& title, FieldLink<double> link, double lower,
    double upper, ValueText valueText, QWidget* parent)
    : QWidget(parent)
    , m_link(std::move(link))
    , m_lower(lower)
    , m_upper(upper)
    , m_valueText(std::move(valueText))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    // A title longer than its 66 pixels ("帯と文字の時差") wraps instead of being cut.
    m_title = new ThemeLabel(title, this, 70);
    m_title->setTextStyle(TextStyle::caption);
    m_title->setFixedWidth(66);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fitTitleHeight();
    // Another theme may bring another typeface.
    m_title->installEventFilter(this);
    row->addWidget(m_title);

    m_slider = new PanelSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kSteps);
    m_slider->setAccessibleName(title);
    tintSlider();
    row->addWidget(m_slider, 1);

    m_value = new ThemeLabel(QString(), this, 55);
    m_value->setTextStyle(TextStyle::caption2);
    fitValueWidth();
    m_value->installEventFilter(this);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_value);

    connect(m_slider, &QSlider::valueChanged, this,
        [this](int position) { m_link.set(valueAt(position)); });
    if (QuiltraDocument* document = m_link.document())
        connect(document, &QuiltraDocument::projectChanged, this, &SliderRowView::refresh);
    refresh();
}

SliderRowView* SliderRowView::sliderRow(const QString& title, FieldLink<double> link, double lower,
    double upper, const QString& format, QWidget* parent)
{
    const QByteArray pattern = format.toUtf8();
    return new SliderRowView(
        title, std::move(link), lower, upper,
        [pattern](double v) { return QString::asprintf(pattern.constData(), v * 100); }, parent);
}

SliderRowView* SliderRowView::secondsSliderRow(
    const QString& title, FieldLink<double> link, double lower, double upper, QWidget* parent)
{
    return new SliderRowView(
        title, std::move(link), lower, upper,
        [](double v) -> QString { return QString::asprintf("%.1f", v) + QStringLiteral("秒"); },
        parent);
}

QString SliderRowView::valueText() const
{
    return m_value->text();
}

void SliderRowView::setSliderValue(double value)
{
    m_slider->setValue(positionOf(value));
}

double SliderRowView::valueAt(int position) const
{
    return m_lower + (m_upper - m_lower) * double(position) / kSteps;
}

int SliderRowView::positionOf(double value) const
{
    if (!std::isfinite(value) || m_upper <= m_lower)
        return value > m_lower ? kSteps : 0;
    const double fraction = std::clamp((value - m_lower) / (m_upper - m_lower), 0.0, 1.0);
    return int(std::lround(fraction * kSteps));
}

void SliderRowView::refresh()
{
    const double value = m_link.value();
    m_value->setText(m_valueText ? m_valueText(value) : QString());
    const QSignalBlocker block(m_slider);
    m_slider->setValue(positionOf(value));
}

void SliderRowView::tintSlider()
{
    QPalette palette = m_slider->palette();
    palette.setColor(QPalette::Highlight, colors::themeAccentLight());
    m_slider->setPalette(palette);
}

void SliderRowView::fitTitleHeight()
{
    // The panels' layouts size rows by their hints; a wrapped title needs its lines'
    // height there or the rows around it are squeezed.
    m_title->setMinimumHeight(std::max(0, m_title->heightForWidth(m_title->maximumWidth())));
}

void SliderRowView::fitValueWidth()
{
    // 40 pixels, or the width of the texts at the range's ends when wider ("文字+500"),
    // fixed so the slider never shifts under a drag.
    int width = 40;
    if (m_valueText) {
        for (const double end : { m_lower, m_upper })
            width = std::max(width, m_value->fontMetrics().horizontalAdvance(m_valueText(end)) + 2);
    }
    m_value->setFixedWidth(width);
}

bool SliderRowView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FontChange && watched == m_title)
        fitTitleHeight();
    if (event->type() == QEvent::FontChange && watched == m_value)
        fitValueWidth();
    return QWidget::eventFilter(watched, event);
}

void SliderRowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window's theme root sets a new palette when the user picks another theme.
    if (event->type() == QEvent::PaletteChange && m_slider)
        tintSlider();
}
