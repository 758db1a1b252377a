#pragma once

#include <QColor>
#include <QList>

// Colours every view paints with. The theme accessors read the current theme at
// each call; the brand constants never change. Main thread.
namespace colors {

QColor themeAccent();
QColor themeAccentDeep();
QColor themeAccentLight();
QColor themeAccentBright();
QColor themeInk();
QColor themeCardFill();
QColor themeCardStroke();
QColor themeBgMid();
QColor themeBgBottom();
QColor themeBgBottomSoft();   // bgBottom at 30 %
QColor themeInsetFill();      // dark: bgBottom at 60 %; light: ink at 7 %
QList<QColor> themeSpeakerPalette();
// ink at p percent, the most common derived text colour.
QColor themeInk(double percent);

QColor brandRed();
QColor brandCoral();
QColor brandBlush();
QColor brandAmber();
QColor brandSand();
QColor brandLavender();
QColor forestDeep();
QColor forestNight();
QColor brandWarning(); // = brandAmber
QColor brandDanger();  // = brandCoral
// The accent of the theme current at the first call, fixed for the rest of the run.
QColor brandInfo();

// Marker colours by the marker kind's stored text ("clap", "manual", "cue",
// "topic", "cut"); an unknown kind gets brandAmber.
QColor markerColor(const QString& kindRaw);

// The WCAG contrast ratio of two opaque colours: 1 for the same, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);

} // namespace colors
