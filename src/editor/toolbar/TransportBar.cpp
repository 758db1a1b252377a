#include "editor/toolbar/TransportBar.h"

#include "audio/PlaybackEngine.h"
#include "editor/ProjectEdits.h"
#include "editor/ProjectViewModel.h"
#include "editor/toolbar/AudioExport.h"
#include "editor/toolbar/PendingEpisodeBuilder.h"
#include "library/SoundPresetLibrary.h"
#include "model/PackageFiles.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/DescribeError.h"
#include "platform/QuiltraError.h"
#include "platform/UsageEvents.h"
#include "render/Subtitles.h"
#include "transcription/TranscriptionService.h"
#include "ui/ToastCenter.h"

#include <QFileInfo>
#include <QFuture>
#include <QUndoStack>
#include <QtConcurrentRun>

#include <cmath>

namespace
{

const QString kSaveFirst = QStringLiteral("先にプロジェクトを保存してください(Ctrl+S)。");
const QString kAudioSaved = QStringLiteral("書き出しました: ");
const QString kSubtitleSaved = QStringLiteral("字幕を書き出しました: ");

} // namespace

const QList<TransportBar::DenoiseStep>& TransportBar::denoisePresets()
{
    static const QList<DenoiseStep> presets { { QStringLiteral("弱"), 0.35 },
        { QStringLiteral("中(おすすめ)"), 0.55 }, { QStringLiteral("強"), 0.8 } };
    return presets;
}

TransportBar::TransportBar(ProjectViewModel& model, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_hooks(std::move(hooks))
    , m_published(std::make_shared<SnapshotSlot<PodProject>>(model.document().project()))
{
    m_soundPresets = loadSoundPresets(m_model.defaults());
    connect(&document(), &QuiltraDocument::projectChanged, this, [this] {
        publishProject();
        Q_EMIT stateChanged();
    });
    auto& transcription = m_model.transcription();
    connect(
        &transcription, &TranscriptionService::isWorkingChanged, this, &TransportBar::stateChanged);
    connect(&transcription, &TranscriptionService::statusTextChanged, this,
        &TransportBar::stateChanged);
    connect(
        &m_model.player(), &PlaybackEngine::isPlayingChanged, this, &TransportBar::stateChanged);
}

TransportBar::~TransportBar() = default;

QuiltraDocument& TransportBar::document() const
{
    return m_model.document();
}

std::optional<QString> TransportBar::primaryAudioPath() const
{
    return m_model.primaryAudioPath();
}

QUndoStack* TransportBar::undoStack() const
{
    return m_model.activeUndoStack();
}

void TransportBar::setFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    Q_EMIT stateChanged();
}

void TransportBar::showSuccess(const QString& text)
{
    m_model.toast().show(ToastMessage::make(text, ToastMessage::Style::success, 3.0));
}

void TransportBar::publishProject()
{
    // The playback feed reads this copy, never the document.
    m_published->publish(document().project());
}

bool TransportBar::requireRecordingOnDisk()
{
    const std::optional<QString> audio = primaryAudioPath();
    if (audio && QFileInfo::exists(*audio))
        return true;
    m_model.showError(kSaveFirst);
    return false;
}

// Transport and status

bool TransportBar::canPlay() const
{
    return primaryAudioPath().has_value() && !document().project().blocks.isEmpty();
}

void TransportBar::togglePlayback()
{
    if (m_model.player().isPlaying())
        m_model.player().stop();
    else
        startPlayback();
}

void TransportBar::startPlayback()
{
    const std::optional<QString> audio = primaryAudioPath();
    if (!audio)
        return;
    publishProject();
    try {
        m_model.player().play(*audio, document().project().blocks, std::nullopt, 0,
            PlaybackProviders::fromSnapshot(m_published), QFileInfo(*audio).absolutePath());
    } catch (...) {
        m_model.showError(QStringLiteral("再生に失敗: ") + describeError(std::current_exception()));
    }
}

double TransportBar::sourceLength() const
{
    double length = 0;
    for (const TranscriptBlock& block : document().project().blocks)
        length = std::max(length, block.end);
    return length;
}

