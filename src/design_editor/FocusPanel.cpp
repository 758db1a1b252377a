#include "design_editor/FocusPanel.h"

#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "design_editor/ChipScrollArea.h"
#include "design_editor/FaceTrackRules.h"
#include "design_editor/FaceTrackingRun.h"
#include "design_editor/FocusActions.h"
#include "design_editor/FocusFrameRules.h"
#include "design_editor/PropertyControls.h"
#include "design_editor/PropertyLinks.h"
#include "design_editor/KeyedRows.h"
#include "design_editor/LabeledRowView.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "ui/CardWidgets.h"
#include "ui/MenuText.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace propertycontrols;

namespace
{

constexpr int kIndent = 26;
constexpr int kIconSide = 38;

// An assignment chip: a capsule filled like a tab of the settings panel's tab bar.
class AssignmentChip final : public QPushButton
{
public:
    // A frame's name with "&" shows it; as a mnemonic it made an Alt shortcut that
    // pinned the block at the playhead.
    AssignmentChip(const QString& title, QWidget* parent)
        : QPushButton(menuText(title), parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        QFont font = textFont(TextStyle::caption2, QFont::Bold);
        setFont(font);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(
            metrics.size(Qt::TextShowMnemonic, text()).width() + 20, metrics.height() + 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        const bool selected = isChecked();
        painter.fillPath(capsule, tabBackground(selected, 0.08, box));
        if (!selected) {
            painter.setPen(QPen(colors::themeInk(15), 1));
            painter.drawPath(capsule);
        }
        painter.setPen(selected ? colors::themeBgBottom() : colors::themeInk(75));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
};

QHBoxLayout* indentedLine(QVBoxLayout* column)
{
    auto* line = new QHBoxLayout;
    line->setContentsMargins(kIndent, 0, 0, 0);
    line->setSpacing(8);
    column->addLayout(line);
    return line;
}

} // namespace

// Face tracking line

FaceTrackingRowView::FaceTrackingRowView(VideoDesignView& screen, const QString& regionId, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_regionId(regionId)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_analysing = new QWidget(this);
    auto* analysing = new QHBoxLayout(m_analysing);
    analysing->setContentsMargins(0, 0, 0, 0);
    analysing->setSpacing(8);
    m_progress = new QProgressBar(m_analysing);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(140);
    m_progress->setFixedHeight(6);
    analysing->addWidget(m_progress, 1);
    m_progressText = caption(QString(), TextStyle::caption2, 55, m_analysing);
    m_progressText->setWordWrap(false);
    analysing->addWidget(m_progressText);
    row->addWidget(m_analysing);

    m_tracked = new QWidget(this);
    auto* tracked = new QHBoxLayout(m_tracked);
    tracked->setContentsMargins(0, 0, 0, 0);
    tracked->setSpacing(8);
    auto* smile = new QLabel(m_tracked);
    smile->setPixmap(symbols::pixmap(QStringLiteral("face.smiling"), colors::themeAccentBright(), 12,
        devicePixelRatioF()));
    tracked->addWidget(smile);
    m_trackedText = cardwidgets::plainLabel(
        QString(), TextStyle::caption2, QFont::DemiBold, colors::themeAccentBright(), m_tracked);
    tracked->addWidget(m_trackedText);
    m_clear = new QPushButton(QStringLiteral("解除"), m_tracked);
    m_clear->setFlat(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFont(textFont(TextStyle::caption2));
    m_clear->setIcon(symbols::icon(QStringLiteral("xmark.circle"), colors::themeInk(50), 12));
    m_clear->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }")
                               .arg(cardwidgets::styleColor(colors::themeInk(50))));
    tracked->addWidget(m_clear);
    row->addWidget(m_tracked);

