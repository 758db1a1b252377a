#pragma once

#include "model/BGMClip.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <vector>

// Lays the project's music clips over an already mixed programme buffer, chunk by
// chunk on the edited timeline, ducking each clip under the speech it finds in
// the buffer. Keeps the ducking envelope, open files and read buffers between
// calls. One thread at a time.
class BGMOverlay final {
public:
    // audioDirectory: the package's "Audio" folder, where clip files live.
    explicit BGMOverlay(QString audioDirectory);
    ~BGMOverlay();
    BGMOverlay(const BGMOverlay&) = delete;
    BGMOverlay& operator=(const BGMOverlay&) = delete;

    // Adds the clips to frames [0, frameCount) of buffer, whose first frame sits at
    // time seconds on the edited timeline. Never fails: an unreadable clip is left out.
    void mixBGM(AudioBuffer& buffer, qint64 frameCount, const QList<BGMClip>& clips, double time,
                double sampleRate, float masterGain);

    float duckEnvelope() const { return m_duckEnv; }

private:
    AudioFileReader* fileFor(const QString& fileName);

    QString m_audioDirectory;
    std::map<QString, std::unique_ptr<AudioFileReader>> m_files;
    std::map<QString, AudioBuffer> m_readBuffers;
    float m_duckEnv = 0;
    std::vector<float> m_presence;
};
