/*
 * Keeps what the design screen has selected, open or pending, and answers queries about the
 * project at the playhead. The plain state setters share assign, which stores a value and emits
 * that field's signal only on a real change, so views can listen and write back freely. Most
 * queries come in two forms: a static one that works on its arguments alone, and a member that
 * feeds it the document's project and, where needed, the player's block and clock. Project edits
 * go through the document either with the undo stack, for single choices, or without it, for live
 * gestures, which beginLiveEdit and endLiveEdit turn into one undo step.
 */
#include "design_editor/VideoDesignView.h"

#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "design/TopicTitles.h"
#include "design_editor/RemovedDesignFiles.h"
#include "hosting/HostingStore.h"
#include "model/GestureUndo.h"

QString VideoDesignView::rawValue(DesignLayer layer)
{
    switch (layer) {
    case DesignLayer::Video:
        return QStringLiteral("video");
    case DesignLayer::Background:
        return QStringLiteral("background");
    case DesignLayer::Frame:
        return QStringLiteral("frame");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when a layer is added.
    return {};
}

QString VideoDesignView::title(DesignLayer layer)
{
    switch (layer) {
    case DesignLayer::Video:
        return QStringLiteral("映像");
    case DesignLayer::Background:
        return QStringLiteral("背景");
    case DesignLayer::Frame:
        return QStringLiteral("前景");
    }
    return {};
}

// A new tab needs a case here, in title and in icon, and a place in allControlTabs, whose length
// is fixed.
QString VideoDesignView::rawValue(ControlTab tab)
{
    switch (tab) {
    case ControlTab::Layout:
        return QStringLiteral("layout");
    case ControlTab::Decor:
        return QStringLiteral("decor");
    case ControlTab::Text:
        return QStringLiteral("text");
    case ControlTab::Focus:
        return QStringLiteral("focus");
    case ControlTab::Template:
        return QStringLiteral("template");
    }
    return {};
}

QString VideoDesignView::title(ControlTab tab)
{
    switch (tab) {
    case ControlTab::Layout:
        return QStringLiteral("レイアウト");
    case ControlTab::Decor:
        return QStringLiteral("装飾");
    case ControlTab::Text:
        return QStringLiteral("テキスト");
    case ControlTab::Focus:
        return QStringLiteral("フォーカス");
    case ControlTab::Template:
        return QStringLiteral("テンプレ");
    }
    return {};
}

QString VideoDesignView::icon(ControlTab tab)
{
    switch (tab) {
    case ControlTab::Layout:
        return QStringLiteral("square.resize");
    case ControlTab::Decor:
        return QStringLiteral("sparkles");
    case ControlTab::Text:
        return QStringLiteral("textformat");
    case ControlTab::Focus:
        return QStringLiteral("person.crop.rectangle");
    case ControlTab::Template:
        return QStringLiteral("square.stack.3d.up");
    }
    return {};
}

// Document and player are held by reference and the undo stack as a plain pointer, so they must
// outlive this object.
VideoDesignView::VideoDesignView(QuiltraDocument& document, PlaybackEngine& player,
    const QString& documentPath, QUndoStack* undoStack, HostingStore* hosting,
    DesignEditorParts parts, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_player(player)
    , m_documentPath(documentPath)
    , m_undoStack(undoStack)
    , m_hosting(hosting)
    , m_parts(std::move(parts))
{
    // The keeper of removed design files listens before any view of this screen, so an
    // undo has its picture back in the package before the canvas reads it.
    RemovedDesignFiles::of(document);
    // Qt now deletes the store together with this screen, so the caller must not own it as well.
    // Children go in the QObject destructor, after this class's own members, so the store must not
    // reach back into the screen while it is destroyed.
    if (m_hosting)
        m_hosting->setParent(this);
}

VideoDesignView::~VideoDesignView() = default;

PlaybackClock& VideoDesignView::clock() const
{
    return m_player.clock();
}

// The main track is defined by position alone: reordering videoTracks changes which one it is, and
// the rest become overlays.
std::optional<VideoTrack> VideoDesignView::mainVideoTrack(const PodProject& project)
{
    if (project.videoTracks.isEmpty())
        return std::nullopt;
    return project.videoTracks.first();
}

QList<VideoTrack> VideoDesignView::overlayVideoTracks(const PodProject& project)
{
    if (project.videoTracks.size() <= 1)
        return {};
    // Tracks A, B, C give B, C; a project with one track or none has already returned an empty
    // list.
    return project.videoTracks.mid(1);
}

// Joins an overlay to its track by ID. The search covers the whole list, main track included, and
// gives nullopt when no track has that ID, so callers must be ready to draw nothing.
std::optional<DesignVideoOverlayLayer> VideoDesignView::overlayLayer(
    const PodProject& project, const VideoOverlay& overlay)
{
    for (const VideoTrack& track : project.videoTracks) {
        if (track.id == overlay.videoTrackID)
            return DesignVideoOverlayLayer { overlay.id, overlay.placement, overlay.opacity,
                overlay.rotation, track };
    }
    return std::nullopt;
}

// Names come in order of first appearance, each once: blocks by A, B, nobody, A give A, B. Deleted
// blocks count too, since isDeleted is not looked at.
QStringList VideoDesignView::speakerNames(const PodProject& project)
{
    QStringList names;
    for (const TranscriptBlock& block : project.blocks) {
        if (block.speaker && !block.speaker->isEmpty() && !names.contains(*block.speaker))
            names.append(*block.speaker);
    }
    return names;
}

std::optional<TranscriptBlock> VideoDesignView::currentBlock(
    const PodProject& project, const std::optional<QString>& currentBlockID, double sourceTime)
{
    // An ID that matches no block is not an error: the search by time below takes over.
    if (currentBlockID) {
        for (const TranscriptBlock& block : project.blocks) {
            if (block.id == *currentBlockID)
                return block;
        }
    }
    for (const TranscriptBlock& block : project.blocks) {
        // The end is exclusive so that adjoining blocks don't both match: with blocks 0 to 5 and 5
        // to 9, a time of 5 picks the second. A time in a gap matches none.
        if (!block.isDeleted && block.start <= sourceTime && sourceTime < block.end)
            return block;
    }
    return std::nullopt;
}

// Deleted blocks count here as well, so a project whose speech has all been deleted still reports
// speech text.
bool VideoDesignView::hasSpeechText(const PodProject& project)
{
    for (const TranscriptBlock& block : project.blocks) {
        if (block.kind == BlockKind::Speech && !block.text.trimmed().isEmpty())
            return true;
    }
    return false;
}

std::optional<QString> VideoDesignView::previewCaptionText(
    const PodProject& project, const std::optional<QString>& currentBlockID, double sourceTime)
{
    if (const std::optional<TranscriptBlock> block
        = currentBlock(project, currentBlockID, sourceTime)) {
        const QString text = block->text.trimmed();
        if (block->kind == BlockKind::Speech && !text.isEmpty())
            return text;
    }
    // An empty string inside a filled optional means "no caption now", while nullopt means "no
    // speech at all". Callers must test has_value(), not isEmpty(), to tell them apart.
    if (hasSpeechText(project))
        return QString();
    return std::nullopt;
}

std::optional<QString> VideoDesignView::currentTopicTitle(
    const PodProject& project, double sourceTime)
{
    // The export's rule: titles on the edited timeline, so the canvas shows what the
    // video will.
    return topictitles::titleAtSourceTime(
        project.blocks, project.groups, project.videoDesign.topicTitle, sourceTime);
}

std::optional<VideoTrack> VideoDesignView::mainVideoTrack() const
{
    return mainVideoTrack(project());
}

QList<VideoTrack> VideoDesignView::overlayVideoTracks() const
{
    return overlayVideoTracks(project());
}

std::optional<DesignVideoOverlayLayer> VideoDesignView::overlayLayer(
    const VideoOverlay& overlay) const
{
    return overlayLayer(project(), overlay);
}

QStringList VideoDesignView::speakerNames() const
{
    return speakerNames(project());
}

// The answer is a snapshot of the player's block ID and the clock at this moment; ask again after
// the playhead moves.
std::optional<TranscriptBlock> VideoDesignView::currentBlock() const
{
    return currentBlock(project(), m_player.currentBlockID(), clock().sourceTime());
}

std::optional<QString> VideoDesignView::previewCaptionText() const
{
    return previewCaptionText(project(), m_player.currentBlockID(), clock().sourceTime());
}

bool VideoDesignView::hasSpeechText() const
{
    return hasSpeechText(project());
}

std::optional<QString> VideoDesignView::currentTopicTitle() const
{
    return currentTopicTitle(project(), clock().sourceTime());
}

// The reference points into the given design, so it must not be kept beyond the edit that uses it.
// Video shares the final return, which also serves a value outside the enumerators.
LayerPlacement& VideoDesignView::placement(VideoDesign& design, DesignLayer layer)
{
    switch (layer) {
    case DesignLayer::Background:
        return design.background;
    case DesignLayer::Frame:
        return design.frame;
    case DesignLayer::Video:
        break;
    }
    return design.video;
}

// Must map layers exactly as the overload above does, or reads and writes would reach different
// placements.
const LayerPlacement& VideoDesignView::placement(const VideoDesign& design, DesignLayer layer)
{
    switch (layer) {
    case DesignLayer::Background:
        return design.background;
    case DesignLayer::Frame:
        return design.frame;
    case DesignLayer::Video:
        break;
    }
    return design.video;
}

// Returns a copy: changing it leaves the project alone. Use editLayerPlacement to write.
LayerPlacement VideoDesignView::placement(DesignLayer layer) const
{
    return placement(project().videoDesign, layer);
}

void VideoDesignView::editLayerPlacement(
    DesignLayer layer, const std::function<void(LayerPlacement&)>& edit)
{
    // The lambda captures by reference, so it relies on updateProject running it before returning.
    m_document.updateProject(
        nullptr, [&](PodProject& project) { edit(placement(project.videoDesign, layer)); });
}

// The layer is read on each call, so switching layers in mid-gesture sends later writes to the new
// one. The gesture's undo step still covers both, as it restores the whole videoDesign.
void VideoDesignView::editSelectedLayerPlacement(const std::function<void(LayerPlacement&)>& edit)
{
    editLayerPlacement(m_layer, edit);
}

void VideoDesignView::beginLiveEdit()
{
    // Only the step from depth 0 to 1 takes the snapshot; a nested begin that took its own would
    // lose the state from before the outer gesture. Each begin needs its end, or the depth never
    // returns to 0 and no step is registered.
    if (m_liveEditDepth++ == 0)
        m_liveEditStart = project();
}

// Only videoDesign is compared and restored, so a change elsewhere in the project, such as the
// export aspect, gets no undo step from here.
void VideoDesignView::endLiveEdit()
{
    // An end without a begin is ignored, and the short circuit keeps the depth from going below 0.
    // With depth 2 the first end lowers it to 1 and returns; the second reaches 0 and goes on.
    if (m_liveEditDepth == 0 || --m_liveEditDepth > 0)
        return;
    // A gesture that wrote nothing leaves no step behind. Its step takes back only the
    // design it dragged: an edit that landed meanwhile (a model's answer) stays.
    if (!(m_liveEditStart.videoDesign == project().videoDesign))
        registerGestureStep(m_document, m_undoStack, m_liveEditStart,
            [](PodProject& into, const PodProject& from) { into.videoDesign = from.videoDesign; });
    // Releases the copy of the project until the next gesture. It has to come after
    // registerGestureStep, which takes the snapshot as its starting state.
    m_liveEditStart = PodProject();
}

// The live write registers no step itself, so the begin and end around it supply one. Inside an
// open gesture the pair merely nests and the reset joins that gesture's step; a rectangle that is
// already full leaves none.
void VideoDesignView::resetEditedRect()
{
    const bool crop = m_cropping;
    beginLiveEdit();
    editSelectedLayerPlacement([crop](LayerPlacement& p) {
        if (crop)
            p.crop = NormRect();
        else
            p.dest = NormRect();
    });
    endLiveEdit();
}

bool VideoDesignView::selectedLayerContain() const
{
    return placement(m_layer).contain;
}

double VideoDesignView::selectedLayerCornerRadius() const
{
    return placement(m_layer).cornerRadius;
}

void VideoDesignView::setSelectedLayerContain(bool contain)
{
    // Fixes the layer at the time of the call, so the edit does not depend on m_layer while the
    // document updates.
    const DesignLayer layer = m_layer;
    m_document.updateProject(m_undoStack,
        [&](PodProject& project) { placement(project.videoDesign, layer).contain = contain; });
}

void VideoDesignView::setSelectedLayerCornerRadius(double radius)
{
    editSelectedLayerPlacement([radius](LayerPlacement& p) { p.cornerRadius = radius; });
}

void VideoDesignView::setAspect(VideoExportOptions::Aspect aspect)
{
    // Keeps picking the current aspect again from reaching the undo stack.
    if (project().videoExport.aspect == aspect)
        return;
    m_document.updateProject(
        m_undoStack, [aspect](PodProject& project) { project.videoExport.aspect = aspect; });
}

// Landscape gives "16:9 · 横向き(YouTube)".
QString VideoDesignView::exportSizeCaption(VideoExportOptions::Aspect aspect)
{
    QString ratio;
    QString orientation;
    QString platforms;
    switch (aspect) {
    case VideoExportOptions::Aspect::Landscape:
        ratio = QStringLiteral("16:9");
        orientation = QStringLiteral("横向き");
        platforms = QStringLiteral("YouTube");
        break;
    case VideoExportOptions::Aspect::Portrait:
        ratio = QStringLiteral("9:16");
        orientation = QStringLiteral("縦向き");
        platforms = QStringLiteral("Shorts / Reels / TikTok");
        break;
    case VideoExportOptions::Aspect::Square:
        ratio = QStringLiteral("1:1");
        orientation = QStringLiteral("正方形");
        platforms = QStringLiteral("Instagram");
        break;
    }
    return ratio + QStringLiteral(" · ") + orientation + QLatin1Char('(') + platforms
        + QLatin1Char(')');
}

void VideoDesignView::addWipeOverlay(const VideoTrack& track)
{
    // Passes this screen along, so the supplied operation can reach its document, undo stack and
    // selection.
    if (m_parts.addWipeOverlay)
        m_parts.addWipeOverlay(*this, track);
}

// T is deduced from both the field and the value, so setters must pass the field's exact type, and
// it needs an equality operator.
template <typename T>
void VideoDesignView::assign(T& field, const T& value, void (VideoDesignView::*changed)())
{
    // Stops signal loops: a slot that sets the same value again ends here.
    if (field == value)
        return;
    // Stored before the signal, because directly connected slots run inside the setter and read
    // the new value through the getter.
    field = value;
    Q_EMIT(this->*changed)();
}

void VideoDesignView::setControlTab(ControlTab tab)
{
    assign(m_controlTab, tab, &VideoDesignView::controlTabChanged);
}

void VideoDesignView::setLayer(DesignLayer layer)
{
    assign(m_layer, layer, &VideoDesignView::layerChanged);
}

// Also decides which rectangle resetEditedRect sets: the crop when true, the destination when
// false.
void VideoDesignView::setCropping(bool cropping)
{
    assign(m_cropping, cropping, &VideoDesignView::croppingChanged);
}

// The ID is stored without checking that the project has such an item, so readers must cope with
// one that no longer exists.
void VideoDesignView::setEditingFocusID(const std::optional<QString>& id)
{
    assign(m_editingFocusID, id, &VideoDesignView::editingFocusIDChanged);
}

void VideoDesignView::setVideoNaturalRatio(std::optional<double> ratio)
{
    assign(m_videoNaturalRatio, ratio, &VideoDesignView::videoNaturalRatioChanged);
}

void VideoDesignView::setTrackingRegionID(const std::optional<QString>& id)
{
    assign(m_trackingRegionID, id, &VideoDesignView::trackingRegionIDChanged);
}

// Neither clamped nor rounded: the comparison is exact, so even a tiny step emits.
void VideoDesignView::setTrackingProgress(double progress)
{
    assign(m_trackingProgress, progress, &VideoDesignView::trackingProgressChanged);
}

void VideoDesignView::setEditingItemID(const std::optional<QString>& id)
{
    assign(m_editingItemID, id, &VideoDesignView::editingItemIDChanged);
}

void VideoDesignView::setEditingTextTarget(std::optional<TextTarget> target)
{
    assign(m_editingTextTarget, target, &VideoDesignView::editingTextTargetChanged);
}

void VideoDesignView::setEditingOverlayID(const std::optional<QString>& id)
{
    assign(m_editingOverlayID, id, &VideoDesignView::editingOverlayIDChanged);
}

// Only records the request; nothing is removed here. Setting nullopt withdraws it. The item, focus
// and topic variants work alike.
void VideoDesignView::setOverlayPendingDelete(const std::optional<QString>& id)
{
    assign(m_overlayPendingDelete, id, &VideoDesignView::overlayPendingDeleteChanged);
}

// The flag must go back to false when the dialog closes: setting true while it is still true emits
// nothing, so a second request would go unnoticed. The other presented flags follow the same rule.
void VideoDesignView::setVideoImporterPresented(bool presented)
{
    assign(m_isVideoImporterPresented, presented, &VideoDesignView::videoImporterPresentedChanged);
}

void VideoDesignView::setVideoImportBusy(bool busy)
{
    assign(m_videoImportBusy, busy, &VideoDesignView::videoImportBusyChanged);
}

void VideoDesignView::setItemImporterPresented(bool presented)
{
    assign(m_isItemImporterPresented, presented, &VideoDesignView::itemImporterPresentedChanged);
}

void VideoDesignView::setItemPendingDelete(const std::optional<QString>& id)
{
    assign(m_itemPendingDelete, id, &VideoDesignView::itemPendingDeleteChanged);
}

void VideoDesignView::setFocusPendingDelete(const std::optional<QString>& id)
{
    assign(m_focusPendingDelete, id, &VideoDesignView::focusPendingDeleteChanged);
}

void VideoDesignView::setTopicPendingDelete(const std::optional<QString>& id)
{
    assign(m_topicPendingDelete, id, &VideoDesignView::topicPendingDeleteChanged);
}

// Role and presentation emit separately, so set the role first if slots on
// importerPresentedChanged are to read it.
void VideoDesignView::setImportingRole(std::optional<QuiltraDocument::DesignImageRole> role)
{
    assign(m_importingRole, role, &VideoDesignView::importingRoleChanged);
}

void VideoDesignView::setImporterPresented(bool presented)
{
    assign(m_isImporterPresented, presented, &VideoDesignView::importerPresentedChanged);
}

// Clear it between failures: the same message set twice in a row emits only once.
void VideoDesignView::setImportError(const std::optional<QString>& message)
{
    assign(m_importError, message, &VideoDesignView::importErrorChanged);
}

void VideoDesignView::setNewEmphasisWord(const QString& word)
{
    assign(m_newEmphasisWord, word, &VideoDesignView::newEmphasisWordChanged);
}

// Lists are compared element by element, so a reload that finds the same templates in the same
// order emits nothing.
void VideoDesignView::setTemplates(const QList<ShowTemplate>& templates)
{
    assign(m_templates, templates, &VideoDesignView::templatesChanged);
}

void VideoDesignView::setSavePromptPresented(bool presented)
{
    assign(m_isSavePromptPresented, presented, &VideoDesignView::savePromptPresentedChanged);
}

void VideoDesignView::setNewTemplateName(const QString& name)
{
    assign(m_newTemplateName, name, &VideoDesignView::newTemplateNameChanged);
}

void VideoDesignView::setTemplateImporterPresented(bool presented)
{
    assign(m_isTemplateImporterPresented, presented,
        &VideoDesignView::templateImporterPresentedChanged);
}

void VideoDesignView::toggleSection(const QString& key)
{
    // QSet::remove reports whether the key was there. False means the card was expanded, so the
    // key goes in. The set starts empty, so cards start expanded.
    if (!m_collapsedSections.remove(key))
        m_collapsedSections.insert(key);
    // Emitted without a comparison, since a toggle changes the set every time.
    Q_EMIT collapsedSectionsChanged();
}

// nullopt and an empty string are different values here, so going from one to the other emits.
void VideoDesignView::setSelectedShowSlug(const std::optional<QString>& slug)
{
    assign(m_selectedShowSlug, slug, &VideoDesignView::selectedShowSlugChanged);
}

void VideoDesignView::setCloudStatus(const std::optional<QString>& status)
{
    assign(m_cloudStatus, status, &VideoDesignView::cloudStatusChanged);
}

// A plain flag, not a counter: a single false clears it however often true was set.
void VideoDesignView::setCloudBusy(bool busy)
{
    assign(m_cloudBusy, busy, &VideoDesignView::cloudBusyChanged);
}
