#include "design_editor/PropertyControls.h"

#include "model/ColorString.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace propertycontrols
{

namespace
{

const char* const kTint = "propertyTint";
const char* const kSymbol = "propertySymbol";
const char* const kIconSize = "propertyIconSize";

void restyleBordered(QAbstractButton* button)
{
    const QColor tint = button->property(kTint).value<QColor>();
    button->setStyleSheet(QStringLiteral(
        "QAbstractButton { color: %1; background: %2; border: 1px solid %3; border-radius: 7px;"
        " padding: 3px 8px; }"
        "QAbstractButton:hover { background: %4; }"
        "QAbstractButton:disabled { color: %5; background: %6; border-color: %6; }")
                              .arg(cardwidgets::styleColor(tint), cardwidgets::styleColor(tint, 0.12),
                                  cardwidgets::styleColor(tint, 0.35),
                                  cardwidgets::styleColor(tint, 0.2),
                                  cardwidgets::styleColor(colors::themeInk(), 0.35),
                                  cardwidgets::styleColor(colors::themeInk(), 0.06)));
    const QString symbol = button->property(kSymbol).toString();
    const int size = button->property(kIconSize).toInt();
    button->setIcon(symbol.isEmpty() ? QIcon() : symbols::icon(symbol, tint, size));
    button->setIconSize(QSize(size, size));
}

} // namespace

QBrush tabBackground(bool selected, double opacity, const QRectF& rect)
{
    if (!selected) {
        QColor ink = colors::themeInk();
        ink.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
        return QBrush(ink);
    }
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, colors::themeAccentBright());
    gradient.setColorAt(1, colors::themeAccentLight());
    return QBrush(gradient);
}

QString tabBackgroundStyle(bool selected, double opacity)
{
    if (!selected)
        return cardwidgets::styleColor(colors::themeInk(), std::clamp(opacity, 0.0, 1.0));
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(colors::themeAccentBright().name(), colors::themeAccentLight().name());
}

QPushButton* prominentButton(
    const QString& title, const QString& symbol, const QColor& tint, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: %1; border: none; border-radius: 7px;"
        " padding: 5px 10px; }"
        "QPushButton:hover { background: %2; }"
        "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(cardwidgets::styleColor(tint), cardwidgets::styleColor(tint.darker(110)),
                                  cardwidgets::styleColor(colors::themeInk(), 0.15),
                                  cardwidgets::styleColor(colors::themeInk(), 0.45)));
    if (!symbol.isEmpty()) {
        button->setIcon(symbols::icon(symbol, Qt::white, 14));
        button->setIconSize(QSize(14, 14));
    }
    return button;
}

QPushButton* borderedButton(const QString& title, const QString& symbol, const QColor& tint,
    QWidget* parent, TextStyle style, int weight)
{
    auto* button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setFont(textFont(style, weight));
    button->setProperty(kTint, tint);
    button->setProperty(kSymbol, symbol);
    button->setProperty(kIconSize, 13);
    restyleBordered(button);
    return button;
}

QToolButton* iconButton(const QString& symbol, const QColor& tint, int side, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(side, side);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setProperty(kTint, tint);
    button->setProperty(kSymbol, symbol);
    button->setProperty(kIconSize, 15);
    restyleBordered(button);
    return button;
}

void setButtonSymbol(QAbstractButton* button, const QString& symbol, const QColor& tint)
{
    if (button->property(kSymbol).toString() == symbol
        && button->property(kTint).value<QColor>() == tint)
        return;
    button->setProperty(kSymbol, symbol);
    button->setProperty(kTint, tint);
    restyleBordered(button);
}

QLabel* caption(const QString& text, TextStyle style, double inkPercent, QWidget* parent, int weight)
{
    QLabel* label = cardwidgets::plainLabel(text, style, weight, colors::themeInk(inkPercent), parent);
    label->setWordWrap(true);
    return label;
}

