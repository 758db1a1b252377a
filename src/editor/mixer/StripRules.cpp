/*
 * Converts strip values to texts, snapped values, meter readings and fader positions, without
 * keeping any state. The meter's fill, colour and spoken value all start from levelDb(), so they
 * agree on one dB figure. Inside the range, faderValueAt() and faderCentreY() undo each other
 * except for the snap near 1.
 */
#include "editor/mixer/StripRules.h"

#include <algorithm>
#include <cmath>

namespace striprules
{

namespace
{
constexpr double kPanSnap = 0.08;
constexpr double kEqSnapDb = 0.5;
constexpr double kUnitySnap = 0.06;
constexpr double kCoralAboveDb = -3;
constexpr double kAmberAboveDb = -12;
} // namespace

QString panText(double pan)
{
    if (pan == 0)
        return QStringLiteral("C");
    if (pan < 0)
        return QStringLiteral("L") + QString::asprintf("%.0f", -pan * 100);
    return QStringLiteral("R") + QString::asprintf("%.0f", pan * 100);
}

QString eqText(double db)
{
    if (db == 0)
        return QStringLiteral("0");
    return QString::asprintf("%+.0f", db);
}

QString gainText(double value)
{
    return QString::asprintf("%.2f", value);
}

double snapPan(double pan)
{
    return std::abs(pan) < kPanSnap ? 0.0 : pan;
}

double snapEq(double db)
{
    return std::abs(db) < kEqSnapDb ? 0.0 : db;
}

double levelDb(float level)
{
    // The floor keeps log10 away from zero; silence gives about -80 dB.
    return 20 * std::log10(std::max(double(level), double(kSilentLevel)));
}

double meterFraction(float level)
{
    // A level of 0.25 is about -12 dB, so (-12 + 48) / 48 fills roughly 0.75.
    return std::clamp((levelDb(level) + kMeterRangeDb) / kMeterRangeDb, 0.0, 1.0);
}

MeterTone meterTone(float level)
{
    const double db = levelDb(level);
    if (db > kCoralAboveDb)
        return MeterTone::coral;
    if (db > kAmberAboveDb)
        return MeterTone::amber;
    return MeterTone::accent;
}

QString meterAccessibleValue(float level)
{
    // Written as a negation so that NaN also counts as silence.
    if (!(level > kSilentLevel))
        return QStringLiteral("無音");
    return QString::number(int(std::trunc(levelDb(level)))) + QStringLiteral(" デシベル");
}

double faderValueAt(double y, double height, double lower, double upper)
{
    // Over a range of 0 to 2 and a height of 100, y = 48 gives t = 0.52 and 1.04, which snaps to
    // 1. Without height the result is the lower end.
    double t = height > 0 ? 1 - y / height : 0;
    if (t <= 0)
        t = 0;
    if (t > 1)
        t = 1;
    double v = lower + t * (upper - lower);
    if (std::abs(v - 1) < kUnitySnap)
        v = 1;
    return v;
}

double faderCentreY(double value, double height, double lower, double upper)
{
    // An empty range would divide by zero, so the knob goes to the bottom.
    if (!(upper > lower))
        return height;
    return (1 - (value - lower) / (upper - lower)) * height;
}

} // namespace striprules
