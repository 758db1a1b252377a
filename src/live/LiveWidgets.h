#pragma once

#include "ui/TextStyle.h"

#include <QColor>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Controls the live screens share: the prominent tinted button with its busy spinner,
// the labelled progress indicator and label colours. Main thread.
namespace livewidgets
{

// A filled button in tint, white text, the symbol (if any) before the title, the
// full width, with the given vertical padding.
QPushButton* prominentButton(const QString& title, const QString& symbol, const QColor& tint,
    TextStyle style, int verticalPadding, QWidget* parent);
// Shows the white spinner before the title while busy.
void setBusy(QPushButton* button, bool busy);
bool isShowingSpinner(const QPushButton* button);
// An indeterminate progress bar with the text under it.
QWidget* busyIndicator(const QString& text, QWidget* parent);
void setTextColor(QLabel* label, const QColor& color);
// The column centred in the width (at most its maximum) inside a clear scroll area.
QScrollArea* centredScrollPage(QWidget* column, QWidget* parent);
// A sheet's frame: optionally the theme background, a bar with "閉じる" (it closes the
// sheet) and the centred title; the content goes into the returned layout.
QVBoxLayout* sheetFrame(QDialog* sheet, const QString& title, bool withBackground);

} // namespace livewidgets