ElementValueRow::ElementValueRow(const QString& symbol, double lower, double upper, Getter get,
    Setter set, ValueText valueText, QWidget* parent)
    : QWidget(parent)
    , m_lower(lower)
    , m_upper(upper)
    , m_get(std::move(get))
    , m_set(std::move(set))
    , m_valueText(std::move(valueText))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbols::pixmap(symbol, colors::themeInk(50), 9, devicePixelRatioF()));
    row->addWidget(icon);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kSteps);
    m_slider->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; }")
                                .arg(cardwidgets::styleColor(colors::themeAccentLight())));
    row->addWidget(m_slider, 1);
    if (m_valueText) {
        m_value = new QLabel(this);
        QFont font = textFont(TextStyle::caption2);
        font.setPixelSize(9);
        font.setStyleHint(QFont::Monospace);
        m_value->setFont(font);
        m_value->setFixedWidth(30);
        m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_value->setStyleSheet(QStringLiteral("color: %1;").arg(
            cardwidgets::styleColor(colors::themeInk(50))));
        row->addWidget(m_value);
    }
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_refreshing)
            return;
        setSliderValue(m_lower + (m_upper - m_lower) * position / kSteps);
    });
    refresh();
}

QString ElementValueRow::valueText() const
{
    return m_value ? m_value->text() : QString();
}

void ElementValueRow::setSliderValue(double value)
{
    m_set(std::clamp(value, m_lower, m_upper));
    refresh();
}

int ElementValueRow::positionOf(double value) const
{
    if (!std::isfinite(value))
        return 0;
    const double fraction = (std::clamp(value, m_lower, m_upper) - m_lower) / (m_upper - m_lower);
    return int(std::lround(fraction * kSteps));
}

void ElementValueRow::refresh()
{
    const double value = m_get();
    if (m_value)
        m_value->setText(m_valueText(value));
    if (m_slider->isSliderDown())
        return; // the user's hand decides where the knob is
    m_refreshing = true;
    m_slider->setValue(positionOf(value));
    m_refreshing = false;
}

ColorPickerRow::ColorPickerRow(
    const QString& title, QColor fallback, Getter get, Setter set, QWidget* parent)
    : QWidget(parent)
    , m_fallback(fallback)
    , m_get(std::move(get))
    , m_set(std::move(set))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(title, this);
    m_title->setFont(textFont(TextStyle::subheadline));
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title, 1);
    m_well = new QToolButton(this);
    m_well->setFixedSize(28, 22);
    m_well->setCursor(Qt::PointingHandCursor);
    m_well->setAccessibleName(title);
    row->addWidget(m_well);
    connect(m_well, &QToolButton::clicked, this, [this] {
        const QString before = m_get();
        QColorDialog dialog(shownColor(), window());
        dialog.setWindowTitle(m_title->text());
        // No opacity: the stored text has none.
        dialog.setOption(QColorDialog::ShowAlphaChannel, false);
        connect(&dialog, &QColorDialog::currentColorChanged, this, &ColorPickerRow::pick);
        if (dialog.exec() == QDialog::Accepted) {
            pick(dialog.selectedColor());
        } else if (m_get() != before) {
            // The colours tried while browsing were live; cancelling puts the text back.
            m_set(before);
            refresh();
        }
    });
    refresh();
}

void ColorPickerRow::setTitle(const QString& title)
{
    m_title->setText(title);
    m_well->setAccessibleName(title);
}

QString ColorPickerRow::title() const
{
    return m_title->text();
}

QColor ColorPickerRow::shownColor() const
{
    return colorFromHex(m_get()).value_or(m_fallback);
}

void ColorPickerRow::pick(const QColor& color)
{
    if (!color.isValid())
        return;
    m_set(hexString(color));
    refresh();
}

void ColorPickerRow::refresh()
{
    const QColor color = shownColor();
    m_well->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2;"
                                         " border-radius: 5px; }")
                              .arg(color.name(QColor::HexRgb),
                                  cardwidgets::styleColor(colors::themeInk(), 0.25)));
}

} // namespace propertycontrols
