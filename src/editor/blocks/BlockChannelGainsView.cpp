/*
 * Edits one gain per listed channel, with m_gains as the truth and the sliders, mute buttons and
 * percentages as its display. A change writes m_gains first, then redraws the rows concerned and
 * hands the gains, converted by channelGainsReport(), to the callback. The completed flag tells
 * the receiver whether the gesture is finished or still running. There are no gains or rows until
 * fillGains() has run, so setGain() and toggleMute() do nothing before it.
 */
#include "editor/blocks/BlockChannelGainsView.h"

#include "editor/blocks/BlockEdits.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

BlockChannelGainsView::BlockChannelGainsView(QList<ChannelInfo> channels, int totalChannels,
    std::optional<QList<double>> initial, ChangeCallback onChange, QWidget* parent)
    : QWidget(parent)
    , m_channels(std::move(channels))
    , m_totalChannels(totalChannels)
    , m_initial(std::move(initial))
    , m_onChange(std::move(onChange))
{
    setFixedWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("このブロックだけのチャンネル調整"), this);
    title->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    title->setStyleSheet(
        QStringLiteral("color: %1").arg(colors::themeInk(60).name(QColor::HexArgb)));
    layout->addWidget(title);
    m_rowsBox = new QWidget(this);
    auto* rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    layout->addWidget(m_rowsBox);
    auto* footer = new QHBoxLayout;
    auto* note = new QLabel(QStringLiteral("全体ミキサーの設定に乗算されます"), this);
    note->setFont(textFont(TextStyle::caption2));
    note->setStyleSheet(
        QStringLiteral("color: %1").arg(colors::themeInk(40).name(QColor::HexArgb)));
    footer->addWidget(note);
    footer->addStretch(1);
    m_reset = new QPushButton(QStringLiteral("リセット"), this);
    m_reset->setFont(textFont(TextStyle::caption));
    m_reset->setFlat(true);
    m_reset->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 6px; min-width: 0; }"));
    connect(m_reset, &QPushButton::clicked, this, [this] { resetGains(); });
    footer->addWidget(m_reset);
    layout->addLayout(footer);
    m_reset->setEnabled(false);
}

// The view can be shown repeatedly, but a second fill would discard the edits and append the rows
// again; m_filled prevents that.
void BlockChannelGainsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_filled)
        fillGains();
}

// The gains come first because buildRows() makes a row only where a gain exists. The closing
// gainsChanged() means the receiver gets an unfinished report of the initial gains before the user
// has touched anything.
void BlockChannelGainsView::fillGains()
{
    m_filled = true;
    m_gains = fillChannelGains(m_channels, m_initial);
    buildRows();
    gainsChanged();
}

void BlockChannelGainsView::buildRows()
{
    auto* rows = static_cast<QVBoxLayout*>(m_rowsBox->layout());
    for (qsizetype j = 0; j < m_channels.size() && j < m_gains.size(); ++j) {
        // The handlers capture the place in m_gains and m_rows, which is not the channel's own
        // index; channelGainsReport() translates between the two.
        const int position = int(j);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        Row row;
        row.mute = new QToolButton(m_rowsBox);
        row.mute->setAutoRaise(true);
        connect(row.mute, &QToolButton::clicked, this, [this, position] { toggleMute(position); });
        line->addWidget(row.mute);
        auto* name = new QLabel(m_channels.at(j).name, m_rowsBox);
        name->setFont(textFont(TextStyle::caption));
        name->setFixedWidth(44);
        line->addWidget(name);
        row.slider = new QSlider(Qt::Horizontal, m_rowsBox);
        row.slider->setRange(0, kSliderSteps);
        // A press reports the gains as they stand before the handle moves, so the receiver hears
        // of the gesture at its start.
        connect(row.slider, &QSlider::sliderPressed, this, [this] { report(false); });
        connect(row.slider, &QSlider::valueChanged, this, [this, position](int value) {
            // The inverse of the scaling in refreshRow(): 7500 becomes 0.75 and the top step,
            // 15000, becomes 1.5.
            m_gains[position] = double(value) / 10000.0;
            refreshRow(position);
            gainsChanged();
        });
        connect(row.slider, &QSlider::sliderReleased, this, [this] { report(true); });
        line->addWidget(row.slider, 1);
        row.percent = new QLabel(m_rowsBox);
        row.percent->setFont(textFont(TextStyle::caption2));
        row.percent->setFixedWidth(38);
        row.percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(row.percent);
        rows->addLayout(line);
        m_rows.append(row);
        // Has to follow the append, because refreshRow() looks the row up in m_rows and returns
        // when it is not there yet.
        refreshRow(position);
    }
}

void BlockChannelGainsView::refreshRow(int position)
{
    if (position >= m_rows.size())
        return;
    const Row& row = m_rows.at(position);
    const double gain = m_gains.at(position);
    // Muting has no flag of its own: a slider dragged down to 0 looks the same as a click on the
    // mute button.
    const bool muted = gain == 0;
    const QString name = m_channels.at(position).name;
    row.mute->setIcon(symbols::icon(
        muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2"),
        muted ? QColor(Qt::red) : colors::themeInk(55), 16));
    row.mute->setToolTip(
        muted ? QStringLiteral("ミュート解除") : QStringLiteral("この区間だけミュート"));
    row.mute->setAccessibleName(
        name + (muted ? QStringLiteral(" のミュートを解除") : QStringLiteral(" をミュート")));
    {
        // Without the blocker setValue() would run the valueChanged handler, which would overwrite
        // the stored gain with the slider's clamped step and report it.
        const QSignalBlocker block(row.slider);
        // Only the handle is limited. A stored gain of 2.0 puts it at 15000 while m_gains keeps
        // 2.0, and a value that is not finite puts it at 10000, the place of 100%.
        const double steps = std::isfinite(gain) ? std::clamp(gain, 0.0, 1.5) * 10000.0 : 10000.0;
        // Rounding returns to the intended step when the product falls just short of a whole
        // number; truncating would land one step lower.
        row.slider->setValue(int(std::lround(steps)));
    }
    row.percent->setText(gainPercentText(gain));
}

void BlockChannelGainsView::refreshReset()
{
    m_reset->setEnabled(
        std::any_of(m_gains.cbegin(), m_gains.cend(), [](double g) { return g != 1.0; }));
}

void BlockChannelGainsView::gainsChanged()
{
    refreshReset();
    report(false);
}

// Stores the gain as given, without a bound, and reports it as unfinished.
void BlockChannelGainsView::setGain(int position, double gain)
{
    if (position < 0 || position >= m_gains.size())
        return;
    m_gains[position] = gain;
    refreshRow(position);
    gainsChanged();
}

// The level before muting is not remembered: 0.8 goes to 0 on the first call and to 1.0 on the
// second.
void BlockChannelGainsView::toggleMute(int position)
{
    if (position < 0 || position >= m_gains.size())
        return;
    m_gains[position] = m_gains.at(position) == 0 ? 1.0 : 0.0;
    refreshRow(position);
    // The finished report goes out first, and gainsChanged() then sends the same gains as an
    // unfinished one, so the receiver must accept that order. resetGains() does the same.
    report(true);
    gainsChanged();
}

void BlockChannelGainsView::resetGains()
{
    for (double& g : m_gains)
        g = 1.0;
    for (int j = 0; j < m_rows.size(); ++j)
        refreshRow(j);
    report(true);
    gainsChanged();
}

void BlockChannelGainsView::report(bool completed)
{
    if (m_onChange)
        m_onChange(channelGainsReport(m_channels, m_totalChannels, m_gains), completed);
}
