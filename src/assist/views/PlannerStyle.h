#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;

// What the topic planner's header, rows and outline share: their inks, symbols and
// small texts. Main thread.
namespace plannerstyle
{

inline const QColor kPurple(175, 82, 222);
inline const QColor kGreen(52, 199, 89);
inline const QColor kGray(142, 142, 147);
inline const QColor kCoral(255, 111, 97);
inline const QColor kAccent(90, 160, 255);

QIcon icon(const QString& symbol, const QColor& color, int size = 16);
// Model and server text is shown as it is, never read as markup.
QLabel* plainLabel(const QString& text);
// A wrapped label pointDelta points off the base size, dimmed unless asked otherwise.
QLabel* smallLabel(const QString& text, int pointDelta = -2, bool dim = true);

} // namespace plannerstyle
