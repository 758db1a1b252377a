/*
 * Factories for the canvas widgets are stored in the parts table and build nothing until they are
 * called with a parent. The widgets for the canvas, banners and layer bar get the screen itself,
 * while the aspect switcher knows only a starting value and a callback.
 */
#include "design_editor/DesignCanvasParts.h"

#include "design_editor/AspectSwitcher.h"
#include "design_editor/CanvasBannerView.h"
#include "design_editor/CompactLayerBarView.h"
#include "design_editor/DesignCanvasView.h"
#include "design_editor/DesignEditorParts.h"
#include "render/CaptionRenderer.h"

void fillCanvasParts(DesignEditorParts& parts)
{
    parts.canvas = [](VideoDesignView& screen, QWidget* parent) -> QWidget* {
        return new DesignCanvasView(screen, CaptionRenderer::rasterizer(), parent);
    };
    const DesignEditorParts::Panel banner = [](VideoDesignView& screen, QWidget* parent) -> QWidget* {
        return new CanvasBannerView(screen, parent);
    };
    parts.textPlacementBanner = banner;
    parts.overlayPlacementBanner = banner;
    parts.frameEditingBanner = banner;
    parts.compactLayerEditControls = [](VideoDesignView& screen, QWidget* parent) -> QWidget* {
        return new CompactLayerBarView(screen, parent);
    };
    parts.aspectSwitcher = [](VideoExportOptions::Aspect selected,
                               std::function<void(VideoExportOptions::Aspect)> onSelect,
                               QWidget* parent) -> QWidget* {
        auto* switcher = new AspectSwitcher(parent);
        // The starting value is set before the signal is connected, so it cannot reach onSelect as
        // if it were a choice.
        switcher->setSelected(selected);
        QObject::connect(switcher, &AspectSwitcher::aspectChosen, switcher,
            [onSelect = std::move(onSelect)](VideoExportOptions::Aspect aspect) {
                // Calling an empty std::function throws, so a missing callback is skipped.
                if (onSelect)
                    onSelect(aspect);
            });
        return switcher;
    };
}
