/*
 * Shows what the exported video looks like at the current playback position, on a canvas that
 * opens the design screen when clicked. Pure functions of project, current block id, time and
 * chosen camera work out the track, crop, caption and karaoke state; overloads without arguments
 * feed them the live document, player and clock. The widgets are built once, and from then on any
 * change in the document, the current block or the clock runs one full refresh. That refresh
 * updates badges, camera tiles and labels, then hands the composite view a complete new set of
 * inputs, with the video frames coming through a callback.
 */
#include "design_editor/EditVideoPreview.h"

#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/RemovedDesignFiles.h"
#include "design_editor/SyncedVideo.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "render/CaptionRenderer.h"
#include "ui/CardWidgets.h"
#include "ui/Glass.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

using Aspect = VideoExportOptions::Aspect;

// Logical pixels. The tile width (62 + 4 = 66) and the chooser's fixed height (40 + 26 = 66, with
// room for the name under the picture) are derived from it.
constexpr QSize kTileThumb(62, 40);

// The result points into project.blocks, so it must not outlive a change to that list. A missing
// id and an id that matches no block both give null.
const TranscriptBlock* blockWithId(const PodProject& project, const std::optional<QString>& id)
{
    if (!id)
        return nullptr;
    for (const TranscriptBlock& block : project.blocks) {
        if (block.id == *id)
            return &block;
    }
    return nullptr;
}

// Width over height. Landscape leaves the switch, so the last return also answers for a value
// outside the enum.
double aspectRatio(Aspect aspect)
{
    switch (aspect) {
    case Aspect::Portrait:
        return 9.0 / 16.0;
    case Aspect::Square:
        return 1.0;
    case Aspect::Landscape:
        break;
    }
    return 16.0 / 9.0;
}

// A capsule badge: a symbol and a text on a fill; the text label is returned.
QLabel* badge(QWidget* parent, const QString& symbol, const QColor& ink, const QString& fill,
    QWidget** box, int iconSize = 9)
{
    auto* container = new QWidget(parent);
    container->setAttribute(Qt::WA_StyledBackground);
    // The style rule selects by this name, which keeps the fill and the rounded corners off the
    // labels inside the capsule.
    container->setObjectName(QStringLiteral("badge"));
    container->setStyleSheet(
        QStringLiteral("#badge { background: %1; border-radius: 9px; }").arg(fill));
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    // The icon label is created before the text label, and that order matters: build() and
    // refresh() reach the icon with findChild<QLabel*>(), which returns the first label. With an
    // empty symbol that lookup would find the text instead.
    if (!symbol.isEmpty()) {
        auto* icon = new QLabel(container);
        icon->setPixmap(symbols::pixmap(symbol, ink, iconSize, parent->devicePixelRatioF()));
        row->addWidget(icon);
    }
    QLabel* text = cardwidgets::plainLabel(QString(), TextStyle::caption2, QFont::DemiBold, ink, container);
    row->addWidget(text);
    // Lets the mouse reach whatever lies beneath, so a click on a badge over the canvas still
    // counts as a click on the stage.
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (box)
        *box = container;
    return text;
}

// The canvas area: the box of the export aspect centred in the space offered, with the
// badges over it; a click anywhere on the box opens the design screen.
class PaneStage final : public QWidget
{
public:
    PaneStage(EditVideoPreview& pane, QWidget* parent)
        : QWidget(parent)
        , m_pane(pane)
    {
        setObjectName(QStringLiteral("paneStage"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(60, 40);
    }

    // Sizes are rounded down so that the box does not exceed the fitted canvas. For a 400x300
    // stage in portrait the fit is 168.75x300, the box becomes 168x300, and its left edge lies at
    // (400 - 168) / 2 = 116.
    QRect box() const
    {
        const QSizeF fitted = EditVideoPreview::canvasSize(
            QSizeF(size()), m_pane.document().project().videoExport.aspect);
        const QSize whole(int(std::floor(fitted.width())), int(std::floor(fitted.height())));
        return QRect(QPoint((width() - whole.width()) / 2, (height() - whole.height()) / 2), whole);
    }

    // Gives the canvas, the placeholder and the badges the same rectangle, so they lie exactly
    // over one another. Any widget added as a direct child of the stage is stretched to the box
    // too. Besides resizing, refresh() calls this, because a new export aspect moves the box while
    // the stage keeps its size.
    void place()
    {
        const QRect b = box();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setGeometry(b);
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    // The margin around the box belongs to the stage but not to the canvas, hence the test against
    // box() before the design screen opens.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && box().contains(event->position().toPoint()))
            m_pane.openDesign();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(box()), 14, 14);
        p.fillPath(path, colors::forestNight());
    }

private:
    EditVideoPreview& m_pane;
};

} // namespace

