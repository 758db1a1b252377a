#include "ui/AppTheme.h"

#include "ui/ThemeManager.h"

namespace {

QColor hex(const char* text, double opacity = 1.0)
{
    QColor c(QString::fromLatin1(text));
    c.setAlphaF(opacity);
    return c;
}

} // namespace

namespace themeid {

QList<ThemeID> allCases() { return {ThemeID::green, ThemeID::candy, ThemeID::zorvai}; }

QString rawValue(ThemeID id)
{
    switch (id) {
    case ThemeID::green: return QStringLiteral("green");
    case ThemeID::candy: return QStringLiteral("candy");
    case ThemeID::zorvai: return QStringLiteral("zorvai");
    }
    return QStringLiteral("green");
}

std::optional<ThemeID> fromRaw(const QString& raw)
{
    for (ThemeID id : allCases()) {
        if (rawValue(id) == raw)
            return id;
    }
    return std::nullopt;
}

QString displayName(ThemeID id)
{
    switch (id) {
    case ThemeID::green: return QStringLiteral("GREEN");
    case ThemeID::candy: return QStringLiteral("CANDY");
    case ThemeID::zorvai: return QStringLiteral("ZORVAI");
    }
    return {};
}

QString tagline(ThemeID id)
{
    switch (id) {
    case ThemeID::green: return QStringLiteral("深い森のクールな余白");
    case ThemeID::candy: return QStringLiteral("原宿系ポップでかわいい");
    case ThemeID::zorvai: return QStringLiteral("硬派でエディトリアルなゾルヴァイラジオ");
    }
    return {};
}

} // namespace themeid

const AppTheme& AppTheme::green()
{
    static const AppTheme theme{
        ThemeID::green, true, FontDesign::standard, 1.0, BackgroundDecor::forestGlow,
        hex("#298C5C"), hex("#0D3D2B"), hex("#73C794"), hex("#CFEEDB"), QColor(Qt::white),
        hex("#0B1F17"), hex("#0D3D2B"), hex("#081710"), hex("#EAF5EE"), hex("#EAF5EE", 0.06),
        hex("#EAF5EE", 0.13),
        {hex("#73C794"), hex("#6FADE6"), hex("#EFB65A"), hex("#E78AA6")}};
    return theme;
}

const AppTheme& AppTheme::candy()
{
    static const AppTheme theme{
        ThemeID::candy, false, FontDesign::rounded, 1.6, BackgroundDecor::candyBokeh,
        hex("#FF3D93"), hex("#D64A8C"), hex("#D64A8C"), hex("#FF3D93"), QColor(Qt::white),
        hex("#FFE3F0"), hex("#FFF7FB"), hex("#EFE7FF"), hex("#4E4374"), hex("#FFFFFF"),
        hex("#FF8FC1", 0.55),
        {hex("#E0669D"), hex("#5A8FC4"), hex("#C98A2C"), hex("#3FBB92")}};
    return theme;
}

const AppTheme& AppTheme::zorvai()
{
    static const AppTheme theme{
        ThemeID::zorvai, false, FontDesign::serif, 0.35, BackgroundDecor::paperGrid,
        hex("#C9542A"), hex("#B85528"), hex("#BE5A2E"), hex("#C9542A"), hex("#FAF5EA"),
        hex("#FAF5EA"), hex("#F3EBDA"), hex("#ECE1CB"), hex("#211A11"), hex("#FFFDF8"),
        hex("#211A11", 0.22),
        {hex("#C9542A"), hex("#2E7D8F"), hex("#2F7A6C"), hex("#B8871F")}};
    return theme;
}

AppTheme AppTheme::forID(ThemeID id)
{
    switch (id) {
    case ThemeID::green: return green();
    case ThemeID::candy: return candy();
    case ThemeID::zorvai: return zorvai();
    }
    return green();
}

AppTheme AppTheme::current() { return forID(ThemeManager::currentThemeID()); }

bool AppTheme::currentIsDark() { return current().isDark; }

QColor withOpacity(const QColor& color, double percent)
{
    QColor c = color;
    c.setAlphaF(color.alphaF() * percent / 100.0);
    return c;
}
