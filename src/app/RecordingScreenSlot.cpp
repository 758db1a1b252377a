#include "app/RecordingScreenSlot.h"

#include "assist/PlannerGenerators.h"
#include "editor/ProjectViewModel.h"
#include "recording/RecordingModeView.h"
#include "recording/TakeLifecycle.h"

#include <QPointer>

QWidget* makeRecordingScreen(ProjectViewModel& model, QWidget* parent, RecordingServices services)
{
    RecordingEngine* recorder = model.recordingEngine();
    if (!recorder)
        return nullptr;
    QPointer<ProjectViewModel> owner(&model);
    // The wizard's topic suggestions ask the window's own language model first.
    if (std::shared_ptr<LanguageModel> languageModel = model.services().languageModel) {
        if (!services.deviceModelAvailable)
            services.deviceModelAvailable
                = [languageModel] { return languageModel->isAvailable(); };
        if (!services.suggestTopicsOnDevice)
            services.suggestTopicsOnDevice
                = [languageModel](const QString& theme, const QStringList& existing, int count) {
                      return suggestTopics(*languageModel, theme, existing, count);
                  };
    }
    auto* screen
        = new RecordingModeView({ model.document(), *recorder, model.liveTranscriber(),
                                    model.remoteCameras(), model.defaults(), model.documentPath(),
                                    [owner] { return owner ? owner->activeUndoStack() : nullptr; },
                                    [owner] { return owner && owner->isTopicPanelVisible(); },
                                    [owner](bool visible) {
                                        if (owner)
                                            owner->setTopicPanelVisible(visible);
                                    },
                                    [owner] {
                                        if (owner)
                                            owner->presentAudioImporter();
                                    },
                                    [owner](const QString& text) {
                                        if (owner)
                                            owner->showError(text);
                                    },
                                    model.onClose, std::move(services) },
            parent);
    // Closing the window or quitting ends a running take through the screen's own stop.
    QPointer<RecordingModeView> view(screen);
    model.finishTake = [view]() -> QFuture<void> {
        if (!view)
            return QtFuture::makeReadyFuture();
        if (view->take().isRecording())
            view->take().stopAndSave();
        return view->take().saving();
    };
    return screen;
}