// Document and player are kept by reference and must outlive the pane. An empty onOpenDesign turns
// clicks into no-ops, and an empty canvas factory selects the built-in composite view.
EditVideoPreview::EditVideoPreview(QuiltraDocument& document, PlaybackEngine& player,
    const QString& documentPath, std::function<void()> onOpenDesign, bool compact,
    CanvasFactory canvas, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_player(player)
    , m_documentPath(documentPath)
    , m_onOpenDesign(std::move(onOpenDesign))
    , m_compact(compact)
    , m_canvasFactory(std::move(canvas))
{
    setObjectName(QStringLiteral("editVideoPreview"));
    // As on the design screen: undone design files are back before the pane draws them.
    RemovedDesignFiles::of(document);
    // Has to come before the connections and the first refresh, which write to the labels made
    // here without checking them for null.
    build();
    connect(&m_document, &QuiltraDocument::projectChanged, this, &EditVideoPreview::refresh);
    connect(&m_player, &PlaybackEngine::currentBlockIDChanged, this, &EditVideoPreview::refresh);
    // Each reported change of the playback time repeats the whole refresh, so anything costly
    // added there is paid for during playback.
    connect(&clock(), &PlaybackClock::sourceTimeChanged, this, &EditVideoPreview::refresh);
    refresh();
}

PlaybackClock& EditVideoPreview::clock() const
{
    return m_player.clock();
}

// Switches between the full pane and the narrow one without header, info row and panel. The early
// return makes repeated calls from resizeEvent() cheap. The spacings and margins are the same
// pairs that build() uses and have to be changed in both places.
void EditVideoPreview::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_header->setVisible(!m_compact);
    m_info->setVisible(!m_compact);
    // The cast relies on build() having given m_body a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(m_body->layout());
    column->setSpacing(m_compact ? 6 : 10);
    layout()->setContentsMargins(m_compact ? QMargins(8, 6, 8, 6) : QMargins(22, 22, 22, 22));
    update();
}

