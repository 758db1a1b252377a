#include "editor/lanes/BGMClipSettingsView.h"

#include "editor/blocks/BlockEdits.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

// Sliders are integer; this many steps make them as good as continuous.
constexpr int kSteps = 10000;

QLabel* symbolLabel(const QString& symbol, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbols::pixmap(symbol, color, 13, parent->devicePixelRatioF()));
    return label;
}

QLabel* valueLabel(const QString& name, int width, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(textFont(TextStyle::caption));
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(
        QStringLiteral("color: %1").arg(colors::themeInk(60).name(QColor::HexArgb)));
    return label;
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(textFont(TextStyle::caption));
    // 72 points, or what the longest row label needs in this font, for all three.
    const QFontMetrics metrics(label->font());
    int widest = 72;
    for (const char* row : { "フェードイン", "フェードアウト", "ダッキング" })
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(row)) + 2);
    label->setFixedWidth(widest);
    return label;
}

} // namespace

BGMClipSettingsView::BGMClipSettingsView(
    const BGMClip& clip, UpdateCallback onUpdate, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent)
    , m_clip(clip)
    , m_onUpdate(std::move(onUpdate))
    , m_onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("bgmClipSettings"));
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    const QColor secondary = colors::themeInk(60);

    auto* title = new QHBoxLayout;
    title->addWidget(symbolLabel(QStringLiteral("music.note"), colors::themeAccent(), this));
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("clipName"));
    m_name->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    m_name->setTextFormat(Qt::PlainText);
    title->addWidget(m_name, 1);
    m_length = valueLabel(QStringLiteral("clipLength"), 60, this);
    title->addWidget(m_length);
    column->addLayout(title);

    auto* gainRow = new QHBoxLayout;
    gainRow->setSpacing(8);
    gainRow->addWidget(symbolLabel(QStringLiteral("speaker.wave.2"), secondary, this));
    m_gain = makeSlider(Field::gain, 1);
    gainRow->addWidget(m_gain, 1);
    m_gainText = valueLabel(QStringLiteral("gainText"), 40, this);
    gainRow->addWidget(m_gainText);
    column->addLayout(gainRow);

    const auto fadeRow = [&](const QString& label, Field field, QSlider*& slider, QLabel*& text,
                             const QString& name) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(rowLabel(label, this));
        slider = makeSlider(field, 10);
        row->addWidget(slider, 1);
        text = valueLabel(name, 44, this);
        row->addWidget(text);
        column->addLayout(row);
    };
    fadeRow(QStringLiteral("フェードイン"), Field::fadeIn, m_fadeIn, m_fadeInText,
        QStringLiteral("fadeInText"));
    fadeRow(QStringLiteral("フェードアウト"), Field::fadeOut, m_fadeOut, m_fadeOutText,
        QStringLiteral("fadeOutText"));

    auto* duckRow = new QHBoxLayout;
    duckRow->setSpacing(8);
    duckRow->addWidget(symbolLabel(QStringLiteral("waveform.badge.mic"), secondary, this));
    duckRow->addWidget(rowLabel(QStringLiteral("ダッキング"), this));
    m_duck = makeSlider(Field::duckAmount, 1);
    duckRow->addWidget(m_duck, 1);
    m_duckText = valueLabel(QStringLiteral("duckText"), 44, this);
    duckRow->addWidget(m_duckText);
    column->addLayout(duckRow);

    auto* loopRow = new QHBoxLayout;
    loopRow->setSpacing(6);
    loopRow->addWidget(symbolLabel(QStringLiteral("repeat"), colors::themeInk(80), this));
    auto* loopLabel = new QLabel(QStringLiteral("ループ再生(長さまで繰り返す)"), this);
    loopLabel->setFont(textFont(TextStyle::caption));
    loopRow->addWidget(loopLabel, 1);
    m_loop = new ToggleSwitch(this);
    m_loop->setObjectName(QStringLiteral("loopSwitch"));
    m_loop->setText(QStringLiteral("ループ再生(長さまで繰り返す)"));
    connect(m_loop, &ToggleSwitch::toggled, this, [this](bool on) {
        if (!m_refreshing)
            setLoops(on);
    });
    loopRow->addWidget(m_loop);
    column->addLayout(loopRow);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1").arg(colors::themeInk(12).name(QColor::HexArgb)));
    column->addWidget(divider);

    auto* buttons = new QHBoxLayout;
    auto* remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("deleteClip"));
    remove->setText(QStringLiteral("BGM を削除"));
    remove->setIcon(symbols::icon(QStringLiteral("trash"), colors::brandDanger(), 13));
    remove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    remove->setAutoRaise(true);
    remove->setFont(textFont(TextStyle::caption));
    remove->setStyleSheet(QStringLiteral("color: %1").arg(colors::brandDanger().name()));
    connect(remove, &QToolButton::clicked, this, [this] { deleteClip(); });
    buttons->addWidget(remove);
    buttons->addStretch(1);
    m_mute = new QToolButton(this);
    m_mute->setObjectName(QStringLiteral("muteClip"));
    m_mute->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_mute->setAutoRaise(true);
    m_mute->setFont(textFont(TextStyle::caption));
    connect(m_mute, &QToolButton::clicked, this, [this] { toggleMute(); });
    buttons->addWidget(m_mute);
    column->addLayout(buttons);

    refresh();
}

