#include "design_editor/EmphasisPanel.h"

#include "design_editor/ChipScrollArea.h"
#include "design_editor/EmphasisWords.h"
#include "design_editor/FieldLink.h"
#include "design_editor/PropertyControls.h"
#include "design_editor/SliderRowView.h"
#include "design_editor/TextTabActions.h"
#include "design_editor/VideoDesignView.h"
#include "model/ColorString.h"
#include "model/QuiltraDocument.h"
#include "ui/CardWidgets.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace propertycontrols;

namespace
{

// The platform's standard yellow, red and orange, shown for colour text that does
// not parse.
const QColor kYellow(0xFF, 0xCC, 0x00);
const QColor kRed(0xFF, 0x3B, 0x30);
const QColor kOrange(0xFF, 0x95, 0x00);

// A switch with its label on the leading side.
QWidget* switchRow(const QString& title, ToggleSwitch*& out, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(TextStyle::subheadline));
    layout->addWidget(label, 1);
    out = new ToggleSwitch(row);
    out->setText(title);
    layout->addWidget(out);
    return row;
}

} // namespace

EmphasisPanel::EmphasisPanel(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    QuiltraDocument& document = screen.document();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(QStringLiteral("字幕内の指定した語だけ、色やマーカーで強調します。"),
        TextStyle::caption2, 55, this));

    auto* entryRow = new QHBoxLayout;
    entryRow->setSpacing(8);
    m_entry = new QLineEdit(this);
    m_entry->setPlaceholderText(QStringLiteral("強調ワードを追加"));
    m_entry->setFont(textFont(TextStyle::caption));
    entryRow->addWidget(m_entry, 1);
    m_plus = new QToolButton(this);
    m_plus->setAutoRaise(true);
    m_plus->setIcon(symbols::icon(QStringLiteral("plus.circle.fill"), colors::themeAccentLight(), 20));
    m_plus->setIconSize(QSize(20, 20));
    m_plus->setToolTip(QStringLiteral("追加"));
    entryRow->addWidget(m_plus);
    column->addLayout(entryRow);

    m_styleControls = new QWidget(this);
    auto* style = new QVBoxLayout(m_styleControls);
    style->setContentsMargins(0, 0, 0, 0);
    style->setSpacing(8);

    auto* scroller = new ChipScrollArea(m_styleControls);
    scroller->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_chipStrip = new QWidget(scroller);
    m_chipStrip->setAttribute(Qt::WA_TranslucentBackground);
    m_chipLayout = new QHBoxLayout(m_chipStrip);
    m_chipLayout->setContentsMargins(0, 2, 0, 2);
    m_chipLayout->setSpacing(6);
    m_chipLayout->addStretch(1);
    scroller->setWidget(m_chipStrip);
    scroller->setFixedHeight(34);
    style->addWidget(scroller);

    const auto design = [](const PodProject& p) -> const VideoDesign& { return p.videoDesign; };
    QuiltraDocument* doc = &document;
    const auto writeDirect = [doc](const std::function<void(VideoDesign&)>& edit) {
        doc->updateProject(nullptr, [&](PodProject& p) { edit(p.videoDesign); });
    };
    m_color = new ColorPickerRow(
        QStringLiteral("強調色"), kYellow,
        [doc, design] { return design(doc->project()).emphasisColorHex; },
        [writeDirect](const QString& hex) { writeDirect([&](VideoDesign& d) { d.emphasisColorHex = hex; }); },
        m_styleControls);
    style->addWidget(m_color);
    style->addWidget(switchRow(QStringLiteral("マーカー(背景で塗る)"), m_marker, m_styleControls));

    m_markerControls = new QWidget(m_styleControls);
    auto* marker = new QVBoxLayout(m_markerControls);
    marker->setContentsMargins(0, 0, 0, 0);
    marker->setSpacing(8);
    m_markerColor = new ColorPickerRow(
        QStringLiteral("マーカー色"), kRed,
        [doc, design] { return design(doc->project()).emphasisMarkerColorHex; },
        [writeDirect](const QString& hex) {
            writeDirect([&](VideoDesign& d) { d.emphasisMarkerColorHex = hex; });
        },
        m_markerControls);
    marker->addWidget(m_markerColor);
    marker->addWidget(switchRow(QStringLiteral("グラデーションにする"), m_gradient, m_markerControls));
    m_markerColor2 = new ColorPickerRow(
        QStringLiteral("マーカー色(終点)"), kOrange,
        [doc, design] { return design(doc->project()).emphasisMarkerColor2Hex; },
        [writeDirect](const QString& hex) {
            writeDirect([&](VideoDesign& d) { d.emphasisMarkerColor2Hex = hex; });
        },
        m_markerControls);
    marker->addWidget(m_markerColor2);
    style->addWidget(m_markerControls);

    m_scale = SliderRowView::sliderRow(QStringLiteral("文字サイズ"),
        FieldLink<double>(
            document, screen.undoStack(),
            [](const PodProject& p) { return p.videoDesign.emphasisScale; },
            [](PodProject& p, const double& v) { p.videoDesign.emphasisScale = v; },
            LinkWrite::direct),
        0.8, 2.0, QStringLiteral("%.0f%%"), m_styleControls);
    style->addWidget(m_scale);
    style->addWidget(switchRow(QStringLiteral("強調ワードを太字に"), m_bold, m_styleControls));

    auto* motionRow = new QHBoxLayout;
    auto* motionLabel = new QLabel(QStringLiteral("動き"), m_styleControls);
    motionLabel->setFont(textFont(TextStyle::subheadline));
    motionRow->addWidget(motionLabel);
    motionRow->addStretch(1);
    m_motion = new QComboBox(m_styleControls);
    m_motion->addItems({ QStringLiteral("なし"), QStringLiteral("パルス"), QStringLiteral("バウンス") });
    m_motion->setAccessibleName(QStringLiteral("emphMotion"));
    motionRow->addWidget(m_motion);
    style->addLayout(motionRow);
    column->addWidget(m_styleControls);

    // Writes.
    connect(m_entry, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_screen.setNewEmphasisWord(text); });
    connect(m_entry, &QLineEdit::returnPressed, this, [this] { texttab::addEmphasisWord(m_screen); });
    connect(m_plus, &QToolButton::clicked, this, [this] { texttab::addEmphasisWord(m_screen); });
    const auto undoable = [this](const std::function<void(VideoDesign&)>& edit) {
        m_screen.document().updateProject(
            m_screen.undoStack(), [&](PodProject& p) { edit(p.videoDesign); });
    };
    connect(m_marker, &ToggleSwitch::toggled, this, [this, undoable](bool on) {
        if (!m_refreshing)
            undoable([on](VideoDesign& d) { d.emphasisMarker = on; });
    });
    connect(m_gradient, &ToggleSwitch::toggled, this, [this, undoable](bool on) {
        if (!m_refreshing)
            undoable([on](VideoDesign& d) { d.emphasisMarkerGradient = on; });
    });
    connect(m_bold, &ToggleSwitch::toggled, this, [this, undoable](bool on) {
        if (!m_refreshing)
            undoable([on](VideoDesign& d) { d.emphasisBold = on; });
    });
    connect(m_motion, &QComboBox::activated, this, [undoable](int index) {
        const auto motion = EmphasisMotion(std::clamp(index, 0, 2));
        undoable([motion](VideoDesign& d) { d.emphasisMotion = motion; });
    });

    connect(&document, &QuiltraDocument::projectChanged, this, &EmphasisPanel::refresh);
    connect(&screen, &VideoDesignView::newEmphasisWordChanged, this, &EmphasisPanel::refresh);
    refresh();
}