// Negative indices and the current one are ignored. An index beyond the last track is stored as it
// is, and displayedTrack() limits it when it picks a track. The signal goes out before the
// refresh, so its receivers see the new index while the pane still shows the old camera.
void EditVideoPreview::selectCamera(int index)
{
    if (index < 0 || index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged();
    refresh();
}

// Shared by a click on the stage and by the design button.
void EditVideoPreview::openDesign()
{
    if (m_onOpenDesign)
        m_onOpenDesign();
}


// Returns a copy, so unlike the pointer from blockWithId() it stays valid when the project
// changes. Blocks of another kind count as no speech, which leaves the caption and karaoke
// functions without a block.
std::optional<TranscriptBlock> EditVideoPreview::currentSpeechBlock(
    const PodProject& project, const std::optional<QString>& currentBlockID)
{
    const TranscriptBlock* block = blockWithId(project, currentBlockID);
    if (block && block->kind == BlockKind::Speech)
        return *block;
    return std::nullopt;
}

// The kind of the block is not tested here: any block with a non-empty speaker name counts, not
// just speech.
std::optional<QString> EditVideoPreview::currentSpeaker(
    const PodProject& project, const std::optional<QString>& currentBlockID)
{
    const TranscriptBlock* block = blockWithId(project, currentBlockID);
    if (block && block->speaker && !block->speaker->isEmpty())
        return block->speaker;
    return std::nullopt;
}

// Applies in the automatic focus mode alone. A region assigned to the block itself wins over the
// one looked up by its speaker, and an assigned id that no longer matches a region falls through
// to the speaker's.
std::optional<FocusRegion> EditVideoPreview::currentFocusRegion(
    const PodProject& project, const std::optional<QString>& currentBlockID, double t)
{
    const VideoDesign& design = project.videoDesign;
    if (design.focusMode != FocusMode::Auto)
        return std::nullopt;
    const std::optional<TranscriptBlock> block
        = VideoDesignView::currentBlock(project, currentBlockID, t);
    if (!block)
        return std::nullopt;
    if (block->focusRegionID) {
        for (const FocusRegion& region : design.focusRegions) {
            if (region.id == *block->focusRegionID)
                return region;
        }
    }
    return design.focusRegion(block->speaker);
}

// A focus region tied to a camera overrides the tile the user picked. If that camera is no longer
// in the project, the picked one is shown after all. The result is empty only for a project
// without video tracks.
std::optional<VideoTrack> EditVideoPreview::displayedTrack(const PodProject& project,
    const std::optional<QString>& currentBlockID, double t, int selectedIndex)
{
    const QList<VideoTrack>& tracks = project.videoTracks;
    if (tracks.isEmpty())
        return std::nullopt;
    if (const std::optional<FocusRegion> region = currentFocusRegion(project, currentBlockID, t);
        region && region->videoTrackID) {
        for (const VideoTrack& track : tracks) {
            if (track.id == *region->videoTrackID)
                return track;
        }
    }
    // Clamps the index to the list: with two tracks, 5 becomes 1 and -1 becomes 0. The empty list
    // has to be ruled out earlier, since its upper bound would be -1.
    return tracks.at(std::min<qsizetype>(std::max(selectedIndex, 0), tracks.size() - 1));
}

// Has three outcomes that callers must keep apart: the trimmed text of the current speech block,
// an empty string when the project has speech but none to show now, and no value when the project
// has no speech text at all.
std::optional<QString> EditVideoPreview::captionText(
    const PodProject& project, const std::optional<QString>& currentBlockID)
{
    if (const std::optional<TranscriptBlock> block = currentSpeechBlock(project, currentBlockID)) {
        const QString text = block->text.trimmed();
        if (!text.isEmpty())
            return text;
    }
    if (VideoDesignView::hasSpeechText(project))
        return QString();
    return std::nullopt;
}

// Word times are moved from the source's time line to one that starts with the block. In a block
// from 12.0 to 15.0, a word at 12.5 to 13.0 becomes 0.5 to 1.0, with a block length of 3.0.
// karaokeTime() uses the same origin, and the two must stay in step.
QList<KaraokeWordInput> EditVideoPreview::karaokeWords(
    const PodProject& project, const std::optional<QString>& currentBlockID)
{
    if (!project.videoDesign.telop.karaoke)
        return {};
    const std::optional<TranscriptBlock> block = currentSpeechBlock(project, currentBlockID);
    if (!block)
        return {};
    QList<WordTimestamp> relative;
    relative.reserve(block->words.size());
    // Iterates by value on purpose: the shift changes the copy and leaves the document's
    // timestamps alone.
    for (WordTimestamp word : block->words) {
        word.start -= block->start;
        word.end -= block->start;
        relative.append(word);
    }
    // The text is trimmed just as in captionText(), so the words refer to the string that is
    // displayed. A block whose end lies before its start gets length 0 and not a negative one.
    return karaokeWordInputs(
        block->text.trimmed(), relative, std::max(0.0, block->end - block->start));
}

// Seconds since the start of the block: t = 12.75 in a block that starts at 12.0 gives 0.75. The
// value is not limited, so it is negative before the block and exceeds its length after it.
std::optional<double> EditVideoPreview::karaokeTime(
    const PodProject& project, const std::optional<QString>& currentBlockID, double t)
{
    if (!project.videoDesign.telop.karaoke)
        return std::nullopt;
    const std::optional<TranscriptBlock> block = currentSpeechBlock(project, currentBlockID);
    if (!block)
        return std::nullopt;
    return t - block->start;
}

// The region is asked for its rectangle at time t, so the crop can change while one block plays.
// Without a region the design's fixed crop applies.
NormRect EditVideoPreview::videoCrop(
    const PodProject& project, const std::optional<QString>& currentBlockID, double t)
{
    if (const std::optional<FocusRegion> region = currentFocusRegion(project, currentBlockID, t))
        return region->rectAt(t);
    return project.videoDesign.video.crop;
}

// Largest size of the given aspect that fits the space offered. A 300x400 space in square is
// limited by its width and gives 300x300; 400x300 in portrait would need a height of about 711, so
// the height limits it and the width is 0.5625 * 300 = 168.75.
QSizeF EditVideoPreview::canvasSize(QSizeF offered, Aspect aspect)
{
    const double w = offered.width();
    const double h = offered.height();
    // Written as a negated comparison so that NaN also ends in the empty size, along with zero and
    // negative sides.
    if (!(w > 0) || !(h > 0))
        return { 0, 0 };
    const double r = aspectRatio(aspect);
    if (h >= w / r)
        return { w, w / r };
    return { r * h, h };
}

// The sign is printed for positive values as well: 0.5 gives "+0.50s", -1.25 gives "-1.25s" and
// zero gives "+0.00s".
QString EditVideoPreview::offsetText(double offsetSeconds)
{
    return QString::asprintf("%+.2fs", offsetSeconds);
}

QString EditVideoPreview::aspectBadgeText(Aspect aspect)
{
    switch (aspect) {
    case Aspect::Portrait:
        return QStringLiteral("9:16 · 縦向き");
    case Aspect::Square:
        return QStringLiteral("1:1 · 正方形");
    case Aspect::Landscape:
        break;
    }
    return QStringLiteral("16:9 · 横向き");
}

// Pairs with aspectBadgeText() and aspectRatio(): a new aspect needs a case in all three, or it is
// shown as landscape.
QString EditVideoPreview::aspectBadgeSymbol(Aspect aspect)
{
    switch (aspect) {
    case Aspect::Portrait:
        return QStringLiteral("rectangle.portrait");
    case Aspect::Square:
        return QStringLiteral("square");
    case Aspect::Landscape:
        break;
    }
    return QStringLiteral("rectangle");
}

// From here on the overloads without arguments pass in the live project, block id and time, and
// hold no logic of their own.
std::optional<TranscriptBlock> EditVideoPreview::currentBlock() const
{
    return VideoDesignView::currentBlock(
        m_document.project(), m_player.currentBlockID(), clock().sourceTime());
}

std::optional<QString> EditVideoPreview::currentSpeaker() const
{
    return currentSpeaker(m_document.project(), m_player.currentBlockID());
}

std::optional<FocusRegion> EditVideoPreview::currentFocusRegion() const
{
    return currentFocusRegion(m_document.project(), m_player.currentBlockID(), clock().sourceTime());
}

std::optional<VideoTrack> EditVideoPreview::displayedTrack() const
{
    return displayedTrack(
        m_document.project(), m_player.currentBlockID(), clock().sourceTime(), m_selectedIndex);
}

std::optional<QString> EditVideoPreview::captionText() const
{
    return captionText(m_document.project(), m_player.currentBlockID());
}

QList<KaraokeWordInput> EditVideoPreview::karaokeWords() const
{
    return karaokeWords(m_document.project(), m_player.currentBlockID());
}

std::optional<double> EditVideoPreview::karaokeTime() const
{
    return karaokeTime(m_document.project(), m_player.currentBlockID(), clock().sourceTime());
}

// Depends on the time alone, not on the player's current block.
std::optional<QString> EditVideoPreview::topicTitleText() const
{
    return VideoDesignView::currentTopicTitle(m_document.project(), clock().sourceTime());
}

NormRect EditVideoPreview::videoCrop() const
{
    return videoCrop(m_document.project(), m_player.currentBlockID(), clock().sourceTime());
}


// Called once, by the constructor. Stacks header, stage, camera chooser and info row in m_body;
// apart from the camera tiles, later updates change the contents and visibility of these widgets
// but do not recreate them.
void EditVideoPreview::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(
        m_compact ? QMargins(8, 6, 8, 6) : QMargins(22, 22, 22, 22));
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_compact ? 6 : 10);
    outer->addWidget(m_body);

    m_header = new QWidget(m_body);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    auto* film = new QLabel(m_header);
    film->setPixmap(symbols::pixmap(
        QStringLiteral("film"), colors::themeAccentLight(), 13, devicePixelRatioF()));
    headerRow->addWidget(film);
    headerRow->addWidget(cardwidgets::plainLabel(QStringLiteral("ビデオプレビュー"),
        TextStyle::subheadline, QFont::DemiBold, colors::themeInk(), m_header));
    headerRow->addStretch(1);
    // The capsule itself is not stored. Code that needs it later goes through the label's
    // parentWidget().
    QWidget* aspectBox = nullptr;
    m_aspectBadge = badge(m_header, QStringLiteral("rectangle"), colors::themeBgBottom(),
        QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
            .arg(colors::themeAccentBright().name(), colors::themeAccentLight().name()),
        &aspectBox);
    m_aspectBadge->setObjectName(QStringLiteral("aspectBadge"));
    m_aspectBadge->setFont(textFont(TextStyle::caption2, QFont::Bold));
    headerRow->addWidget(aspectBox);
    column->addWidget(m_header);

    auto* stage = new PaneStage(*this, m_body);
    m_stage = stage;
    // With a canvas from the factory, m_composite stays unset and refreshComposite() returns at
    // once, so such a canvas gets its data from the pane it was handed. A null result is
    // tolerated, as refresh() tests m_canvas before using it.
    if (m_canvasFactory) {
        m_canvas = m_canvasFactory(*this, stage);
    } else {
        m_composite = new DesignCompositeView(CaptionRenderer::rasterizer(), stage);
        m_composite->setObjectName(QStringLiteral("paneComposite"));
        // Without this the composite would lie between the mouse and the stage, which handles the
        // click that opens the design screen.
        m_composite->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_canvas = m_composite;
    }
    {
        // Without a canvas the pane still says what it would show.
        m_placeholder = new QWidget(stage);
        m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* stack = new QVBoxLayout(m_placeholder);
        stack->setSpacing(8);
        stack->addStretch(1);
        m_placeholderIcon = new QLabel(m_placeholder);
        m_placeholderIcon->setAlignment(Qt::AlignCenter);
        stack->addWidget(m_placeholderIcon);
        m_placeholderText = cardwidgets::plainLabel(
            QString(), TextStyle::caption2, -1, colors::themeInk(50), m_placeholder);
        m_placeholderText->setAlignment(Qt::AlignCenter);
        stack->addWidget(m_placeholderText);
        stack->addStretch(1);
    }

    // Created after the canvas and the placeholder because later siblings are stacked on top, and
    // all three cover the same rectangle.
    m_badges = new QWidget(stage);
    m_badges->setObjectName(QStringLiteral("badges"));
    m_badges->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badges ride along the top edge: captions sit at the foot by default, and a
    // badge there would hide them.
    auto* badgeColumn = new QVBoxLayout(m_badges);
    badgeColumn->setContentsMargins(9, 9, 9, 9);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    QWidget* speakerBox = nullptr;
    m_speakerBadge = badge(m_badges, QStringLiteral("circle.fill"), Qt::white,
        QStringLiteral("rgba(0, 0, 0, 128)"), &speakerBox, 7);
    m_speakerBadge->setObjectName(QStringLiteral("speakerBadge"));
    // badge() paints its symbol in the colour of the text, so the dot is painted again here in
    // amber while the name stays white.
    if (auto* dot = speakerBox->findChild<QLabel*>()) {
        dot->setPixmap(symbols::pixmap(
            QStringLiteral("circle.fill"), colors::brandAmber(), 7, devicePixelRatioF()));
    }
    top->addWidget(speakerBox);
    top->addStretch(1);
    QWidget* tapBox = nullptr;
    m_tapBadge = badge(m_badges, QStringLiteral("wand.and.stars"), QColor(255, 255, 255, 235),
        QStringLiteral("rgba(0, 0, 0, 107)"), &tapBox);
    m_tapBadge->setText(QStringLiteral("タップでデザイン"));
    top->addWidget(tapBox);
    QWidget* cameraBox = nullptr;
    m_cameraBadge = badge(m_badges, QStringLiteral("video.fill"), QColor(255, 255, 255, 235),
        QStringLiteral("rgba(0, 0, 0, 107)"), &cameraBox);
    m_cameraBadge->setObjectName(QStringLiteral("cameraBadge"));
    top->addWidget(cameraBox);
    badgeColumn->addLayout(top);
    badgeColumn->addStretch(1);
    column->addWidget(stage, 1);

    auto* tiles = new QWidget;
    m_tileRow = new QHBoxLayout(tiles);
    m_tileRow->setContentsMargins(0, 2, 0, 2);
    m_tileRow->setSpacing(8);
    // The stretch stays last and keeps the tiles to the left; refreshTiles() inserts its buttons
    // in front of it.
    m_tileRow->addStretch(1);
    m_chooser = new QScrollArea(m_body);
    m_chooser->setObjectName(QStringLiteral("cameraChooser"));
    // The scroll area takes ownership of the tile widget, which is why that was created without a
    // parent.
    m_chooser->setWidget(tiles);
    m_chooser->setWidgetResizable(true);
    m_chooser->setFrameShape(QFrame::NoFrame);
    m_chooser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chooser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chooser->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_chooser->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which switches automatic background filling on for the widget it
    // receives.
    tiles->setAutoFillBackground(false);
    m_chooser->setFixedHeight(kTileThumb.height() + 26);
    column->addWidget(m_chooser);

    m_info = new QWidget(m_body);
    auto* infoRow = new QHBoxLayout(m_info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(8);
    m_trackName = cardwidgets::plainLabel(
        QString(), TextStyle::caption2, -1, colors::themeInk(55), m_info);
    m_trackName->setObjectName(QStringLiteral("trackName"));
    infoRow->addWidget(m_trackName);
    m_offset = cardwidgets::plainLabel(
        QString(), TextStyle::caption2, -1, colors::themeInk(40), m_info);
    m_offset->setObjectName(QStringLiteral("trackOffset"));
    QFont digits = m_offset->font();
    // Digits of equal width keep the offset from shifting sideways as its value changes.
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    m_offset->setFont(digits);
    infoRow->addWidget(m_offset);
    infoRow->addStretch(1);
    m_designButton = new QToolButton(m_info);
    m_designButton->setObjectName(QStringLiteral("designButton"));
    m_designButton->setText(QStringLiteral("デザイン"));
    m_designButton->setIcon(
        symbols::icon(QStringLiteral("wand.and.stars"), colors::themeAccentBright(), 9));
    m_designButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_designButton->setFont(textFont(TextStyle::caption2, QFont::DemiBold));
    m_designButton->setCursor(Qt::PointingHandCursor);
    m_designButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 10px; padding: 4px 8px; }")
            .arg(colors::themeAccentBright().name(),
                cardwidgets::styleColor(colors::themeInk(), 0.06),
                cardwidgets::styleColor(colors::themeInk(), 0.12)));
    connect(m_designButton, &QToolButton::clicked, this, &EditVideoPreview::openDesign);
    infoRow->addWidget(m_designButton);
    column->addWidget(m_info);

    // Set directly and not through setCompact(), which would return early because m_compact
    // already holds the requested mode.
    m_header->setVisible(!m_compact);
    m_info->setVisible(!m_compact);
}

