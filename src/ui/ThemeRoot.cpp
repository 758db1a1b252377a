#include "ui/ThemeRoot.h"

#include "ui/ThemeManager.h"

#include <QFontDatabase>

OrvantaThemeRoot::OrvantaThemeRoot(QWidget* window, ThemeManager& manager)
    : QObject(window), m_window(window), m_manager(manager)
{
    connect(&manager, &ThemeManager::themeIDChanged, this, [this] { apply(); });
    apply();
}

QPalette OrvantaThemeRoot::paletteFor(const AppTheme& t)
{
    QPalette p;
    const QColor base = t.isDark ? t.bgBottom : QColor(Qt::white);
    const QColor button = t.isDark ? t.bgMid.lighter(130) : t.cardFill;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, t.bgMid);
        p.setColor(group, QPalette::WindowText, t.ink);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, withOpacity(t.ink, 5));
        p.setColor(group, QPalette::Text, t.ink);
        p.setColor(group, QPalette::PlaceholderText, withOpacity(t.ink, 45));
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, t.ink);
        p.setColor(group, QPalette::BrightText, t.onAccent);
        p.setColor(group, QPalette::Highlight, t.accentLight);
        p.setColor(group, QPalette::HighlightedText, t.onAccent);
        p.setColor(group, QPalette::Link, t.accentLight);
        p.setColor(group, QPalette::ToolTipBase, t.isDark ? t.bgBottom : t.cardFill);
        p.setColor(group, QPalette::ToolTipText, t.ink);
    }
    const QColor dim = withOpacity(t.ink, 40);
    p.setColor(QPalette::Disabled, QPalette::Window, t.bgMid);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dim);
    p.setColor(QPalette::Disabled, QPalette::Text, dim);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
    p.setColor(QPalette::Disabled, QPalette::Highlight, withOpacity(t.accentLight, 50));
    return p;
}

QString OrvantaThemeRoot::fontFamilyFor(FontDesign design)
{
    switch (design) {
    case FontDesign::serif:
        return QStringLiteral("Noto Serif CJK JP");
    case FontDesign::rounded:
        // No rounded Japanese face ships with the system; use one when installed.
        for (const QString& family :
             {QStringLiteral("M PLUS Rounded 1c"), QStringLiteral("Kosugi Maru")}) {
            if (QFontDatabase::families().contains(family))
                return family;
        }
        return QStringLiteral("Noto Sans CJK JP");
    case FontDesign::standard:
        break;
    }
    return QStringLiteral("Noto Sans CJK JP");
}

QFont OrvantaThemeRoot::themedFont(QFont font, const AppTheme& theme)
{
    font.setFamilies({fontFamilyFor(theme.fontDesign), QStringLiteral("Noto Sans CJK JP")});
    return font;
}

void OrvantaThemeRoot::apply()
{
    if (!m_window)
        return;
    const AppTheme theme = m_manager.theme();
    m_window->setFont(themedFont(m_window->font(), theme));
    m_window->setPalette(paletteFor(theme));
    m_window->setProperty("themeID", themeid::rawValue(theme.id));
    // Painted views read the accessors at paint time; make sure all of them repaint.
    m_window->update();
    for (QWidget* child : m_window->findChildren<QWidget*>())
        child->update();
}
