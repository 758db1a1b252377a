#pragma once

#include <QString>

// A typed name as a menu item's text: a single "&" would mark a shortcut and vanish.
inline QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
