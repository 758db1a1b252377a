#pragma once

#include <QString>

// The numbers behind a channel strip's controls: texts, snaps, the meter scale and
// the fader's geometry. Plain functions; the controls and their tests share them.
namespace striprules
{

constexpr double kGainMin = 0;
constexpr double kGainMax = 2;
constexpr double kEqMinDb = -12;
constexpr double kEqMaxDb = 12;
constexpr double kPanMin = -1;
constexpr double kPanMax = 1;
constexpr double kMeterRangeDb = 48; // the bar spans −48 dB … 0 dB
constexpr float kSilentLevel = 0.0001f;

// "C" at exactly 0, "L50" or "R30" otherwise.
QString panText(double pan);
// "0" at exactly 0, else the signed whole dB ("+3", "-1").
QString eqText(double db);
// "%.2f": trims, gains and the master.
QString gainText(double value);
// Small values fall to 0 so the centre and flat EQ are easy to hit.
double snapPan(double pan);
double snapEq(double db);

// Meter scale: dB of the level (floor −80), the filled fraction and its colour.
double levelDb(float level);
double meterFraction(float level);
enum class MeterTone { coral, amber, accent };
MeterTone meterTone(float level);
// What a screen reader says: "-6 デシベル", or "無音" at 0.0001 and below.
QString meterAccessibleValue(float level);

// The fader value for a pointer y (from the top) over height h: clamped to the
// range and snapped to 1 within 0.06.
double faderValueAt(double y, double height, double lower, double upper);
// Centre of the knob (or of the unity mark for value 1) from the top.
double faderCentreY(double value, double height, double lower, double upper);

} // namespace striprules