TransportBar::Status TransportBar::status() const
{
    const TranscriptionService& transcription = m_model.transcription();
    if (transcription.isWorking())
        return { Status::Kind::spinner, transcription.statusText(), 0 };
    if (isExtractingTopics())
        return { Status::Kind::spinner, QStringLiteral("トピックを抽出中…"), 0 };
    if (m_isExporting && isExportingVideo() && videoExportProgress() > 0.001)
        return { Status::Kind::progress,
            QStringLiteral("書き出し中 %1%").arg(int(std::trunc(videoExportProgress() * 100))),
            videoExportProgress() };
    if (m_isExporting)
        return { Status::Kind::spinner,
            isExportingVideo() ? QStringLiteral("動画を準備中…") : QStringLiteral("書き出し中…"),
            0 };
    if (m_isDenoising)
        return { Status::Kind::spinner, QStringLiteral("ノイズ除去中…"), 0 };
    return { Status::Kind::idle, formatHMS(editedDuration(document().project().blocks)), 0 };
}

QString TransportBar::transportTimeText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const qint64 s = qint64(std::trunc(seconds));
    const int tenths = int(std::trunc((seconds - double(s)) * 10));
    return QStringLiteral("%1:%2.%3")
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths);
}

// Audio export

bool TransportBar::canExport() const
{
    return primaryAudioPath().has_value() && !document().project().blocks.isEmpty()
        && !m_isExporting;
}

void TransportBar::chooseExportFormat()
{
    Q_EMIT exportFormatRequested();
}

QString TransportBar::exportFormatMessage() const
{
    return QStringLiteral("削除ブロックをスキップして 1 本に書き出します(編集後 ")
        + formatHMS(editedDuration(document().project().blocks)) + QLatin1Char(')');
}

void TransportBar::publishEpisode()
{
    m_publishAfterExport = true;
    exportAudio(ExportFormat::M4a);
}

void TransportBar::exportAudio(ExportFormat format)
{
    const std::optional<QString> audio = primaryAudioPath();
    if (!audio) {
        m_publishAfterExport = false;
        return;
    }
    if (!QFileInfo::exists(*audio)) {
        m_model.showError(kSaveFirst);
        m_publishAfterExport = false;
        return;
    }
    QString folder;
    try {
        folder = AppPaths::temporaryFolder();
    } catch (...) {
        m_publishAfterExport = false;
        failAudioExport(describeError(std::current_exception()));
        return;
    }
    // Asked here: the worker must not wait on the keyring.
    const AudioExportJob job = AudioExportJob::make(*audio, document().project(), format, folder,
        QDateTime::currentDateTime(), analyticsInstallID());
    setFlag(m_isExporting, true);
    QtConcurrent::run([job] {
        return runAudioExport(job);
    }).then(this, [this](QFuture<AudioExportResult> done) {
        try {
            const AudioExportResult result = done.result();
            finishAudioExport(result.path, result.normalizationFailure);
        } catch (...) {
            failAudioExport(describeError(std::current_exception()));
        }
    });
}

void TransportBar::finishAudioExport(const QString& path, const std::optional<QString>& warning)
{
    m_isExporting = false;
    m_exportedFile = path;
    if (warning)
        m_model.toast().show(ToastMessage::make(*warning, ToastMessage::Style::warning, 3.0));
    if (m_publishAfterExport) {
        m_publishAfterExport = false;
        m_pendingEpisode = makePendingEpisode(m_exportedFile, document().project());
        Q_EMIT stateChanged();
        if (m_hooks.presentHosting)
            m_hooks.presentHosting(m_pendingEpisode);
        return;
    }
    Q_EMIT stateChanged();
    Q_EMIT exportCompleted();
}

void TransportBar::failAudioExport(const QString& description)
{
    m_isExporting = false;
    m_publishAfterExport = false;
    Q_EMIT stateChanged();
    m_model.showError(QStringLiteral("書き出しに失敗: ") + description);
}

void TransportBar::publishExportedEpisode()
{
    m_pendingEpisode = makePendingEpisode(m_exportedFile, document().project());
    Q_EMIT stateChanged();
    if (m_hooks.presentHosting)
        m_hooks.presentHosting(m_pendingEpisode);
}

void TransportBar::openHosting()
{
    m_pendingEpisode.reset();
    Q_EMIT stateChanged();
    if (m_hooks.presentHosting)
        m_hooks.presentHosting(std::nullopt);
}

void TransportBar::saveExportedFileTo(const QString& target)
{
    moveWaitingFile(m_exportedFile, target, kAudioSaved);
}

void TransportBar::cancelExportedFileSave()
{
    moveWaitingFile(m_exportedFile, std::nullopt, kAudioSaved);
}

