#pragma once

#include "hosting/CutRange.h"
#include "hosting/CutSuggestion.h"
#include "hosting/HostingAPIAI.h"
#include "model/BlockGroup.h"
#include "model/TranscriptBlock.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Defaults;
class LanguageModel;
class QUndoStack;
class QuiltraDocument;
class TranscriptionService;

// What the editor window's pipeline and commands call outside themselves, as one
// set of functions, so tests put fakes in their place. standard() fills in the real
// ones. Every function is called on the main thread; the blocking ones (speakers,
// claps) are run on a worker by the caller.
struct EditorServices {
    using Blocks = TranscriptBlockList;
    using Progress = std::function<void(const QString&)>;

    // Whole file on the device; the service holds its own busy flag.
    std::function<QFuture<Blocks>(
        TranscriptionService&, const QString& path, const QString& language)>
        transcribeFile;
    std::function<QFuture<Blocks>(TranscriptionService&, const QString& path, double start,
        double end, const QString& language)>
        transcribeRange;
    // Whole file through the hosting service; progress texts arrive on the main thread.
    std::function<QFuture<Blocks>(const QString& path, const QString& language, Progress progress)>
        transcribeInCloud;
    // Whether this device transcribes the language: an installed model, or the local
    // recogniser the service follows.
    std::function<bool(const TranscriptionService&, const QString& language)> deviceRecognizes;

    // Blocking.
    std::function<Blocks(
        Blocks, const QString& path, const QList<int>& channels, const QStringList& names)>
        assignSpeakers;
    std::function<QList<double>(const QString& path)> detectClaps;

    // The hosting session; nothing when signed out.
    std::function<std::optional<QString>()> sessionToken;
    // The same, read without blocking (a locked keyring fails it). When set, views never
    // call the blocking read while they draw; without it the blocking read must answer
    // at once (test stand-ins).
    std::function<QFuture<std::optional<QString>>()> sessionTokenAsync;
    std::function<QFuture<QList<HostingAPI::TopicGroup>>(
        const QString& token, const QList<HostingAPI::TranscriptLine>& lines)>
        suggestTopics;
    std::function<QFuture<QList<CutSuggestion>>(
        const QString& token, const QList<HostingAPI::TranscriptLine>& lines)>
        suggestCuts;

    // The on-device language model. Unset means unavailable: the AI steps then go to
    // the hosting service or are skipped. A task whose function is unset goes there too.
    std::function<bool()> languageModelAvailable;
    // The same model for the views that ask it directly (the topic planner); may be null.
    std::shared_ptr<LanguageModel> languageModel;
    std::function<QFuture<QList<BlockGroup>>(const Blocks&)> extractTopics;
    std::function<QFuture<QList<CutDetector::CutRange>>(const Blocks&)> detectCuts;

    // Local notifications. Unset posts nothing.
    std::function<void(const QString& title, const QString& body)> postNotification;

    // The AI noise cut of the first track and the protected voice's signature.
    std::function<QFuture<void>(QuiltraDocument&, const std::optional<QList<float>>& voice,
        const QString& documentPath, QUndoStack* undoStack, double strength)>
        denoiseTracks;
    std::function<std::optional<QList<float>>(const QString& voiceName)> voiceWeights;

    // The program's own: pocketsphinx, the hosting client, the audio analyses, the
    // denoiser and the stored voices. defaults must outlive every copy.
    static EditorServices standard(Defaults& defaults);
};
