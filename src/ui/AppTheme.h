#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The three colour themes the user can choose.
enum class ThemeID { green, candy, zorvai };

namespace themeid {
QList<ThemeID> allCases();
QString rawValue(ThemeID id);
// Exactly the three raw values, case-sensitive.
std::optional<ThemeID> fromRaw(const QString& raw);
QString displayName(ThemeID id);
QString tagline(ThemeID id);
} // namespace themeid

enum class BackgroundDecor { forestGlow, candyBokeh, paperGrid };
enum class FontDesign { standard, rounded, serif };

// One fixed palette. Plain value; the three palettes never change.
struct AppTheme {
    ThemeID id = ThemeID::green;
    bool isDark = false;
    FontDesign fontDesign = FontDesign::standard;
    double cornerScale = 1.0;
    BackgroundDecor decor = BackgroundDecor::forestGlow;
    QColor accent;
    QColor accentDeep;
    QColor accentLight;
    QColor accentBright;
    QColor onAccent;
    QColor bgTop;
    QColor bgMid;
    QColor bgBottom;
    QColor ink;
    QColor cardFill;
    QColor cardStroke;
    QList<QColor> speakerPalette;

    bool operator==(const AppTheme&) const = default;

    static const AppTheme& green();
    static const AppTheme& candy();
    static const AppTheme& zorvai();
    static AppTheme forID(ThemeID id);

    // The palette of the theme chosen in this process (see ThemeManager); green until
    // a manager publishes a choice. Read anew each time, never cached by callers.
    static AppTheme current();
    static bool currentIsDark();
};

// colour at p percent: its opacity multiplied by p/100.
QColor withOpacity(const QColor& color, double percent);
