#include "design_editor/PresetCardView.h"

#include "model/ColorString.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{

constexpr int kWidth = 76;
constexpr int kMiniHeight = 46;
constexpr int kNameGap = 5;
constexpr int kNameHeight = 12;

QFont pixelFont(int pixels, int weight)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

PresetCardView::PresetCardView(const TelopPreset& preset, QWidget* parent)
    : QAbstractButton(parent)
    , m_preset(preset)
{
    setText(preset.name);
    setAccessibleName(preset.name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PresetCardView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

bool PresetCardView::showsMotionMark() const
{
    return m_preset.style.isAnimated();
}

bool PresetCardView::showsSwatch() const
{
    return m_preset.style.band != TelopStyle::Band::None;
}

QSize PresetCardView::sizeHint() const
{
    return { kWidth, kMiniHeight + kNameGap + kNameHeight };
}

void PresetCardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TelopStyle& style = m_preset.style;
    const QRectF mini(0, 0, kWidth, kMiniHeight);

    QPainterPath outline;
    outline.addRoundedRect(mini, 7, 7);
    QLinearGradient fill(mini.topLeft(), mini.bottomLeft());
    fill.setColorAt(0, colors::forestDeep());
    fill.setColorAt(1, colors::forestNight());
    p.fillPath(outline, fill);

    const QFont sampleFont = pixelFont(15, style.bold ? QFont::Black : QFont::DemiBold);
    const QString sample = QStringLiteral("あア");
    const QFontMetricsF metrics(sampleFont);
    const QSizeF textSize(metrics.horizontalAdvance(sample), metrics.height());
    const QRectF textRect(mini.center() - QPointF(textSize.width() / 2, textSize.height() / 2),
        textSize);
    if (showsSwatch()) {
        QColor band = colorFromHex(style.bandColorHex).value_or(QColor(Qt::black));
        band.setAlphaF(std::clamp(style.bandOpacity, 0.0, 1.0));
        QPainterPath swatch;
        swatch.addRoundedRect(textRect.adjusted(-6, -2, 6, 2), 3, 3);
        p.fillPath(swatch, band);
    }
    p.setFont(sampleFont);
    p.setPen(colorFromHex(style.textColorHex).value_or(QColor(Qt::white)));
    p.drawText(textRect, Qt::AlignCenter, sample);

    if (showsMotionMark()) {
        const QPixmap mark
            = symbols::pixmap(QStringLiteral("sparkles"), colors::brandAmber(), 8, devicePixelRatioF());
        p.drawPixmap(QPointF(3, kMiniHeight - 3 - 8), mark);
    }

    const double border = m_selected ? 2 : 1;
    p.setPen(QPen(m_selected ? colors::themeAccentLight() : colors::themeInk(15), border));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(mini.adjusted(border / 2, border / 2, -border / 2, -border / 2), 7, 7);

    p.setFont(pixelFont(9, m_selected ? QFont::Bold : QFont::Normal));
    p.setPen(m_selected ? colors::themeAccentBright() : colors::themeInk(60));
    const QRectF nameRect(0, kMiniHeight + kNameGap, kWidth, kNameHeight);
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
        QFontMetrics(p.font()).elidedText(m_preset.name, Qt::ElideRight, kWidth));
}
