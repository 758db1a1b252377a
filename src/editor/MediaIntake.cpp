#include "editor/MediaIntake.h"

#include "camera/RemoteCameraBrowser.h"
#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "platform/DescribeError.h"
#include "platform/QuiltraError.h"
#include "platform/media/Asset.h"
#include "recording/TakeRecovery.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace
{

// The failure's own Japanese message; empty when the future succeeded.
QString describe(QFuture<void>& done)
{
    try {
        done.waitForFinished();
    } catch (...) {
        return describeError(std::current_exception());
    }
    return QString();
}

} // namespace

MediaIntake::MediaIntake(ProjectViewModel& model)
    : QObject(&model)
    , m_model(model)
{
}

QString MediaIntake::audioFileFilter()
{
    return QStringLiteral("音声ファイル (*.wav *.wave *.mp3 *.m4a *.mp4 *.aif *.aiff *.aifc)");
}

void MediaIntake::handleAudioImport(
    const QStringList& paths, const std::optional<QString>& panelError)
{
    if (panelError) {
        AppError error;
        error.category = AppError::Category::Generic;
        error.title = QStringLiteral("取り込みに失敗しました");
        error.cause = *panelError;
        m_model.setAppError(error);
        return;
    }
    if (paths.isEmpty())
        return;
    importAudio(paths.first());
}

void MediaIntake::failAudioImport(const QString& cause)
{
    AppError error;
    error.category = AppError::Category::Validation;
    error.title = QStringLiteral("取り込みに失敗しました");
    error.cause = cause;
    error.nextStep
        = QStringLiteral("対応形式(WAV / MP3 / M4A / AIFF)のファイルか確認してください。");
    m_model.setAppError(error);
    Q_EMIT audioImportEnded(false);
}

void MediaIntake::importAudio(const QString& path)
{
    // A file that only looks like audio would become a silent track: it is read
    // first, on a worker, and refused unless it has sound.
    QtConcurrent::run([path] {
        if (!media::Asset::probe(path).hasAudio())
            throw QuiltraError(1, QStringLiteral("このファイルには音声が含まれていません。"));
    }).then(this, [this, path](QFuture<void> probed) {
        const QString problem = describe(probed);
        if (!problem.isEmpty()) {
            failAudioImport(problem);
            return;
        }
        const QString name = QFileInfo(path).completeBaseName();
        QFuture<void> imported = m_model.document().importAudio(
            path, TrackKind::StereoMix, name, m_model.activeUndoStack(), m_model.documentPath());
        imported.then(this, [this](QFuture<void> done) {
            const QString failure = describe(done);
            if (!failure.isEmpty()) {
                failAudioImport(failure);
                return;
            }
            m_model.startPipelineIfNeeded();
            Q_EMIT audioImportEnded(true);
        });
    });
}

double MediaIntake::clipOffset(const std::optional<QDateTime>& audioStartedAt, double clipStart)
{
    if (!audioStartedAt)
        return 0;
    const double offset = double(audioStartedAt->toMSecsSinceEpoch()) / 1000.0 - clipStart;
    return offset > 0 ? offset : 0;
}

QString MediaIntake::transferText(double progress)
{
    const int percent = int(std::trunc(std::clamp(progress, 0.0, 1.0) * 100.0));
    return QStringLiteral("iPhone から取り込み中… %1%").arg(percent);
}

QString MediaIntake::waitingText(int count)
{
    return QStringLiteral("iPhone に %1 件の未転送クリップ — 取り込む").arg(count);
}

void MediaIntake::fetchAllClips()
{
    RemoteCameraBrowser& cameras = m_model.remoteCameras();
    const QList<RemotePeer> peers = cameras.connectedPeers();
    for (const RemotePeer& peer : peers)
        cameras.fetchClips(peer);
}

void MediaIntake::connectClipReceiver()
{
    QPointer<MediaIntake> self(this);
    m_model.remoteCameras().onFileReceived
        = [self](const QString& path, double startTime, const QString& name) {
              if (self)
                  self->receiveCameraClip(path, startTime, name);
          };
}

void MediaIntake::receiveCameraClip(const QString& moviePath, double startTime, const QString& name)
{
    const double offset = clipOffset(m_model.remoteCameras().audioStartedAt, startTime);
    QFuture<VideoTrack> imported;
    try {
        imported = m_model.document().importVideo(
            moviePath, m_model.documentPath(), offset, name, true, m_model.activeUndoStack());
    } catch (...) {
        imported = QtFuture::makeExceptionalFuture<VideoTrack>(std::current_exception());
    }
    imported.then(this, [this, moviePath, name](QFuture<VideoTrack> done) {
        QFuture<void> plain(done);
        const QString failure = describe(plain);
        if (failure.isEmpty()) {
            QFile::remove(moviePath);
            if (m_model.services().postNotification)
                m_model.services().postNotification(QStringLiteral("iPhone の映像を受信しました"),
                    QStringLiteral("「") + name
                        + QStringLiteral("」のアングルをプロジェクトに追加しました"));
            Q_EMIT clipImportEnded(name, true);
            return;
        }
        // The movie leaves the temporary folder, which is cleared at start-up.
        const QString kept = takerecovery::keepInRecovery(moviePath);
        AppError error;
        error.category = AppError::Category::Generic;
        error.title = QStringLiteral("iPhone カメラ映像の取り込みに失敗しました");
        error.cause = failure + QStringLiteral("\n受信した映像は次の場所に残してあります: ") + kept;
        m_model.setAppError(error);
        Q_EMIT clipImportEnded(name, false);
    });
}
