#include "app/TopicPlannerSlot.h"

#include "assist/TopicPlannerPanel.h"
#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "platform/LanguageModel.h"
#include "recording/RecordingEngine.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h"

QWidget* makeTopicPlanner(Defaults& defaults, ProjectViewModel& model, QWidget* parent)
{
    const LanguageModel* languageModel = model.services().languageModel.get();
    if (!languageModel)
        languageModel = new LanguageModel(defaults, parent);
    RecordingEngine* engine = model.recordingEngine();
    LiveTranscriber& live = model.liveTranscriber();
    TopicPlannerPanel::Hooks hooks;
    hooks.undoStack = [&model] { return model.activeUndoStack(); };
    hooks.isRecording = [engine] { return engine && engine->isRecording(); };
    hooks.isRecordingMode = [&model, engine] {
        return model.document().project().tracks.isEmpty() || (engine && engine->isRecording());
    };
    hooks.liveTranscriptionEnabled = [&live] { return live.isEnabled(); };
    hooks.liveLines = [&live] {
        QList<PlannerLine> lines;
        for (const LiveTranscriber::Line& line : live.lines())
            lines.append({ line.channelName, line.text });
        return lines;
    };
    hooks.jumpToBlock = [&model](const QString& id) { model.playFromBlock(id); };
    hooks.deleteBlocks = [&model](const QList<QString>& ids) { model.deleteCutCandidates(ids); };
    hooks.openConnectionSettings = [&model] { model.openConnectionSettings(); };
    hooks.signIn = [&model] { model.signIn(); };
    auto* panel = new TopicPlannerPanel(model.document(), *languageModel, std::move(hooks), parent);
    if (engine)
        QObject::connect(
            engine, &RecordingEngine::isRecordingChanged, panel, &TopicPlannerPanel::refresh);
    QObject::connect(&live, &LiveTranscriber::isEnabledChanged, panel, &TopicPlannerPanel::refresh);
    return panel;
}
