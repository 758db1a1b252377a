/*
 * Lays out the form for one TelopStyle and binds each row to a field through a FieldLink made from
 * the document, the undo stack and the root path. Edits go through those links into the project;
 * projectChanged then calls refresh, which sets the two segmented controls and shows only the rows
 * that matter for the current values. Rows carry their title as object name, and refresh finds
 * them again by it. Band images take a separate route through RemovedDesignFiles, whose errors end
 * in an alert. Presets and motion are left to child views that share the same root.
 */
#include "design_editor/TelopStyleEditor.h"

#include "design_editor/ColorRowView.h"
#include "design_editor/DesignImageFiles.h"
#include "design_editor/PropertyLinks.h"
#include "design_editor/LabeledRowView.h"
#include "design_editor/PresetStripView.h"
#include "design_editor/RemovedDesignFiles.h"
#include "design_editor/SliderRowView.h"
#include "design_editor/SwitchRowView.h"
#include "design_editor/TelopAnimationSection.h"
#include "design_editor/TelopValueTexts.h"
#include "platform/QuiltraError.h"
#include "ui/AlertDialog.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"

#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUndoStack>
#include <QVBoxLayout>

#include <exception>

namespace
{

// Dynamic property that holds a divider's ink strength. It also marks the frame as a divider, so
// changeEvent can find it and colour it again.
const char* const kRuleInk = "ruleInkPercent";

// Reads the strength back from the frame, so the same function serves creation and a theme change.
// HexArgb keeps the alpha of the ink.
void tintRule(QFrame* line)
{
    const double inkPercent = line->property(kRuleInk).toDouble();
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(colors::themeInk(inkPercent).name(QColor::HexArgb)));
}

// The property must be set before tintRule, which reads it; without it the strength would be 0.
QFrame* divider(QWidget* parent, double inkPercent, int space)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setProperty(kRuleInk, inkPercent);
    tintRule(line);
    line->setContentsMargins(0, space, 0, space);
    return line;
}

// A missing name and an empty name both mean that there is no image.
bool hasBandImage(const TelopStyle& style)
{
    return style.bandImageName && !style.bandImageName->isEmpty();
}

// Returns an empty string when the user cancels, which chooseBandImage takes as nothing to do.
QString pickImageFile(QWidget* parent)
{
    return QFileDialog::getOpenFileName(
        parent, QString(), QString(), designimagefiles::nameFilter());
}

} // namespace