QSlider* BGMClipSettingsView::makeSlider(Field field, double maximum)
{
    auto* slider = new QSlider(Qt::Horizontal, this);
    static const char* const names[]
        = { "gainSlider", "fadeInSlider", "fadeOutSlider", "duckSlider" };
    slider->setObjectName(QLatin1String(names[int(field)]));
    slider->setRange(0, kSteps);
    slider->setProperty("maximumValue", maximum);
    connect(slider, &QSlider::valueChanged, this, [this, slider, field, maximum](int step) {
        if (m_refreshing)
            return;
        writeValue(field, double(step) / kSteps * maximum);
        // A key or a click on the groove is a whole gesture at once.
        if (!slider->isSliderDown())
            endSliderDrag();
    });
    connect(slider, &QSlider::sliderReleased, this, [this] { endSliderDrag(); });
    return slider;
}

void BGMClipSettingsView::setClip(const BGMClip& clip)
{
    m_clip = clip;
    refresh();
}

QString BGMClipSettingsView::lengthText(double seconds)
{
    return QString::asprintf("%.0f", seconds) + QStringLiteral(" 秒");
}

QString BGMClipSettingsView::gainText(double gain)
{
    return gainPercentText(gain);
}

QString BGMClipSettingsView::fadeText(double seconds)
{
    return QString::asprintf("%.1f", seconds) + QStringLiteral("秒");
}

QString BGMClipSettingsView::duckText(double amount)
{
    return amount < 0.01 ? QStringLiteral("オフ") : gainPercentText(amount);
}

void BGMClipSettingsView::writeValue(Field field, double value)
{
    BGMClip next = current();
    switch (field) {
    case Field::gain:
        next.gain = value;
        break;
    case Field::fadeIn:
        next.fadeIn = value;
        break;
    case Field::fadeOut:
        next.fadeOut = value;
        break;
    case Field::duckAmount:
        next.duckAmount = value;
        break;
    }
    m_draft = next;
    refresh();
    if (m_onUpdate)
        m_onUpdate(next, false);
}

void BGMClipSettingsView::endSliderDrag()
{
    if (m_draft && m_onUpdate)
        m_onUpdate(*m_draft, true);
}

void BGMClipSettingsView::setLoops(bool loops)
{
    BGMClip next = current();
    const bool switchedOff = next.loops && !loops;
    next.loops = loops;
    if (switchedOff)
        next.duration = std::min(next.duration, next.sourceDuration);
    m_draft = next;
    refresh();
    if (m_onUpdate)
        m_onUpdate(next, true);
}

void BGMClipSettingsView::toggleMute()
{
    BGMClip next = current();
    next.isMuted = !next.isMuted;
    m_draft = next;
    refresh();
    if (m_onUpdate)
        m_onUpdate(next, true);
}

void BGMClipSettingsView::deleteClip()
{
    // Closed first: the clip is gone afterwards.
    if (dismiss)
        dismiss();
    if (m_onDelete)
        m_onDelete();
}

void BGMClipSettingsView::refresh()
{
    m_refreshing = true;
    const BGMClip& c = current();
    m_name->setText(m_clip.name);
    m_length->setText(lengthText(c.duration));
    const auto place = [](QSlider* slider, double value, double maximum) {
        if (slider->isSliderDown())
            return;
        const double fraction = std::isfinite(value) ? std::clamp(value / maximum, 0.0, 1.0) : 0.0;
        slider->setValue(int(std::lround(fraction * kSteps)));
    };
    place(m_gain, c.gain, 1);
    place(m_fadeIn, c.fadeIn, 10);
    place(m_fadeOut, c.fadeOut, 10);
    place(m_duck, c.duckAmount, 1);
    m_gainText->setText(gainText(c.gain));
    m_fadeInText->setText(fadeText(c.fadeIn));
    m_fadeOutText->setText(fadeText(c.fadeOut));
    m_duckText->setText(duckText(c.duckAmount));
    m_loop->setChecked(c.loops);
    m_mute->setText(c.isMuted ? QStringLiteral("ミュート解除") : QStringLiteral("ミュート"));
    m_mute->setIcon(symbols::icon(
        c.isMuted ? QStringLiteral("speaker.wave.2") : QStringLiteral("speaker.slash"),
        colors::themeInk(80), 13));
    m_refreshing = false;
}
