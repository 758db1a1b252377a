/*
 * Builds the master column of the mixer and connects it to a MixerConsole, which holds the gain
 * and the monitor state. The fader and the headphone button only pass requests to the console.
 * Nothing here listens for the console's changes, so refresh has to be called after one to bring
 * the fader, the text and the button up to date. Meter levels come separately through setLevel.
 */
#include "editor/mixer/MainStripView.h"

#include "editor/mixer/ChannelStripView.h"
#include "editor/mixer/MiniSlider.h"
#include "editor/mixer/MixerConsole.h"
#include "editor/mixer/MixerLayout.h"
#include "editor/mixer/StripRules.h"
#include "editor/mixer/StripToggle.h"
#include "editor/mixer/VerticalFader.h"
#include "editor/mixer/VerticalLevelMeter.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

MainStripView::MainStripView(MixerConsole& console, QWidget* parent)
    : QWidget(parent)
    , m_console(console)
{
    setFixedWidth(MixerLayout::kStripWidth);
    auto* column = new QVBoxLayout(this);
    const int pad = MixerLayout::kStripPadding;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(MixerLayout::kStripSpacing);

    auto* title = new QLabel(QStringLiteral("Main"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(textFont(TextStyle::caption2, QFont::DemiBold));
    QPalette ink = title->palette();
    ink.setColor(QPalette::WindowText, colors::themeInk());
    title->setPalette(ink);
    column->addWidget(title);

    // These match, in number and order, the sliders ChannelStripView puts above its fader. A row
    // added or removed there needs the same change here, or the fader rows stop lining up.
    for (const char* label : { "GAIN", "HI", "MID", "LO", "PAN" }) {
        auto* hidden = new MiniSlider(QString::fromLatin1(label), 0, 1, this);
        column->addWidget(hidden);
        hidden->makePlaceholder();
    }

    // Uses the strips' own row builder, so height, fader range and spacing stay the same in both.
    // It also sets m_meter and m_fader, which the lines below need.
    m_faderRow = ChannelStripView::makeFaderRow(this, &m_meter, &m_fader);
    m_fader->setAccessibleName(QStringLiteral("Main"));
    column->addWidget(m_faderRow);
    m_fader->onValueChanged = [this](double v) { m_console.changeMasterGain(v); };
    // Both the start and the end of a drag are passed on, so the console can tell which gain
    // changes belong together.
    m_fader->onEditingChanged = [this](bool editing) { m_console.masterEditingChanged(editing); };

    m_gainText = new QLabel(this);
    m_gainText->setAlignment(Qt::AlignCenter);
    m_gainText->setFont(textFont(TextStyle::caption2));
    QPalette palette = m_gainText->palette();
    palette.setColor(QPalette::WindowText, colors::themeInk(60));
    m_gainText->setPalette(palette);
    column->addWidget(m_gainText);

    // Where a channel strip has its M and S.
    auto* spacer = new QWidget(this);
    // As tall as the M and S toggles (18), which keeps the headphone button level with the cue
    // buttons of the strips.
    spacer->setFixedSize(48, 18);
    column->addWidget(spacer, 0, Qt::AlignHCenter);

    const auto orange = [] {
        QColor c = MixerLayout::systemOrange();
        c.setAlphaF(0.85f);
        return c;
    };
    const auto gray = [] {
        QColor c = MixerLayout::systemGray();
        c.setAlphaF(0.2f);
        return c;
    };
    // The same 48 by 20 size as a strip's cue button, but with its own colours in place of
    // stripLook.
    m_monitor = new StripToggle(QString(), QStringLiteral("headphones"),
        StripToggle::Look { QSize(48, 20), orange, [] { return QColor(Qt::white); }, gray,
            [] { return colors::themeInk(60); } },
        this);
    m_monitor->setToolTip(QStringLiteral("Main(合成ミックス)をイヤホンでモニター"));
    column->addWidget(m_monitor, 0, Qt::AlignHCenter);
    connect(m_monitor, &StripToggle::clicked, this, [this] { m_console.toggleMainMonitor(); });
    // Comes last because it writes to the fader, the gain text and the button, which must all
    // exist by then.
    refresh();
}

void MainStripView::refresh()
{
    // Read once, so the fader and the text show the same value.
    const double gain = m_console.masterGain();
    m_fader->setValue(gain);
    m_gainText->setText(striprules::gainText(gain));
    const bool mix = m_console.monitor().isMix();
    m_monitor->setOn(mix);
    // Names the action of the next click: stop while the mix is monitored, start otherwise.
    m_monitor->setAccessibleName(mix ? QStringLiteral("メインミックスのモニターを停止")
                                     : QStringLiteral("メインミックスをイヤホンでモニター"));
}

void MainStripView::setLevel(float level)
{
    m_meter->setLevel(level);
}

void MainStripView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // There is no outline here, so the path can fill the whole rectangle without the half-pixel
    // inset of the channel strips.
    path.addRoundedRect(
        QRectF(rect()), MixerLayout::kStripCornerRadius, MixerLayout::kStripCornerRadius);
    QColor fill = MixerLayout::systemGray();
    // Mostly transparent, so what lies behind the column shows through the tint.
    fill.setAlphaF(0.14f);
    p.fillPath(path, fill);
}
