#include "design_editor/CaptionParts.h"

#include "design_editor/CaptionPanel.h"
#include "design_editor/DesignEditorParts.h"
#include "design_editor/DesignImageRowView.h"

void fillCaptionParts(DesignEditorParts& parts)
{
    parts.telopPanel = [](VideoDesignView& screen, QWidget* parent) -> QWidget* {
        return new CaptionPanel(screen, parent);
    };
    // The row reads its file name from the live project itself.
    parts.designImageRow = [](VideoDesignView& screen, const std::optional<QString>&,
                               const QString& description, QuiltraDocument::DesignImageRole role,
                               QWidget* parent) -> QWidget* {
        return DesignImageRowView::forScreen(screen, description, role, parent);
    };
}
