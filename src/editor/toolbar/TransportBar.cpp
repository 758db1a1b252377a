#include "editor/toolbar/TransportBar.h"

#include "audio/ClapDetection.h"
#include "audio/DocumentAudioOps.h"
#include "audio/PlaybackEngine.h"
#include "editor/ProjectEdits.h"
#include "editor/ProjectViewModel.h"
#include "editor/toolbar/AudioExport.h"
#include "editor/toolbar/PendingEpisodeBuilder.h"
#include "editor/toolbar/VideoExport.h"
#include "library/SoundPresetLibrary.h"
#include "model/PackageFiles.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileErrors.h"
#include "platform/DescribeError.h"
#include "platform/QuiltraError.h"
#include "platform/UsageEvents.h"
#include "render/Subtitles.h"
#include "render/VideoExportEngine.h"
#include "transcription/TranscriptionService.h"
#include "ui/ToastCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>
#include <QUnhandledException>
#include <QtConcurrentRun>

#include <cmath>

namespace
{

const QString kSaveFirst = QStringLiteral("先にプロジェクトを保存してください(Ctrl+S)。");
constexpr double kChannelDenoiseStrength = 0.55;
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

// Noise reduction

bool TransportBar::hasDenoisedTrack() const
{
    return documentaudio::hasDenoisedTrack(document());
}

QList<ChannelStrip> TransportBar::denoiseChannelList() const
{
    const PodProject& p = document().project();
    if (p.mixerStrips && !p.mixerStrips->isEmpty())
        return *p.mixerStrips;
    if (!p.tracks.isEmpty() && p.tracks.first().channelCount && *p.tracks.first().channelCount > 1)
        return ChannelStrip::defaultStrips(*p.tracks.first().channelCount);
    return {};
}

std::optional<QList<float>> TransportBar::protectedVoice() const
{
    const QString name = m_model.protectVoiceName();
    if (name.isEmpty() || !m_model.services().voiceWeights)
        return std::nullopt;
    return m_model.services().voiceWeights(name);
}

void TransportBar::applyDenoise(double strength)
{
    if (!requireRecordingOnDisk())
        return;
    runDenoise(std::nullopt, strength);
}

void TransportBar::applyChannelDenoise(const QList<double>& amounts)
{
    if (!requireRecordingOnDisk())
        return;
    // Stored as the user's choice, without an undo step of their own.
    PodProject p = document().project();
    p.ensureMixerStrips(int(amounts.size()));
    for (qsizetype i = 0; i < amounts.size() && i < p.mixerStrips->size(); ++i)
        (*p.mixerStrips)[i].denoiseAmount = amounts.at(i);
    document().replaceProject(p, nullptr);
    runDenoise(amounts, kChannelDenoiseStrength);
}

void TransportBar::runDenoise(std::optional<QList<double>> amounts, double strength)
{
    const std::optional<QList<float>> voice = protectedVoice();
    setFlag(m_isDenoising, true);
    qsizetype applied = 0;
    if (amounts)
        applied = std::count_if(amounts->cbegin(), amounts->cend(), [](double a) { return a > 0; });
    documentaudio::denoiseTracks(
        document(), amounts, voice, m_model.documentPath(), undoStack(), {}, strength)
        .then(this, [this, perChannel = amounts.has_value(), applied](QFuture<void> done) {
            setFlag(m_isDenoising, false);
            try {
                done.waitForFinished();
            } catch (...) {
                m_model.showError(
                    QStringLiteral("ノイズ除去に失敗: ") + describeError(std::current_exception()));
                return;
            }
            showSuccess(perChannel ? QStringLiteral("%1 chにノイズ除去を適用しました").arg(applied)
                                   : QStringLiteral("ノイズ除去を適用しました(元に戻せます)"));
        });
}

void TransportBar::revertDenoiseCommand()
{
    documentaudio::revertDenoise(document(), undoStack());
    showSuccess(QStringLiteral("ノイズ除去を解除しました"));
}

// AI topics and cuts

void TransportBar::runTopicExtraction()
{
    const TranscriptBlockList snapshot = document().project().blocks;
    setFlag(m_isExtractingTopics, true);
    m_model.askTopicGroups(snapshot).then(this, [this](QFuture<QList<BlockGroup>> done) {
        QList<BlockGroup> groups;
        try {
            groups = done.result();
        } catch (...) {
            setFlag(m_isExtractingTopics, false);
            m_model.showAIFailure(
                QStringLiteral("トピック抽出に失敗: ") + describeError(std::current_exception()));
            return;
        }
        applyTopicGroups(groups);
    });
}

void TransportBar::runCutDetection()
{
    if (m_isDetectingCuts || document().project().blocks.isEmpty())
        return;
    const TranscriptBlockList snapshot = document().project().blocks;
    setFlag(m_isDetectingCuts, true);
    m_model.askCutRanges(snapshot).then(this, [this](QFuture<QList<CutDetector::CutRange>> done) {
        QList<CutDetector::CutRange> ranges;
        try {
            ranges = done.result();
        } catch (...) {
            setFlag(m_isDetectingCuts, false);
            m_model.showAIFailure(
                QStringLiteral("カット検出に失敗: ") + describeError(std::current_exception()));
            return;
        }
        applyCutRanges(ranges);
    });
}

void TransportBar::applyTopicGroups(const QList<BlockGroup>& groups)
{
    setFlag(m_isExtractingTopics, false);
    // An empty answer is written too: it clears the groups. Markers stay.
    document().updateProject(undoStack(), [&groups](PodProject& p) { p.groups = groups; });
    if (groups.isEmpty())
        m_model.showError(QStringLiteral("トピックを抽出できませんでした。"));
    else
        showSuccess(
            QString::number(groups.size()) + QStringLiteral(" 件のトピックにまとめました。"));
}

void TransportBar::applyCutRanges(const QList<CutDetector::CutRange>& ranges)
{
    setFlag(m_isDetectingCuts, false);
    // Cut markers go on the blocks as they are now; an empty answer still clears them.
    qsizetype leftOut = 0;
    document().updateProject(
        undoStack(), [&](PodProject& p) { leftOut = applyCutMarkers(p, ranges); });
    if (ranges.isEmpty())
        m_model.toast().show(ToastMessage::make(
            QStringLiteral("カット指示は見つかりませんでした"), ToastMessage::Style::info, 3.0));
    else if (leftOut > 0)
        m_model.toast().show(
            ToastMessage::make(cutMarkerCapNote(), ToastMessage::Style::warning, 4.5));
    else
        showSuccess(
            QString::number(ranges.size()) + QStringLiteral(" 件のカット候補に印を付けました"));
}

void TransportBar::presentEditShortcuts()
{
    Q_EMIT editShortcutsRequested();
}

void TransportBar::presentShowNotes()
{
    Q_EMIT showNotesRequested();
}

void TransportBar::presentShorts()
{
    Q_EMIT shortsRequested();
}

// Claps

void TransportBar::markClaps()
{
    const std::optional<QString> audio = primaryAudioPath();
    if (!audio || m_isMarkingClaps)
        return;
    if (!requireRecordingOnDisk())
        return;
    auto detect = m_model.services().detectClaps;
    if (!detect)
        detect = [](const QString& path) { return detectClaps(path); };
    setFlag(m_isMarkingClaps, true);
    QtConcurrent::run([detect, path = *audio] {
        return detect(path);
    }).then(this, [this](QFuture<QList<double>> done) {
        setFlag(m_isMarkingClaps, false);
        QList<double> times;
        try {
            times = done.result();
        } catch (...) {
            m_model.showError(
                QStringLiteral("クラップ検知に失敗: ") + describeError(std::current_exception()));
            return;
        }
        document().updateProject(
            undoStack(), [&times](PodProject& p) { replaceClapMarkers(p, times); });
        if (times.isEmpty())
            m_model.toast().show(ToastMessage::make(
                QStringLiteral("クラップは検出されませんでした"), ToastMessage::Style::info, 3.0));
        else
            showSuccess(QStringLiteral("%1 箇所のクラップを検出しました").arg(times.size()));
    });
}

// Sounds and presets

void TransportBar::reloadSoundPresets()
{
    m_soundPresets = loadSoundPresets(m_model.defaults());
    Q_EMIT stateChanged();
}

void TransportBar::insertSound(const SoundPreset& preset)
{
    const std::optional<QString> audio = primaryAudioPath();
    if (!audio)
        return;
    const std::optional<QString> source
        = AppPaths::childPath(soundPresetsDirectory(), preset.fileName);
    if (!source) {
        m_model.showError(QStringLiteral("サウンド挿入に失敗: ")
            + audiofile::openError(preset.fileName).message());
        return;
    }
    documentaudio::storeConvertedAudio(document(), *audio, *source, QStringLiteral("sound-"),
        QStringLiteral("sound-") + preset.name + QStringLiteral(".wav"), m_model.documentPath())
        .then(this, [this, name = preset.name](QFuture<documentaudio::StoredAudio> done) {
            documentaudio::StoredAudio stored;
            try {
                stored = done.result();
            } catch (...) {
                m_model.showError(QStringLiteral("サウンド挿入に失敗: ")
                    + describeError(std::current_exception()));
                return;
            }
            TranscriptBlock block;
            block.start = 0;
            block.end = stored.seconds;
            block.text = name;
            block.kind = BlockKind::Sound;
            block.sourceFileName = stored.fileName;
            document().updateProject(
                undoStack(), [&block](PodProject& p) { p.insertBlock(block, std::nullopt); });
        });
}

void TransportBar::choosePresetFile(const QString& path)
{
    m_pendingPresetPath = path;
    Q_EMIT stateChanged();
    Q_EMIT presetKindRequested();
}

void TransportBar::cancelPresetKind()
{
    m_pendingPresetPath.reset();
    Q_EMIT stateChanged();
}

void TransportBar::registerPendingPreset(SoundPresetKind kind)
{
    if (!m_pendingPresetPath)
        return;
    const QString path = *m_pendingPresetPath;
    m_pendingPresetPath.reset();
    const QString name = QFileInfo(path).completeBaseName();
    try {
        importSoundPreset(m_model.defaults(), path, name, kind);
    } catch (...) {
        Q_EMIT stateChanged();
        m_model.showError(
            QStringLiteral("プリセット登録に失敗: ") + describeError(std::current_exception()));
        return;
    }
    reloadSoundPresets();
    showSuccess(QStringLiteral("プリセット「%1」を登録しました").arg(name));
}

void TransportBar::deletePreset(const SoundPreset& preset)
{
    deleteSoundPreset(m_model.defaults(), preset);
    reloadSoundPresets();
}

// Video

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
    if (project.videoTracks.isEmpty() || m_model.documentPath().isEmpty())
        return;
    // A stored name that is not one file name counts as a missing movie.
    const QString movie
        = AppPaths::childPath(QDir(m_model.documentPath()).filePath(QStringLiteral("Video")),
            project.videoTracks.first().fileName)
              .value_or(QString());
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
        if (!p.videoTracks.isEmpty())
            p.videoTracks.first().offset = offsetSeconds;
    });
    showSuccess(QString::asprintf("同期しました(オフセット %.2f 秒)", offsetSeconds));
}

