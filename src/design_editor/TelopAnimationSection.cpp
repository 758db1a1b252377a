/*
 * Builds the rows that edit the motion fields of one TelopStyle and keeps them in line with the
 * project. Edits leave through field links or the two pickers' activated signals; values come back
 * when projectChanged calls refresh, which sets the pickers and decides which rows show. The
 * constructor connects that signal and then calls refresh once for the first state. The karaoke
 * widgets exist only when the caller supports karaoke, so code that touches them checks for that
 * first.
 */
#include "design_editor/TelopAnimationSection.h"

#include "design_editor/ColorRowView.h"
#include "design_editor/PropertyLinks.h"
#include "design_editor/LabeledRowView.h"
#include "design_editor/SliderRowView.h"
#include "design_editor/SwitchRowView.h"
#include "design_editor/TelopValueTexts.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QSignalBlocker>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace
{

// The index of a label is cast to TextReveal and back, so the order here must follow the enum's
// values. Inserting a label in the middle would make saved styles show, and new choices write, the
// wrong reveal.
const QStringList kTextReveals = { QStringLiteral("なし"), QStringLiteral("フェード"),
    QStringLiteral("1文字ずつ"), QStringLiteral("せり上がり"), QStringLiteral("ポップ"),
    QStringLiteral("波"), QStringLiteral("集まる"), QStringLiteral("キネティック") };
// Same index rule as above, with BandReveal.
const QStringList kBandReveals = { QStringLiteral("文字と同じ"), QStringLiteral("ワイプ"),
    QStringLiteral("中央から"), QStringLiteral("スライド"), QStringLiteral("フェード") };

// Small wrapped hint text in a faint ink.
ThemeLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new ThemeLabel(text, parent, 45);
    label->setTextStyle(TextStyle::caption2);
    label->setWordWrap(true);
    return label;
}

// The wheel scrolls the settings panel; a menu it crosses keeps its choice.
class PanelPicker final : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // An ignored wheel event travels on to the parent widget, and since QComboBox's own handler is
    // not called the index stays put.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// The accessible name is a fixed key, separate from the visible row label.
QComboBox* picker(const QStringList& labels, const QString& hiddenLabel, QWidget* parent)
{
    auto* box = new PanelPicker(parent);
    box->addItems(labels);
    box->setAccessibleName(hiddenLabel);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Reveals from the typewriter on bring in one character after another.
bool perCharacter(TextReveal reveal)
{
    // Compares enum positions, so a new reveal that does not work by character has to be declared
    // before Typewriter.
    return int(reveal) >= int(TextReveal::Typewriter);
}

} // namespace

