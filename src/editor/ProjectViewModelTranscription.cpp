// The transcription runs of the editor window: the automatic pipeline after a take or
// an import, how its failures are shown, range transcription of one block and the
// live transcript as the project's blocks.
#include "editor/ProjectViewModel.h"

#include "audio/DocumentAudioOps.h"
#include "editor/PipelineRun.h"
#include "editor/ProjectEdits.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/QuiltraError.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/PipelineProgress.h"
#include "transcription/TranscriptionService.h"
#include "ui/ToastCenter.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <limits>

// Pipeline

void ProjectViewModel::autoTranscribeAfterDelay()
{
    QTimer::singleShot(kAutoTranscribeDelayMs, this, [this] {
        const PodProject& project = m_document.project();
        if (!project.blocks.isEmpty() || m_transcription->isWorking() || project.tracks.isEmpty()
            || m_documentPath.isEmpty())
            return;
        const std::optional<QString> audio = primaryAudioPath();
        if (!audio || !QFileInfo::exists(*audio))
            return;
        // The cloud only when this device cannot take the project's language; with
        // neither, the prompt explains both ways instead of a run that must fail.
        const bool device = deviceRouteAvailable() && !silentRecogniser();
        if (device) {
            startPipeline(false);
            return;
        }
        readSignedIn([this](bool signedIn) {
            if (signedIn)
                startPipeline(true);
        });
    });
}

void ProjectViewModel::startPipeline(bool useCloud)
{
    if (m_document.project().tracks.isEmpty() || m_documentPath.isEmpty())
        return;
    const std::optional<QString> audio = primaryAudioPath();
    if (!audio || !QFileInfo::exists(*audio) || m_transcription->isWorking())
        return;
    // Until its transcription begins, a run is guarded by this flag instead of the
    // service's busy flag, so a second start cannot slip in while the first drains.
    if (m_pipelineStarting)
        return;
    m_pipelineStarting = true;
    const QString language = m_document.project().transcriptionLanguage;
    const Channels channels = transcriptionChannels();
    auto* run = new PipelineRun(*this, useCloud, *audio, language, channels);
    run->start();
}

void ProjectViewModel::runAutomaticPipeline()
{
    // The token is read without blocking: a locked keyring must not hold the window
    // that has just opened; it counts as signed out.
    const auto startNow = [this] {
        readSignedIn([this](bool signedIn) {
            if (signedIn)
                startPipeline(true);
            else if (deviceRouteAvailable() && !silentRecogniser())
                startPipeline(false);
        });
    };
    if (!aiNoiseCut() || documentaudio::hasDenoisedTrack(m_document) || !m_services.denoiseTracks) {
        startNow();
        return;
    }
    std::optional<QList<float>> voice;
    const QString name = protectVoiceName();
    if (!name.isEmpty() && m_services.voiceWeights)
        voice = m_services.voiceWeights(name);
    QFuture<void> denoise;
    try {
        denoise = m_services.denoiseTracks(
            m_document, voice, m_documentPath, activeUndoStack(), kNoiseCutStrength);
    } catch (...) {
        startNow();
        return;
    }
    // A failed noise cut leaves the recording as it was; the run goes on.
    denoise.then(this, [startNow](QFuture<void>) { startNow(); });
}

void ProjectViewModel::showTranscriptionFailure(const std::exception& error, bool useCloud)
{
    m_pipeline->setDetail(QString());
    QPointer<PipelineProgress> progress(m_pipeline);
    QTimer::singleShot(0, this, [progress] {
        if (progress)
            progress->finish(0);
    });
    QPointer<ProjectViewModel> self(this);
    // The retry asks the recogniser again (the run probes it first).
    AppError appError
        = makeAppError(error, QStringLiteral("文字起こしに失敗しました"), [self, useCloud] {
              if (self)
                  self->startPipeline(useCloud);
          });
    if (useCloud && deviceRouteAvailable()) {
        appError.recoveryLabel = QStringLiteral("この端末で実行");
        appError.recovery = [self] {
            if (self)
                self->startPipeline(false);
        };
    } else {
        appError.recoveryLabel = kSetUpRecogniser;
        appError.recovery = [self] {
            if (self)
                self->openConnectionSettings();
        };
    }
    const bool signedIn = cloudRouteAvailable();
    if (!useCloud || !signedIn) {
        // The other way in: the cloud where it can be reached, else its sign-in.
        appError.alternativeLabel = signedIn ? kTranscribeInCloud : kSignInForCloud;
        appError.alternative = [self, signedIn] {
            if (!self)
                return;
            if (signedIn)
                self->startPipeline(true);
            else
                self->signIn();
        };
    }
    if (!useCloud || !deviceRouteAvailable())
        appError.nextStep
            = QStringLiteral("「%1」で接続設定を開くか、「%2」を選んでください。")
                  .arg(kSetUpRecogniser, signedIn ? kTranscribeInCloud : kSignInForCloud);
    setAppError(appError);
}

void ProjectViewModel::showTranscriptionToast(qsizetype blockCount)
{
    m_toast.show(
        ToastMessage::make(transcriptionToastText(blockCount), ToastMessage::Style::success, 3.0));
}

