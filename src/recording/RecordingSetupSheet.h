#pragma once

#include "recording/RecordingObjects.h"
#include "recording/RecordingScreenRules.h"
#include "recording/RecordingSettings.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

class NoiseCutPanel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SegmentedControl;
class ToggleSwitch;

// The settings of a take in one form: audio only or with video, the noise cut, the
// cameras, the input channels, format and bit depth with a size estimate, and the
// live transcript. Every choice is stored or applied at once; there is nothing to
// cancel. Window-modal; main thread.
class RecordingSetupSheet final : public QDialog
{
    Q_OBJECT
public:
    RecordingSetupSheet(const RecordingObjects& objects, QWidget* parent = nullptr);
    ~RecordingSetupSheet() override;

    // True while a camera is selected.
    bool recordsVideo() const;
    void setRecordsVideo(bool video);
    // The toggle of one mic channel; refused (false) when it would leave none on.
    bool setMicEnabled(int channel, bool on);
    bool micEnabled(int channel) const;
    QString sizeEstimate() const;

    SegmentedControl* modePicker() const { return m_mode; }
    QGroupBox* cameraSection() const { return m_cameraSection; }
    QList<QPushButton*> cameraRows() const { return m_cameraRows; }
    QList<QLabel*> phoneRows() const { return m_phoneRows; }
    QPushButton* addCameraButton() const { return m_addCamera; }
    QComboBox* rotationPicker() const { return m_rotation; }
    QLabel* deviceValue() const { return m_device; }
    QLabel* channelValue() const { return m_channels; }
    QComboBox* channelModePicker() const { return m_channelMode; }
    QList<QCheckBox*> micToggles() const { return m_micToggles; }
    QComboBox* formatPicker() const { return m_format; }
    QComboBox* bitDepthPicker() const { return m_bitDepth; }
    QLabel* estimateLabel() const { return m_estimate; }
    ToggleSwitch* liveTranscriptSwitch() const { return m_live; }
    NoiseCutPanel* noisePanel() const { return m_noise; }
    QPushButton* doneButton() const { return m_done; }
    QDialog* addCameraSheet() const { return m_addCameraSheet; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* buildCameraSection();
    QGroupBox* buildAudioSection();
    QGroupBox* buildLiveSection();
    void refresh();
    void rebuildCameraRows();
    void rebuildMicToggles();
    void presentAddCamera();

    RecordingObjects m_objects;
    RecordingChannelMode m_channelModeValue;
    bool m_use16Bit = false;
    QSet<int> m_enabledMics;
    bool m_useCompressed = true;
    bool m_appeared = false;

    SegmentedControl* m_mode = nullptr;
    NoiseCutPanel* m_noise = nullptr;
    QGroupBox* m_cameraSection = nullptr;
    QVBoxLayout* m_cameraRowsLayout = nullptr;
    QList<QPushButton*> m_cameraRows;
    QList<QLabel*> m_phoneRows;
    QStringList m_cameraRowsListed; // the devices and phones the rows stand for
    QPushButton* m_addCamera = nullptr;
    QComboBox* m_rotation = nullptr;
    QLabel* m_device = nullptr;
    QLabel* m_channels = nullptr;
    QComboBox* m_channelMode = nullptr;
    QWidget* m_micBox = nullptr;
    QVBoxLayout* m_micLayout = nullptr;
    QList<QCheckBox*> m_micToggles;
    QList<recordingscreen::ChannelChoice> m_micChoices; // what the toggles show
    QComboBox* m_format = nullptr;
    QWidget* m_bitDepthRow = nullptr;
    QComboBox* m_bitDepth = nullptr;
    QLabel* m_estimate = nullptr;
    ToggleSwitch* m_live = nullptr;
    QPushButton* m_done = nullptr;
    QPointer<QDialog> m_addCameraSheet;
};
