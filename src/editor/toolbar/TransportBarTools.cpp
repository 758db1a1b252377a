// The tools panel's commands that edit the recording or the blocks: noise reduction,
// AI topics and cuts, claps, and inserted sounds with their presets.
#include "editor/toolbar/TransportBar.h"

#include "audio/ClapDetection.h"
#include "audio/DocumentAudioOps.h"
#include "editor/ProjectEdits.h"
#include "editor/ProjectViewModel.h"
#include "library/SoundPresetLibrary.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileErrors.h"
#include "platform/DescribeError.h"
#include "ui/ToastCenter.h"

#include <QFileInfo>
#include <QFuture>
#include <QtConcurrentRun>

namespace
{

constexpr double kChannelDenoiseStrength = 0.55;

} // namespace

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
    const auto failed = [this] {
        Q_EMIT stateChanged();
        m_model.showError(
            QStringLiteral("プリセット登録に失敗: ") + describeError(std::current_exception()));
    };
    QFuture<SoundPreset> copying;
    try {
        // A long recording copies on a worker; the window stays usable meanwhile.
        copying = importSoundPresetInBackground(m_model.defaults(), path, name, kind, this);
    } catch (...) {
        failed();
        return;
    }
    copying.then(this, [this, name, failed](QFuture<SoundPreset> done) {
        try {
            (void)done.result();
        } catch (...) {
            failed();
            return;
        }
        reloadSoundPresets();
        showSuccess(QStringLiteral("プリセット「%1」を登録しました").arg(name));
    });
}

void TransportBar::deletePreset(const SoundPreset& preset)
{
    deleteSoundPreset(m_model.defaults(), preset);
    reloadSoundPresets();
}