void ProjectViewModel::drainLiveTranscript(std::function<void()> then)
{
    m_liveTranscriber->stop();
    auto poll = std::make_shared<std::function<void()>>();
    QPointer<ProjectViewModel> self(this);
    *poll = [self, poll, then] {
        if (!self)
            return;
        if (self->m_liveTranscriber->isProcessing()) {
            QTimer::singleShot(kDrainPollMs, self, [poll] { (*poll)(); });
            return;
        }
        then();
        *poll = nullptr; // breaks the cycle
    };
    (*poll)();
}

// Range transcription

std::optional<QString> ProjectViewModel::audioPathFor(const TranscriptBlock& block) const
{
    // A block of another file (an imported clip) is transcribed from that file.
    if (block.sourceFileName && !m_documentPath.isEmpty())
        return AppPaths::childPath(
            m_documentPath + QStringLiteral("/Audio"), *block.sourceFileName);
    return primaryAudioPath();
}

void ProjectViewModel::transcribeSilenceBlock(const TranscriptBlock& block)
{
    if (m_transcription->isWorking())
        return;
    const std::optional<QString> audio = audioPathFor(block);
    if (!audio || !QFileInfo::exists(*audio))
        return;
    m_transcribingBlockIDs.insert(block.id);
    Q_EMIT transcribingBlockIDsChanged();
    retranscribeBlock(block, *audio, block.start, block.end, transcriptionChannels(),
        m_document.project().transcriptionLanguage);
}

void ProjectViewModel::retranscribeBlock(const TranscriptBlock& block, const QString& audioPath,
    double start, double end, const Channels& channels, const QString& language)
{
    drainLiveTranscript([=, this] {
        QFuture<TranscriptBlockList> future;
        try {
            future = m_services.transcribeRange(*m_transcription, audioPath, start, end, language);
        } catch (...) {
            future = QtFuture::makeExceptionalFuture<TranscriptBlockList>(std::current_exception());
        }
        future.then(this, [=, this](QFuture<TranscriptBlockList> done) {
            const auto cleanUp = [this, id = block.id] {
                QTimer::singleShot(0, this, [this, id] { endBlockTranscription(id); });
            };
            TranscriptBlockList speech;
            try {
                speech = done.result();
            } catch (const std::exception& error) {
                showRangeTranscriptionFailure(block, error);
                cleanUp();
                return;
            } catch (...) {
                showRangeTranscriptionFailure(
                    block, QuiltraError(0, QStringLiteral("文字起こしに失敗しました。")));
                cleanUp();
                return;
            }
            if (speech.isEmpty()) {
                AppError error;
                error.category = AppError::Category::Validation;
                error.title = QStringLiteral("発話が見つかりませんでした");
                error.cause = QStringLiteral("この区間からは音声を認識できませんでした。");
                error.nextStep = QStringLiteral(
                    "無音や環境音だけの区間かもしれません。別の区間でお試しください。");
                setAppError(error);
                cleanUp();
                return;
            }
            if (channels.indices.size() > 1 && m_services.assignSpeakers) {
                try {
                    speech = m_services.assignSpeakers(
                        speech, audioPath, channels.indices, channels.names);
                } catch (...) {
                    // Spliced without speakers.
                }
            }
            const TranscriptBlockList fitted
                = fitRangeBlocks(speech, start, end, block.sourceFileName);
            if (!fitted.isEmpty()) {
                m_document.updateProject(activeUndoStack(), [&](PodProject& project) {
                    spliceTranscribedBlocks(project, block.id, fitted);
                });
            }
            cleanUp();
        });
    });
}

void ProjectViewModel::showRangeTranscriptionFailure(
    const TranscriptBlock& block, const std::exception& error)
{
    QPointer<ProjectViewModel> self(this);
    AppError appError
        = makeAppError(error, QStringLiteral("文字起こしに失敗しました"), [self, block] {
              if (self)
                  self->transcribeSilenceBlock(block);
          });
    // A range is transcribed on this device only: its recogniser is the way to mend it.
    appError.recoveryLabel = kSetUpRecogniser;
    appError.recovery = [self] {
        if (self)
            self->openConnectionSettings();
    };
    setAppError(appError);
}

void ProjectViewModel::endBlockTranscription(const QString& blockID)
{
    if (m_transcribingBlockIDs.remove(blockID))
        Q_EMIT transcribingBlockIDsChanged();
    Q_EMIT rangeTranscriptionEnded(blockID);
}

// Live transcript

bool ProjectViewModel::hasLiveTranscript() const
{
    return !m_liveTranscriber->lines().isEmpty();
}

void ProjectViewModel::useLiveTranscript()
{
    const QList<LiveTranscriber::Line> lines = m_liveTranscriber->lines();
    if (lines.isEmpty() || !firstTrack())
        return;
    const std::optional<QString> audio = primaryAudioPath();
    if (!audio)
        return;
    double duration = std::numeric_limits<double>::infinity();
    try {
        AudioFileReader reader(*audio);
        if (reader.sampleRate() > 0)
            duration = double(reader.frameCount()) / reader.sampleRate();
    } catch (const std::exception&) {
        // Unknown length: no upper limit and no trailing silence.
    }
    const TranscriptBlockList blocks = liveTranscriptBlocks(lines, duration);
    m_document.updateProject(activeUndoStack(), [&](PodProject& project) {
        project.blocks = blocks;
        project.groups.clear();
    });
}
