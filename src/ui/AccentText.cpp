#include "ui/AccentText.h"

#include "ui/AppTheme.h"

namespace colors {

QColor themeAccentText()
{
    const AppTheme t = AppTheme::current();
    return t.isDark ? t.accentLight : t.accentDeep;
}

} // namespace colors