TelopStyleEditor::TelopStyleEditor(QuiltraDocument& document, QUndoStack* undoStack,
    QuiltraDocument::TelopStylePath root, DocumentPath documentPath, bool supportsKaraoke,
    QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_undoStack(undoStack)
    , m_root(std::move(root))
    , m_documentPath(std::move(documentPath))
    , m_chooseImageFile(pickImageFile)
{
    // The keeper listens first, so an undone removal has its file back before we draw.
    RemovedDesignFiles::of(document);
    // Rows are added in reading order, and conditional ones are built too: refresh hides them
    // later rather than creating them on demand.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* samples = new ThemeLabel(QStringLiteral("サンプルから選ぶ"), this, 60);
    samples->setTextStyle(TextStyle::caption, QFont::DemiBold);
    column->addWidget(samples);
    // The strip gets a copy of m_root, not the root parameter, which was moved from in the
    // initialiser list.
    m_presets = new PresetStripView(document, undoStack, m_root, supportsKaraoke, this);
    column->addWidget(m_presets);
    column->addWidget(divider(this, 10, 2));

    // Segment order must follow TelopStyle::Position, because the index is cast to it here and
    // back in refresh.
    m_position = new SegmentedControl(
        { QStringLiteral("上"), QStringLiteral("中央"), QStringLiteral("下") }, this);
    m_position->setAccessibleName(QStringLiteral("pos"));
    column->addWidget(new LabeledRowView(QStringLiteral("位置"), m_position, this));
    connect(m_position, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        // A negative index stands for no segment and must not be cast into the enum.
        if (index >= 0)
            link(&TelopStyle::position, LinkWrite::undoable).set(TelopStyle::Position(index));
    });

    // This switch decides between the two ways to place the text: when on, refresh shows the two
    // position sliders below and disables the segmented control above.
    column->addWidget(addSwitch(QStringLiteral("自由位置"), &TelopStyle::customPos));
    column->addWidget(
        addSlider(QStringLiteral("よこ位置"), &TelopStyle::posX, 0, 1, telopvaluetexts::percent));
    column->addWidget(
        addSlider(QStringLiteral("たて位置"), &TelopStyle::posY, 0, 1, telopvaluetexts::percent));
    // The bounds are in the field's own unit; the last argument only formats the text shown beside
    // the slider.
    column->addWidget(addSlider(QStringLiteral("文字サイズ"), &TelopStyle::fontScale, 0.028, 0.09,
        telopvaluetexts::thousandths));
    column->addWidget(addColor(QStringLiteral("文字色"), &TelopStyle::textColorHex));
    column->addWidget(addSwitch(QStringLiteral("太字"), &TelopStyle::bold));
    column->addWidget(addSwitch(QStringLiteral("縦書き"), &TelopStyle::vertical));
    column->addWidget(addSwitch(QStringLiteral("縁取り"), &TelopStyle::stroke));
    column->addWidget(addColor(QStringLiteral("縁取りの色"), &TelopStyle::strokeColorHex));
    column->addWidget(addSlider(QStringLiteral("縁取りの太さ"), &TelopStyle::outlineWidth, 0.3, 3,
        telopvaluetexts::oneDecimal));
    column->addWidget(addSwitch(QStringLiteral("二重アウトライン"), &TelopStyle::doubleOutline));
    column->addWidget(addColor(QStringLiteral("外側の色"), &TelopStyle::outlineOuterHex));

    // Index and TelopStyle::Band must stay in the same order, as with the position control. Index
    // 0 is the choice without a band.
    m_band = new SegmentedControl(
        { QStringLiteral("なし"), QStringLiteral("帯"), QStringLiteral("グラデ") }, this);
    m_band->setAccessibleName(QStringLiteral("band"));
    column->addWidget(new LabeledRowView(QStringLiteral("背景帯"), m_band, this));
    connect(m_band, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            link(&TelopStyle::band, LinkWrite::undoable).set(TelopStyle::Band(index));
    });

    // Holds what only matters with a band, so one setVisible call in refresh covers it. The add
    // functions create rows with the editor as parent, and adding them to this layout moves them
    // under the group.
    m_bandGroup = new QWidget(this);
    auto* band = new QVBoxLayout(m_bandGroup);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(10);
    band->addWidget(makeBandImageRow());
    band->addWidget(addColor(QStringLiteral("帯の色"), &TelopStyle::bandColorHex));
    band->addWidget(addSlider(
        QStringLiteral("帯の濃さ"), &TelopStyle::bandOpacity, 0.1, 1, telopvaluetexts::percent));
    band->addWidget(addSwitch(QStringLiteral("画面幅いっぱいの帯"), &TelopStyle::bandFullWidth));
    band->addWidget(addSlider(QStringLiteral("帯の角丸"), &TelopStyle::bandCornerFrac, 0, 0.6,
        telopvaluetexts::hundredths));
    band->addWidget(addSlider(
        QStringLiteral("余白(横)"), &TelopStyle::bandPadH, 0.1, 1.5, telopvaluetexts::hundredths));
    band->addWidget(addSlider(
        QStringLiteral("余白(縦)"), &TelopStyle::bandPadV, 0.1, 1, telopvaluetexts::hundredths));
    column->addWidget(m_bandGroup);

    column->addWidget(divider(this, 10, 2));
    // Built with the same root, so motion edits land in the same style. It listens to
    // projectChanged on its own.
    m_animation = new TelopAnimationSection(document, undoStack, m_root, supportsKaraoke, this);
    column->addWidget(m_animation);

    // Connected after the controls exist, since refresh uses them without null checks. The direct
    // call below gives the form its first state.
    connect(&document, &QuiltraDocument::projectChanged, this, &TelopStyleEditor::refresh);
    refresh();
}

// Returns a copy taken from a temporary project, so changing the result does not change the
// document.
TelopStyle TelopStyleEditor::style() const
{
    PodProject project = m_document.project();
    return m_root(project);
}

// Turns a member pointer into a link for that field. T follows from the field, so one function
// covers bool, double, QString and the enums. The definition can stay in this source file because
// it is private and used only here.
template <typename T>
FieldLink<T> TelopStyleEditor::link(T TelopStyle::*field, LinkWrite kind) const
{
    return propertylinks::styleField<T>(m_document, m_undoStack, m_root, field, kind);
}

