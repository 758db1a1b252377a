#include "model/ColorString.h"

#include <algorithm>
#include <cmath>

namespace
{

bool isTrimmed(QChar c)
{
    // Line breaks stay: they make the string invalid.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// An unsigned base-16 number with an optional sign, as stored colours were
// always parsed: "+" is allowed, "-" only in front of zeros.
std::optional<quint64> parseHex(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<quint64>(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

int component(double c)
{
    return static_cast<int>(std::round(std::clamp(c, 0.0, 1.0) * 255.0));
}

} // namespace

std::optional<QColor> colorFromHex(const QString& hex)
{
    QStringView text(hex);
    while (!text.isEmpty() && isTrimmed(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isTrimmed(text.back()))
        text.chop(1);
    if (text.startsWith(u'#'))
        text = text.mid(1);
    // Only ASCII passes the digit check, so code units count as characters.
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    const auto value = parseHex(text);
    if (!value)
        return std::nullopt;
    const quint64 v = *value;
    const auto byte = [v](int shift) { return static_cast<double>((v >> shift) & 0xFF) / 255.0; };
    if (text.size() == 6)
        return QColor::fromRgbF(byte(16), byte(8), byte(0), 1.0);
    return QColor::fromRgbF(byte(24), byte(16), byte(8), byte(0));
}

QString hexString(const QColor& color)
{
    const QColor c = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return QString::asprintf(
        "#%02X%02X%02X", component(c.redF()), component(c.greenF()), component(c.blueF()));
}
