#include "editor/blocks/BlockListFactory.h"

#include "editor/ProjectViewModel.h"
#include "editor/blocks/BlockListController.h"
#include "editor/blocks/BlockListView.h"
#include "ui/TourAnchors.h"

#include <QPointer>

QWidget* makeBlockList(ProjectViewModel& model, QWidget* parent)
{
    QPointer<ProjectViewModel> m(&model);
    BlockListController::Inputs inputs { model.document(), model.player(), model.toast(),
        model.defaults(), [m] { return m ? m->primaryAudioPath() : std::nullopt; },
        [m] { return m ? m->documentPath() : QString(); },
        [m] { return m ? m->activeUndoStack() : nullptr; },
        [m] { return m ? m->transcribingBlockIDs() : QSet<QString>(); },
        [m](const TranscriptBlock& block) {
            if (m)
                m->transcribeSilenceBlock(block);
        },
        [m](const QString& message) {
            if (m)
                m->showError(message);
        } };
    TourAnchors* anchors = parent ? parent->window()->findChild<TourAnchors*>() : nullptr;
    auto* controller = new BlockListController(std::move(inputs));
    auto* view = new BlockListView(*controller, anchors, parent);
    controller->setParent(view);
    QObject::connect(
        &model, &ProjectViewModel::transcribingBlockIDsChanged, view, &BlockListView::refresh);
    return view;
}
