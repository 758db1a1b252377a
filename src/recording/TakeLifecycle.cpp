#include "recording/TakeLifecycle.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/RemoteCameraBrowser.h"
#include "model/QuiltraDocument.h"
#include "platform/QuiltraError.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingScreenRules.h"
#include "recording/TakePlan.h"
#include "recording/TakeRecovery.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h" // LiveTranscriber.h needs it whole

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QUnhandledException>

#include <memory>

namespace
{

// The text shown for a failed import: the error's own Japanese message.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return describe(wrapped.exception());
    } catch (const QuiltraError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QStringLiteral("不明なエラーが発生しました。");
}

template <typename T> std::optional<QString> failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (...) {
        return describe(std::current_exception());
    }
    return std::nullopt;
}

void removeQuietly(const QString& path)
{
    QFile::remove(path);
}

// Keeps the file in the recovery folder; the line that names where.
QString keptLine(const QString& path)
{
    return QStringLiteral("\n保存先: ") + takerecovery::keepInRecovery(path);
}

} // namespace

TakeLifecycle::TakeLifecycle(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_saving(QtFuture::makeReadyFuture())
{
}

std::optional<qint64> TakeLifecycle::fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}

QUndoStack* TakeLifecycle::undoStack() const
{
    return m_context.undoStack ? m_context.undoStack() : nullptr;
}

void TakeLifecycle::report(const QString& text) const
{
    if (m_context.onError)
        m_context.onError(text);
}

void TakeLifecycle::toggleRecording()
{
    if (m_context.recorder.isRecording())
        stopAndSave();
    else
        startRecording();
}

void TakeLifecycle::startRecording()
{
    RecordingEngine& recorder = m_context.recorder;
    const QString name = recordingscreen::takeFileName(
        QDateTime::currentDateTimeUtc(), recordingCompressedSetting(m_context.defaults));
    try {
        recorder.start(TakePlan::takeFolder(), name);
    } catch (...) {
        report(QStringLiteral("収録を開始できません: ") + describe(std::current_exception()));
        return;
    }
    m_audioStartedAt = QDateTime::currentDateTimeUtc();
    m_context.remoteCameras.audioStartedAt = m_audioStartedAt;
    m_context.camera.startRecording();
    m_context.remoteCameras.startRemoteRecording();

    const int n = recorder.inputChannelCount();
    const QList<int> mics = enabledMicChannels(m_context.defaults, n);
    const PodProject& project = m_context.document.project();
    const QStringList labels
        = recordingscreen::channelLabels(recordingscreen::stripsFor(project, n), mics);
    m_context.liveTranscriber.start(
        mics, labels, project.transcriptionLanguage, recorder.inputSampleRate());
    recorder.setOnRecordingBuffer(m_context.liveTranscriber.audioTap());
}

void TakeLifecycle::stopAndSave()
{
    RecordingEngine& recorder = m_context.recorder;
    recorder.setOnRecordingBuffer({});
    m_context.liveTranscriber.stop();
    const QList<int> channels = recorder.activeRecordChannels();
    const bool healthy = recorder.audioWriteHealthy();
    const std::optional<QString> file = recorder.stop();
    if (!file)
        return;

    const std::optional<qint64> mainSize = fileSize(*file);
    const bool mainUsable = healthy && mainSize && *mainSize >= recordingscreen::kUsableBytes;
    const std::optional<QString> backup = recorder.backupFileURL();
    const std::optional<qint64> backupSize = backup ? fileSize(*backup) : std::nullopt;
    const bool backupUsable = backupSize && *backupSize >= recordingscreen::kUsableBytes;
    const bool cameraRecording = m_context.camera.isRecording();

    QFuture<void> audio = importAudio(
        *file, mainUsable, mainSize.value_or(0), backup, backupUsable, cameraRecording, channels);
    m_context.remoteCameras.stopRemoteRecording();

    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_saving = done->future();
    const auto finish = [this, done] {
        done->finish();
        Q_EMIT savingFinished();
    };
    if (!cameraRecording) {
        audio.then(this, [finish](QFuture<void>) { finish(); });
        return;
    }
    // The cameras stop now; their movies enter after the audio, one by one.
    QFuture<QList<CameraMovie>> movies = m_context.camera.stopRecordingAll();
    const std::optional<QDateTime> takeStart = m_audioStartedAt;
    audio.then(this, [this, movies, takeStart, finish](QFuture<void>) mutable {
        movies.then(this, [this, takeStart, finish](QFuture<QList<CameraMovie>> stopped) {
            QList<CameraMovie> list;
            try {
                list = stopped.result();
            } catch (...) {
            }
            importMovies(list, takeStart).then(this, [finish](QFuture<void>) { finish(); });
        });
    });
}

