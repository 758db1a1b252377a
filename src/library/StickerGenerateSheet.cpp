/*
 * Builds a window-modal form for a sound type, a prompt and a length, and passes them on to the
 * studio model. The type and the length live in members, while the prompt stays in its editor and
 * is read from there when needed. Edits reach setProvider, setDurationSec or the editor's text,
 * and a real change ends in refresh(), which writes the state back to the widgets. generate()
 * checks the prompt again, closes the dialog and then starts the request.
 */
#include "library/StickerGenerateSheet.h"

#include "library/StickerStudioModel.h"
#include "ui/AppTheme.h"
#include "ui/Backgrounds.h"
#include "ui/SegmentedControl.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeRoot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

// These two strings are compared in setProvider and durationLimit and passed on to the model. The
// member's initial literal must stay equal to kBgm, or picking BGM on a new sheet would count as a
// change.
const QString kBgm = QStringLiteral("bgm");
const QString kSe = QStringLiteral("se");

// HexArgb keeps the alpha channel, which the default name() drops; half-transparent white becomes
// #80ffffff.
QString css(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

QLabel* sectionHeader(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(textFont(TextStyle::footnote));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::themeInk(60))));
    return label;
}

// A form row: the theme's soft bottom colour behind it.
QWidget* formRow(QLayout* content)
{
    auto* row = new QWidget;
    // The id selector keeps the background off the child widgets, and the attribute makes the row
    // paint its style sheet background.
    row->setObjectName(QStringLiteral("formRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#formRow { background: %1; border-radius: 10px; }")
                           .arg(css(colors::themeBgBottomSoft())));
    content->setContentsMargins(12, 8, 12, 8);
    // Setting the layout gives the row ownership of it and makes the widgets already added to it
    // children of the row.
    row->setLayout(content);
    return row;
}

} // namespace

StickerGenerateSheet::StickerGenerateSheet(
    StickerStudioModel& model, StickerLayerKind kind, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_kind(kind)
{
    // The kind only changes the wording here; the provider starts as "bgm" either way.
    const bool base = kind == StickerLayerKind::base;
    setObjectName(QStringLiteral("stickerGenerateSheet"));
    setWindowTitle(base ? QStringLiteral("ベースを生成") : QStringLiteral("SEを生成"));
    setWindowModality(Qt::WindowModal);
    // Only this copy of the theme is switched to dark, so the sheet gets the dark palette under a
    // light theme too.
    AppTheme dark = AppTheme::current();
    dark.isDark = true;
    setPalette(OrvantaThemeRoot::paletteFor(dark));
    resize(460, 440);

    auto* stack = new QStackedLayout(this);
    // StackAll shows both pages at once, which lets the background lie behind the form.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 14, 20, 20);
    column->setSpacing(8);

    auto* toolbar = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    // Return presses nothing: it would drop the prompt typed so far.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* title = new QLabel(windowTitle());
    title->setFont(textFont(TextStyle::headline));
    title->setAlignment(Qt::AlignCenter);
    m_generate = new QPushButton(QStringLiteral("生成"));
    m_generate->setObjectName(QStringLiteral("generateButton"));
    m_generate->setFlat(true);
    // QDialog makes its push buttons auto-default, so without this Return pressed on the slider
    // could start a generation.
    m_generate->setAutoDefault(false);
    m_generate->setFont(textFont(TextStyle::body, QFont::DemiBold));
    connect(m_generate, &QPushButton::clicked, this, &StickerGenerateSheet::generate);
    toolbar->addWidget(cancel);
    toolbar->addWidget(title, 1);
    toolbar->addWidget(m_generate);
    column->addLayout(toolbar);
    column->addSpacing(8);

    column->addWidget(
        sectionHeader(base ? QStringLiteral("ベースの種類") : QStringLiteral("重ねる音の種類")));
    m_providerPicker
        = new SegmentedControl({ QStringLiteral("BGM(音楽)"), QStringLiteral("SE / 効果音") });
    m_providerPicker->setObjectName(QStringLiteral("providerPicker"));
    m_providerPicker->setAccessibleName(QStringLiteral("種類"));
    // The chosen type filled with the accent, as segmented controls elsewhere.
    m_providerPicker->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 8px; padding: 6px 0px;"
                       " background: transparent; color: %1; }"
                       "QToolButton:checked { background: %2; color: %3; }")
            .arg(css(colors::themeInk(70)), css(colors::themeAccentLight()),
                css(colors::themeBgBottom())));
    m_providerPicker->setCheckedTextColor(colors::themeBgBottom());
    // Index 1 means "se", so the order of the two labels must match this mapping and the one in
    // refresh(). Should the picker also signal when refresh() sets its index, setProvider sees an
    // unchanged provider and the round ends there.
    connect(m_providerPicker, &SegmentedControl::currentIndexChanged, this,
        [this](int index) { setProvider(index == 1 ? kSe : kBgm); });
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(m_providerPicker);
    column->addWidget(formRow(pickerRow));
    column->addSpacing(10);

    column->addWidget(sectionHeader(QStringLiteral("プロンプト")));
    m_prompt = new QPlainTextEdit;
    m_prompt->setObjectName(QStringLiteral("promptField"));
    m_prompt->setPlaceholderText(QStringLiteral("例: 明るいシンセのオープニング、8秒でループ感"));
    m_prompt->setFrameShape(QFrame::NoFrame);
    m_prompt->setStyleSheet(QStringLiteral("background: transparent;"));
    // Tab moves on to the next control instead of entering a tab character into the prompt.
    m_prompt->setTabChangesFocus(true);
    connect(m_prompt, &QPlainTextEdit::textChanged, this, &StickerGenerateSheet::refresh);
    auto* promptRow = new QHBoxLayout;
    promptRow->addWidget(m_prompt);
    column->addWidget(formRow(promptRow));
    m_footer = new QLabel;
    m_footer->setObjectName(QStringLiteral("promptFooter"));
    m_footer->setFont(textFont(TextStyle::caption));
    m_footer->setWordWrap(true);
    m_footer->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::themeInk(55))));
    column->addWidget(m_footer);
    column->addSpacing(10);

    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(new QLabel(QStringLiteral("長さ")));
    m_duration = new QSlider(Qt::Horizontal);
    m_duration->setObjectName(QStringLiteral("durationSlider"));
    m_duration->setSingleStep(1);
    m_duration->setPageStep(1);
    // The slider still has Qt's default range at this point; refresh() gives it the real one
    // without triggering this handler.
    connect(m_duration, &QSlider::valueChanged, this, [this](int value) { setDurationSec(value); });
    durationRow->addWidget(m_duration, 1);
    m_durationText = new QLabel;
    m_durationText->setObjectName(QStringLiteral("durationText"));
    m_durationText->setFixedWidth(44);
    m_durationText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    durationRow->addWidget(m_durationText);
    column->addWidget(formRow(durationRow));
    column->addStretch(1);

    stack->addWidget(content);
    stack->addWidget(new ForestBackground);
    // The current page of the stack is raised to the top, so the form must be current to be seen
    // and clicked above the background.
    stack->setCurrentWidget(content);
    // Fills in the texts, the slider range and the button state. It touches widgets from every
    // section, so it has to follow their creation.
    refresh();
    m_prompt->setFocus();
}

