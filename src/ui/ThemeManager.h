#pragma once

#include "ui/AppTheme.h"

#include <QObject>

class Defaults;

// The user's theme choice, persisted under "selectedThemeID" and "themePicked".
// The application makes one and hands it to every window's theme root; the
// process-wide colour accessors follow the choice it publishes. Main thread.
class ThemeManager final : public QObject {
    Q_OBJECT
public:
    // Reads the saved choice; writes nothing until something is assigned.
    explicit ThemeManager(Defaults& defaults, QObject* parent = nullptr);
    ThemeManager(const ThemeManager&) = delete;
    ThemeManager& operator=(const ThemeManager&) = delete;

    ThemeID themeID() const { return m_themeID; }
    // Every assignment notifies and rewrites the key, even of the same value.
    void setThemeID(ThemeID id);
    bool hasPicked() const { return m_hasPicked; }
    void setHasPicked(bool picked);

    AppTheme theme() const { return AppTheme::forID(m_themeID); }

    // The theme most recently published by a manager (green before any).
    static ThemeID currentThemeID();

Q_SIGNALS:
    void themeIDChanged(ThemeID id);
    void hasPickedChanged(bool picked);

private:
    Defaults& m_defaults;
    ThemeID m_themeID = ThemeID::green;
    bool m_hasPicked = false;
};