QFuture<void> TakeLifecycle::importAudio(const QString& mainFile, bool mainUsable, qint64 mainBytes,
    const std::optional<QString>& backup, bool backupUsable, bool cameraRecording,
    const QList<int>& channels)
{
    QuiltraDocument& document = m_context.document;
    const QString path = m_context.documentPath;
    if (!mainUsable) {
        // A main file with sound in it, judged by write health alone, is kept.
        const bool keepMain = mainBytes >= recordingscreen::kUsableBytes;
        if (backupUsable) {
            QString text = QStringLiteral("主音声の保存に問題がありましたが、予備録音から復元しまし"
                                          "た。音は残っています(ステレオ音声)。");
            if (keepMain)
                text += keptLine(mainFile);
            else
                removeQuietly(mainFile);
            report(text);
            const QString backupFile = *backup;
            return document
                .importAudio(backupFile, TrackKind::StereoMix,
                    recordingscreen::takeTrackName(document.project(), true), undoStack(), path)
                .then(this, [this, backupFile](QFuture<void> imported) {
                    if (const std::optional<QString> error = failureOf(imported)) {
                        report(QStringLiteral("予備音声の取り込みに失敗: ") + *error
                            + keptLine(backupFile));
                        return;
                    }
                    removeQuietly(backupFile);
                });
        }
        QString text = QStringLiteral(
            "音声が保存されていません(空の録音)。入力デバイスと録音形式を確認してください。");
        if (cameraRecording)
            text += QStringLiteral("カメラ映像は取り込みます。");
        if (keepMain)
            text += keptLine(mainFile);
        else
            removeQuietly(mainFile);
        if (backup)
            removeQuietly(*backup);
        report(text);
        return QtFuture::makeReadyFuture();
    }

    if (backup)
        removeQuietly(*backup);
    const int n = m_context.recorder.inputChannelCount();
    const RecordingChannelMode mode = recordingChannelModeSetting(m_context.defaults);
    const TrackKind kind = recordingscreen::takeTrackKind(
        channels, mode, n, enabledMicChannels(m_context.defaults, n));
    std::optional<QStringList> micNames;
    if (!channels.isEmpty())
        micNames = recordingscreen::channelLabels(
            recordingscreen::stripsFor(document.project(), n), channels);
    return document
        .importAudio(mainFile, kind, recordingscreen::takeTrackName(document.project()),
            undoStack(), path, micNames)
        .then(this, [this, mainFile](QFuture<void> imported) {
            if (const std::optional<QString> error = failureOf(imported)) {
                report(QStringLiteral("収録の取り込みに失敗: ") + *error + keptLine(mainFile));
                return;
            }
            removeQuietly(mainFile);
        });
}

QFuture<void> TakeLifecycle::importMovies(
    QList<CameraMovie> movies, std::optional<QDateTime> takeStart)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    auto step = std::make_shared<std::function<void(qsizetype)>>();
    std::weak_ptr<std::function<void(qsizetype)>> weakStep = step;
    *step = [this, movies, takeStart, promise, weakStep](qsizetype k) {
        if (k >= movies.size()) {
            promise->finish();
            return;
        }
        const CameraMovie movie = movies.at(k);
        const double offset = recordingscreen::videoOffset(takeStart, movie.startedAt);
        auto next = weakStep.lock();
        QFuture<VideoTrack> importing = m_context.importVideo
            ? m_context.importVideo(movie.url, offset, movie.name, k > 0)
            : m_context.document.importVideo(
                movie.url, m_context.documentPath, offset, movie.name, k > 0, undoStack());
        importing.then(this, [this, movie, next, k](QFuture<VideoTrack> imported) {
            if (const std::optional<QString> error = failureOf(imported)) {
                report(
                    QStringLiteral("カメラ映像の取り込みに失敗: ") + *error + keptLine(movie.url));
            } else {
                const QString id = imported.result().id;
                const std::optional<int> channel = movie.micChannel;
                m_context.document.updateProject(undoStack(), [id, channel](PodProject& p) {
                    for (VideoTrack& track : p.videoTracks) {
                        if (track.id == id)
                            track.micChannel = channel;
                    }
                });
                removeQuietly(movie.url);
            }
            (*next)(k + 1);
        });
    };
    (*step)(0);
    return result;
}
