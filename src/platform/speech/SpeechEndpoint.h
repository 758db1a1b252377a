#pragma once

#include "platform/speech/SpeechRecognizer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

class Defaults;

// A speech recogniser the user runs on their own machine: a local server speaking the
// OpenAI transcription API, named by the "localSpeechEndpoint" setting. It stands in
// for a model of languages pocketsphinx has none of. This object keeps what the last
// probe of the server's model list found (made on a worker when it is created and
// whenever the settings change); lives on the main thread. The static calls block and
// are meant for workers.
class SpeechEndpoint final : public QObject
{
    Q_OBJECT
public:
    enum Code { Unreachable = 1, Failed = 2, BadAnswer = 3, Cancelled = 4 };

    // A server that answered its model list.
    struct Server {
        QUrl base; // ".../v1"; requests go to base + "/models" and "/audio/transcriptions"
        QString model;
        int timeoutMs = 0;
    };

    static const QString kEndpointKey; // "localSpeechEndpoint"
    static const QString kTimeoutKey; // "localSpeechTimeoutSeconds"
    static constexpr int kDefaultTimeoutSeconds = 600;
    // A model list that takes longer than this counts as no server.
    static constexpr int kProbeTimeoutMs = 10000;

    // defaults must outlive this object.
    explicit SpeechEndpoint(Defaults& defaults, QObject* parent = nullptr);
    ~SpeechEndpoint() override;

    // The probed server; nothing while unset, unusable, silent or still being probed.
    const std::optional<Server>& server() const { return m_server; }
    bool isProbing() const { return m_probing; }

    // The base address a setting names, or nothing when it is empty or not allowed
    // (https, or plain http only on this machine; no credentials in the address).
    static std::optional<QUrl> baseUrl(const QString& setting);
    // The first model the server lists. Throws QuiltraError (domain "SpeechEndpoint").
    static QString probeModel(
        const QUrl& base, int timeoutMs, const std::atomic_bool* cancel = nullptr);
    // Sends one 16 kHz mono WAV of the given length as one request and gives its
    // segments with timed words, timed from the start of the file. An answer without
    // times, with times outside the file or going backwards fails. Throws QuiltraError.
    static QList<SpeechRecognizer::Segment> transcribe(const Server& server, const QString& wavPath,
        double seconds, const QString& language, const std::atomic_bool* cancel = nullptr);
    // The same for samples at 16 kHz, sent as a temporary WAV that is removed after.
    static QList<SpeechRecognizer::Segment> transcribeSamples(const Server& server,
        const QList<float>& samples16k, const QString& language,
        const std::atomic_bool* cancel = nullptr);
    // Reads a verbose_json answer for a file of the given length (the checks above).
    static QList<SpeechRecognizer::Segment> readAnswer(const QByteArray& json, double seconds);

Q_SIGNALS:
    void serverChanged();
    void probingChanged();

private:
    void probe();
    void setServer(std::optional<Server> server);
    void setProbing(bool probing);

    Defaults& m_defaults;
    std::optional<Server> m_server;
    bool m_probing = false;
    quint64 m_generation = 0; // counts probes, so only the latest one lands
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
};
