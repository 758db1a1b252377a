#pragma once

#include "library/StickerLayer.h"
#include "library/StickerVoiceRecorder.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class Defaults;
class StickerPreviewPlayer;

// The sound-sticker studio's state: layers on one timeline, the preview of their
// mix, the voice recorder, generation through the hosting service and saving the
// mix into the sound library. Every outcome is a Japanese text in statusMessage (a
// save's confirmation in savedMessage). Layers live in memory only. Re-emits the
// recorder's and the preview's changes as its own. Main thread.
class StickerStudioModel final : public QObject
{
    Q_OBJECT
public:
    explicit StickerStudioModel(Defaults& defaults,
        StickerVoiceRecorder::RecorderFactory makeRecorder = {}, QObject* parent = nullptr);
    ~StickerStudioModel() override;

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QList<StickerLayer>& layers() const { return m_layers; }
    // The screen's in-place edits of start, gain and mute.
    void setLayers(const QList<StickerLayer>& layers);
    const QString& baseProvider() const { return m_baseProvider; }
    const std::optional<QString>& selectedLayerID() const { return m_selectedLayerID; }
    void setSelectedLayerID(const std::optional<QString>& id);
    bool isGenerating() const { return m_isGenerating; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    const std::optional<qint64>& remainingThisMonth() const { return m_remainingThisMonth; }
    const std::optional<QString>& savedMessage() const { return m_savedMessage; }
    void setSavedMessage(const std::optional<QString>& message);
    const std::optional<double>& recordingStart() const { return m_recordingStart; }

    StickerPreviewPlayer& preview() const { return *m_preview; }
    StickerVoiceRecorder& recorder() const { return *m_recorder; }

    // Seconds: the latest layer end or running recording, at least 4.
    double timelineDuration() const;
    std::optional<StickerLayer> selectedLayer() const;
    // 0.35 × the first base layer's duration; 0 without a base.
    double defaultLayerStart() const;
    bool hasBaseLayer() const;

    bool startVoiceRecording();
    // Adds the take as a voice layer unless it is 0.05 s or shorter.
    void stopVoiceRecording();
    void deleteSelectedLayer();
    void togglePreview();
    // Mixes, writes "sticker-<UUID>.wav" and imports it into the sound library.
    void save();
    // Asks the hosting service for a sound and adds it as a layer of kind. The
    // future finishes once the outcome is applied.
    QFuture<void> generate(
        StickerLayerKind kind, const QString& provider, const QString& prompt, double durationSec);

    // The prompt as a layer name: at most 16 user-perceived characters, else its
    // first 16 followed by "…".
    static QString layerName(const QString& prompt);
    // The status text of a failed generation.
    static QString generationFailureText(std::exception_ptr error);

Q_SIGNALS:
    void changed();

private:
    void setStatusMessage(const std::optional<QString>& message);

    Defaults& m_defaults;
    StickerPreviewPlayer* m_preview = nullptr;
    StickerVoiceRecorder* m_recorder = nullptr;
    QString m_name;
    QList<StickerLayer> m_layers;
    QString m_baseProvider;
    std::optional<QString> m_selectedLayerID;
    bool m_isGenerating = false;
    std::optional<QString> m_statusMessage;
    std::optional<qint64> m_remainingThisMonth;
    std::optional<QString> m_savedMessage;
    std::optional<double> m_recordingStart;
};
