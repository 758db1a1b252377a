/*
 * Shows the model's selected layer and turns clicks and slider moves into changes to it. The
 * handlers ask the model for the selection at the moment of the event, so no layer is remembered
 * here. The model's changed signal leads to refresh(), which rewrites the widgets from the layer.
 * While it does so, m_refreshing stops the slider writes from returning to the model as edits.
 */
#include "library/StickerLayerControls.h"

#include "library/StickerKindLook.h"
#include "library/StickerStudioModel.h"
#include "library/StickerStudioView.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

// Slider positions per unit of value: fine enough to feel continuous.
constexpr double kSliderScale = 1000;
// The top of the volume row: slider position 1500, shown as 150%.
constexpr double kGainMaximum = 1.5;

QString css(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

StickerLayerControls::StickerLayerControls(StickerStudioModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("stickerLayerControls"));
    auto* outer = new QVBoxLayout(this);
    // The 16 matches the card's inset in paintEvent and the 14 is the padding inside the card;
    // change the inset in both places.
    outer->setContentsMargins(16 + 14, 14, 16 + 14, 14);
    outer->setSpacing(10);

    auto* header = new QHBoxLayout;
    m_kindIcon = new QLabel;
    header->addWidget(m_kindIcon);
    m_kind = new QLabel;
    m_kind->setObjectName(QStringLiteral("layerKind"));
    m_kind->setFont(textFont(TextStyle::caption, QFont::Bold));
    header->addWidget(m_kind);
    header->addStretch(1);
    m_mute = new QToolButton;
    m_mute->setObjectName(QStringLiteral("muteButton"));
    m_mute->setAutoRaise(true);
    m_mute->setIconSize(QSize(18, 18));
    connect(m_mute, &QToolButton::clicked, this, [this] {
        // Looked up on each click, because the selection may have changed since the button was
        // connected.
        if (const auto layer = m_model.selectedLayer())
            StickerStudioView::toggleLayerMute(m_model, layer->id);
    });
    m_delete = new QToolButton;
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_delete->setAutoRaise(true);
    m_delete->setIconSize(QSize(18, 18));
    m_delete->setAccessibleName(QStringLiteral("削除"));
    connect(m_delete, &QToolButton::clicked, this, [this] { m_model.deleteSelectedLayer(); });
    header->addWidget(m_mute);
    header->addWidget(m_delete);
    outer->addLayout(header);

    m_start = layerSliderRow(
        QStringLiteral("開始位置"), QStringLiteral("秒"), QStringLiteral("startSlider"));
    // The empty unit makes the value text a percentage.
    m_gain = layerSliderRow(QStringLiteral("音量"), QString(), QStringLiteral("gainSlider"));
    // Position 2500 stands for 2.5 seconds. Writes made by refresh() arrive here as well and are
    // dropped by the flag.
    connect(m_start.slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_refreshing)
            return;
        if (const auto layer = m_model.selectedLayer())
            StickerStudioView::setLayerStartTime(m_model, layer->id, position / kSliderScale);
    });
    connect(m_gain.slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_refreshing)
            return;
        if (const auto layer = m_model.selectedLayer())
            StickerStudioView::setLayerGain(m_model, layer->id, position / kSliderScale);
    });

    connect(&m_model, &StickerStudioModel::changed, this, &StickerLayerControls::refresh);
    // The signal only reports later changes, so the first state is fetched by hand.
    refresh();
}

// The returned struct only refers to the widgets; once the row joins the panel's layout, the panel
// owns them.
StickerLayerControls::SliderRow StickerLayerControls::layerSliderRow(
    const QString& label, const QString& unit, const QString& name)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* title = new QLabel(label);
    title->setFixedWidth(60);
    title->setFont(textFont(TextStyle::caption));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::themeInk(60))));
    SliderRow result;
    result.unit = unit;
    result.slider = new QSlider(Qt::Horizontal);
    result.slider->setObjectName(name);
    result.slider->setStyleSheet(
        QStringLiteral("QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }")
            .arg(css(colors::themeAccentLight())));
    result.value = new QLabel;
    result.value->setObjectName(name + QStringLiteral("Value"));
    result.value->setFixedWidth(44);
    result.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    result.value->setFont(textFont(TextStyle::caption2));
    result.value->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::themeInk(50))));
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addWidget(result.slider, 1, Qt::AlignVCenter);
    row->addWidget(result.value, 0, Qt::AlignVCenter);
    // The constructor must have installed its QVBoxLayout before this runs, since the cast is not
    // checked.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return result;
}

// The unit picks the form: 2.5 with "秒" gives "2.5秒", and 0.8 with no unit gives "80%".
QString StickerLayerControls::sliderValueText(double value, const QString& unit)
{
    if (!unit.isEmpty())
        return QString::asprintf("%.1f", value) + unit;
    return QString::asprintf("%.0f%%", value * 100);
}

void StickerLayerControls::showValue(SliderRow& row, double value, double maximum, bool enabled)
{
    row.maximum = maximum;
    // The range is set before the value because QSlider clamps a value to its current range.
    // Rounding keeps a product that falls just short of a whole number on its proper step.
    row.slider->setRange(0, int(std::lround(maximum * kSliderScale)));
    row.slider->setValue(int(std::lround(value * kSliderScale)));
    row.slider->setEnabled(enabled);
    // The text takes the unclamped value: a gain of 2.0 reads 200% while the slider rests at its
    // end, 150%.
    row.value->setText(sliderValueText(value, row.unit));
}

void StickerLayerControls::refresh()
{
    const std::optional<StickerLayer> layer = m_model.selectedLayer();
    // With no selection the panel just hides and keeps its old contents, which the next selected
    // layer overwrites.
    setVisible(layer.has_value());
    if (!layer)
        return;
    // setRange and setValue signal at once. Without the flag, a gain of 2.0 would come back
    // clamped and be stored in the model as 1.5.
    m_refreshing = true;
    const StickerKindLook look = StickerKindLook::of(layer->kind);
    // The label keeps the kind's colour, muted or not.
    m_kind->setText(look.label);
    m_kind->setStyleSheet(QStringLiteral("color: %1;").arg(css(look.color)));
    m_kindIcon->setPixmap(symbols::pixmap(look.symbol, look.color, 12, devicePixelRatioF()));
    m_mute->setIcon(symbols::icon(layer->isMuted ? QStringLiteral("speaker.slash.fill")
                                                 : QStringLiteral("speaker.wave.2.fill"),
        colors::themeInk(70), 18));
    m_mute->setAccessibleName(
        layer->isMuted ? QStringLiteral("ミュート解除") : QStringLiteral("ミュート"));
    m_delete->setIcon(symbols::icon(QStringLiteral("trash"), colors::brandBlush(), 18));
    // The floor of 0.1 s leaves the slider 100 steps even when the timeline is empty. A base layer
    // shows its start but cannot be moved with this slider.
    showValue(m_start, layer->startTime, std::max(0.1, m_model.timelineDuration()),
        layer->kind != StickerLayerKind::base);
    showValue(m_gain, layer->gain, kGainMaximum, true);
    // Any return added above must clear the flag too, or both sliders would stop reaching the
    // model.
    m_refreshing = false;
}

void StickerLayerControls::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(16, 0, -16, 0), 14, 14);
    painter.fillPath(card, colors::themeBgBottomSoft());
}
