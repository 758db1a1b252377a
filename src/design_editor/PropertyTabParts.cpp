/*
 * Fills the design screen's parts with factories and operations, so code holding only
 * DesignEditorParts can create the concrete panels without including their headers.
 */
#include "design_editor/PropertyTabParts.h"

#include "design_editor/ChapterPanel.h"
#include "design_editor/ChapterRules.h"
#include "design_editor/DesignEditorParts.h"
#include "design_editor/EmphasisPanel.h"
#include "design_editor/FocusPanel.h"
#include "design_editor/ForegroundItemsPanel.h"
#include "design_editor/LayoutDecorActions.h"
#include "design_editor/VideoDesignView.h"
#include "design_editor/WipePanel.h"

// Must run before the parts it fills are used. The lambdas capture nothing, so they stay valid
// however long the parts live, and each factory call creates a new panel for the given parent.
void installPropertyTabParts(DesignEditorParts& parts)
{
    parts.wipePanel = [](VideoDesignView& screen, QWidget* parent) -> QWidget* {
        return new WipePanel(screen, parent);
    };
    parts.foregroundItemsPanel = [](VideoDesignView& screen, QWidget* parent) -> QWidget* {
        return new ForegroundItemsPanel(screen, parent);
    };
    parts.emphasisPanel = [](VideoDesignView& screen, QWidget* parent) -> QWidget* {
        return new EmphasisPanel(screen, parent);
    };
    parts.chapterPanel = [](VideoDesignView& screen, QWidget* parent) -> QWidget* {
        return new ChapterPanel(screen, parent);
    };
    parts.focusPanel = [](VideoDesignView& screen, QWidget* parent) -> QWidget* {
        return new FocusPanel(screen, parent);
    };
    parts.addWipeOverlay = [](VideoDesignView& screen, const VideoTrack& track) {
        layoutdecor::addOverlay(screen, track);
    };
    parts.removeChapter = [](PodProject& project, const BlockGroup& chapter) {
        // This calls the free function of that name, not the member being assigned.
        removeChapter(project, chapter);
    };
}
