/*
 * Scales each stored number, checks the scaled result against one limit, then either rounds it
 * with printf formatting or cuts it to its integer part. A value that fails the check comes out as
 * the bare placeholder, so the functions that append a unit compare with it first.
 */
#include "design_editor/TelopValueTexts.h"

#include <cmath>

namespace telopvaluetexts
{

namespace
{

// Beyond this a number is not shown: the slider ranges stay far below it.
constexpr double kLargest = 1e9;

bool showable(double scaled)
{
    return std::isfinite(scaled) && std::abs(scaled) < kLargest;
}

QString rounded(double scaled, const char* format)
{
    return showable(scaled) ? QString::asprintf(format, scaled) : kPlaceholder;
}

QString truncated(double scaled)
{
    if (!showable(scaled))
        return kPlaceholder;
    // 0.29 × 100 is 28.999999999999996 in binary; it is meant as 29.
    const double nudged = scaled + std::copysign(1e-9, scaled);
    return QString::number(static_cast<long long>(std::trunc(nudged)));
}

} // namespace

QString percent(double v)
{
    const QString whole = truncated(v * 100);
    return whole == kPlaceholder ? whole : whole + QLatin1Char('%');
}

QString thousandths(double v)
{
    return rounded(v * 1000, "%.0f");
}

QString hundredths(double v)
{
    return rounded(v * 100, "%.0f");
}

QString oneDecimal(double v)
{
    return rounded(v, "%.1f");
}

QString milliseconds(double v)
{
    const QString text = rounded(v * 1000, "%.0f");
    return text == kPlaceholder ? text : text + QStringLiteral("ms");
}

QString bandLead(double v)
{
    // Checked before the sign is looked at: NaN fails both comparisons below and would otherwise
    // read as 同時.
    if (!showable(v * 1000))
        return kPlaceholder;
    if (v > 0.01)
        return QStringLiteral("帯+") + truncated(v * 1000);
    // The prefix carries the direction, so the number is negated: -0.2 shows 文字+200.
    if (v < -0.01)
        return QStringLiteral("文字+") + truncated(-v * 1000);
    return QStringLiteral("同時");
}

} // namespace telopvaluetexts
