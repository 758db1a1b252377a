#pragma once

#include "library/SoundPreset.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Where previews sound: plays one file from its start, replacing whatever played.
class SoundPreviewOutput
{
public:
    virtual ~SoundPreviewOutput() = default;
    // Returns the file's length in seconds; throws QuiltraError when it cannot play.
    virtual double play(const QString& path) = 0;
    virtual void stop() = 0;
};

// The default output device: the whole file is decoded on a worker before it sounds,
// so neither the window nor the device callback ever waits on the file.
std::unique_ptr<SoundPreviewOutput> makeDeviceSoundPreviewOutput();

// Plays the preview of one preset at a time and marks which one plays until it ends
// or is stopped. Main thread.
class SoundPreviewPlayer final : public QObject
{
    Q_OBJECT
public:
    static constexpr double kEndSlackSeconds = 0.15;

    explicit SoundPreviewPlayer(
        std::unique_ptr<SoundPreviewOutput> output = makeDeviceSoundPreviewOutput(),
        QObject* parent = nullptr);
    ~SoundPreviewPlayer() override;

    const std::optional<QString>& playingID() const { return m_playingID; }
    // Starts the preset's preview, or stops it when it is the one playing. A file that
    // cannot play leaves nothing marked and says nothing.
    void toggle(const SoundPreset& preset);
    void stop();

Q_SIGNALS:
    void playingIDChanged();

private:
    void setPlayingID(std::optional<QString> id);

    std::unique_ptr<SoundPreviewOutput> m_output;
    std::optional<QString> m_playingID;
};
