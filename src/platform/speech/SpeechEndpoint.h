#pragma once

#include "platform/LocalEndpoint.h"
#include "platform/speech/SpeechRecognizer.h"

#include <QList>
#include <QString>

#include <atomic>

// A speech recogniser the user runs on their own machine: a local server speaking the
// OpenAI transcription API, named by the "localSpeechEndpoint" setting. It stands in
// for a model of languages pocketsphinx has none of (the probe: LocalEndpoint).
// Requests go to base + "/audio/transcriptions". Main thread; the static calls block
// and are meant for workers.
class SpeechEndpoint final : public LocalEndpoint
{
    Q_OBJECT
public:
    enum Code { Unreachable = 1, Failed = 2, BadAnswer = 3, Cancelled = 4, NotVerbose = 5 };

    static const QString kEndpointKey; // "localSpeechEndpoint"
    static const QString kTimeoutKey; // "localSpeechTimeoutSeconds"
    static const QString kModelKey; // "localSpeechModel"
    static constexpr int kDefaultTimeoutSeconds = 600;

    // defaults must outlive this object.
    explicit SpeechEndpoint(Defaults& defaults, QObject* parent = nullptr);
    // Sends one 16 kHz mono WAV of the given length as one request and gives its
    // segments with timed words, timed from the start of the file. An answer without
    // times, with times outside the file or going backwards fails. Throws QuiltraError
    // whose message names the address, the HTTP status, the server's message and what
    // to change.
    static QList<SpeechRecognizer::Segment> transcribe(const Server& server, const QString& wavPath,
        double seconds, const QString& language, const std::atomic_bool* cancel = nullptr);
    // The same for samples at 16 kHz, sent as a temporary WAV that is removed after.
    static QList<SpeechRecognizer::Segment> transcribeSamples(const Server& server,
        const QList<float>& samples16k, const QString& language,
        const std::atomic_bool* cancel = nullptr);
    // Reads a verbose_json answer for a file of the given length (the checks above).
    // Words may come at the top, inside each segment, or not at all (segments alone
    // then give the times); an answer without segments (plain "json" or "text")
    // fails with NotVerbose.
    static QList<SpeechRecognizer::Segment> readAnswer(const QByteArray& json, double seconds);
    // The server to send a transcription to, asked again now: a server that does not answer fails
    // with Unreachable, one that refuses the key with Failed, each naming the address, status and
    // what to change.
    static Server connect(const Server& configured, const std::atomic_bool* cancel = nullptr);
    // What a probe found, as the sentence a failure or the settings show.
    static QString probeFailure(const Probe& probe);
    // A short silent request, as 接続テスト sends it: the sentence that says what the
    // server answered (models, language), or throws QuiltraError with its failure.
    static QString test(const Server& server, const QString& language);
};
