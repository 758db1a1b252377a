// Video on the toolbar: import, clap sync, removal and the designed-video export.
#include "editor/toolbar/TransportBar.h"

#include "editor/ProjectViewModel.h"
#include "editor/toolbar/VideoExport.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/DescribeError.h"
#include "platform/UsageEvents.h"
#include "render/VideoExportEngine.h"
#include "ui/ToastCenter.h"

#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrentRun>

namespace
{

const QString kNoClap = QStringLiteral(
    "クラップが見つかりません。収録時にクラップ(またはクラップボタン)を入れてください。");
const QString kVideoSaved = QStringLiteral("動画を書き出しました: ");

} // namespace

void TransportBar::requestVideoImport()
{
    Q_EMIT videoImportRequested();
}

void TransportBar::importVideoFile(const QString& path)
{
    // The work finishes later. The continuation takes the QFuture itself instead of a VideoTrack,
    // so it also runs when the import failed, and result() then rethrows the error inside the try.
    // With this as context it runs on the bar's own thread, and it is dropped if the bar is
    // destroyed first.
    document()
        .importVideo(path, m_model.documentPath(), 0, std::nullopt, false, undoStack())
        .then(this, [this](QFuture<VideoTrack> done) {
            try {
                const VideoTrack track = done.result();
                showSuccess(QStringLiteral("動画「") + track.name
                    + QStringLiteral(
                        "」を取り込みました。「クラップで同期」で位置合わせできます。"));
            } catch (...) {
                m_model.showError(QStringLiteral("動画の取り込みに失敗: ")
                    + describeError(std::current_exception()));
            }
        });
}

void TransportBar::syncVideoByClaps()
{
    const PodProject& project = document().project();
    // Without a track there is nothing to align, and without a document path there is no folder to
    // look in, so the call ends with no message.
    if (project.videoTracks.isEmpty() || m_model.documentPath().isEmpty())
        return;
    // A stored name that is not one file name counts as a missing movie.
    const QString movie
        = AppPaths::childPath(QDir(m_model.documentPath()).filePath(QStringLiteral("Video")),
            project.videoTracks.first().fileName)
              .value_or(QString());
    // Marker times are read here, on the calling thread. The worker gets its own copies of the
    // path and the list and never touches the document.
    const QList<double> references = clapReferenceTimes(project.markers);
    QtConcurrent::run([movie, references] {
        return VideoExportEngine::estimateOffset(movie, references);
    }).then(this, [this](QFuture<std::optional<double>> done) {
        std::optional<double> offset;
        try {
            offset = done.result();
        } catch (...) {
            m_model.showError(
                QStringLiteral("同期に失敗: ") + describeError(std::current_exception()));
            return;
        }
        // There are three outcomes: an exception reports its description, an empty result means no
        // offset was found, and a number is written to the project.
        if (!offset)
            m_model.showError(kNoClap);
        else
            applyVideoOffset(*offset);
    });
}

QList<double> TransportBar::clapReferenceTimes(const QList<Marker>& markers)
{
    // A topic marker near the start would otherwise win over the clap itself.
    QList<double> claps;
    // Holds the fallback times. With a Clap at 3.2 and another non-Manual marker at 1.0 the result
    // is [3.2]; without the Clap it is [1.0]. Manual markers are never used, so the result can be
    // empty.
    QList<double> others;
    for (const Marker& marker : markers) {
        if (marker.kind == MarkerKind::Clap)
            claps.append(marker.time);
        else if (marker.kind != MarkerKind::Manual)
            others.append(marker.time);
    }
    return claps.isEmpty() ? others : claps;
}

void TransportBar::applyVideoOffset(double offsetSeconds)
{
    document().updateProject(undoStack(), [offsetSeconds](PodProject& p) {
        // The tracks may have been removed while the estimate ran, so the list is tested again
        // before first() is used.
        if (!p.videoTracks.isEmpty())
            p.videoTracks.first().offset = offsetSeconds;
    });
    showSuccess(QString::asprintf("同期しました(オフセット %.2f 秒)", offsetSeconds));
}

void TransportBar::removeVideoTracks()
{
    // The copy must be taken before the clear below, as it is what the toast's undo button puts
    // back.
    const QList<VideoTrack> removed = document().project().videoTracks;
    document().updateProject(undoStack(), [](PodProject& p) { p.videoTracks.clear(); });
    m_model.toast().show(
        ToastMessage::make(QStringLiteral("動画を外しました"), ToastMessage::Style::info, 4.5,
            QStringLiteral("取り消す"), [bar = QPointer<TransportBar>(this), removed] {
                // The toast can outlive the bar, so the button goes through a QPointer and does
                // nothing once the bar is gone.
                if (bar)
                    bar->restoreVideoTracks(removed);
            }));
}

