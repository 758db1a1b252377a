#include "recording/TakeLifecycle.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/RemoteCameraBrowser.h"
#include "model/QuiltraDocument.h"
#include "platform/DescribeError.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingScreenRules.h"
#include "recording/TakePlan.h"
#include "recording/TakeRecovery.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h" // LiveTranscriber.h needs it whole

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace
{

// The text shown for a failed import: the error's own Japanese message.
template <typename T> std::optional<QString> failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (...) {
        return describeError(std::current_exception());
    }
    return std::nullopt;
}

struct TakeFileCheck {
    qint64 bytes = 0;
    bool decodes = false;
};

TakeFileCheck checkTakeFile(const QString& path)
{
    TakeFileCheck check;
    check.bytes = TakeLifecycle::fileSize(path).value_or(0);
    check.decodes = check.bytes > 0 && takerecovery::audioDecodes(path);
    return check;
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
    connect(&m_context.camera, &CameraCaptureEngine::movieFinishedLate, this,
        &TakeLifecycle::importLateMovie);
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

bool TakeLifecycle::isRecording() const
{
    return m_context.recorder.isRecording();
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
    QString folder;
    try {
        folder = TakePlan::takeFolder();
        recorder.start(folder, name);
    } catch (...) {
        report(QStringLiteral("収録を開始できません: ") + describeError(std::current_exception()));
        return;
    }
    m_audioStartedAt = QDateTime::currentDateTimeUtc();
    m_context.remoteCameras.audioStartedAt = m_audioStartedAt;
    // The movies sit beside the take's audio, so a crash rescues them together.
    m_context.camera.startRecording(
        folder, QFileInfo(name).baseName() + QStringLiteral(".camera-"));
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
    const std::optional<QString> file = recorder.stop();
    if (!file)
        return;
    // Read after stop(): a main file that failed to close counts as a failed write.
    const bool healthy = recorder.audioWriteHealthy() && recorder.writeFailureCount() == 0;
    const std::optional<QString> backup = recorder.backupFileURL();
    const bool cameraRecording = m_context.camera.isRecording();
    // The cameras stop now; their movies enter after the audio, one by one.
    QFuture<QList<CameraMovie>> movies = cameraRecording
        ? m_context.camera.stopRecordingAll()
        : QtFuture::makeReadyFuture(QList<CameraMovie>());
    m_context.remoteCameras.stopRemoteRecording();

    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_saving = done->future();
    const auto finish = [this, done] {
        done->finish();
        Q_EMIT savingFinished();
    };
    const std::optional<QDateTime> takeStart = m_audioStartedAt;
    const QString mainFile = *file;
    // A file enters the project only once it decodes; reading it is a worker's job.
    QtConcurrent::run([mainFile, backup] {
        return std::make_pair(
            checkTakeFile(mainFile), backup ? checkTakeFile(*backup) : TakeFileCheck {});
    }).then(this, [=, this](std::pair<TakeFileCheck, TakeFileCheck> checks) mutable {
        const auto& [main, safety] = checks;
        const bool mainUsable
            = healthy && main.decodes && main.bytes >= recordingscreen::kUsableBytes;
        const bool backupUsable = safety.decodes && safety.bytes >= recordingscreen::kUsableBytes;
        QFuture<void> audio = importAudio(
            mainFile, mainUsable, main.bytes, backup, backupUsable, cameraRecording, channels);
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
    });
}

void TakeLifecycle::importLateMovie(const CameraMovie& movie)
{
    // After the take's own work, so the movies keep their order.
    const std::optional<QDateTime> takeStart = m_audioStartedAt;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> previous = m_saving;
    m_saving = done->future();
    previous.then(this, [this, movie, takeStart, done](QFuture<void>) {
        report(QStringLiteral("カメラ「") + movie.name
            + QStringLiteral("」の録画は終了に時間がかかりましたが、映像は取り込みます。"));
        importMovies({ movie }, takeStart, true).then(this, [this, done](QFuture<void>) {
            done->finish();
            Q_EMIT savingFinished();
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
        .then(this, [this, mainFile, backup](QFuture<void> imported) {
            if (const std::optional<QString> error = failureOf(imported)) {
                // The backup stays too, beside the main file.
                QString text
                    = QStringLiteral("収録の取り込みに失敗: ") + *error + keptLine(mainFile);
                if (backup)
                    text += keptLine(*backup);
                report(text);
                return;
            }
            removeQuietly(mainFile);
            if (backup)
                removeQuietly(*backup);
        });
}

QFuture<void> TakeLifecycle::importMovies(
    QList<CameraMovie> movies, std::optional<QDateTime> takeStart, bool appendFirst)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    auto step = std::make_shared<std::function<void(qsizetype)>>();
    std::weak_ptr<std::function<void(qsizetype)>> weakStep = step;
    *step = [this, movies, takeStart, appendFirst, promise, weakStep](qsizetype k) {
        if (k >= movies.size()) {
            promise->finish();
            return;
        }
        const CameraMovie movie = movies.at(k);
        const double offset = recordingscreen::videoOffset(takeStart, movie.startedAt);
        auto next = weakStep.lock();
        const bool append = k > 0 || appendFirst;
        QFuture<VideoTrack> importing = m_context.importVideo
            ? m_context.importVideo(movie.url, offset, movie.name, append)
            : m_context.document.importVideo(
                movie.url, m_context.documentPath, offset, movie.name, append, undoStack());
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
