#pragma once

#include "model/BGMClip.h"
#include "model/ChannelStrip.h"
#include "model/EnumText.h"
#include "model/TranscriptBlock.h"
#include "platform/AudioFileWriter.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class AudioBuffer;

// The audio file format of exports.
enum class ExportFormat { Wav, M4a };

template <> struct EnumTexts<ExportFormat> {
    static constexpr std::array<EnumCase<ExportFormat>, 2> cases{{
        {ExportFormat::Wav, "wav"},
        {ExportFormat::M4a, "m4a"},
    }};
};

// Writes the edited programme to output: the kept blocks in order, each mixed
// through one AudioMixer with 5 ms ramps at its edges, with the music clips and
// their ducking laid over it and a music tail after the last block. WAV is 24-bit
// PCM, M4A is AAC at 192 kbit/s; rate of the source, mono for a mono source and
// stereo otherwise. Synchronous and throwing: run it off the main thread on a copy
// of the project. Any failure (including a block whose file cannot be read) throws
// QuiltraError naming the file; output is then left as it was, and on success it
// is replaced in one step.
void renderEditedAudio(const QString& source, const TranscriptBlockList& blocks,
    ExportFormat format, const QString& output, const std::optional<QList<ChannelStrip>>& strips,
    const QList<BGMClip>& music, double masterGain, const std::optional<QString>& audioFolder);
// The same, showing each rendered piece (its frameLength() frames, before conversion
// to the file's format) to observe on the calling thread before it is written.
// Whatever observe throws fails the render like a write failure. A Scratch output
// is not waited onto the disk: for a temporary file read back and removed at once.
void renderEditedAudio(const QString& source, const TranscriptBlockList& blocks,
    ExportFormat format, const QString& output, const std::optional<QList<ChannelStrip>>& strips,
    const QList<BGMClip>& music, double masterGain, const std::optional<QString>& audioFolder,
    const std::function<void(const AudioBuffer&)>& observe,
    AudioFileWriter::Durability durability = AudioFileWriter::Durability::Synced);

// Seconds of the kept blocks: deleted blocks and reversed spans count as 0.
double editedDuration(const TranscriptBlockList& blocks);
