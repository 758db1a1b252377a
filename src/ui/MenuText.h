#pragma once

#include <QString>

// A typed name as the text of a menu item or a button: a single "&" would mark a
// shortcut and vanish.
inline QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
