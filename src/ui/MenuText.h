#pragma once

#include <QFontMetrics>
#include <QString>

// A typed name as the text of a menu item or a button: a single "&" would mark a
// shortcut and vanish.
inline QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The widest a typed name may stand in a menu row before it ends in "…".
inline constexpr int kMenuNameWidth = 420;

// A typed name as a menu row: as menuText, and a long one cut with "…", since one
// long row stretches the whole menu across the screen and cuts off its other rows.
inline QString menuName(const QString& name, const QFontMetrics& metrics)
{
    return menuText(metrics.elidedText(name, Qt::ElideRight, kMenuNameWidth));
}
