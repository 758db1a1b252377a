/*
 * Builds one mixer strip and passes edits out through callbacks without applying them itself. A
 * moving slider or fader sends a copy of m_strip with one field changed, marked as still editing;
 * letting go sends m_strip as it stands, marked as finished. The owner therefore has to answer
 * live changes with setStrip during the drag, since that is what brings the new value into
 * m_strip, the controls and the texts. The cue works the same way, with onCueToggle going out and
 * setCued coming back.
 */
#include "editor/mixer/ChannelStripView.h"

#include "editor/mixer/MiniSlider.h"
#include "editor/mixer/MixerLayout.h"
#include "editor/mixer/StripRules.h"
#include "editor/mixer/StripToggle.h"
#include "editor/mixer/VerticalFader.h"
#include "editor/mixer/VerticalLevelMeter.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace
{

QLabel* captionLabel(QWidget* parent, int weight, double inkPercent)
{
    auto* label = new QLabel(parent);
    // A title that contains markup is shown literally instead of being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(textFont(TextStyle::caption2, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colors::themeInk(inkPercent));
    label->setPalette(palette);
    return label;
}

} // namespace

ChannelStripView::ChannelStripView(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(MixerLayout::kStripWidth);
    auto* column = new QVBoxLayout(this);
    const int pad = MixerLayout::kStripPadding;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(MixerLayout::kStripSpacing);

    m_title = captionLabel(this, QFont::DemiBold, 100);
    column->addWidget(m_title);
    // Needs m_title to exist with its font set, because the text is shortened by that font's
    // metrics.
    setTitle(title);

    // Everything that can be switched off sits in this one container, so a single call disables
    // and dims it. The title and the cue are children of the strip itself and stay as they are.
    m_controls = new QWidget(this);
    auto* controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(MixerLayout::kStripSpacing);
    column->addWidget(m_controls);

    // The GAIN slider edits trim, while the fader further down edits the field called gain. The
    // calls run in screen order, and each one appends to the layout of m_controls, which must
    // already be installed. A null snap leaves the slider with an empty snap function.
    m_gain = addSlider(QStringLiteral("GAIN"), striprules::kGainMin, striprules::kGainMax,
        &ChannelStrip::trim, nullptr);
    m_hi = addSlider(QStringLiteral("HI"), striprules::kEqMinDb, striprules::kEqMaxDb,
        &ChannelStrip::eqTreble, striprules::snapEq);
    m_mid = addSlider(QStringLiteral("MID"), striprules::kEqMinDb, striprules::kEqMaxDb,
        &ChannelStrip::eqMid, striprules::snapEq);
    m_lo = addSlider(QStringLiteral("LO"), striprules::kEqMinDb, striprules::kEqMaxDb,
        &ChannelStrip::eqBass, striprules::snapEq);
    m_pan = addSlider(QStringLiteral("PAN"), striprules::kPanMin, striprules::kPanMax,
        &ChannelStrip::pan, striprules::snapPan);

    // Fills in m_meter and m_fader, so the fader's callbacks can be set only after this.
    m_faderRow = makeFaderRow(m_controls, &m_meter, &m_fader);
    controls->addWidget(m_faderRow);
    m_fader->onValueChanged = [this](double v) { live(&ChannelStrip::gain, v); };
    m_fader->onEditingChanged = [this](bool editing) {
        if (!editing)
            release();
    };

    m_gainText = captionLabel(m_controls, -1, 60);
    controls->addWidget(m_gainText);

    auto* toggles = new QHBoxLayout;
    toggles->setContentsMargins(0, 0, 0, 0);
    toggles->setSpacing(MixerLayout::kToggleSpacing);
    toggles->addStretch(1);
    m_mute = new StripToggle(QStringLiteral("M"), QString(),
        StripToggle::stripLook(QSize(22, 18), [] { return colors::brandCoral(); }), m_controls);
    m_mute->setAccessibleName(QStringLiteral("ミュート"));
    m_solo = new StripToggle(QStringLiteral("S"), QString(),
        StripToggle::stripLook(QSize(22, 18), [] { return colors::brandAmber(); }), m_controls);
    m_solo->setAccessibleName(QStringLiteral("ソロ"));
    toggles->addWidget(m_mute);
    toggles->addWidget(m_solo);
    toggles->addStretch(1);
    controls->addLayout(toggles);
    // A click has no drag, so the flipped copy goes out once with isEditing false. The flip starts
    // from m_strip, and setStrip later sets the button to match the owner's answer.
    connect(m_mute, &StripToggle::clicked, this, [this] {
        ChannelStrip edited = m_strip;
        edited.isMuted = !edited.isMuted;
        if (onChange)
            onChange(edited, false);
    });
    connect(m_solo, &StripToggle::clicked, this, [this] {
        ChannelStrip edited = m_strip;
        edited.isSolo = !edited.isSolo;
        if (onChange)
            onChange(edited, false);
    });

    // The cue stays usable when the other controls are not.
    m_cue = new StripToggle(QString(), QStringLiteral("headphones"),
        StripToggle::stripLook(QSize(48, 20), [] { return colors::brandAmber(); }), this);
    m_cue->setToolTip(QStringLiteral("この ch をイヤホンでモニター"));
    column->addWidget(m_cue, 0, Qt::AlignHCenter);
    connect(m_cue, &StripToggle::clicked, this, [this] {
        if (onCueToggle)
            onCueToggle();
    });
    // Gives the cue its first accessible name; the next call fills the value texts from the
    // default strip.
    setCued(false);
    refreshTexts();
}

