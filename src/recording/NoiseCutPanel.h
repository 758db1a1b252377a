#pragma once

#include "audio/VoiceProfile.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class Defaults;
class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class ToggleSwitch;
class VoiceProfileStore;
struct RecordingServices;

// Whether this machine could clean the sound in real time, as the noise section
// shows it.
struct NoiseAssessment {
    bool canRealtime = false;
    QString reason;
};

// The noise section of the setup sheet: the AI noise cut switch, the device
// assessment, the protected voice and its registration, and the voice list kept in
// step with the signed-in account. Main thread.
class NoiseCutPanel final : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kAINoiseCutKey = QStringLiteral("aiNoiseCut");
    static inline const QString kProtectVoiceNameKey = QStringLiteral("protectVoiceName");
    static constexpr double kRealtimeLimitSeconds = 0.2;

    NoiseCutPanel(Defaults& defaults, const RecordingServices& services, QWidget* parent = nullptr);
    ~NoiseCutPanel() override;

    // The sheet came on screen: assess when the cut is on, then refresh the voices.
    void appear();
    void setNoiseCut(bool on);
    void assessNoiseCapability();
    // Finished when the list is up to date.
    QFuture<void> refreshVoiceProfiles();
    void presentVoiceRegistration();
    // After a registration: reload and protect the newest voice.
    void voiceSaved();

    const std::optional<NoiseAssessment>& assessment() const { return m_assessment; }
    const QList<VoiceProfile>& voiceProfiles() const { return m_voices; }
    // Merged by name: the account's voices, then local ones the account lacks.
    static QList<VoiceProfile> mergeVoices(
        const QList<VoiceProfile>& account, const QList<VoiceProfile>& local);
    static NoiseAssessment assessmentFor(bool hot, double benchmarkSeconds);

    ToggleSwitch* noiseSwitch() const { return m_switch; }
    QLabel* assessmentLabel() const { return m_reason; }
    QComboBox* voicePicker() const { return m_picker; }
    QPushButton* registerButton() const { return m_register; }

Q_SIGNALS:
    void assessmentChanged();
    void voiceProfilesChanged();

private:
    void refresh();

    Defaults& m_defaults;
    const RecordingServices& m_services;
    std::unique_ptr<VoiceProfileStore> m_store;
    std::optional<NoiseAssessment> m_assessment;
    quint64 m_assessments = 0; // a switch-off drops an older answer
    QList<VoiceProfile> m_voices;

    ToggleSwitch* m_switch = nullptr;
    QWidget* m_assessmentRow = nullptr;
    QLabel* m_bolt = nullptr;
    QLabel* m_reason = nullptr;
    QWidget* m_voiceRow = nullptr;
    QComboBox* m_picker = nullptr;
    QPushButton* m_register = nullptr;
    QPointer<QDialog> m_registration;
};