// The title doubles as the lookup key for slider(), so it must be unique among the sliders of this
// form. Dragging writes directly, which keeps one drag from filling the undo stack with steps.
SliderRowView* TelopStyleEditor::addSlider(const QString& title, double TelopStyle::*field,
    double lower, double upper, std::function<QString(double)> valueText)
{
    auto* row = new SliderRowView(
        title, link(field, LinkWrite::direct), lower, upper, std::move(valueText), this);
    row->setObjectName(title);
    return row;
}

// A switch changes once per click, so each change is worth its own undoable write.
SwitchRowView* TelopStyleEditor::addSwitch(const QString& title, bool TelopStyle::*field)
{
    auto* row = new SwitchRowView(title, link(field, LinkWrite::undoable), this);
    row->setObjectName(title);
    return row;
}

// Colours use direct writes as sliders do, since a picker can send many values while the user
// tries them.
ColorRowView* TelopStyleEditor::addColor(const QString& title, QString TelopStyle::*field)
{
    auto* row = new ColorRowView(title, link(field, LinkWrite::direct), this);
    row->setObjectName(title);
    return row;
}

// The search goes through nested children, so it also finds rows inside the band group. It returns
// null for an unknown title; refresh uses the result unchecked, so a label renamed in the
// constructor must be renamed there as well.
SliderRowView* TelopStyleEditor::slider(const QString& title) const
{
    return findChild<SliderRowView*>(title);
}

SwitchRowView* TelopStyleEditor::switchRow(const QString& title) const
{
    return findChild<SwitchRowView*>(title);
}

ColorRowView* TelopStyleEditor::colorRow(const QString& title) const
{
    return findChild<ColorRowView*>(title);
}

// Builds both states of the row at once: icon, text and remove button for an image in use, and the
// choose button for none. Refresh shows one set or the other.
QWidget* TelopStyleEditor::makeBandImageRow()
{
    m_bandImageRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_bandImageRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* label = new ThemeLabel(QStringLiteral("素材帯"), m_bandImageRow, 70);
    label->setTextStyle(TextStyle::caption);
    label->setFixedWidth(66);
    row->addWidget(label);

    m_bandInUse = new ThemeLabel(QStringLiteral("画像を使用中"), m_bandImageRow, 80);
    m_bandInUse->setTextStyle(TextStyle::caption);
    m_bandInUseIcon = new QLabel(m_bandImageRow);
    m_bandInUseIcon->setObjectName(QStringLiteral("bandInUseIcon"));
    row->addWidget(m_bandInUseIcon);
    row->addWidget(m_bandInUse);

    m_removeBand = new QPushButton(m_bandImageRow);
    m_removeBand->setFlat(true);
    m_removeBand->setAccessibleName(QStringLiteral("素材帯を外す"));
    m_removeBand->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_removeBand);

    m_chooseBand = new QPushButton(QStringLiteral("画像を選ぶ"), m_bandImageRow);
    m_chooseBand->setFont(textFont(TextStyle::caption));
    m_chooseBand->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_chooseBand);
    row->addStretch(1);
    // Needs the icon label and both buttons to exist already, because it sets pictures on them.
    tintBandImageRow();

    connect(m_chooseBand, &QPushButton::clicked, this, &TelopStyleEditor::chooseBandImage);
    // The package path is asked for at the click, not when the form is built, so a project saved
    // or moved since then gives its current path.
    connect(m_removeBand, &QPushButton::clicked, this, [this] {
        RemovedDesignFiles::of(m_document).removeBandImage(m_root, documentPath(), m_undoStack);
    });
    return m_bandImageRow;
}

// Pixmaps and icons have their colour drawn in, so they do not follow a palette change and must be
// made again for each theme.
void TelopStyleEditor::tintBandImageRow()
{
    m_bandInUseIcon->setPixmap(
        symbols::pixmap(QStringLiteral("photo"), colors::themeAccentBright(), 14));
    m_removeBand->setIcon(
        symbols::icon(QStringLiteral("xmark.circle.fill"), colors::themeInk(40), 16));
    m_chooseBand->setIcon(
        symbols::icon(QStringLiteral("photo.badge.plus"), colors::themeInk(), 14));
}

