#pragma once

#include "ui/TextStyle.h"

#include <QBrush>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

// Buttons, fills and slider rows the settings panel tabs build their rows from. Main
// thread.
namespace propertycontrols
{

// The fill of a tab capsule or an assignment chip: selected, a vertical gradient
// from the bright to the light accent over rect; otherwise the ink at opacity.
QBrush tabBackground(bool selected, double opacity, const QRectF& rect);
// The same fill as a style sheet's background value.
QString tabBackgroundStyle(bool selected, double opacity);

// A small filled button in tint with the symbol before its title.
QPushButton* prominentButton(
    const QString& title, const QString& symbol, const QColor& tint, QWidget* parent);
// A small bordered button: title and symbol in tint on a light tint.
QPushButton* borderedButton(const QString& title, const QString& symbol, const QColor& tint,
    QWidget* parent, TextStyle style = TextStyle::caption, int weight = -1);
// A square bordered button showing only the symbol (15 pt, semibold) centred in side.
QToolButton* iconButton(const QString& symbol, const QColor& tint, int side, QWidget* parent);
// Changes the symbol and tint of a button made by iconButton or borderedButton.
void setButtonSymbol(QAbstractButton* button, const QString& symbol, const QColor& tint);
// A plain-text label in the style, weight and ink opacity (percent).
QLabel* caption(const QString& text, TextStyle style, double inkPercent, QWidget* parent,
    int weight = -1);

// A row that edits one number of one element (a wipe, an item) found again by id:
// a small symbol, a continuous slider over [lower, upper] and, when given, a value
// text. Reads through get and writes through set at every slider step.
class ElementValueRow final : public QWidget
{
    Q_OBJECT
public:
    using Getter = std::function<double()>;
    using Setter = std::function<void(double)>;
    using ValueText = std::function<QString(double)>;

    ElementValueRow(const QString& symbol, double lower, double upper, Getter get, Setter set,
        ValueText valueText = {}, QWidget* parent = nullptr);

    static constexpr int kSteps = 1000;

    QSlider* slider() const { return m_slider; }
    QString valueText() const;
    // A drag step: writes the value through the setter.
    void setSliderValue(double value);
    // Shows the element's value again (not while the user holds the slider).
    void refresh();

private:
    int positionOf(double value) const;

    double m_lower;
    double m_upper;
    Getter m_get;
    Setter m_set;
    ValueText m_valueText;
    QSlider* m_slider = nullptr;
    QLabel* m_value = nullptr;
    bool m_refreshing = false;
};

// A labelled colour well: shows the stored colour text (the fallback when it does
// not parse) and writes every colour the picker reports, without undo, as "#RRGGBB".
class ColorPickerRow final : public QWidget
{
    Q_OBJECT
public:
    using Getter = std::function<QString()>;
    using Setter = std::function<void(const QString&)>;

    ColorPickerRow(const QString& title, QColor fallback, Getter get, Setter set,
        QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // The colour shown: the stored one, or the fallback.
    QColor shownColor() const;
    // A picked colour, as the picker reports it.
    void pick(const QColor& color);
    void refresh();

private:
    QColor m_fallback;
    Getter m_get;
    Setter m_set;
    QLabel* m_title = nullptr;
    QToolButton* m_well = nullptr;
};

} // namespace propertycontrols
