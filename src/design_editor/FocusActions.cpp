#include "design_editor/FocusActions.h"

#include "design_editor/FocusFrameRules.h"
#include "design_editor/PropertyLinks.h"
#include "design_editor/VideoAspectRatio.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QTimer>

namespace focusactions
{

void addFocusRegion(VideoDesignView& screen)
{
    QuiltraDocument& document = screen.document();
    const FocusRegion region = newFocusRegion(
        screen.project().videoDesign.focusRegions.size(), screen.speakerNames());
    document.updateProject(screen.undoStack(),
        [&](PodProject& p) { p.videoDesign.focusRegions.append(region); });
    screen.setEditingTextTarget(std::nullopt);
    screen.setEditingFocusID(region.id);
    fitFocusRegionToCamera(screen, region.id); // runs after this action, from the event loop
    if (screen.project().videoDesign.focusMode != FocusMode::Auto) {
        document.updateProject(
            screen.undoStack(), [](PodProject& p) { p.videoDesign.focusMode = FocusMode::Auto; });
    }
}

void toggleFocusRegionEditing(VideoDesignView& screen, const QString& regionId)
{
    screen.setEditingTextTarget(std::nullopt);
    screen.setEditingOverlayID(std::nullopt);
    if (screen.editingFocusID() == regionId) {
        screen.setEditingFocusID(std::nullopt);
        return;
    }
    screen.setEditingFocusID(regionId);
    fitFocusRegionToCamera(screen, regionId);
}

void assignFocusRegionToCurrentBlock(VideoDesignView& screen, const std::optional<QString>& regionId)
{
    const std::optional<TranscriptBlock> block = screen.currentBlock();
    if (!block)
        return;
    screen.document().updateProject(screen.undoStack(), [&](PodProject& p) {
        for (qsizetype i = 0; i < p.blocks.size(); ++i) {
            if (p.blocks.at(i).id == block->id) {
                p.blocks[i].focusRegionID = regionId;
                return;
            }
        }
    });
}

void fitFocusRegionToCamera(QuiltraDocument& document, const QString& documentPath, const QString& regionId)
{
    const FocusRegion* found = propertylinks::findFocusRegion(document.project(), regionId);
    if (!found)
        return;
    const FocusRegion region = *found; // the rectangle and shape the fit starts from
    const std::optional<VideoTrack> camera = focusRegionCamera(document.project(), region);
    if (!camera || documentPath.isEmpty())
        return;
    const std::optional<QString> movie = AppPaths::childPath(
        QDir(documentPath).filePath(QStringLiteral("Video")), camera->fileName);
    if (!movie)
        return;
    QPointer<QuiltraDocument> doc(&document);
    videoAspectRatio(*movie).then(&document, [doc, region](std::optional<double> ratio) {
        if (!doc || !ratio)
            return;
        const std::optional<NormRect> fitted = fittedFocusRect(region.rect, region.shape, *ratio);
        if (!fitted || !propertylinks::findFocusRegion(doc->project(), region.id))
            return;
        doc->updateProject(nullptr, [&](PodProject& p) {
            if (FocusRegion* live = propertylinks::findFocusRegion(p, region.id))
                live->rect = *fitted;
        });
    });
}

void fitFocusRegionToCamera(VideoDesignView& screen, const QString& regionId)
{
    QPointer<QuiltraDocument> doc(&screen.document());
    const QString documentPath = screen.documentPath();
    QTimer::singleShot(0, doc.data(), [doc, documentPath, regionId] {
        if (doc)
            fitFocusRegionToCamera(*doc, documentPath, regionId);
    });
}

} // namespace focusactions