    m_idle = new QWidget(this);
    // The hint goes under the button: beside it, it ran past the 380 pt settings panel column.
    auto* idle = new QVBoxLayout(m_idle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(4);
    m_start = borderedButton(QStringLiteral("顔を自動追従"), QStringLiteral("face.dashed"),
        colors::themeAccentLight(), m_idle, TextStyle::caption, QFont::DemiBold);
    idle->addWidget(m_start, 0, Qt::AlignLeft);
    QLabel* hint = caption(QStringLiteral("動画を解析して枠が顔を追いかけます"), TextStyle::caption2, 45, m_idle);
    hint->setWordWrap(false);
    idle->addWidget(hint);
    row->addWidget(m_idle);
    row->addStretch(1);

    connect(m_start, &QPushButton::clicked, this,
        [this] { facetracking::startFaceTracking(m_screen, m_regionId); });
    connect(m_clear, &QPushButton::clicked, this,
        [this] { facetracking::clearFaceTrack(m_screen, m_regionId); });
}

QString FaceTrackingRowView::progressText() const
{
    return m_progressText->text();
}

QString FaceTrackingRowView::trackedText() const
{
    return m_trackedText->text();
}

void FaceTrackingRowView::refresh()
{
    const std::optional<QString>& running = m_screen.trackingRegionID();
    const std::optional<qsizetype> count = storedFaceTrackCount(m_screen.project(), m_regionId);
    if (running == m_regionId)
        m_state = State::Analysing;
    else if (count)
        m_state = State::Tracked;
    else
        m_state = State::Idle;
    m_analysing->setVisible(m_state == State::Analysing);
    m_tracked->setVisible(m_state == State::Tracked);
    m_idle->setVisible(m_state == State::Idle);
    const double progress = m_screen.trackingProgress();
    m_progress->setValue(int(std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0) * 1000));
    m_progressText->setText(faceTrackingProgressText(progress));
    m_trackedText->setText(count ? faceTrackedLabel(*count) : QString());
    m_start->setEnabled(!running.has_value());
}

// Person frame row

FocusRegionRowView::FocusRegionRowView(VideoDesignView& screen, const QString& regionId, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_regionId(regionId)
{
    QuiltraDocument& document = screen.document();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon = new QLabel(this);
    header->addWidget(m_icon);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("名前"));
    m_name->setFont(textFont(TextStyle::caption));
    m_name->setMinimumWidth(70);
    m_name->setMaximumWidth(140);
    header->addWidget(m_name, 1);
    header->addStretch(0);
    header->addSpacing(4);
    m_edit = iconButton(QStringLiteral("pencil"), colors::themeAccentLight(), kIconSide, this);
    m_edit->setToolTip(QStringLiteral("編集"));
    header->addWidget(m_edit);
    m_delete = iconButton(QStringLiteral("trash"), colors::brandCoral(), kIconSide, this);
    m_delete->setToolTip(QStringLiteral("削除"));
    header->addWidget(m_delete);
    column->addLayout(header);

    QHBoxLayout* speakerLine = indentedLine(column);
    QLabel* speakerTitle = caption(QStringLiteral("反応する話者"), TextStyle::caption, 55, this);
    speakerTitle->setWordWrap(false);
    speakerLine->addWidget(speakerTitle);
    m_speaker = new QComboBox(this);
    m_speaker->setFont(textFont(TextStyle::caption));
    m_speaker->setAccessibleName(QStringLiteral("話者"));
    speakerLine->addWidget(m_speaker);
    m_speakerNote = caption(QStringLiteral("文字起こしで話者を分けると選べます(いまは手動指定のみ)"),
        TextStyle::caption2, 45, this);
    speakerLine->addWidget(m_speakerNote, 1);
    speakerLine->addStretch(0);

    QHBoxLayout* cameraLine = indentedLine(column);
    m_camera = new QComboBox(this);
    m_camera->setFont(textFont(TextStyle::caption));
    m_camera->setAccessibleName(QStringLiteral("カメラ"));
    cameraLine->addWidget(m_camera);
    m_shape = new SegmentedControl({ QStringLiteral("16:9"), QStringLiteral("9:16") }, this);
    m_shape->setFixedWidth(120);
    m_shape->setAccessibleName(QStringLiteral("形"));
    cameraLine->addWidget(m_shape);
    cameraLine->addStretch(1);

    QHBoxLayout* trackingLine = indentedLine(column);
    m_tracking = new FaceTrackingRowView(screen, regionId, this);
    trackingLine->addWidget(m_tracking, 1);

    // Writes go through links that find the frame again by id.
    QUndoStack* undo = screen.undoStack();
    QPointer<QuiltraDocument> doc(&document);
    QPointer<VideoDesignView> view(&screen);
    const auto refit = [doc, view, regionId] {
        if (doc && view)
            focusactions::fitFocusRegionToCamera(*doc, view->documentPath(), regionId);
    };
    const auto name = propertylinks::focusRegionNameLink(document, undo, regionId);
    const auto speaker = propertylinks::focusRegionSpeakerLink(document, undo, regionId);
    const auto camera = propertylinks::focusRegionCameraLink(document, undo, regionId, refit);
    const auto shape = propertylinks::focusRegionShapeLink(document, undo, regionId, refit);
    connect(m_name, &QLineEdit::textEdited, this, [name](const QString& text) { name.set(text); });
    connect(m_speaker, &QComboBox::activated, this, [this, speaker](int index) {
        if (index <= 0)
            speaker.set(std::nullopt);
        else if (index - 1 < m_speakerNames.size())
            speaker.set(m_speakerNames.at(index - 1));
    });
    connect(m_camera, &QComboBox::activated, this, [this, camera](int index) {
        if (index >= 0 && index < m_cameraValues.size())
            camera.set(m_cameraValues.at(index));
    });
    connect(m_shape, &SegmentedControl::currentIndexChanged, this, [this, shape](int index) {
        if (!m_refreshing && index >= 0)
            shape.set(index == 1 ? FocusShape::Tall : FocusShape::Wide);
    });
    connect(m_edit, &QToolButton::clicked, this,
        [this] { focusactions::toggleFocusRegionEditing(m_screen, m_regionId); });
    connect(m_delete, &QToolButton::clicked, this,
        [this] { m_screen.setFocusPendingDelete(m_regionId); });
}

void FocusRegionRowView::refresh()
{
    m_refreshing = true;
    const PodProject& project = m_screen.project();
    const FocusRegion* region = propertylinks::findFocusRegion(project, m_regionId);
    const bool editing = m_screen.editingFocusID() == m_regionId;
    m_icon->setPixmap(symbols::pixmap(QStringLiteral("person.crop.rectangle"),
        editing ? colors::themeAccentBright() : colors::themeInk(60), 16, devicePixelRatioF()));
    const QString name = region ? region->name : QString();
    if (m_name->text() != name)
        m_name->setText(name);
    setButtonSymbol(m_edit, editing ? QStringLiteral("checkmark") : QStringLiteral("pencil"),
        editing ? colors::themeAccent() : colors::themeAccentLight());

    const QStringList speakers = m_screen.speakerNames();
    m_speaker->setVisible(!speakers.isEmpty());
    m_speakerNote->setVisible(speakers.isEmpty());
    if (speakers != m_speakerNames || m_speaker->count() != speakers.size() + 1) {
        m_speakerNames = speakers;
        m_speaker->clear();
        m_speaker->addItem(QStringLiteral("未割り当て(手動用)"));
        m_speaker->addItems(speakers);
    }
    const std::optional<QString> speaker = region ? region->speaker : std::nullopt;
    m_speaker->setCurrentIndex(speaker ? int(m_speakerNames.indexOf(*speaker)) + 1 : 0);
    if (speaker && !m_speakerNames.contains(*speaker))
        m_speaker->setCurrentIndex(-1); // a name the transcript no longer has

    const QList<VideoTrack>& tracks = project.videoTracks;
    m_camera->setVisible(tracks.size() >= 2);
    QStringList cameraTitles;
    QList<std::optional<QString>> values;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (i == 0) {
            cameraTitles.append(QStringLiteral("メイン(") + tracks.at(i).name + QStringLiteral(")"));
            values.append(std::nullopt);
        } else {
            cameraTitles.append(tracks.at(i).name);
            values.append(tracks.at(i).id);
        }
    }
    QStringList shownTitles;
    for (int i = 0; i < m_camera->count(); ++i)
        shownTitles.append(m_camera->itemText(i));
    if (shownTitles != cameraTitles || values != m_cameraValues) {
        m_camera->clear();
        m_camera->addItems(cameraTitles);
        m_cameraValues = values;
    }
    const std::optional<QString> camera = region ? region->videoTrackID : std::nullopt;
    m_camera->setCurrentIndex(int(m_cameraValues.indexOf(camera)));
    const FocusShape shape = region ? region->shape : FocusShape::Wide;
    m_shape->setCurrentIndex(shape == FocusShape::Tall ? 1 : 0);
    m_tracking->refresh();
    m_refreshing = false;
}

