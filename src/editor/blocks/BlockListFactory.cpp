/*
 * Wires the block list together: the controller is built from the project model's services, the
 * view is built on the controller, and the strip goes into the view last. Requests flow back
 * through callbacks that hold weak pointers, so a call arriving after the model or view is gone
 * does nothing or yields an empty value.
 */
#include "editor/blocks/BlockListFactory.h"

#include "editor/ProjectViewModel.h"
#include "editor/blocks/BlockListController.h"
#include "editor/blocks/BlockListModel.h"
#include "editor/blocks/BlockListView.h"
#include "editor/blocks/BlockWaveformStrip.h"
#include "ui/TourAnchors.h"

#include <QPointer>

#include <cmath>

void installWaveformStrip(BlockListView& view)
{
    auto strip = std::make_unique<BlockWaveformStrip>(view.viewport());
    // The playhead's ticks repaint a thin band of the playing row, not the row.
    QPointer<BlockListView> v(&view);
    // Rounds outward so that the band covers both edges: left 10.6 and right 12.2 give x 10 and
    // width 2 + 1, pixels 10 to 12. A block without a row, folded or hidden, repaints nothing.
    strip->requestRepaintBand = [v](const QString& blockID, double left, double right) {
        auto* model = v ? qobject_cast<BlockListModel*>(v->model()) : nullptr;
        if (!model)
            return;
        if (const int row = model->rowOfBlock(blockID); row >= 0) {
            const QRect r = v->visualRect(model->index(row));
            v->viewport()->update(QRect(
                int(std::floor(left)), r.top(), int(std::ceil(right - left)) + 1, r.height()));
        }
    };
    view.setStrip(std::move(strip));
}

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
    // Made without a parent because the view needs the controller first. Parenting it to the view
    // afterwards ties its lifetime to the view, whose base destructor deletes children after the
    // view's own members.
    auto* controller = new BlockListController(std::move(inputs));
    auto* view = new BlockListView(*controller, anchors, parent);
    controller->setParent(view);
    installWaveformStrip(*view);
    QObject::connect(
        &model, &ProjectViewModel::transcribingBlockIDsChanged, view, &BlockListView::refresh);
    return view;
}
