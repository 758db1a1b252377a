#pragma once

#include "camera/CameraTuning.h"

#include <QDialog>
#include <QList>
#include <QString>

class CameraCaptureEngine;
class CameraPreviewView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

// One microphone channel a camera can be paired with: the zero-based input channel and
// its label as the presenter shows it.
struct MicChannelChoice {
    int index = 0;
    QString name;
};

// The settings of one local camera of the take: its live preview, its own rotation, a
// mirrored preview and the paired microphone. Every edit goes straight into the
// engine's tuning; there is nothing to confirm or cancel. Window-modal; main thread.
class CameraDetailSheet final : public QDialog
{
    Q_OBJECT
public:
    CameraDetailSheet(CameraCaptureEngine& camera, const QString& cameraID,
        const QList<MicChannelChoice>& micChannels, QWidget* parent = nullptr);

    // The camera's record, or the default one when it has none.
    CameraTuning currentTuning() const;

    QLabel* titleLabel() const { return m_title; }
    QComboBox* rotationPicker() const { return m_rotation; }
    QCheckBox* mirrorToggle() const { return m_mirror; }
    // Null when there is no channel to pair with.
    QComboBox* micPicker() const { return m_mic; }
    CameraPreviewView* preview() const { return m_preview; }

private:
    void refresh();
    void store(const CameraTuning& tuning);

    CameraCaptureEngine& m_camera;
    QString m_cameraID;
    QList<MicChannelChoice> m_micChannels;
    QLabel* m_title = nullptr;
    CameraPreviewView* m_preview = nullptr;
    QComboBox* m_rotation = nullptr;
    QCheckBox* m_mirror = nullptr;
    QComboBox* m_mic = nullptr;
};
