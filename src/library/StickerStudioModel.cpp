/*
 * Keeps the studio's layer list and turns it into a preview, a saved WAV file or new layers.
 * Recording and generating append to the list and select the newcomer; preview and save each mix
 * it afresh. Plain setters emit changed only for a real difference, while longer operations write
 * several fields before emitting, so listeners see them together. Generation finishes later, in a
 * continuation bound to the model.
 */
#include "library/StickerStudioModel.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAI.h"
#include "library/SoundPresetLibrary.h"
#include "library/StickerMixdown.h"
#include "library/StickerPreviewPlayer.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/QuiltraError.h"
#include "platform/ServiceErrors.h"

#include <QFile>
#include <QTextBoundaryFinder>
#include <QUnhandledException>

#include <algorithm>

namespace
{

constexpr double kMinimumTimeline = 4.0;
constexpr double kShortestTake = 0.05;
constexpr int kLayerNameLength = 16;

} // namespace

StickerStudioModel::StickerStudioModel(
    Defaults& defaults, StickerVoiceRecorder::RecorderFactory makeRecorder, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_preview(new StickerPreviewPlayer(this))
    , m_recorder(new StickerVoiceRecorder(std::move(makeRecorder), this))
{
    connect(m_preview, &StickerPreviewPlayer::changed, this, &StickerStudioModel::changed);
    connect(m_recorder, &StickerVoiceRecorder::changed, this, &StickerStudioModel::changed);
}

StickerStudioModel::~StickerStudioModel() = default;

void StickerStudioModel::setName(const QString& name)
{
    // Returning early on an equal value keeps a listener that writes back what it read from
    // looping.
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void StickerStudioModel::setLayers(const QList<StickerLayer>& layers)
{
    if (layers == m_layers)
        return;
    m_layers = layers;
    Q_EMIT changed();
}

void StickerStudioModel::setSelectedLayerID(const std::optional<QString>& id)
{
    if (id == m_selectedLayerID)
        return;
    m_selectedLayerID = id;
    Q_EMIT changed();
}

void StickerStudioModel::setSavedMessage(const std::optional<QString>& message)
{
    if (message == m_savedMessage)
        return;
    m_savedMessage = message;
    Q_EMIT changed();
}

void StickerStudioModel::setStatusMessage(const std::optional<QString>& message)
{
    if (message == m_statusMessage)
        return;
    m_statusMessage = message;
    Q_EMIT changed();
}

double StickerStudioModel::timelineDuration() const
{
    // The running take counts with its length so far. With a layer ending at 5 s and a take begun
    // at 3.5 s, the result is 5 until 1.5 s are recorded and 7.5 after 4 s.
    double end = 0;
    for (const StickerLayer& layer : m_layers)
        end = std::max(end, layer.startTime + layer.duration);
    if (m_recordingStart)
        end = std::max(end, *m_recordingStart + m_recorder->elapsed());
    return std::max(end, kMinimumTimeline);
}

std::optional<StickerLayer> StickerStudioModel::selectedLayer() const
{
    if (!m_selectedLayerID)
        return std::nullopt;
    for (const StickerLayer& layer : m_layers) {
        if (layer.id == *m_selectedLayerID)
            return layer;
    }
    return std::nullopt;
}

bool StickerStudioModel::hasBaseLayer() const
{
    return std::any_of(m_layers.begin(), m_layers.end(),
        [](const StickerLayer& layer) { return layer.kind == StickerLayerKind::base; });
}

double StickerStudioModel::defaultLayerStart() const
{
    for (const StickerLayer& layer : m_layers) {
        // With a first base of 10 s, a new voice or effect starts at 3.5 s.
        if (layer.kind == StickerLayerKind::base)
            return 0.35 * layer.duration;
    }
    return 0;
}

bool StickerStudioModel::startVoiceRecording()
{
    // Set before start() so that a change reported while starting already finds the take's place.
    // A failed start clears it, or timelineDuration() would keep counting a take that does not
    // exist.
    m_recordingStart = defaultLayerStart();
    if (m_recorder->start())
        return true;
    m_recordingStart.reset();
    setStatusMessage(m_recorder->lastError());
    return false;
}

void StickerStudioModel::stopVoiceRecording()
{
    // Read before the reset, so the layer lands where its bar stood during the take even if the
    // base has changed since.
    const double start = m_recordingStart.value_or(defaultLayerStart());
    m_recordingStart.reset();
    const std::optional<QString> file = m_recorder->stop();
    Q_EMIT changed();
    if (!file)
        return;
    const double duration = audioFileDuration(*file);
    if (duration <= kShortestTake) {
        // The file stays where it is: the studio never deletes its takes.
        setStatusMessage(QStringLiteral("録音が短すぎます。"));
        return;
    }
    StickerLayer layer;
    layer.kind = StickerLayerKind::voice;
    layer.name = QStringLiteral("タイトルコール");
    layer.filePath = *file;
    layer.startTime = start;
    layer.duration = duration;
    m_layers.append(layer);
    m_selectedLayerID = layer.id;
    Q_EMIT changed();
}

void StickerStudioModel::deleteSelectedLayer()
{
    if (!m_selectedLayerID)
        return;
    const QString id = *m_selectedLayerID;
    m_layers.removeIf([&](const StickerLayer& layer) { return layer.id == id; });
    // With A, B and C and A selected, C is selected afterwards; deleting the last one left selects
    // nothing.
    m_selectedLayerID = m_layers.isEmpty() ? std::nullopt : std::optional(m_layers.last().id);
    Q_EMIT changed();
}

void StickerStudioModel::togglePreview()
{
    if (m_preview->isPlaying()) {
        m_preview->stop();
        return;
    }
    // Mixing anew at every start means an edit made during playback is heard at the next start;
    // the buffer already playing is const.
    std::optional<AudioBuffer> mix = mixStickerLayers(m_layers);
    if (!mix) {
        setStatusMessage(QStringLiteral("再生できるレイヤーがありません。"));
        return;
    }
    m_preview->play(std::make_shared<const AudioBuffer>(std::move(*mix)));
}

void StickerStudioModel::save()
{
    m_preview->stop();
    if (m_layers.isEmpty()) {
        setStatusMessage(QStringLiteral("レイヤーがありません。"));
        return;
    }
    const std::optional<AudioBuffer> mix = mixStickerLayers(m_layers);
    if (!mix) {
        setStatusMessage(QStringLiteral("ミックスに失敗しました。"));
        return;
    }
    QString entryName = m_name.trimmed();
    if (entryName.isEmpty())
        entryName = QStringLiteral("サウンドステッカー");
    // The latest generated base decides the category. A studio that never generated one has no
    // "bgm" provider, so its sticker becomes a sound effect.
    const SoundPresetKind kind = m_baseProvider == QLatin1String("bgm")
        ? SoundPresetKind::Bgm
        : SoundPresetKind::SoundEffect;
    // A QuiltraError from any step becomes a status text and skips setSavedMessage(), so no
    // confirmation appears.
    try {
        const QString path = AppPaths::tempFile(QStringLiteral("sticker-"), QStringLiteral(".wav"));
        writeStickerWAV(*mix, path);
        importSoundPreset(m_defaults, path, entryName, kind);
        QFile::remove(path);
    } catch (const QuiltraError& error) {
        setStatusMessage(QStringLiteral("保存に失敗しました: ") + error.message());
        return;
    }
    setSavedMessage(QStringLiteral("「") + entryName
        + (kind == SoundPresetKind::Bgm
                ? QStringLiteral(
                    "」を BGM として保存しました。編集画面の BGM レーン「＋」→「作った BGM "
                    "から」で敷けます。")
                : QStringLiteral(
                    "」を保存しました。番組の編集画面「サウンド」メニューから挿入できます。")));
}

QString StickerStudioModel::layerName(const QString& prompt)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, prompt);
    int count = 0;
    // Counting grapheme boundaries instead of QChars keeps an emoji or a letter with combining
    // marks whole. The first call gives the end of the first character, so the 16th boundary is
    // the cut. A prompt of exactly 16 ends at its cut and comes back unchanged; one of 17 gives 16
    // plus "…".
    while (graphemes.toNextBoundary() != -1) {
        if (++count == kLayerNameLength) {
            const qsizetype cut = graphemes.position();
            return cut < prompt.size() ? prompt.left(cut) + QStringLiteral("…") : prompt;
        }
    }
    return prompt;
}