// Works in two stages. Buttons are recreated only when the number of tracks changes; picture, name
// and selection are redone on every call, so renaming one of two cameras keeps both buttons. After
// the first stage m_tiles and the tracks have the same length and order, which the second stage
// needs to index both with i.
void EditVideoPreview::refreshTiles()
{
    const QList<VideoTrack>& tracks = m_document.project().videoTracks;
    if (m_tileCount != tracks.size()) {
        for (QToolButton* tile : m_tiles) {
            m_tileRow->removeWidget(tile);
            // A refresh can be started by a tile's own click through selectCamera(), so the button
            // is deleted later and not while its signal is still running.
            tile->deleteLater();
        }
        m_tiles.clear();
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            auto* tile = new QToolButton(m_chooser->widget());
            tile->setObjectName(QStringLiteral("cameraTile"));
            tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            tile->setIconSize(kTileThumb);
            tile->setFixedWidth(kTileThumb.width() + 4);
            tile->setAutoRaise(true);
            tile->setCursor(Qt::PointingHandCursor);
            // The tile stands for a position, not for a particular track: if tracks swap places,
            // the button keeps its index and takes the new name.
            const int index = int(i);
            connect(tile, &QToolButton::clicked, this, [this, index] { selectCamera(index); });
            m_tileRow->insertWidget(int(i), tile);
            m_tiles.append(tile);
        }
        m_tileCount = tracks.size();
    }
    const qreal dpr = devicePixelRatioF();
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const bool selected = i == m_selectedIndex;
        // Allocated in device pixels but painted in logical ones: at a ratio of 2 the pixmap has
        // 124x80 pixels, while the drawing code below still works with 62x40.
        QPixmap thumb(kTileThumb * dpr);
        thumb.setDevicePixelRatio(dpr);
        thumb.fill(Qt::transparent);
        QPainter p(&thumb);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(QPointF(0, 0), QSizeF(kTileThumb));
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, colors::forestDeep());
        fill.setColorAt(1, colors::forestNight());
        QPainterPath path;
        path.addRoundedRect(r, 7, 7);
        p.fillPath(path, fill);
        QColor iconColor = colors::themeAccentLight();
        iconColor.setAlphaF(selected ? 0.95 : 0.5);
        const QPixmap icon = symbols::pixmap(QStringLiteral("video.fill"), iconColor, 12, dpr);
        // Half of the 12 pixel symbol is subtracted on both axes to centre it; the 6 has to follow
        // if the symbol size changes.
        p.drawPixmap(QPointF(r.center().x() - 6, r.center().y() - 6), icon);
        const double stroke = selected ? 2 : 1;
        glass::strokeInside(p, r, 7,
            selected ? colors::themeAccentLight() : colors::themeInk(15), stroke);
        // The painter has to let go of the pixmap before QIcon takes a shared copy of it.
        p.end();
        QToolButton* tile = m_tiles[i];
        tile->setIcon(QIcon(thumb));
        tile->setCheckable(true);
        tile->setChecked(selected);
        QFont font = textFont(TextStyle::caption2, selected ? QFont::Bold : QFont::Normal);
        // Set before the name is measured, since the text is elided to the thumbnail's width using
        // this font's metrics.
        font.setPixelSize(9);
        tile->setFont(font);
        tile->setText(QFontMetrics(font).elidedText(
            tracks[i].name, Qt::ElideRight, kTileThumb.width()));
        tile->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                .arg(cardwidgets::styleColor(
                    selected ? colors::themeAccentBright() : colors::themeInk(60))));
    }
}

