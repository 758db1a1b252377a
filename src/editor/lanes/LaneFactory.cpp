/*
 * Creates the editor's lane widgets and ties them to the model. The waveform and the seek bar
 * share one helper, which sends seeks to the model and brings markers and file path back after
 * each project change. The music lane gets a controller instead, fed with callbacks. The callbacks
 * hold the model through a QPointer and give empty results once it is gone.
 */
#include "editor/lanes/LaneFactory.h"

#include "audio/PlaybackEngine.h"
#include "editor/EditorLayout.h"
#include "editor/ProjectViewModel.h"
#include "editor/lanes/BGMLaneController.h"
#include "editor/lanes/BGMLaneView.h"
#include "editor/lanes/SeekBarView.h"
#include "editor/lanes/WaveformView.h"
#include "model/QuiltraDocument.h"

#include <QPointer>

namespace
{

// Keeps a whole-recording view on the project's primary file and markers.
template <typename View> void follow(ProjectViewModel& model, View* view)
{
    QPointer<ProjectViewModel> m(&model);
    view->onSeek = [m](double time) {
        if (m)
            m->seekAndPlay(time);
    };
    const auto refresh = [m, view] {
        if (!m)
            return;
        view->setMarkers(m->document().project().markers);
        view->setFilePath(m->primaryAudioPath().value_or(QString()));
    };
    // With the view as context the connection ends with it, so the plain pointer in refresh is not
    // used after its death.
    QObject::connect(&model.document(), &QuiltraDocument::projectChanged, view, refresh);
    // The signal reports later changes only, so the present state is loaded here.
    refresh();
}

} // namespace

QWidget* makeWaveform(ProjectViewModel& model, QWidget* parent)
{
    auto* view
        = new WaveformView(model.player().clock(), EditorLayout::kWaveformScrubSeconds, parent);
    follow(model, view);
    return view;
}

QWidget* makeSeekBar(ProjectViewModel& model, QWidget* parent)
{
    auto* view = new SeekBarView(model.player().clock(), parent);
    follow(model, view);
    return view;
}

QWidget* makeBGMLane(ProjectViewModel& model, QWidget* parent)
{
    QPointer<ProjectViewModel> m(&model);
    BGMLaneController::Inputs inputs { model.document(), model.player(), model.toast(),
        model.defaults(), [m] { return m ? m->primaryAudioPath() : std::nullopt; },
        [m] { return m ? m->documentPath() : QString(); },
        [m] { return m ? m->activeUndoStack() : nullptr; },
        [m](const QString& message) {
            if (m)
                m->showError(message);
        } };
    auto* controller = new BGMLaneController(std::move(inputs));
    auto* view = new BGMLaneView(*controller, parent);
    // The view needs the controller at construction, so ownership is passed on afterwards; the
    // view then deletes it with its children.
    controller->setParent(view);
    return view;
}
