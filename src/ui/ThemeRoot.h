#pragma once

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include "ui/AppTheme.h"

class ThemeManager;

// Dresses one window in the current theme (tint, font design, light or dark
// palette) and dresses it again whenever the manager's choice changes, so every
// open window restyles at once. Lives as a child of its window; main thread.
class OrvantaThemeRoot final : public QObject {
    Q_OBJECT
public:
    OrvantaThemeRoot(QWidget* window, ThemeManager& manager);

    // The palette and font family a window wears under a theme.
    static QPalette paletteFor(const AppTheme& theme);
    static QString fontFamilyFor(FontDesign design);
    // The font with the theme's family first and the Japanese fallback after it.
    static QFont themedFont(QFont font, const AppTheme& theme);

private:
    void apply();

    QPointer<QWidget> m_window;
    ThemeManager& m_manager;
};
