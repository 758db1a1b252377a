/*
 * Paints an input level as a bar growing from the bottom and offers the same level to screen
 * readers as text. setLevel() compares what is seen and what is said before and after the change,
 * and repaints or notifies only where that differs. The accessible object holds no level itself
 * but asks the meter each time.
 */
#include "editor/mixer/VerticalLevelMeter.h"

#include "editor/mixer/MixerLayout.h"
#include "editor/mixer/StripRules.h"
#include "ui/ThemeColors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{

// Screen readers read the meter's level as its value.
class MeterAccessible final : public QAccessibleWidget
{
public:
    explicit MeterAccessible(VerticalLevelMeter* meter)
        : QAccessibleWidget(meter, QAccessible::Indicator)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // Only the value is answered here; the name and the other texts stay with the base class.
        if (t == QAccessible::Value)
            return static_cast<VerticalLevelMeter*>(widget())->accessibleValue();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* meterAccessible(const QString& className, QObject* object)
{
    // The string must match the class name in Qt's meta-object, or the meter falls back to the
    // default interface. Returning null leaves other objects to other factories.
    if (className == QLatin1String("VerticalLevelMeter") && object && object->isWidgetType())
        return new MeterAccessible(static_cast<VerticalLevelMeter*>(object));
    return nullptr;
}

QColor toneColor(striprules::MeterTone tone)
{
    switch (tone) {
    case striprules::MeterTone::coral:
        return colors::brandCoral();
    case striprules::MeterTone::amber:
        return colors::brandAmber();
    // Leaves the switch for the shared return, so every path yields a colour.
    case striprules::MeterTone::accent:
        break;
    }
    return colors::themeAccentLight();
}

void capsule(QPainter& p, const QRectF& r, const QColor& color)
{
    QPainterPath path;
    // Half the shorter side, so a fill 6 wide and 2 high gets a radius of 1.
    const double radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color);
}

} // namespace

VerticalLevelMeter::VerticalLevelMeter(QWidget* parent)
    : QWidget(parent)
{
    // A static local runs its initialiser once, so the first meter installs the factory for all of
    // them.
    static const bool installed = [] {
        QAccessible::installFactory(meterAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFixedWidth(MixerLayout::kMeterWidth);
    setAccessibleName(QStringLiteral("入力レベル"));
}

void VerticalLevelMeter::setLevel(float level)
{
    if (level == m_level)
        return;
    // Taken before m_level is overwritten, since accessibleValue() reads it. Going from 0 to 0.002
    // (about -54 dB) leaves the bar empty and needs no repaint, yet the spoken value changes.
    const double before = striprules::meterFraction(m_level);
    const auto beforeTone = striprules::meterTone(m_level);
    const QString beforeText = accessibleValue();
    m_level = level;
    if (striprules::meterFraction(m_level) != before
        || striprules::meterTone(m_level) != beforeTone)
        update();
    if (accessibleValue() != beforeText && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, accessibleValue());
        QAccessible::updateAccessibility(&event);
    }
}

QString VerticalLevelMeter::accessibleValue() const
{
    return striprules::meterAccessibleValue(m_level);
}

void VerticalLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF full(rect());
    capsule(p, full, colors::themeInsetFill());
    // A level of 0.5 is about -6 dB and fills 0.875 of the height: 87.5 of 100, starting 12.5 from
    // the top.
    const double height = striprules::meterFraction(m_level) * full.height();
    if (height > 0)
        capsule(p, QRectF(0, full.height() - height, full.width(), height),
            toneColor(striprules::meterTone(m_level)));
    // Drawn last, so the line at the top stays visible over a full bar.
    QColor top = colors::brandCoral();
    top.setAlphaF(0.55f);
    p.fillRect(QRectF(0, 0, full.width(), 1), top);
}
