#include "editor/mixer/MiniSlider.h"

#include "ui/AppTheme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace
{
constexpr double kSteps = 1000.0; // integer slider units per value unit
constexpr int kLabelPixelSize = 8;

QLabel* smallLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(kLabelPixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, withOpacity(AppTheme::current().ink, 60));
    label->setPalette(palette);
    return label;
}
} // namespace

MiniSlider::MiniSlider(const QString& label, double minimum, double maximum, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* texts = new QHBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    m_label = smallLabel(label, this);
    m_display = smallLabel(QString(), this);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    texts->addWidget(m_label);
    texts->addStretch(1);
    texts->addWidget(m_display);
    column->addLayout(texts);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(int(std::lround(minimum * kSteps)), int(std::lround(maximum * kSteps)));
    m_slider->setSingleStep(int(kSteps / 10));
    m_slider->setPageStep(int(kSteps));
    m_slider->setFixedHeight(14);
    m_slider->setAccessibleName(label);
    column->addWidget(m_slider);

    connect(m_slider, &QSlider::valueChanged, this, [this](int raw) {
        if (!m_settingValue)
            userMoved(raw);
    });
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        if (onEditingChanged)
            onEditingChanged(true);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (onEditingChanged)
            onEditingChanged(false);
    });
}

QString MiniSlider::label() const
{
    return m_label->text();
}

double MiniSlider::value() const
{
    return m_slider->value() / kSteps;
}

void MiniSlider::setValue(double value)
{
    const int raw = int(std::lround(value * kSteps));
    if (raw == m_slider->value())
        return;
    m_settingValue = true;
    m_slider->setValue(raw);
    m_settingValue = false;
}

QString MiniSlider::display() const
{
    return m_display->text();
}

void MiniSlider::setDisplay(const QString& text)
{
    m_display->setText(text);
}

void MiniSlider::userMoved(int raw)
{
    double v = raw / kSteps;
    if (m_snap)
        v = m_snap(v);
    if (onValueChanged)
        onValueChanged(v);
    // A step from the keyboard, the wheel or a click on the groove ends at once.
    if (!m_slider->isSliderDown() && onEditingChanged)
        onEditingChanged(false);
}

void MiniSlider::makePlaceholder()
{
    onValueChanged = nullptr;
    onEditingChanged = nullptr;
    setValue(0);
    setDisplay(QString());
    setConcealed(true);
}

void MiniSlider::setConcealed(bool concealed)
{
    if (concealed == m_concealed)
        return;
    m_concealed = concealed;
    // Hidden widgets lay out by their size hints, which differ from a shown slider's
    // height; a transparent, disabled slider keeps exactly its place.
    setEnabled(!concealed);
    setAttribute(Qt::WA_TransparentForMouseEvents, concealed);
    if (concealed) {
        auto* clear = new QGraphicsOpacityEffect(this);
        clear->setOpacity(0);
        setGraphicsEffect(clear);
    } else {
        setGraphicsEffect(nullptr);
    }
}
