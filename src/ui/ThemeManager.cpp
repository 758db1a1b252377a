#include "ui/ThemeManager.h"

#include "platform/Defaults.h"

namespace {

const QString kSelectedThemeKey = QStringLiteral("selectedThemeID");
const QString kThemePickedKey = QStringLiteral("themePicked");

ThemeID g_current = ThemeID::green;

} // namespace

ThemeManager::ThemeManager(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    // Only the two non-default raw values choose another theme; anything else is green.
    const QString saved = defaults.stringValue(kSelectedThemeKey, QString());
    if (saved == QLatin1String("candy"))
        m_themeID = ThemeID::candy;
    else if (saved == QLatin1String("zorvai"))
        m_themeID = ThemeID::zorvai;
    m_hasPicked = defaults.boolValue(kThemePickedKey, false);
    g_current = m_themeID;
}

void ThemeManager::setThemeID(ThemeID id)
{
    m_themeID = id;
    g_current = id;
    Q_EMIT themeIDChanged(id);
    m_defaults.setString(kSelectedThemeKey, themeid::rawValue(id));
}

void ThemeManager::setHasPicked(bool picked)
{
    m_hasPicked = picked;
    Q_EMIT hasPickedChanged(picked);
    m_defaults.setBool(kThemePickedKey, picked);
}

ThemeID ThemeManager::currentThemeID() { return g_current; }