TelopAnimationSection::TelopAnimationSection(QuiltraDocument& document, QUndoStack* undoStack,
    QuiltraDocument::TelopStylePath root, bool supportsKaraoke, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_undoStack(undoStack)
    , m_root(std::move(root))
    , m_supportsKaraoke(supportsKaraoke)
{
    using propertylinks::styleField;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* title = new ThemeLabel(QStringLiteral("アニメーション"), this, 60);
    title->setTextStyle(TextStyle::caption, QFont::DemiBold);
    column->addWidget(title);

    m_textReveal = picker(kTextReveals, QStringLiteral("textReveal"), this);
    column->addWidget(new LabeledRowView(QStringLiteral("文字の出方"), m_textReveal, this));
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // refresh cannot write back through here. Picking the third entry gives index 2 and stores
    // TextReveal(2) as an undoable write.
    connect(m_textReveal, &QComboBox::activated, this, [this](int index) {
        styleField(m_document, m_undoStack, m_root, &TelopStyle::textReveal, LinkWrite::undoable)
            .set(TextReveal(index));
    });

    // Refresh hides this row for reveals that do not go character by character; the stored value
    // stays for when one is chosen again.
    m_charStagger = new SliderRowView(QStringLiteral("文字送り"),
        styleField(document, undoStack, m_root, &TelopStyle::charStagger, LinkWrite::direct), 0.005,
        0.12, telopvaluetexts::milliseconds, this);
    column->addWidget(m_charStagger);

    // The band rows share one container so that refresh can hide them together with a single call.
    m_bandRevealGroup = new QWidget(this);
    auto* band = new QVBoxLayout(m_bandRevealGroup);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(8);
    m_bandReveal = picker(kBandReveals, QStringLiteral("bandReveal"), m_bandRevealGroup);
    band->addWidget(
        new LabeledRowView(QStringLiteral("帯の出方"), m_bandReveal, m_bandRevealGroup));
    connect(m_bandReveal, &QComboBox::activated, this, [this](int index) {
        styleField(m_document, m_undoStack, m_root, &TelopStyle::bandReveal, LinkWrite::undoable)
            .set(BandReveal(index));
    });
    // The range is signed: the delay between band and characters can run in either direction, with
    // 0 in the middle.
    m_bandLead = new SliderRowView(QStringLiteral("帯と文字の時差"),
        styleField(document, undoStack, m_root, &TelopStyle::bandLeadDelay, LinkWrite::direct),
        -0.5, 0.5, telopvaluetexts::bandLead, m_bandRevealGroup);
    band->addWidget(m_bandLead);
    column->addWidget(m_bandRevealGroup);

    // Without karaoke these pointers stay null, and so do the accessors that return them.
    if (supportsKaraoke) {
        auto* line = new QFrame(this);
        line->setFixedHeight(1);
        m_karaokeDivider = line;
        tintDivider();
        column->addWidget(line);
        m_karaoke = new SwitchRowView(QStringLiteral("カラオケ(読み上げで色が流れる)"),
            styleField(document, undoStack, m_root, &TelopStyle::karaoke, LinkWrite::undoable),
            this);
        column->addWidget(m_karaoke);
        m_highlight = new ColorRowView(QStringLiteral("ハイライト色"),
            styleField(
                document, undoStack, m_root, &TelopStyle::karaokeColorHex, LinkWrite::direct),
            this);
        column->addWidget(m_highlight);
        m_karaokeNote = note(
            QStringLiteral("文字起こしの単語タイミングに合わせて発話済みの語を塗ります"), this);
        column->addWidget(m_karaokeNote);
    }

    m_wiggle = new SwitchRowView(QStringLiteral("表示中にゆらす(浮遊)"),
        styleField(document, undoStack, m_root, &TelopStyle::idleWiggle, LinkWrite::undoable),
        this);
    column->addWidget(m_wiggle);
    column->addWidget(note(QStringLiteral("字幕・章頭で 1 文字ずつ/帯を別々に動かせます"), this));

    connect(&document, &QuiltraDocument::projectChanged, this, &TelopAnimationSection::refresh);
    refresh();
}

// HexArgb keeps the ink's alpha in the style sheet; the plain colour name would drop it and draw
// the line opaque.
void TelopAnimationSection::tintDivider()
{
    m_karaokeDivider->setStyleSheet(
        QStringLiteral("background: %1;").arg(colors::themeInk(8).name(QColor::HexArgb)));
}

void TelopAnimationSection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window's theme root sets a new palette when the user picks another theme.
    if (event->type() == QEvent::PaletteChange && m_karaokeDivider)
        tintDivider();
}

// Only the pickers and row visibility are set here; the slider, switch and colour rows have their
// own links to the document.
void TelopAnimationSection::refresh()
{
    // The path function needs a project it can reach into, so a local copy is made. The reference
    // s points inside that copy and is valid only while it lives.
    PodProject project = m_document.project();
    const TelopStyle& s = m_root(project);
    {
        // Keeps listeners of the combo boxes quiet while the stored values are put back.
        const QSignalBlocker blockText(m_textReveal);
        m_textReveal->setCurrentIndex(int(s.textReveal));
        const QSignalBlocker blockBand(m_bandReveal);
        m_bandReveal->setCurrentIndex(int(s.bandReveal));
    }
    m_charStagger->setVisible(perCharacter(s.textReveal));
    // An image counts as a band even when the band kind is None, so its reveal can still be
    // edited. For example, None with a non-empty image name shows the group, while None with no
    // name or an empty one hides it.
    const bool bandShown
        = s.band != TelopStyle::Band::None || (s.bandImageName && !s.bandImageName->isEmpty());
    m_bandRevealGroup->setVisible(bandShown);
    // This row sits inside the group, so it appears only when there is a band and the style is
    // animated.
    m_bandLead->setVisible(s.isAnimated());
    if (m_supportsKaraoke) {
        m_highlight->setVisible(s.karaoke);
        m_karaokeNote->setVisible(s.karaoke);
    }
}