// Reads everything afresh from document, player and clock and keeps no record of what changed, so
// any signal may trigger it, in any order.
void EditVideoPreview::refresh()
{
    const PodProject& project = m_document.project();
    const Aspect aspect = project.videoExport.aspect;
    m_aspectBadge->setText(aspectBadgeText(aspect));
    if (auto* icon = m_aspectBadge->parentWidget()->findChild<QLabel*>())
        icon->setPixmap(symbols::pixmap(
            aspectBadgeSymbol(aspect), colors::themeBgBottom(), 10, devicePixelRatioF()));
    // With fewer than two cameras there is nothing to choose, and the tiles are left as they are
    // while hidden. Going from three tracks to one and back to three therefore reuses the old
    // buttons, as m_tileCount still says three.
    const bool cameras = project.videoTracks.size() >= 2;
    m_chooser->setVisible(cameras);
    if (cameras)
        refreshTiles();
    m_cameraBadge->parentWidget()->setVisible(cameras);
    m_cameraBadge->setText(QStringLiteral("カメラ %1").arg(m_selectedIndex + 1));
    const std::optional<QString> speaker = currentSpeaker();
    // Hides the whole capsule; hiding the label alone would leave the dot on its dark fill.
    m_speakerBadge->parentWidget()->setVisible(speaker.has_value());
    m_speakerBadge->setText(speaker.value_or(QString()) + QStringLiteral(" — 発話中"));

    const std::optional<VideoTrack> track = displayedTrack();
    m_trackName->setVisible(track.has_value());
    m_offset->setVisible(track.has_value());
    if (track) {
        m_trackName->setText(track->name);
        m_offset->setText(offsetText(track->offset));
    }
    refreshComposite();
    if (m_placeholder) {
        m_placeholder->setVisible(!track);
        const bool none = project.videoTracks.isEmpty();
        m_placeholderIcon->setPixmap(symbols::pixmap(
            none ? QStringLiteral("video.slash") : QStringLiteral("video"),
            [] {
                QColor c = colors::themeAccentLight();
                c.setAlphaF(0.6);
                return c;
            }(),
            30, devicePixelRatioF()));
        m_placeholderText->setText(none ? QStringLiteral("映像なし") : QStringLiteral("読み込み中…"));
    }
    // Needed even without a resize, because the aspect read above decides the shape of the box.
    // The cast holds since build() sets m_stage to a PaneStage.
    static_cast<PaneStage*>(m_stage)->place();
    if (m_canvas)
        m_canvas->update();
}

