#include "editor/mixer/MixerConsole.h"

#include "audio/DocumentAudioOps.h"
#include "editor/ProjectViewModel.h"
#include "model/GestureUndo.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "platform/DescribeError.h"
#include "recording/RecordingEngine.h"

#include <QFuture>

#include <exception>

namespace
{

// What a mixer drag changes: the channel strips and the master level.
void copyMixerLevels(PodProject& into, const PodProject& from)
{
    into.mixerStrips = from.mixerStrips;
    into.masterGain = from.masterGain;
}

} // namespace

MixerConsole::MixerConsole(ProjectViewModel& model, RecordingEngine* recorder, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_recorder(recorder)
    , m_memories(loadMixerMemories(model.defaults()))
{
}

MixerConsole::~MixerConsole() = default;

RecordingEngine* MixerConsole::recorder() const
{
    return m_recorder.data();
}

const PodProject& MixerConsole::project() const
{
    return m_model.document().project();
}

QUndoStack* MixerConsole::undoStack() const
{
    return m_model.activeUndoStack();
}

int MixerConsole::channelCount() const
{
    return mixer::channelCount(project(), m_recorder ? m_recorder->inputChannelCount() : 0);
}

ChannelStrip MixerConsole::strip(int index) const
{
    return mixer::stripAt(project(), channelCount(), index);
}

QList<StripGroup> MixerConsole::stripGroups() const
{
    return mixer::stripGroups(project(), channelCount());
}

float MixerConsole::level(const StripGroup& group) const
{
    return m_recorder ? mixer::groupLevel(m_recorder->channelLevels(), group.channels) : 0.0f;
}

float MixerConsole::mixLevel() const
{
    return m_recorder ? m_recorder->mixLevel() : 0.0f;
}

double MixerConsole::masterGain() const
{
    return project().masterGain;
}

bool MixerConsole::isRecording() const
{
    return m_recorder && m_recorder->isRecording();
}

MonitorSelection MixerConsole::monitor() const
{
    return m_recorder ? m_recorder->monitor() : MonitorSelection::off();
}

mixer::MonitorStatus MixerConsole::monitorStatus() const
{
    if (!m_recorder)
        return mixer::MonitorStatus::none;
    return mixer::monitorStatus(
        m_recorder->monitor(), m_recorder->isMonitoring(), m_recorder->isRecording());
}

// Strip and master edits

void MixerConsole::applyStripChange(
    const ChannelStrip& edited, const QList<int>& channels, bool isEditing)
{
    const int count = channelCount();
    if (count < 1)
        return;
    QuiltraDocument& document = m_model.document();
    const PodProject before = m_projectBeforeDrag.value_or(document.project());
    // Live writes: the engines hear them through the window's published snapshot.
    document.updateProject(nullptr, [&](PodProject& p) {
        p.ensureMixerStrips(count);
        p.mixerStrips = mixer::mergedStrips(*p.mixerStrips, edited, channels);
    });
    if (isEditing) {
        if (!m_projectBeforeDrag)
            m_projectBeforeDrag = before;
        return;
    }
    registerGestureStep(document, undoStack(), before, copyMixerLevels);
    m_projectBeforeDrag.reset();
}

void MixerConsole::changeMasterGain(double value)
{
    QuiltraDocument& document = m_model.document();
    if (!m_projectBeforeDrag)
        m_projectBeforeDrag = document.project();
    document.updateProject(nullptr, [value](PodProject& p) { p.masterGain = value; });
}

void MixerConsole::masterEditingChanged(bool isEditing)
{
    if (isEditing)
        return;
    if (m_projectBeforeDrag)
        registerGestureStep(m_model.document(), undoStack(), *m_projectBeforeDrag, copyMixerLevels);
    m_projectBeforeDrag.reset();
}

// Input device and headphones

void MixerConsole::selectInputDevice(quint32 id)
{
    if (!m_recorder || id == 0 || m_recorder->isRecording())
        return;
    // An input whose device dropped out counts as running: the new choice replaces it.
    const bool wasRunning = m_recorder->isMonitoring() || m_recorder->hasInputFailed();
    m_recorder->stopInput();
    try {
        m_recorder->setInputDevice(id);
    } catch (const std::exception&) {
        // The previous device stays selected; the picker shows it again.
    }
    m_recorder->refreshInputInfo();
    if (wasRunning)
        m_recorder->startInput();
}

void MixerConsole::refreshDevices()
{
    if (m_recorder)
        m_recorder->refreshDevices();
}

void MixerConsole::toggleCue(int channel)
{
    if (m_recorder)
        m_recorder->setMonitor(mixer::toggledCue(m_recorder->monitor(), channel));
}

void MixerConsole::toggleMainMonitor()
{
    if (m_recorder)
        m_recorder->setMonitor(mixer::toggledMainMonitor(m_recorder->monitor()));
}

void MixerConsole::stopMonitoring()
{
    if (m_recorder)
        m_recorder->setMonitor(MonitorSelection::off());
}

void MixerConsole::setMonitorVolume(double volume)
{
    if (m_recorder)
        m_recorder->setMonitorVolume(volume);
}

// Flatten

void MixerConsole::flatten()
{
    if (m_isFlattening)
        return;
    setFlattening(true);
    QFuture<int> run
        = documentaudio::autoLevelChannels(m_model.document(), m_model.documentPath(), undoStack());
    run.then(this, [this](QFuture<int> done) {
        setFlattening(false);
        try {
            const int adjusted = done.result();
            if (adjusted < 1)
                toast(QStringLiteral("調整の必要はありませんでした"), ToastMessage::Style::info);
            else
                toast(QString::number(adjusted) + QStringLiteral(" chの音量を揃えました"),
                    ToastMessage::Style::success);
        } catch (...) {
            // A worker's failure arrives wrapped: its own Japanese reason is shown.
            toast(QStringLiteral("フラット化に失敗: ") + describeError(std::current_exception()),
                ToastMessage::Style::warning);
        }
    });
}

void MixerConsole::setFlattening(bool value)
{
    if (m_isFlattening == value)
        return;
    m_isFlattening = value;
    Q_EMIT isFlatteningChanged();
}

void MixerConsole::toast(const QString& text, ToastMessage::Style style)
{
    m_model.toast().show(ToastMessage::make(text, style));
}

// Memories

void MixerConsole::setMemories(QList<MixerMemory> memories)
{
    if (memories == m_memories)
        return;
    m_memories = std::move(memories);
    Q_EMIT memoriesChanged();
}

void MixerConsole::reloadMemories()
{
    setMemories(loadMixerMemories(m_model.defaults()));
}

void MixerConsole::saveMemory(const QString& typedName)
{
    const int count = channelCount();
    if (count < 1)
        return;
    // From the stored list, so a memory another window saved meanwhile stays.
    QList<MixerMemory> kept = loadMixerMemories(m_model.defaults());
    MixerMemory memory;
    memory.name = mixer::memoryName(typedName, kept.size());
    memory.channelCount = count;
    memory.strips = project().mixerStrips.value_or(ChannelStrip::defaultStrips(count));
    memory.masterGain = project().masterGain;
    kept.append(memory);
    saveMixerMemories(m_model.defaults(), kept);
    setMemories(loadMixerMemories(m_model.defaults()));
}

void MixerConsole::recallMemory(const MixerMemory& memory)
{
    const int count = channelCount();
    if (count < 1)
        return;
    m_model.document().updateProject(
        undoStack(), [&](PodProject& p) { mixer::recallMemory(p, memory, count); });
}

void MixerConsole::deleteMemory(const QString& id)
{
    QList<MixerMemory> kept = loadMixerMemories(m_model.defaults());
    kept.removeIf([&](const MixerMemory& m) { return m.id == id; });
    saveMixerMemories(m_model.defaults(), kept);
    setMemories(loadMixerMemories(m_model.defaults()));
}

void MixerConsole::resetMixer()
{
    const int count = channelCount();
    if (count < 1)
        return;
    m_model.document().updateProject(
        undoStack(), [count](PodProject& p) { mixer::resetMixer(p, count); });
}
