#include "design_editor/LayoutDecorActions.h"

#include "design_editor/DesignErrorText.h"
#include "design_editor/RemovedDesignFiles.h"
#include "design_editor/VideoDesignView.h"
#include "design_editor/WipeRules.h"
#include "model/QuiltraDocument.h"
#include "platform/FutureSteps.h"

#include <QFuture>
#include <QPointer>
#include <QUndoStack>

namespace layoutdecor
{

namespace
{

void endOtherCanvasEdits(VideoDesignView& screen)
{
    screen.setEditingTextTarget(std::nullopt);
    screen.setEditingItemID(std::nullopt);
    screen.setEditingFocusID(std::nullopt);
}

} // namespace

void chooseSelectedLayerContain(VideoDesignView& screen, bool contain)
{
    QuiltraDocument& document = screen.document();
    const PodProject before = document.project();
    const VideoDesignView::DesignLayer layer = screen.layer();
    document.updateProject(nullptr, [&](PodProject& p) {
        VideoDesignView::placement(p.videoDesign, layer).contain = contain;
    });
    document.registerUndoStep(screen.undoStack(), before);
}

void addOverlay(VideoDesignView& screen, const VideoTrack& track)
{
    const VideoOverlay overlay = newWipeOverlay(track);
    screen.document().updateProject(screen.undoStack(),
        [&](PodProject& p) { p.videoDesign.videoOverlays.append(overlay); });
    endOtherCanvasEdits(screen);
    screen.setEditingOverlayID(overlay.id);
}

void importOverlayVideo(VideoDesignView& screen, const QString& moviePath)
{
    QuiltraDocument& document = screen.document();
    QPointer<QuiltraDocument> doc(&document);
    QPointer<VideoDesignView> view(&screen);
    QPointer<QUndoStack> undo(screen.undoStack());
    // The document is the context: the import's result lands while it lives, whether
    // or not the screen is still open.
    futuresteps::whenDone(&document,
        document.importVideo(moviePath, screen.documentPath(), 0, std::nullopt, true, undo),
        [doc, view, undo](QFuture<VideoTrack> imported) {
            if (std::exception_ptr error = futuresteps::failureOf(imported)) {
                if (view)
                    view->setImportError(designErrorText(error));
            } else if (view) {
                addOverlay(*view, imported.result());
            } else if (doc) {
                const VideoOverlay overlay = newWipeOverlay(imported.result());
                doc->updateProject(
                    undo, [&](PodProject& p) { p.videoDesign.videoOverlays.append(overlay); });
            }
            if (view)
                view->setVideoImportBusy(false);
        });
}

void toggleOverlayEditing(VideoDesignView& screen, const QString& overlayId)
{
    endOtherCanvasEdits(screen);
    if (screen.editingOverlayID() == overlayId)
        screen.setEditingOverlayID(std::nullopt);
    else
        screen.setEditingOverlayID(overlayId);
}

double overlayOpacity(const PodProject& project, const QString& overlayId)
{
    const VideoOverlay* overlay = findOverlay(project, overlayId);
    return overlay ? overlay->opacity : 1.0;
}

void setOverlayOpacity(QuiltraDocument& document, const QString& overlayId, double opacity)
{
    if (!findOverlay(document.project(), overlayId))
        return;
    document.updateProject(nullptr, [&](PodProject& p) {
        if (VideoOverlay* overlay = findOverlay(p, overlayId))
            overlay->opacity = opacity;
    });
}

void toggleItemEditing(VideoDesignView& screen, const QString& itemId)
{
    screen.setEditingTextTarget(std::nullopt);
    screen.setEditingOverlayID(std::nullopt);
    if (screen.editingItemID() == itemId)
        screen.setEditingItemID(std::nullopt);
    else
        screen.setEditingItemID(itemId);
}

double itemOpacity(const PodProject& project, const QString& itemId)
{
    const OverlayItem* item = findItem(project, itemId);
    return item ? item->opacity : 1.0;
}

void setItemOpacity(QuiltraDocument& document, const QString& itemId, double opacity)
{
    if (!findItem(document.project(), itemId))
        return;
    document.updateProject(nullptr, [&](PodProject& p) {
        if (OverlayItem* item = findItem(p, itemId))
            item->opacity = opacity;
    });
}

double itemRotation(const PodProject& project, const QString& itemId)
{
    const OverlayItem* item = findItem(project, itemId);
    return item ? item->rotation : 0.0;
}

void setItemRotation(QuiltraDocument& document, const QString& itemId, double degrees)
{
    if (!findItem(document.project(), itemId))
        return;
    document.updateProject(nullptr, [&](PodProject& p) {
        if (OverlayItem* item = findItem(p, itemId))
            item->rotation = degrees;
    });
}

void removeForegroundItem(VideoDesignView& screen, const QString& itemId)
{
    if (screen.editingItemID() == itemId)
        screen.setEditingItemID(std::nullopt);
    RemovedDesignFiles::of(screen.document())
        .removeForegroundItem(itemId, screen.documentPath(), screen.undoStack());
}

} // namespace layoutdecor