QString StickerStudioModel::generationFailureText(std::exception_ptr error)
{
    // Rethrowing recovers the type held by the exception_ptr, which must not be null.
    // QUnhandledException has to be caught before std::exception, from which it derives, so that
    // the recursive call can judge what it wraps. An empty wrapper falls through to the general
    // text at the end.
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return generationFailureText(wrapped.exception());
    } catch (const HostingAPIError& e) {
        if (e.kind() == HostingAPIError::Kind::Http) {
            if (e.status() == 503)
                return QStringLiteral("BGM/SE 生成は準備中です。");
            if (e.status() == 429)
                return QStringLiteral("今月の生成上限に達しました。");
            return e.serverMessage().isEmpty() ? QStringLiteral("生成に失敗しました。")
                                               : e.serverMessage();
        }
        return QStringLiteral("生成に失敗しました: ") + e.message();
    } catch (const QuiltraError& e) {
        return QStringLiteral("生成に失敗しました: ") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("生成に失敗しました: ") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("生成に失敗しました。");
}

QFuture<void> StickerStudioModel::generate(
    StickerLayerKind kind, const QString& provider, const QString& prompt, double durationSec)
{
    const std::optional<QString> token = HostingAPI::loadSessionToken();
    if (!token) {
        setStatusMessage(QStringLiteral("生成には番組タブでのサインインが必要です。"));
        return QtFuture::makeReadyFuture();
    }
    m_isGenerating = true;
    m_statusMessage.reset();
    Q_EMIT changed();
    return HostingAPI::generateAudio(*token, provider, prompt, durationSec)
        .then(this, [this, kind, provider, prompt](QFuture<HostingAPI::GeneratedAudio> done) {
            // The continuation takes the future rather than its value, so it also runs after a
            // failed request; result() then rethrows here. The exception goes no further, so the
            // future returned to the caller finishes normally either way.
            HostingAPI::GeneratedAudio audio;
            try {
                audio = done.result();
            } catch (...) {
                m_statusMessage = generationFailureText(std::current_exception());
                m_isGenerating = false;
                Q_EMIT changed();
                return;
            }
            StickerLayer layer;
            layer.kind = kind;
            layer.filePath = audio.localURL.toLocalFile();
            layer.duration = audioFileDuration(layer.filePath);
            layer.name = layerName(prompt);
            // A base opens the timeline at 0. Other kinds are placed by the first base already in
            // the list, or at 0 without one.
            layer.startTime = kind == StickerLayerKind::base ? 0.0 : defaultLayerStart();
            m_layers.append(layer);
            if (kind == StickerLayerKind::base)
                m_baseProvider = provider;
            m_selectedLayerID = layer.id;
            m_remainingThisMonth = audio.remainingThisMonth;
            m_statusMessage
                = QStringLiteral("生成しました(今月あと %1 回)。").arg(audio.remainingThisMonth);
            m_isGenerating = false;
            Q_EMIT changed();
        });
}