void TransportBar::removeVideoTracks()
{
    const QList<VideoTrack> removed = document().project().videoTracks;
    document().updateProject(undoStack(), [](PodProject& p) { p.videoTracks.clear(); });
    m_model.toast().show(
        ToastMessage::make(QStringLiteral("動画を外しました"), ToastMessage::Style::info, 4.5,
            QStringLiteral("取り消す"), [bar = QPointer<TransportBar>(this), removed] {
                if (bar)
                    bar->restoreVideoTracks(removed);
            }));
}

void TransportBar::restoreVideoTracks(const QList<VideoTrack>& tracks)
{
    document().updateProject(undoStack(), [tracks](PodProject& p) {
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
    if (!job)
        return;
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
    m_videoProgressMailbox->store(0.0);
    m_videoExportProgress = 0;
    m_isExportingVideo = true;
    m_isExporting = true;
    m_videoProgressTimer->start();
    Q_EMIT stateChanged();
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
    if (m_videoProgressMailbox)
        m_videoProgressMailbox->store(fraction);
}

void TransportBar::finishVideoExport(const QString& path)
{
    m_videoProgressTimer->stop();
    m_videoExportProgress = m_videoProgressMailbox->load();
    m_isExporting = false;
    m_isExportingVideo = false;
    m_exportedVideoFile = path;
    if (m_model.services().postNotification)
        m_model.services().postNotification(
            QStringLiteral("動画を書き出しました"), document().project().name);
    Q_EMIT stateChanged();
    Q_EMIT exportedVideoSaveRequested();
}

void TransportBar::failVideoExport(const QString& description)
{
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
    moveWaitingFile(m_exportedVideoFile, std::nullopt, kVideoSaved);
}