QStringList EmphasisPanel::chipWords() const
{
    return m_chipWords;
}

QToolButton* EmphasisPanel::chipRemoveButton(int index) const
{
    if (index < 0 || index >= m_chips.size())
        return nullptr;
    return m_chips.at(index)->findChild<QToolButton*>();
}

bool EmphasisPanel::showsStyleControls() const
{
    return !m_styleControls->isHidden();
}

void EmphasisPanel::rebuildChips(const QStringList& words)
{
    const QColor fill = m_color->shownColor();
    const QString fillKey = fill.name();
    if (words == m_chipWords && m_chipStrip->property("fill").toString() == fillKey)
        return;
    for (QWidget* chip : m_chips) {
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    m_chipWords = words;
    m_chipStrip->setProperty("fill", fillKey);
    const QColor ink = colors::themeBgBottom();
    for (const QString& word : words) {
        auto* chip = new QWidget(m_chipStrip);
        chip->setObjectName(QStringLiteral("emphasisChip"));
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(QStringLiteral("#emphasisChip { background: %1; border-radius: 12px; }")
                                .arg(fill.name(QColor::HexRgb)));
        auto* layout = new QHBoxLayout(chip);
        layout->setContentsMargins(10, 5, 6, 5);
        layout->setSpacing(6);
        QLabel* label = cardwidgets::plainLabel(word, TextStyle::caption, QFont::DemiBold, ink, chip);
        layout->addWidget(label);
        auto* remove = new QToolButton(chip);
        remove->setAutoRaise(true);
        remove->setIcon(symbols::icon(QStringLiteral("xmark.circle.fill"), ink, 16));
        remove->setIconSize(QSize(16, 16));
        remove->setToolTip(QStringLiteral("削除"));
        connect(remove, &QToolButton::clicked, this,
            [this, word] { texttab::removeEmphasisWord(m_screen, word); });
        layout->addWidget(remove);
        m_chipLayout->insertWidget(m_chipLayout->count() - 1, chip);
        m_chips.append(chip);
    }
}

void EmphasisPanel::refresh()
{
    m_refreshing = true;
    const VideoDesign& design = m_screen.project().videoDesign;
    if (m_entry->text() != m_screen.newEmphasisWord())
        m_entry->setText(m_screen.newEmphasisWord());
    m_plus->setEnabled(!emphasisEntryForButton(m_screen.newEmphasisWord()).isEmpty());

    const bool hasWords = !design.emphasisWords.isEmpty();
    m_styleControls->setVisible(hasWords);
    m_color->refresh();
    rebuildChips(QStringList(design.emphasisWords));
    m_marker->setChecked(design.emphasisMarker);
    m_markerControls->setVisible(design.emphasisMarker);
    m_markerColor->setTitle(design.emphasisMarkerGradient ? QStringLiteral("マーカー色(始点)")
                                                          : QStringLiteral("マーカー色"));
    m_markerColor->refresh();
    m_gradient->setChecked(design.emphasisMarkerGradient);
    m_markerColor2->setVisible(design.emphasisMarkerGradient);
    m_markerColor2->refresh();
    m_scale->refresh();
    m_bold->setChecked(design.emphasisBold);
    m_motion->setCurrentIndex(int(design.emphasisMotion));
    m_refreshing = false;
}