double StickerGenerateSheet::durationLimit(const QString& provider)
{
    // Whatever is not "se" gets the longer limit.
    return provider == kSe ? 22.0 : 60.0;
}

void StickerGenerateSheet::setProvider(const QString& provider)
{
    if (provider == m_provider)
        return;
    m_provider = provider;
    // Only the move to "se" can make the length too long: 30 s becomes 22 s. Moving back to "bgm"
    // leaves it at 22 s, as the earlier length is not remembered.
    if (provider == kSe)
        m_durationSec = std::min(m_durationSec, durationLimit(kSe));
    refresh();
}

void StickerGenerateSheet::setDurationSec(double seconds)
{
    // The limit is that of the current provider: 40 s stays 40 under "bgm" but becomes 22 under
    // "se", and 0.2 s becomes 1. To change both, set the provider first.
    const double clamped = std::clamp(seconds, 1.0, durationLimit(m_provider));
    if (clamped == m_durationSec)
        return;
    m_durationSec = clamped;
    refresh();
}

void StickerGenerateSheet::refresh()
{
    const bool se = m_provider == kSe;
    m_providerPicker->setCurrentIndex(se ? 1 : 0);
    m_footer->setText(se ? QStringLiteral("効果音・ジングルを生成します(ElevenLabs)。最大 22 秒。")
                         : QStringLiteral("BGM を生成します(Stable Audio)。最大 60 秒。"));
    {
        // Unblocked, the slider would report its whole-second value back to setDurationSec, and a
        // length of 7.5 s set from code would turn into 7. The range goes first because setValue
        // clamps to the range in force.
        const QSignalBlocker quiet(m_duration);
        m_duration->setRange(1, int(durationLimit(m_provider)));
        m_duration->setValue(int(m_durationSec));
    }
    m_durationText->setText(QString::number(int(m_durationSec)) + QStringLiteral("秒"));
    // A prompt of spaces or line breaks alone counts as empty, just as in generate().
    m_generate->setEnabled(!m_prompt->toPlainText().trimmed().isEmpty());

    // The prompt grows from two to four lines.
    const QFontMetrics metrics(m_prompt->font());
    // QPlainTextEdit's document layout gives its height in lines, not pixels. With a line spacing
    // of 16, one typed line still gets 2 * 16 + 12 = 44 pixels, and ten lines stop at 76.
    const int lines = std::clamp(int(m_prompt->document()->size().height()), 2, 4);
    m_prompt->setFixedHeight(lines * metrics.lineSpacing() + 12);
}

void StickerGenerateSheet::generate()
{
    const QString trimmed = m_prompt->toPlainText().trimmed();
    // The method is public, so it cannot rely on the disabled button to keep blank prompts out.
    if (trimmed.isEmpty())
        return;
    // The members are still read after this call, so a slot reacting to the close must not delete
    // the sheet on the spot.
    accept();
    // The request outlives the sheet; its outcome shows in the studio.
    m_model.generate(m_kind, m_provider, trimmed, m_durationSec);
}