// Panel

FocusPanel::FocusPanel(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    QuiltraDocument& document = screen.document();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* intro = new QFrame(this);
    intro->setObjectName(QStringLiteral("focusIntro"));
    intro->setStyleSheet(QStringLiteral("#focusIntro { background: %1; border-radius: 8px; }")
                             .arg(cardwidgets::styleColor(colors::themeAccentLight(), 0.08)));
    auto* introColumn = new QVBoxLayout(intro);
    introColumn->setContentsMargins(8, 8, 8, 8);
    introColumn->setSpacing(3);
    QLabel* lead = cardwidgets::plainLabel(QStringLiteral("1本の動画で、話す人へ自動で寄る「仮想マルチカム」です。"),
        TextStyle::caption2, QFont::DemiBold, colors::themeAccentBright(), intro);
    lead->setWordWrap(true);
    introColumn->addWidget(lead);
    introColumn->addWidget(caption(QStringLiteral("① 「人物枠を追加」→ ② 鉛筆を押して動画上で人物を四角で囲む → ③ その枠に話者を割り当て。あとは話している人へ自動で切り替わります(決めの場面はブロック長押し→「人物/カメラ」で手動指定も可)。"),
        TextStyle::caption2, 55, intro));
    column->addWidget(intro);

    m_mode = new SegmentedControl({ QStringLiteral("固定"), QStringLiteral("話者に自動") }, this);
    m_mode->setAccessibleName(QStringLiteral("mode"));
    column->addWidget(new LabeledRowView(QStringLiteral("切り替え"), m_mode, this));
    m_transition = new SegmentedControl({ QStringLiteral("なめらか"), QStringLiteral("パッと切替") }, this);
    m_transition->setAccessibleName(QStringLiteral("trans"));
    m_transitionRow = new LabeledRowView(QStringLiteral("見え方"), m_transition, this);
    column->addWidget(m_transitionRow);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(12);
    column->addLayout(rows);
    m_rows = new KeyedRows<FocusRegionRowView>(rows, this, [this](const QString& id, QWidget* parent) {
        return new FocusRegionRowView(m_screen, id, parent);
    });

    m_add = prominentButton(QStringLiteral("人物枠を追加"), QStringLiteral("plus.rectangle"),
        colors::themeAccent(), this);
    column->addWidget(m_add, 0, Qt::AlignLeft);

    m_assignment = new QWidget(this);
    auto* assignment = new QVBoxLayout(m_assignment);
    assignment->setContentsMargins(0, 0, 0, 0);
    assignment->setSpacing(6);
    auto* divider = new QFrame(m_assignment);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(
        cardwidgets::styleColor(colors::themeInk(), 0.10)));
    assignment->addSpacing(2);
    assignment->addWidget(divider);
    assignment->addSpacing(2);
    QLabel* heading = cardwidgets::plainLabel(QStringLiteral("再生位置のブロックに割り当て(タップで即反映)"),
        TextStyle::caption, QFont::DemiBold, colors::themeAccentBright(), m_assignment);
    heading->setWordWrap(true);
    assignment->addWidget(heading);
    m_status = caption(QString(), TextStyle::caption2, 50, m_assignment);
    assignment->addWidget(m_status);
    auto* scroller = new ChipScrollArea(m_assignment);
    scroller->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_chipStrip = new QWidget(scroller);
    m_chipStrip->setAttribute(Qt::WA_TranslucentBackground);
    auto* chips = new QHBoxLayout(m_chipStrip);
    chips->setContentsMargins(0, 2, 0, 2);
    chips->setSpacing(6);
    chips->addStretch(1);
    scroller->setWidget(m_chipStrip);
    scroller->setFixedHeight(32);
    assignment->addWidget(scroller);
    column->addWidget(m_assignment);

    const auto mode = propertylinks::focusModeLink(document, screen.undoStack());
    const auto transition = propertylinks::focusTransitionLink(document, screen.undoStack());
    connect(m_mode, &SegmentedControl::currentIndexChanged, this, [this, mode](int index) {
        if (!m_refreshing && index >= 0)
            mode.set(index == 1 ? FocusMode::Auto : FocusMode::Off);
    });
    connect(m_transition, &SegmentedControl::currentIndexChanged, this, [this, transition](int index) {
        if (!m_refreshing && index >= 0)
            transition.set(index == 1 ? FocusTransition::Cut : FocusTransition::Smooth);
    });
    connect(m_add, &QPushButton::clicked, this, [this] { focusactions::addFocusRegion(m_screen); });

    connect(&document, &QuiltraDocument::projectChanged, this, &FocusPanel::refresh);
    connect(&screen, &VideoDesignView::editingFocusIDChanged, this, &FocusPanel::refresh);
    connect(&screen, &VideoDesignView::trackingRegionIDChanged, this, &FocusPanel::refresh);
    connect(&screen, &VideoDesignView::trackingProgressChanged, this, [this] {
        for (FocusRegionRowView* row : m_rows->rows())
            row->trackingRow()->refresh();
    });
    connect(&screen.player(), &PlaybackEngine::currentBlockIDChanged, this, &FocusPanel::refreshAssignment);
    connect(&screen.clock(), &PlaybackClock::sourceTimeChanged, this, &FocusPanel::refreshAssignment);
    refresh();
}

