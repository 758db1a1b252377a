#pragma once

#include "platform/QuiltraError.h"

// Failures of file and range transcription with their fixed texts.
class TranscriptionError : public QuiltraError {
public:
    enum class Kind { Busy = 1, RequiresNewerOS, LocaleNotSupported, NoAudioTrack };

    explicit TranscriptionError(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
