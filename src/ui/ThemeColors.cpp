#include "ui/ThemeColors.h"

#include "ui/AppTheme.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace colors {

namespace {

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

} // namespace

QColor themeAccent() { return AppTheme::current().accent; }
QColor themeAccentDeep() { return AppTheme::current().accentDeep; }
QColor themeAccentLight() { return AppTheme::current().accentLight; }
QColor themeAccentBright() { return AppTheme::current().accentBright; }
QColor themeInk() { return AppTheme::current().ink; }
QColor themeInk(double percent) { return withOpacity(AppTheme::current().ink, percent); }
QColor themeCardFill() { return AppTheme::current().cardFill; }
QColor themeCardStroke() { return AppTheme::current().cardStroke; }
QColor themeBgMid() { return AppTheme::current().bgMid; }
QColor themeBgBottom() { return AppTheme::current().bgBottom; }
QColor themeBgBottomSoft() { return withOpacity(AppTheme::current().bgBottom, 30); }
QList<QColor> themeSpeakerPalette() { return AppTheme::current().speakerPalette; }

QColor themeInsetFill()
{
    const AppTheme t = AppTheme::current();
    return t.isDark ? withOpacity(t.bgBottom, 60) : withOpacity(t.ink, 7);
}

QColor brandRed() { return rgb(0.788, 0.2, 0.212); }
QColor brandCoral() { return rgb(0.941, 0.443, 0.435); }
QColor brandBlush() { return rgb(0.961, 0.788, 0.784); }
QColor brandAmber() { return rgb(0.937, 0.714, 0.353); }
QColor brandSand() { return rgb(0.949, 0.808, 0.576); }
QColor brandLavender() { return rgb(0.608, 0.549, 0.91); }
QColor forestDeep() { return rgb(0.078, 0.169, 0.129); }
QColor forestNight() { return rgb(0.031, 0.09, 0.063); }
QColor brandWarning() { return brandAmber(); }
QColor brandDanger() { return brandCoral(); }

QColor brandInfo()
{
    static const QColor first = themeAccent();
    return first;
}

QColor markerColor(const QString& kindRaw)
{
    if (kindRaw == QLatin1String("manual")) {
        const QList<QColor> palette = themeSpeakerPalette();
        return palette.size() >= 2 ? palette.at(1) : brandAmber();
    }
    if (kindRaw == QLatin1String("topic"))
        return brandLavender();
    if (kindRaw == QLatin1String("cut"))
        return brandCoral();
    return brandAmber();
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace colors
