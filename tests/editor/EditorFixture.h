#pragma once

#include "assist/CutDetector.h"
#include "assist/TopicExtractor.h"
#include "editor/EditorServices.h"
#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "platform/LanguageModel.h"
#include "platform/QuiltraError.h"
#include "recording/RecordingEngine.h"
#include "support/MediaFixtures.h"
#include "transcription/TranscriptionService.h"
#include "ui/CoachTourController.h"
#include "ui/ToastCenter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QPromise>
#include <QTimer>
#include <QUuid>

#include <memory>

inline TranscriptBlock speechBlock(double start, double end, const QString& text)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.text = text;
    return b;
}

// Services that answer from the fields below and count their calls; nothing leaves
// the process. Defaults: the device transcribes three blocks, one clap, signed out.
struct FakeServices {
    TranscriptBlockList transcript { speechBlock(0, 1, QStringLiteral("hello")),
        speechBlock(1, 2, QStringLiteral("cut this")), speechBlock(2, 3, QStringLiteral("bye")) };
    QList<double> claps { 0.5 };
    std::optional<QString> token;
    bool topicsFail = false;
    bool deviceLanguage = true;
    TranscriptBlockList rangeSpeech;
    bool rangeFails = false;
    int fileCalls = 0;
    int rangeCalls = 0;
    QString rangePath;
    QStringList notifications;
    int denoiseCalls = 0;
    double denoiseStrength = 0;

    EditorServices make()
    {
        EditorServices s;
        s.transcribeFile = [this](TranscriptionService& service, const QString&, const QString&) {
            ++fileCalls;
            // Busy from the call on, and done on a later turn, like the real recogniser.
            service.setWorking(true);
            auto promise = std::make_shared<QPromise<TranscriptBlockList>>();
            promise->start();
            QTimer::singleShot(10, &service, [promise, &service, blocks = transcript] {
                service.setWorking(false);
                promise->addResult(blocks);
                promise->finish();
            });
            return promise->future();
        };
        s.transcribeRange
            = [this](TranscriptionService&, const QString& path, double, double, const QString&) {
                  ++rangeCalls;
                  rangePath = path;
                  if (rangeFails)
                      return QtFuture::makeExceptionalFuture<TranscriptBlockList>(
                          std::make_exception_ptr(
                              QuiltraError(1, QStringLiteral("範囲を読めませんでした"))));
                  return QtFuture::makeReadyFuture(rangeSpeech);
              };
        s.deviceRecognizes
            = [this](const TranscriptionService&, const QString&) { return deviceLanguage; };
        s.detectClaps = [this](const QString&) { return claps; };
        s.sessionToken = [this] { return token; };
        s.suggestTopics = [this](const QString&, const QList<HostingAPI::TranscriptLine>& lines) {
            if (topicsFail)
                return QtFuture::makeExceptionalFuture<QList<HostingAPI::TopicGroup>>(
                    std::make_exception_ptr(QuiltraError(2, QStringLiteral("down"))));
            QList<qint64> indexes;
            for (const auto& l : lines)
                indexes.append(l.index);
            return QtFuture::makeReadyFuture(
                QList<HostingAPI::TopicGroup> { { QStringLiteral("オープニング"), indexes } });
        };
        s.suggestCuts = [](const QString&, const QList<HostingAPI::TranscriptLine>&) {
            return QtFuture::makeReadyFuture(
                QList<CutSuggestion> { { 1, 1, QStringLiteral("カットで") } });
        };
        s.postNotification = [this](const QString& title, const QString& body) {
            notifications.append(title + QLatin1Char('|') + body);
        };
        s.denoiseTracks = [this](QuiltraDocument&, const std::optional<QList<float>>&,
                              const QString&, QUndoStack*, double strength) {
            ++denoiseCalls;
            denoiseStrength = strength;
            return QtFuture::makeExceptionalFuture<void>(
                std::make_exception_ptr(QuiltraError(30, QStringLiteral("no"))));
        };
        return s;
    }
};

// One editor window without widgets: a saved package with an audio track (unless
// asked otherwise), its document, undo stack, toasts, tour and settings.
class WindowFixture
{
public:
    // withEngine: the window records through a real engine on the default input,
    // so the test must have pointed ALSA at its test devices.
    explicit WindowFixture(bool withTrack = true, const QString& language = QStringLiteral("en"),
        EditorBridgeRegistry* registry = nullptr, EditorBridgeServer* server = nullptr,
        bool withEngine = false)
    {
        const QString package = dir.filePath(QStringLiteral("Show.quiltra"));
        QDir().mkpath(package + QStringLiteral("/Audio"));
        packagePath = package;
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.json")));
        document.updateProject(nullptr, [&](PodProject& p) {
            p.name = QStringLiteral("Show %1").arg(QUuid::createUuid().toString().left(6));
            p.transcriptionLanguage = language;
        });
        if (withTrack)
            addTrack(QStringLiteral("take.wav"));
        m_registry = registry;
        m_server = server;
        ProjectViewModel::Factories factories;
        if (withEngine) {
            factories.recordingEngine
                = [this] { return std::make_unique<RecordingEngine>(*defaults); };
        }
        rebuild(factories);
    }

    // A new model (window) over the same document, made with these factories.
    void rebuild(const ProjectViewModel::Factories& factories)
    {
        model.reset();
        model = std::make_unique<ProjectViewModel>(
            ProjectViewModel::Context {
                document, packagePath, &undo, toast, tour, *defaults, m_registry, m_server },
            fakes.make(), factories);
        engine = model->recordingEngine();
    }

    // A take on the test input, into the fixture's folder.
    void startTake()
    {
        engine->start(dir.filePath(QStringLiteral("takes")), QStringLiteral("take.wav"));
    }

    void addTrack(const QString& fileName, QUndoStack* stack = nullptr)
    {
        fixtures::tone(packagePath + QStringLiteral("/Audio/") + fileName, 1.0);
        document.updateProject(stack, [&](PodProject& p) {
            Track track;
            track.fileName = fileName;
            p.tracks.append(track);
        });
    }

    QTemporaryDir dir;
    QString packagePath;
    FakeServices fakes;
    std::unique_ptr<Defaults> defaults;
    QuiltraDocument document;
    QUndoStack undo;
    ToastCenter toast;
    CoachTourController tour;
    RecordingEngine* engine = nullptr;
    std::unique_ptr<ProjectViewModel> model;

private:
    EditorBridgeRegistry* m_registry = nullptr;
    EditorBridgeServer* m_server = nullptr;
};

// The window's topics and cuts asked of a language model named in its settings, as
// the program wires them.
inline std::shared_ptr<LanguageModel> attachLanguageModel(WindowFixture& w)
{
    auto model = std::make_shared<LanguageModel>(*w.defaults);
    EditorServices& s = w.model->services();
    s.languageModel = model;
    s.languageModelAvailable = [model] { return model->isAvailable(); };
    s.extractTopics
        = [model](const TranscriptBlockList& blocks) { return ::extractTopics(*model, blocks); };
    s.detectCuts
        = [model](const TranscriptBlockList& blocks) { return CutDetector::detect(*model, blocks); };
    return model;
}
