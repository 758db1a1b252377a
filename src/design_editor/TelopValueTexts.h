#pragma once

#include <QString>

// Value texts of the caption style editor's sliders. A stored value that is not
// finite, or too large to show as a whole number, gives the placeholder "—".
namespace telopvaluetexts
{

inline const QString kPlaceholder = QStringLiteral("—");

// Integer part of v × 100, then "%" (0.999 shows 99%).
QString percent(double v);
// v × 1000 with "%.0f" (0.05 shows 50).
QString thousandths(double v);
// v × 100 with "%.0f" (1.5 shows 150).
QString hundredths(double v);
// v with "%.1f".
QString oneDecimal(double v);
// v × 1000 with "%.0f", then "ms" (0.005 shows 5ms).
QString milliseconds(double v);
// The band's lead over the text: "帯+150", "文字+200", or "同時" within ±0.01 s.
QString bandLead(double v);

} // namespace telopvaluetexts
