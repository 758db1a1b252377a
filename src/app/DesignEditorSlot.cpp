#include "app/DesignEditorSlot.h"

#include "design_editor/CaptionParts.h"
#include "design_editor/DesignCanvasParts.h"
#include "design_editor/DesignEditorParts.h"
#include "design_editor/EditVideoPreview.h"
#include "design_editor/PropertyTabParts.h"
#include "design_editor/VideoDesignScreenView.h"
#include "design_editor/VideoDesignView.h"
#include "editor/ProjectViewModel.h"
#include "hosting/HostingStore.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

DesignEditorParts designEditorParts()
{
    DesignEditorParts parts;
    fillCanvasParts(parts);
    fillCaptionParts(parts);
    installPropertyTabParts(parts);
    return parts;
}

QWidget* makeDesignEditor(Defaults& defaults, ProjectViewModel& model, QWidget* parent)
{
    auto* host = new QWidget(parent);
    host->setObjectName(QStringLiteral("designEditorHost"));
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    auto shown = std::make_shared<QPointer<VideoDesignScreenView>>();
    const auto follow = [&defaults, &model, host, column, shown] {
        const bool design = model.editorMode() == ProjectViewModel::EditorMode::design;
        if (!design) {
            // Leaving design mode discards the screen's state and its hosting store.
            if (VideoDesignScreenView* old = *shown) {
                column->removeWidget(old);
                old->hide();
                old->deleteLater();
            }
            *shown = nullptr;
            return;
        }
        if (*shown)
            return;
        auto* screen = new VideoDesignView(model.document(), model.player(),
            model.documentPath(), model.activeUndoStack(), new HostingStore(defaults),
            designEditorParts());
        auto* view = new VideoDesignScreenView(*screen, host);
        screen->setParent(view);
        column->addWidget(view);
        *shown = view;
    };
    QObject::connect(&model, &ProjectViewModel::editorModeChanged, host, follow);
    follow();
    return host;
}

QWidget* makeVideoPreview(ProjectViewModel& model, QWidget* parent)
{
    return new EditVideoPreview(model.document(), model.player(), model.documentPath(),
        [&model] { model.openDesignMode(); }, false, {}, parent);
}
