#include "editor/EditorServices.h"

#include "assist/CutDetector.h"
#include "assist/TopicExtractor.h"
#include "audio/ClapDetection.h"
#include "audio/DocumentAudioOps.h"
#include "audio/SpeakerAssignment.h"
#include "audio/VoiceProfileStore.h"
#include "hosting/HostingAPI.h"
#include "platform/LanguageModel.h"
#include "transcription/CloudTranscriber.h"
#include "transcription/CloudUsageStore.h"
#include "transcription/TranscriptionService.h"

#include <memory>

EditorServices EditorServices::standard(Defaults& defaults)
{
    EditorServices s;
    s.transcribeFile
        = [](TranscriptionService& service, const QString& path, const QString& language) {
              return service.transcribeFile(path, language);
          };
    s.transcribeRange = [](TranscriptionService& service, const QString& path, double start,
                            double end, const QString& language) {
        return service.transcribeRange(path, start, end, language);
    };
    auto usage = std::make_shared<CloudUsageStore>(defaults);
    s.transcribeInCloud = [usage](const QString& path, const QString& language, Progress progress) {
        return CloudTranscriber::transcribe(path, language, std::move(progress), usage.get());
    };
    s.deviceRecognizes = [](const TranscriptionService& service, const QString& language) {
        return service.recognizes(language);
    };
    s.assignSpeakers = [](Blocks blocks, const QString& path, const QList<int>& channels,
                           const QStringList& names) {
        return ::assignSpeakers(std::move(blocks), path, channels, names);
    };
    s.detectClaps = [](const QString& path) { return ::detectClaps(path); };
    s.sessionToken = [] { return HostingAPI::loadSessionToken(); };
    s.sessionTokenAsync = [] { return HostingAPI::loadSessionTokenAsync(); };
    s.suggestTopics = &HostingAPI::suggestTopics;
    s.suggestCuts = &HostingAPI::suggestCuts;
    // One model per window, following "localModelEndpoint"; the assistants that ask it
    // share it here.
    std::shared_ptr<LanguageModel> model = std::make_shared<LanguageModel>(defaults);
    s.languageModelAvailable = [model] { return model->isAvailable(); };
    s.languageModel = model;
    s.extractTopics = [model](const Blocks& blocks) { return ::extractTopics(*model, blocks); };
    s.detectCuts = [model](const Blocks& blocks) { return CutDetector::detect(*model, blocks); };
    s.denoiseTracks = [](QuiltraDocument& document, const std::optional<QList<float>>& voice,
                          const QString& documentPath, QUndoStack* undoStack, double strength) {
        return documentaudio::denoiseTracks(
            document, std::nullopt, voice, documentPath, undoStack, {}, strength);
    };
    s.voiceWeights = [&defaults](const QString& name) -> std::optional<QList<float>> {
        const std::optional<VoiceProfile> profile = VoiceProfileStore(defaults).voiceProfile(name);
        if (!profile)
            return std::nullopt;
        return profile->weights;
    };
    return s;
}
