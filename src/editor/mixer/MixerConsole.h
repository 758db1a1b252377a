#pragma once

#include "editor/mixer/MixerRules.h"
#include "model/ChannelStrip.h"
#include "model/MixerMemory.h"
#include "model/PodProject.h"
#include "ui/ToastCenter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ProjectViewModel;
class QUndoStack;
class RecordingEngine;

// What the mixer panel does to the project, the recorder and the kept memories:
// strip and master edits (live writes, one undo step per gesture), the input device,
// headphone cues, flatten and memories. Holds no mixer values of its own: they live
// in the project. Main thread; one per mixer panel.
class MixerConsole final : public QObject
{
    Q_OBJECT
public:
    // recorder may be null: then there is no input and nothing to monitor.
    MixerConsole(ProjectViewModel& model, RecordingEngine* recorder, QObject* parent = nullptr);
    ~MixerConsole() override;

    ProjectViewModel& model() const { return m_model; }
    RecordingEngine* recorder() const;
    const PodProject& project() const;

    int channelCount() const;
    ChannelStrip strip(int index) const;
    QList<StripGroup> stripGroups() const;
    float level(const StripGroup& group) const;
    float mixLevel() const;
    double masterGain() const;
    bool isRecording() const;
    MonitorSelection monitor() const;
    mixer::MonitorStatus monitorStatus() const;

    // A strip's change: live while isEditing, else the end of a gesture or a
    // one-shot change, which makes the one undo step.
    void applyStripChange(const ChannelStrip& edited, const QList<int>& channels, bool isEditing);
    // The Main fader: each value is written live; the end makes the one step.
    void changeMasterGain(double value);
    void masterEditingChanged(bool isEditing);

    // Stops the input, switches the device (a refusal keeps the previous one),
    // refreshes and restarts the input when it ran. Nothing while recording.
    void selectInputDevice(quint32 id);
    void refreshDevices();
    void toggleCue(int channel);
    void toggleMainMonitor();
    void stopMonitoring();
    void setMonitorVolume(double volume);

    bool isFlattening() const { return m_isFlattening; }
    void flatten();

    // The memories as this panel last read or wrote them.
    const QList<MixerMemory>& memories() const { return m_memories; }
    void reloadMemories();
    void saveMemory(const QString& typedName);
    void recallMemory(const MixerMemory& memory);
    void deleteMemory(const QString& id);
    void resetMixer();

Q_SIGNALS:
    void isFlatteningChanged();
    void memoriesChanged();

private:
    QUndoStack* undoStack() const;
    void setFlattening(bool value);
    void setMemories(QList<MixerMemory> memories);
    void toast(const QString& text, ToastMessage::Style style);

    ProjectViewModel& m_model;
    QPointer<RecordingEngine> m_recorder;
    bool m_isFlattening = false;
    // The project before the first live change of the gesture in progress.
    std::optional<PodProject> m_projectBeforeDrag;
    QList<MixerMemory> m_memories;
};