// Fills a complete Inputs value on each call, so a setting removed from the design also disappears
// from the picture. Image names are resolved against the document's path first, because the
// composite view is given paths.
void EditVideoPreview::refreshComposite()
{
    if (!m_composite)
        return;
    const PodProject& project = m_document.project();
    const VideoDesign& design = project.videoDesign;
    const auto file = [this](const std::optional<QString>& name) {
        return QuiltraDocument::designFileURL(name, m_documentPath);
    };
    DesignCompositeView::Inputs inputs;
    inputs.aspect = project.videoExport.aspect;
    inputs.layout = project.videoExport.layout;
    inputs.design = design;
    inputs.backgroundPath = file(design.backgroundImageName);
    inputs.framePath = file(design.frameImageName);
    inputs.telopBandPath = file(design.telop.bandImageName);
    inputs.topicBandPath = file(design.topicTitle.style.bandImageName);
    inputs.karaokeWords = karaokeWords();
    inputs.karaokeTime = karaokeTime();
    inputs.telopText = captionText();
    inputs.topicTitleText = topicTitleText();
    inputs.videoCrop = videoCrop();
    for (const OverlayItem& item : design.foregroundItems)
        inputs.foregroundItems.append({ item.id, file(item.imageName), item.placement,
            item.opacity, item.rotation });
    // The pane shows no picture-in-picture videos.
    const std::optional<VideoTrack> track = displayedTrack();
    const QString trackId = track ? track->id : QString();
    // An empty id stands for no track, so losing the last camera also ends up here and drops the
    // old player.
    if (trackId != m_lastTrackId) {
        // Another camera gets a new player and a new load.
        delete m_video;
        // The composite's previous inputs still hold a callback with the deleted pointer. They are
        // replaced by setInputs() at the end of this same call, so no early return may be added in
        // between.
        m_video = nullptr;
        m_lastTrackId = trackId;
    }
    if (track) {
        if (!m_video) {
            m_video = new SyncedVideo(m_player, clock(), this);
            m_video->setDocumentPath(m_documentPath);
        }
        // Passed on at every refresh and not just for a new player, so that edits to a track which
        // keeps its id are handed over too.
        m_video->setVideo(track);
        SyncedVideo* video = m_video;
        // Without a track this callback stays unset, and the composite receives no video source.
        inputs.videoContent = [video](bool) { return video->frames(); };
    }
    m_composite->setInputs(inputs);
}

// The mode is inferred from which dimension is fixed, meaning its minimum equals its maximum. If
// both or neither are fixed, the current mode is kept.
void EditVideoPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The editor fixes the pane's height when narrow and its width otherwise.
    if (minimumHeight() == maximumHeight() && minimumWidth() != maximumWidth())
        setCompact(true);
    else if (minimumWidth() == maximumWidth() && minimumHeight() != maximumHeight())
        setCompact(false);
}

void EditVideoPreview::paintEvent(QPaintEvent*)
{
    if (m_compact)
        return;
    QPainter p(this);
    // The panel is inset by 10 and the content by 22, which leaves 12 pixels of padding inside it.
    // The compact margins of 8 and 6 are smaller than that inset, so no panel is drawn in that
    // mode.
    glass::paintPanel(p, QRectF(rect()).adjusted(10, 10, -10, -10), 18, 0.13);
}