void TransportBar::restoreVideoTracks(const QList<VideoTrack>& tracks)
{
    document().updateProject(undoStack(), [tracks](PodProject& p) {
        // A video imported while the toast was still showing wins over the removed ones.
        if (p.videoTracks.isEmpty())
            p.videoTracks = tracks;
    });
}

bool TransportBar::canExportVideo() const
{
    const PodProject& project = document().project();
    return !project.videoTracks.isEmpty() && !project.blocks.isEmpty() && !m_isExportingVideo;
}

void TransportBar::requestVideoExportOptions()
{
    Q_EMIT videoExportOptionsRequested();
}

void TransportBar::setVideoExportOptions(const VideoExportOptions& options)
{
    document().updateProject(undoStack(), [options](PodProject& p) { p.videoExport = options; });
}

void TransportBar::startVideoExportFromSheet()
{
    // Options come from the project, not from the caller, so setVideoExportOptions has to store
    // them before this runs.
    exportVideo(document().project().videoExport);
}

void TransportBar::exportVideo(const VideoExportOptions& options)
{
    if (m_isExportingVideo)
        return;
    QString folder;
    try {
        folder = AppPaths::temporaryFolder();
    } catch (...) {
        failVideoExport(describeError(std::current_exception()));
        return;
    }
    const std::optional<VideoExportJob> job
        = VideoExportJob::make(primaryAudioPath(), document().project(), m_model.documentPath(),
            options, folder, QDateTime::currentDateTime(), analyticsInstallID());
    // No flag or timer has been touched yet, so returning here leaves the bar idle.
    if (!job)
        return;
    // Timer and mailbox are made on the first export and reused afterwards. The worker writes its
    // fraction to the mailbox and the timer reads it every 100 ms, so listeners hear of progress
    // about ten times a second at most, however often the worker reports.
    if (!m_videoProgressTimer) {
        m_videoProgressMailbox = std::make_shared<LatestValue<double>>(0.0);
        m_videoProgressTimer = new QTimer(this);
        m_videoProgressTimer->setInterval(100);
        connect(m_videoProgressTimer, &QTimer::timeout, this, [this] {
            const double fraction = m_videoProgressMailbox->load();
            if (fraction != m_videoExportProgress) {
                m_videoExportProgress = fraction;
                Q_EMIT stateChanged();
            }
        });
    }
    // Reset before the timer starts, or the first tick could show the last export's final value.
    m_videoProgressMailbox->store(0.0);
    m_videoExportProgress = 0;
    m_isExportingVideo = true;
    m_isExporting = true;
    m_videoProgressTimer->start();
    Q_EMIT stateChanged();
    // The worker shares ownership of the mailbox, so it can keep reporting even if the bar is
    // destroyed during the export.
    auto mailbox = m_videoProgressMailbox;
    QtConcurrent::run([job = *job, mailbox] {
        return runVideoExport(job, [mailbox](double fraction) { mailbox->store(fraction); });
    }).then(this, [this](QFuture<QString> done) {
        try {
            finishVideoExport(done.result());
        } catch (...) {
            failVideoExport(describeError(std::current_exception()));
        }
    });
}

void TransportBar::setVideoExportProgress(double fraction)
{
    // Only stores the value; listeners hear of it on the next timer tick. Before the first export
    // there is no mailbox and the call does nothing.
    if (m_videoProgressMailbox)
        m_videoProgressMailbox->store(fraction);
}

void TransportBar::finishVideoExport(const QString& path)
{
    m_videoProgressTimer->stop();
    // The last fraction may have arrived after the final tick, so it is read once more.
    m_videoExportProgress = m_videoProgressMailbox->load();
    m_isExporting = false;
    m_isExportingVideo = false;
    // Set before the signals, because the save dialog opened by exportedVideoSaveRequested reads
    // this path.
    m_exportedVideoFile = path;
    if (m_model.services().postNotification)
        m_model.services().postNotification(
            QStringLiteral("動画を書き出しました"), document().project().name);
    Q_EMIT stateChanged();
    Q_EMIT exportedVideoSaveRequested();
}

void TransportBar::failVideoExport(const QString& description)
{
    // The timer is still null when the temporary folder fails on the very first export.
    if (m_videoProgressTimer)
        m_videoProgressTimer->stop();
    m_isExporting = false;
    m_isExportingVideo = false;
    Q_EMIT stateChanged();
    m_model.showError(QStringLiteral("動画書き出しに失敗: ") + description);
}

void TransportBar::saveExportedVideoTo(const QString& target)
{
    moveWaitingFile(m_exportedVideoFile, target, kVideoSaved);
}

void TransportBar::cancelExportedVideoSave()
{
    // Cancelling takes the same route as saving, with an empty target.
    moveWaitingFile(m_exportedVideoFile, std::nullopt, kVideoSaved);
}
