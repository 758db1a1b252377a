#pragma once

#include "platform/speech/SpeechEndpoint.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class SpeechRecognizer;

// The live recogniser: one loaded model, or the user's local recogniser, that
// transcribes short pieces of 16 kHz mono audio. Created on any thread (loading takes a
// moment); transcribe() may be called from any thread, one piece at a time.
class LiveSpeechEngine final
{
public:
    struct Segment {
        double start = 0; // seconds from the beginning of the piece
        double end = 0;
        QString text;
    };

    // Loads the model in folder; throws QuiltraError when it is missing or broken.
    explicit LiveSpeechEngine(const QString& modelFolder);
    // Sends each piece to a local recogniser, asking for the given language.
    LiveSpeechEngine(const SpeechEndpoint::Server& endpoint, const QString& language);
    ~LiveSpeechEngine();
    LiveSpeechEngine(const LiveSpeechEngine&) = delete;
    LiveSpeechEngine& operator=(const LiveSpeechEngine&) = delete;

    // Empty for the local recogniser.
    const QString& modelFolder() const { return m_folder; }

    // The segments of one piece, in order. Throws QuiltraError when decoding fails.
    QList<Segment> transcribe(const QList<float>& samples16k);

private:
    QString m_folder;
    std::optional<SpeechEndpoint::Server> m_endpoint;
    QString m_language;
    std::mutex m_mutex;
    QList<Segment> m_collected; // filled by the recogniser's handler during transcribe()
    std::unique_ptr<SpeechRecognizer> m_recognizer;
};
