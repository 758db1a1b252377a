/*
 * Turns the end of a file dialog or a removal prompt into a change of the project. The three
 * import handlers share the same early exits, first a reported error and then an empty path list,
 * which ends quietly; only a path that gets past them reaches the document or layoutdecor. The
 * confirm functions copy the pending id, look the element up in the current project and clear the
 * pending field last. Edits made here carry the screen's undo stack, and an exception thrown while
 * an image is stored becomes the import error text.
 */
#include "design_editor/DesignScreenActions.h"

#include "design_editor/DesignErrorText.h"
#include "design_editor/DesignImageFiles.h"
#include "design_editor/LayoutDecorActions.h"
#include "design_editor/RemovedDesignFiles.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "platform/FutureSteps.h"

#include <algorithm>

namespace designactions
{

namespace
{

bool sameId(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

template <typename List> bool containsId(const List& list, const QString& id)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return sameId(e.id, id); });
}

} // namespace

void handleImageImport(VideoDesignView& screen, const DesignImporterResult& result)
{
    const auto role = screen.importingRole();
    if (!role)
        return;
    // The role is used up before the result is looked at, so an error, an empty selection or a
    // refused picture leaves no role waiting for the next import. The copy in role still serves
    // the call below.
    screen.setImportingRole(std::nullopt);
    if (result.error) {
        screen.setImportError(*result.error);
        return;
    }
    if (result.paths.isEmpty())
        return;
    // The picture in place stays when the new one could never show.
    if (const std::optional<QString> refusal = designimagefiles::refusal(result.paths.first())) {
        screen.setImportError(*refusal);
        return;
    }
    try {
        RemovedDesignFiles::of(screen.document())
            .importDesignImage(
                result.paths.first(), *role, screen.documentPath(), screen.undoStack());
    } catch (...) {
        screen.setImportError(designErrorText(std::current_exception()));
    }
}

void handleItemImport(VideoDesignView& screen, const DesignImporterResult& result)
{
    if (result.error) {
        screen.setImportError(*result.error);
        return;
    }
    if (result.paths.isEmpty())
        return;
    if (const std::optional<QString> refusal = designimagefiles::refusal(result.paths.first())) {
        screen.setImportError(*refusal);
        return;
    }
    try {
        // The editing target changes only after the item has been added, so an exception leaves
        // the current selection as it was. The new item is then selected by the id in the returned
        // copy.
        const OverlayItem item = screen.document().addForegroundItem(
            result.paths.first(), screen.documentPath(), screen.undoStack());
        screen.setEditingTextTarget(std::nullopt);
        screen.setEditingItemID(item.id);
    } catch (...) {
        screen.setImportError(designErrorText(std::current_exception()));
    }
}

void handleOverlayVideoImport(VideoDesignView& screen, const DesignImporterResult& result)
{
    if (result.error) {
        screen.setImportError(*result.error);
        return;
    }
    if (result.paths.isEmpty())
        return;
    // The busy flag goes up before the import starts; this function does not lower it again.
    screen.setVideoImportBusy(true);
    layoutdecor::importOverlayVideo(screen, result.paths.first());
}

void confirmDeleteItem(VideoDesignView& screen)
{
    if (const std::optional<QString> id = screen.itemPendingDelete()) {
        // The editing id is dropped before the removal, so the screen is not left editing an item
        // that the project no longer holds.
        if (screen.editingItemID() && sameId(*screen.editingItemID(), *id))
            screen.setEditingItemID(std::nullopt);
        // An item already gone (after an undo) leaves no empty undo step behind.
        if (containsId(screen.project().videoDesign.foregroundItems, *id))
            layoutdecor::removeForegroundItem(screen, *id); // the image waits for undo
    }
    screen.setItemPendingDelete(std::nullopt);
}

void cancelDeleteItem(VideoDesignView& screen)
{
    screen.setItemPendingDelete(std::nullopt);
}

void confirmRemoveOverlay(VideoDesignView& screen)
{
    if (const std::optional<QString> id = screen.overlayPendingDelete()) {
        if (screen.editingOverlayID() && sameId(*screen.editingOverlayID(), *id))
            screen.setEditingOverlayID(std::nullopt);
        if (containsId(screen.project().videoDesign.videoOverlays, *id)) {
            // The lookup above and removeIf both ignore case, so a pending "ab12" removes an
            // overlay stored as "AB12".
            screen.document().updateProject(screen.undoStack(), [&](PodProject& p) {
                p.videoDesign.videoOverlays.removeIf(
                    [&](const VideoOverlay& o) { return sameId(o.id, *id); });
            });
        }
    }
    screen.setOverlayPendingDelete(std::nullopt);
}

void cancelRemoveOverlay(VideoDesignView& screen)
{
    screen.setOverlayPendingDelete(std::nullopt);
}

// Removes at once, without touching the pending field and without asking whether the region
// exists; confirmDeleteFocusRegion makes that check before it calls this.
void deleteFocusRegion(VideoDesignView& screen, const QString& regionID)
{
    if (screen.editingFocusID() && sameId(*screen.editingFocusID(), regionID))
        screen.setEditingFocusID(std::nullopt);
    screen.document().updateProject(screen.undoStack(), [&](PodProject& p) {
        p.videoDesign.focusRegions.removeIf(
            [&](const FocusRegion& r) { return sameId(r.id, regionID); });
    });
}

void confirmDeleteFocusRegion(VideoDesignView& screen)
{
    if (const std::optional<QString> id = screen.focusPendingDelete()) {
        if (containsId(screen.project().videoDesign.focusRegions, *id))
            deleteFocusRegion(screen, *id);
    }
    screen.setFocusPendingDelete(std::nullopt);
}

void cancelDeleteFocusRegion(VideoDesignView& screen)
{
    screen.setFocusPendingDelete(std::nullopt);
}

void confirmDeleteChapter(VideoDesignView& screen)
{
    const std::optional<QString> id = screen.topicPendingDelete();
    const auto& removeChapter = screen.parts().removeChapter;
    // With no removeChapter set in the screen's parts, confirming only clears the pending field.
    if (id && removeChapter) {
        const QList<BlockGroup>& groups = screen.project().groups;
        const auto found = std::find_if(
            groups.begin(), groups.end(), [&](const BlockGroup& g) { return sameId(g.id, *id); });
        if (found != groups.end()) {
            // The group is copied because found points into the project's own list, which
            // removeChapter may change while it still needs the chapter.
            const BlockGroup chapter = *found;
            screen.document().updateProject(
                screen.undoStack(), [&](PodProject& p) { removeChapter(p, chapter); });
        }
    }
    screen.setTopicPendingDelete(std::nullopt);
}

void cancelDeleteChapter(VideoDesignView& screen)
{
    screen.setTopicPendingDelete(std::nullopt);
}

} // namespace designactions
