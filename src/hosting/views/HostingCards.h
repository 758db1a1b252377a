#pragma once

#include "ui/TextStyle.h"

#include <QColor>
#include <QString>

class QImage;
class QLabel;
class QLineEdit;
class QPixmap;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// What the publishing panel's and the show dashboard's cards share: texts, buttons,
// artwork and the glass card they sit on. Main thread.
namespace hostingcards
{

inline constexpr double kCardRadius = 22;

// A label that wraps its text.
QLabel* wrappedLabel(const QString& text, TextStyle style, const QColor& color, QWidget* parent);
// Secondary text: wrapped, in the ink at 60 %.
QLabel* secondaryText(const QString& text, TextStyle style, QWidget* parent);
// A capsule with a symbol and a title.
QToolButton* capsuleButton(const QString& symbol, const QString& title, const QColor& ink,
    const QColor& fill, QWidget* parent);
// The filled accent button of a form, and the plain text button beside it.
QPushButton* prominentButton(const QString& title, QWidget* parent);
QPushButton* borderlessButton(const QString& title, QWidget* parent);
// A form's line edit holding value.
QLineEdit* formField(const QString& placeholder, const QString& value, QWidget* parent);
// A small busy indicator.
QProgressBar* busySpinner(QWidget* parent);

// The artwork's stand-in while it loads and when it cannot be shown.
QPixmap artworkPlaceholder(int size);
// source filling a rounded square, cropped where it overflows.
QPixmap roundedArtwork(const QPixmap& source, int size, double radius);
// A show row's artwork in a rounded square; the accent gradient with a waveform while
// there is no image.
QPixmap showRowArtwork(const QImage& image, int size, double radius);
// Shows the image at url in label once it has loaded, through the one capped loader.
void loadArtwork(QLabel* label, const QString& url, int size, double radius);

// Fills owner with one glass card; the card's column with the given spacing and padding.
QVBoxLayout* glassCardIn(QWidget* owner, double radius, int spacing, int padding);

} // namespace hostingcards