void TransportBar::moveWaitingFile(std::optional<QString>& waiting,
    const std::optional<QString>& target, const QString& savedPrefix)
{
    if (!waiting)
        return;
    const QString source = *waiting;
    // Saving always ends with the file forgotten, whether the move works or not.
    waiting.reset();
    Q_EMIT stateChanged();
    if (target)
        moveFile(source, *target, savedPrefix);
    else
        Q_EMIT saveFinished();
}

void TransportBar::moveFile(
    const QString& source, const QString& target, const QString& savedPrefix)
{
    QtConcurrent::run([source, target] {
        if (!packagefiles::sameFile(source, target)) {
            packagefiles::copyReplacing(source, target);
            removeFileQuietly(source);
        }
    }).then(this, [this, target, savedPrefix](QFuture<void> done) {
        try {
            done.waitForFinished();
            showSuccess(savedPrefix + QFileInfo(target).fileName());
        } catch (...) {
            m_model.showError(
                QStringLiteral("保存に失敗: ") + describeError(std::current_exception()));
        }
        Q_EMIT saveFinished();
    });
}

// Subtitles

void TransportBar::exportSubtitles()
{
    const PodProject& project = document().project();
    if (!subtitleCuesSRT(project.blocks).contains(QStringLiteral("-->"))) {
        m_model.showError(
            QStringLiteral("字幕にできる文字起こしがありません。先に文字起こしをしてください。"));
        return;
    }
    try {
        m_subtitleFile = writeSRTFile(project.blocks, project.name);
    } catch (...) {
        m_model.showError(
            QStringLiteral("字幕の書き出しに失敗: ") + describeError(std::current_exception()));
        return;
    }
    Q_EMIT stateChanged();
    Q_EMIT subtitleSaveRequested();
}

void TransportBar::saveSubtitleTo(const QString& target)
{
    moveWaitingFile(m_subtitleFile, target, kSubtitleSaved);
}

void TransportBar::cancelSubtitleSave()
{
    moveWaitingFile(m_subtitleFile, std::nullopt, kSubtitleSaved);
}

// Tools panel

void TransportBar::toggleTopicPanel()
{
    m_model.setTopicPanelVisible(!m_model.isTopicPanelVisible());
}

QList<TransportBar::Choice> TransportBar::transcriptionChoices() const
{
    QList<Choice> choices;
    ProjectViewModel* model = &m_model;
    if (m_model.hasLiveTranscript())
        choices.append({ QStringLiteral("収録時の文字起こしを使う(即時)"),
            [model] { model->useLiveTranscript(); } });
    // The cloud is offered where it can be reached; otherwise its way in, the sign-in.
    if (m_model.cloudRouteAvailable())
        choices.append({ QStringLiteral("クラウドで文字起こし(高精度・外部送信)"),
            [model] { model->startPipeline(true); } });
    else
        choices.append({ ProjectViewModel::kSignInForCloud, [model] {
                            // Signed in since the menu was drawn: the run, not a second sign-in.
                            model->readSignedIn([model](bool signedIn) {
                                if (signedIn)
                                    model->startPipeline(true);
                                else
                                    model->signIn();
                            });
                        } });
    if (m_model.deviceRouteAvailable())
        choices.append({ QStringLiteral("この端末で文字起こし(外部送信なし)"),
            [model] { model->startPipeline(false); } });
    else
        choices.append(
            { ProjectViewModel::kSetUpRecogniser, [model] { model->openConnectionSettings(); } });
    return choices;
}

QString TransportBar::transcriptionChoiceMessage() const
{
    if (m_model.deviceRouteAvailable())
        return QStringLiteral("クラウドは高精度ですが、音声は Orvanta Studio "
                              "のサーバー経由で外部のAI(OpenAI)へ送信され、処理後に削除されます")
            + QStringLiteral(
                "。この端末での文字起こしは端末内だけで処理し外部送信なし・無料ですが、"
                "時間がかかります。");
    return QStringLiteral("クラウドは音声を Orvanta Studio "
                          "のサーバー経由で外部のAI(OpenAI)へ送信し、処理後に削除します")
        + QStringLiteral("。※この番組の言語を文字起こしできる音声認識がこの端末にありません。"
                         "「%1」から、この端末で動かす音声認識サーバーを接続すると、"
                         "外部送信なしで文字起こしできます。")
              .arg(ProjectViewModel::kSetUpRecogniser);
}

bool TransportBar::normalizeLoudness() const
{
    return document().project().normalizeLoudness;
}

void TransportBar::setNormalizeLoudness(bool on)
{
    document().updateProject(undoStack(), [on](PodProject& p) { p.normalizeLoudness = on; });
}