// The member pointer says which field a slider edits, so one function serves all five sliders and
// each callback keeps its own field.
MiniSlider* ChannelStripView::addSlider(const QString& label, double minimum, double maximum,
    Field field, std::function<double(double)> snap)
{
    auto* slider = new MiniSlider(label, minimum, maximum, m_controls);
    slider->setSnap(std::move(snap));
    // Set before onValueChanged is installed, so building the strip reports no change.
    slider->setValue(m_strip.*field);
    slider->onValueChanged = [this, field](double v) { live(field, v); };
    slider->onEditingChanged = [this](bool editing) {
        // The start of a drag is not reported, as the first live call already carries isEditing
        // true.
        if (!editing)
            release();
    };
    m_controls->layout()->addWidget(slider);
    return slider;
}

// Both out pointers must be non-null. The widgets they receive belong to the row, so the caller
// must not delete them. Equal stretches on both sides keep the pair centred.
QWidget* ChannelStripView::makeFaderRow(
    QWidget* parent, VerticalLevelMeter** meter, VerticalFader** fader)
{
    auto* row = new QWidget(parent);
    row->setFixedHeight(MixerLayout::kFaderRowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addStretch(1);
    *meter = new VerticalLevelMeter(row);
    layout->addWidget(*meter);
    *fader = new VerticalFader(striprules::kGainMin, striprules::kGainMax, row);
    layout->addWidget(*fader);
    layout->addStretch(1);
    return row;
}

QString ChannelStripView::title() const
{
    return m_title->text();
}

void ChannelStripView::setTitle(const QString& title)
{
    // Worked out from the constants and not from the label, which has no laid-out width yet when
    // the constructor calls this. The label holds the shortened text; the tool tip and the
    // accessible name keep the full title.
    const int width = MixerLayout::kStripWidth - 2 * MixerLayout::kStripPadding;
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, width));
    m_title->setToolTip(title);
    setAccessibleName(title);
}

void ChannelStripView::setStrip(const ChannelStrip& strip)
{
    // Stored first, because refreshTexts reads m_strip and the next edit starts from a copy of it.
    m_strip = strip;
    m_gain->setValue(strip.trim);
    m_hi->setValue(strip.eqTreble);
    m_mid->setValue(strip.eqMid);
    m_lo->setValue(strip.eqBass);
    m_pan->setValue(strip.pan);
    m_fader->setValue(strip.gain);
    m_mute->setOn(strip.isMuted);
    m_solo->setOn(strip.isSolo);
    refreshTexts();
}

// The texts follow m_strip and not the slider positions, so during a drag they show the values
// last given to setStrip.
void ChannelStripView::refreshTexts()
{
    m_gain->setDisplay(striprules::gainText(m_strip.trim));
    m_hi->setDisplay(striprules::eqText(m_strip.eqTreble));
    m_mid->setDisplay(striprules::eqText(m_strip.eqMid));
    m_lo->setDisplay(striprules::eqText(m_strip.eqBass));
    m_pan->setDisplay(striprules::panText(m_strip.pan));
    m_gainText->setText(striprules::gainText(m_strip.gain));
}

float ChannelStripView::level() const
{
    return m_meter->level();
}

void ChannelStripView::setLevel(float level)
{
    m_meter->setLevel(level);
}

void ChannelStripView::setCued(bool cued)
{
    m_isCued = cued;
    m_cue->setOn(cued);
    // The name says what the next click will do, so it changes with the state.
    m_cue->setAccessibleName(cued ? QStringLiteral("このチャンネルのモニターを停止")
                                  : QStringLiteral("このチャンネルをイヤホンでモニター"));
}

void ChannelStripView::setControlsEnabled(bool enabled)
{
    // Without this, a repeated call with false would build a new effect to replace an equal one.
    if (enabled == m_controlsEnabled)
        return;
    m_controlsEnabled = enabled;
    m_controls->setEnabled(enabled);
    if (enabled) {
        // Installing null makes Qt delete the current opacity effect; the pointer in the other
        // branch is owned by m_controls once it is set.
        m_controls->setGraphicsEffect(nullptr);
    } else {
        auto* dim = new QGraphicsOpacityEffect(m_controls);
        dim->setOpacity(MixerLayout::kDisabledOpacity);
        m_controls->setGraphicsEffect(dim);
    }
}

void ChannelStripView::setShowPan(bool show)
{
    // Without PAN the strip keeps its place, so every fader row lines up.
    m_showPan = show;
    m_pan->setConcealed(!show);
}

void ChannelStripView::live(Field field, double value)
{
    // m_strip keeps its old value here. With gain at 1.0 and the fader moved to 1.5, the copy sent
    // holds 1.5 and m_strip holds 1.0 until setStrip is called.
    ChannelStrip edited = m_strip;
    edited.*field = value;
    if (onChange)
        onChange(edited, true);
}

void ChannelStripView::release()
{
    // Sends the strip last given to setStrip, not the control's own value, so the final live
    // change must have come back before this runs.
    if (onChange)
        onChange(m_strip, false);
}

void ChannelStripView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path. Moving the path in by 0.5 makes the outline cover exactly
    // the outermost pixel; on the bare rectangle half of it would be clipped.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, MixerLayout::kStripCornerRadius, MixerLayout::kStripCornerRadius);
    p.fillPath(path, colors::themeCardFill());
    p.setPen(QPen(colors::themeInk(10), 1));
    p.drawPath(path);
}