FocusPanel::~FocusPanel()
{
    delete m_rows;
}

bool FocusPanel::showsTransition() const
{
    return !m_transitionRow->isHidden();
}

QList<FocusRegionRowView*> FocusPanel::rows() const
{
    return m_rows->rows();
}

bool FocusPanel::showsAssignment() const
{
    return !m_assignment->isHidden();
}

QString FocusPanel::statusText() const
{
    return m_status->text();
}

void FocusPanel::refresh()
{
    m_refreshing = true;
    const VideoDesign& design = m_screen.project().videoDesign;
    const bool automatic = design.focusMode == FocusMode::Auto;
    m_mode->setCurrentIndex(automatic ? 1 : 0);
    m_transitionRow->setVisible(automatic);
    m_transition->setCurrentIndex(design.focusTransition == FocusTransition::Cut ? 1 : 0);
    QList<QString> ids;
    for (const FocusRegion& region : design.focusRegions)
        ids.append(region.id);
    m_rows->update(ids);
    m_refreshing = false;
    refreshAssignment();
}

void FocusPanel::refreshAssignment()
{
    const VideoDesign& design = m_screen.project().videoDesign;
    const bool shown = design.focusMode == FocusMode::Auto && !design.focusRegions.isEmpty();
    m_assignment->setVisible(shown);
    if (!shown)
        return;
    const std::optional<TranscriptBlock> block = m_screen.currentBlock();
    m_status->setText(focusAssignmentStatus(block));

    QStringList names { QStringLiteral("自動/全体") };
    QList<std::optional<QString>> values { std::nullopt };
    for (const FocusRegion& region : design.focusRegions) {
        names.append(region.name);
        values.append(region.id);
    }
    if (names != m_chipNames || values != m_chipValues) {
        for (QPushButton* chip : m_chips) {
            chip->hide();
            chip->deleteLater();
        }
        m_chips.clear();
        m_chipNames = names;
        m_chipValues = values;
        auto* layout = static_cast<QHBoxLayout*>(m_chipStrip->layout());
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto* chip = new AssignmentChip(names.at(i), m_chipStrip);
            const std::optional<QString> value = values.at(i);
            connect(chip, &QPushButton::clicked, this, [this, value] {
                focusactions::assignFocusRegionToCurrentBlock(m_screen, value);
            });
            layout->insertWidget(layout->count() - 1, chip);
            m_chips.append(chip);
        }
    }
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setChecked(focusChipSelected(block, m_chipValues.at(i)));
    m_chipStrip->setEnabled(block.has_value());
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(m_chipStrip->graphicsEffect());
    if (!opacity) {
        opacity = new QGraphicsOpacityEffect(m_chipStrip);
        m_chipStrip->setGraphicsEffect(opacity);
    }
    opacity->setOpacity(block ? 1.0 : 0.4);
}
