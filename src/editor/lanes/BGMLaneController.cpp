#include "editor/lanes/BGMLaneController.h"

#include "audio/DocumentAudioOps.h"
#include "audio/PlaybackEngine.h"
#include "library/SoundPreset.h"
#include "library/SoundPresetLibrary.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileErrors.h"
#include "platform/QuiltraError.h"
#include "ui/ToastCenter.h"

#include <QFileInfo>
#include <QPointer>
#include <QUndoStack>

#include <algorithm>

namespace
{

QString describe(const std::exception& error)
{
    if (const auto* q = dynamic_cast<const QuiltraError*>(&error))
        return q->message();
    return QString::fromUtf8(error.what());
}

void replaceClip(PodProject& p, const BGMClip& clip)
{
    for (BGMClip& c : p.bgm) {
        if (c.id == clip.id) {
            c = clip;
            return;
        }
    }
}

const BGMClip* findClip(const PodProject& p, const QString& id)
{
    for (const BGMClip& c : p.bgm)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace

BGMLaneController::BGMLaneController(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_in(std::move(inputs))
    , m_gesture([](PodProject& into, const PodProject& from, const QString& id) {
        if (const BGMClip* clip = findClip(from, id))
            replaceClip(into, *clip);
    })
{
    connect(&m_in.document, &QuiltraDocument::projectChanged, this, &BGMLaneController::changed);
}

BGMLaneController::~BGMLaneController()
{
    endGesture();
}

const PodProject& BGMLaneController::project() const
{
    return m_in.document.project();
}

QUndoStack* BGMLaneController::undoStack() const
{
    return m_in.undoStack ? m_in.undoStack() : nullptr;
}

bool BGMLaneController::canAdd() const
{
    return m_in.primaryAudioPath && m_in.primaryAudioPath().has_value();
}

double BGMLaneController::editedDuration() const
{
    double total = 0;
    for (const TranscriptBlock& b : project().blocks)
        if (!b.isDeleted)
            total += std::max(0.0, b.end - b.start);
    return total;
}

double BGMLaneController::timelineDuration() const
{
    return timelineDuration(project());
}

double BGMLaneController::timelineDuration(const PodProject& project)
{
    double edited = 0;
    for (const TranscriptBlock& b : project.blocks)
        if (!b.isDeleted)
            edited += std::max(0.0, b.end - b.start);
    double result = std::max(1.0, edited);
    for (const BGMClip& c : project.bgm)
        result = std::max(result, c.startTime + c.duration);
    return result;
}

void BGMLaneController::updateClip(const BGMClip& clip, bool commit)
{
    if (m_gesture.isActive() && m_gesture.targetID() != clip.id)
        endGesture();
    const auto edit = [&clip](PodProject& p) { replaceClip(p, clip); };
    if (!commit && !findClip(project(), clip.id))
        return;
    m_gesture.write(m_in.document, undoStack(), clip.id, commit, edit);
}

void BGMLaneController::endGesture()
{
    const std::optional<PodProject> before = m_gesture.take();
    if (!before)
        return;
    const BGMClip* then = findClip(*before, m_gesture.targetID());
    const BGMClip* now = findClip(project(), m_gesture.targetID());
    const bool changed = then && now && !(*then == *now);
    if (changed)
        m_gesture.registerStep(m_in.document, undoStack(), *before);
}

void BGMLaneController::deleteClip(const BGMClip& clip)
{
    if (m_gesture.isOn(clip.id))
        endGesture();
    QPointer<QUndoStack> stack = undoStack();
    const QString id = clip.id;
    m_in.document.updateProject(stack,
        [&id](PodProject& p) { p.bgm.removeIf([&id](const BGMClip& c) { return c.id == id; }); });
    QPointer<QuiltraDocument> document(&m_in.document);
    m_in.toast.show(ToastMessage::make(QStringLiteral("BGM を削除しました"),
        ToastMessage::Style::info, 4.5, QStringLiteral("取り消す"), [document, stack, clip] {
            // Already back: nothing to do, and no empty undo step.
            if (!document || findClip(document->project(), clip.id))
                return;
            document->updateProject(stack, [&clip](PodProject& p) { p.addBGMClip(clip); });
        }));
}

QFuture<void> BGMLaneController::importFromFile(const QStringList& paths)
{
    if (paths.isEmpty())
        return QtFuture::makeReadyFuture();
    return add(paths.first(), QStringLiteral("BGM の取り込みに失敗: "),
        QFileInfo(paths.first()).completeBaseName());
}

QFuture<void> BGMLaneController::addFromPreset(const SoundPreset& preset)
{
    const QString failure = QStringLiteral("BGM の追加に失敗: ");
    if (!canAdd())
        return QtFuture::makeReadyFuture();
    // A name that is not a single file name counts as a missing file.
    const auto source = AppPaths::childPath(soundPresetsDirectory(), preset.fileName);
    if (!source) {
        if (m_in.onError)
            m_in.onError(failure + audiofile::openError(preset.fileName).message());
        return QtFuture::makeReadyFuture();
    }
    // The library's files are named by UUIDs: the clip takes the name the user gave.
    const QString name
        = preset.name.trimmed().isEmpty() ? QFileInfo(*source).completeBaseName() : preset.name;
    return add(*source, failure, name);
}

QList<SoundPreset> BGMLaneController::bgmPresets() const
{
    QList<SoundPreset> presets = loadSoundPresets(m_in.defaults);
    presets.removeIf([](const SoundPreset& p) { return p.kind != SoundPresetKind::Bgm; });
    return presets;
}

QFuture<void> BGMLaneController::add(
    const QString& source, const QString& failure, const QString& base)
{
    const auto primary = m_in.primaryAudioPath ? m_in.primaryAudioPath() : std::nullopt;
    if (!primary || m_adding)
        return QtFuture::makeReadyFuture();
    // Where the music starts is read before the file work.
    const double start
        = m_in.player.isPlaying() ? std::max(0.0, m_in.player.clock().outputTime()) : 0.0;
    QPointer<QUndoStack> stack = undoStack();
    const QString documentPath = m_in.documentPath ? m_in.documentPath() : QString();
    setAdding(true);
    return documentaudio::storeConvertedAudio(m_in.document, *primary, source,
        QStringLiteral("bgm-"), QStringLiteral("bgm-") + base + QStringLiteral(".wav"),
        documentPath)
        .then(this,
            [this, stack, base, start](const documentaudio::StoredAudio& stored) {
                setAdding(false);
                BGMClip clip;
                clip.name = base;
                clip.fileName = stored.fileName;
                clip.startTime = start;
                clip.duration = stored.seconds;
                clip.sourceDuration = stored.seconds;
                clip.gain = kDefaultGain;
                clip.fadeIn = kDefaultFadeIn;
                clip.fadeOut = kDefaultFadeOut;
                clip.duckAmount = kDefaultDuck;
                m_in.document.updateProject(stack, [&clip](PodProject& p) { p.addBGMClip(clip); });
            })
        .onFailed(this, [this, failure](const std::exception& error) {
            setAdding(false);
            if (m_in.onError)
                m_in.onError(failure + describe(error));
        });
}

void BGMLaneController::setAdding(bool adding)
{
    if (adding == m_adding)
        return;
    m_adding = adding;
    Q_EMIT addingChanged(adding);
}