// Palette events can arrive while the constructor is still running; the null check on the band row
// skips those, as the widgets to tint are not there yet.
void TelopStyleEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window's theme root sets a new palette when the user picks another theme.
    if (event->type() != QEvent::PaletteChange || !m_bandImageRow)
        return;
    tintBandImageRow();
    // Dividers are direct children of the editor. Labels are QFrames too, so the property check
    // below keeps their style sheets from being overwritten.
    for (QFrame* line : findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
        if (line->property(kRuleInk).isValid())
            tintRule(line);
    }
}

// An editor built without a path function acts as if the project had no saved package: the path is
// empty.
QString TelopStyleEditor::documentPath() const
{
    return m_documentPath ? m_documentPath() : QString();
}

// The chooser can be replaced, even by an empty function, which counts as a cancelled choice.
void TelopStyleEditor::chooseBandImage()
{
    const QString picked = m_chooseImageFile ? m_chooseImageFile(this) : QString();
    if (!picked.isEmpty())
        importBandImage(picked);
}

// Checks the file first and reports a refusal without touching the project. Failures during the
// import arrive as exceptions and are caught here, so they do not escape into Qt's event handling,
// which does not support that.
void TelopStyleEditor::importBandImage(const QString& sourcePath)
{
    if (const std::optional<QString> refusal = designimagefiles::refusal(sourcePath)) {
        showBandImportError(*refusal);
        return;
    }
    try {
        // The document path is read at the moment of import, as for removal.
        RemovedDesignFiles::of(m_document)
            .importBandImage(sourcePath, m_root, documentPath(), m_undoStack);
    } catch (const QuiltraError& error) {
        showBandImportError(error.message());
    } catch (const std::exception& error) {
        // The standard text is bytes, read here as UTF-8, whereas QuiltraError already gives a
        // message ready to show.
        showBandImportError(QString::fromUtf8(error.what()));
    }
}

// The message is stored before the alert opens and cleared when it finishes, so bandImportError()
// has a value for as long as the alert is up. The pointer to the alert is a QPointer and becomes
// null once the dialog is deleted.
void TelopStyleEditor::showBandImportError(const QString& message)
{
    m_bandImportError = message;
    m_alert = AlertDialog::present(this, QStringLiteral("素材帯の取り込み"), message,
        { { QStringLiteral("OK"), AlertDialog::Role::cancel, {} } });
    connect(m_alert.data(), &QDialog::finished, this, [this] { m_bandImportError.reset(); });
}

// Safe to call repeatedly: it sets control state from the project and writes nothing back.
void TelopStyleEditor::refresh()
{
    const TelopStyle s = style();
    {
        // Without the blockers, setCurrentIndex could emit currentIndexChanged, and the
        // constructor's handlers would write the value back as a new undo step after a mere undo
        // or preset change.
        const QSignalBlocker blockPosition(m_position);
        m_position->setCurrentIndex(int(s.position));
        const QSignalBlocker blockBand(m_band);
        m_band->setCurrentIndex(int(s.band));
    }
    // Free placement overrides the three fixed positions, so the control is disabled but still
    // shows the stored choice.
    m_position->setEnabled(!s.customPos);
    slider(QStringLiteral("よこ位置"))->setVisible(s.customPos);
    slider(QStringLiteral("たて位置"))->setVisible(s.customPos);
    // Either outline kind needs the colour and width rows. With stroke off and doubleOutline on,
    // all three outline rows show; with only stroke on, the outer colour stays hidden.
    const bool outlined = s.stroke || s.doubleOutline;
    colorRow(QStringLiteral("縁取りの色"))->setVisible(outlined);
    slider(QStringLiteral("縁取りの太さ"))->setVisible(outlined);
    colorRow(QStringLiteral("外側の色"))->setVisible(s.doubleOutline);

    // The image row is inside this group, so with Band::None it disappears too, even when an image
    // name is stored.
    m_bandGroup->setVisible(s.band != TelopStyle::Band::None);
    // A band image takes the place of the flat fill, so colour and opacity hide while one is set.
    // The width, corner and padding rows stay.
    const bool image = hasBandImage(s);
    colorRow(QStringLiteral("帯の色"))->setVisible(!image);
    slider(QStringLiteral("帯の濃さ"))->setVisible(!image);
    m_bandInUse->setVisible(image);
    m_bandInUseIcon->setVisible(image);
    m_removeBand->setVisible(image);
    // The opposite of the three lines above: an image has to be removed before another can be
    // chosen from this row.
    m_chooseBand->setVisible(!image);
}
