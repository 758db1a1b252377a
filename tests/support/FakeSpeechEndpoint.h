#pragma once

#include "support/FakeHttpServer.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class Defaults;

// A stand-in for a speech recogniser the user runs locally, speaking the OpenAI
// transcription API on one FakeHttpServer (127.0.0.1):
//
//   GET  <base>/models                {"object":"list","data":[{"id":<model>}]}
//   POST <base>/audio/transcriptions  multipart form → verbose_json
//
// Like the servers people run, it may have no model list (listsModels) and may want
// an API key (requiredKey: anything else gets 401 with an OpenAI-style error).
// It "hears" the uploaded WAV: each burst of sound (parted by at least 0.3 s of quiet)
// becomes one segment of one word, timed where the burst lies in the upload and named
// by the next entry of words, counted over all requests (so a fixture that says known
// words at known times gets them back). answer may replace the reply; uploads() logs
// each request's form fields and the format of its audio.
class FakeSpeechEndpoint final : public QObject
{
    Q_OBJECT
public:
    struct Burst {
        double start = 0;
        double end = 0;
    };
    struct Upload {
        QMap<QString, QStringList> fields; // every form field but the file
        QByteArray fileContentType;
        int formatTag = 0; // 1 integer PCM, 3 float
        int sampleRate = 0;
        int channels = 0;
        int bitsPerSample = 0;
        double seconds = 0;
        QList<Burst> heard;
    };
    // The reply to one upload; heard is the verbose_json the fake would send.
    using Answer = std::function<FakeHttpServer::Response(const Upload&, const QJsonObject& heard)>;

    explicit FakeSpeechEndpoint(QObject* parent = nullptr);

    FakeHttpServer& server() { return m_server; }
    QString baseUrl() const; // "http://127.0.0.1:<port>/v1"
    // Points the program's setting at this server (and its transfer time-out, when given).
    void configure(Defaults& defaults, double timeoutSeconds = 0) const;

    QString model = QStringLiteral("whisper-large-v3");
    bool listsModels = true;
    QString requiredKey;
    QStringList words;
    Answer answer;
    const QList<Upload>& uploads() const { return m_uploads; }

    // What is off in a request for the given language: its form (model, language,
    // verbose_json, segment and word times) or its audio (a 16 kHz mono WAV). Empty
    // when nothing is.
    QStringList requestFaults(const Upload& upload, const QString& language) const;

    // Bursts of sound in mono samples: 10 ms frames above -40 dBFS RMS, gaps shorter
    // than 0.3 s closed, bursts shorter than 50 ms ignored.
    static QList<Burst> bursts(const QList<float>& samples, double rate);

    // A heard answer as whisper.cpp's server shapes it: each word inside its segment.
    static QJsonObject wordsInsideSegments(QJsonObject heard);
    // The answer of a server that wants a key and got another (or none).
    static FakeHttpServer::Response keyRefused();

private:
    bool keyAccepted(const FakeHttpServer::Request& request) const;
    FakeHttpServer::Response transcribe(const FakeHttpServer::Request& request);

    FakeHttpServer m_server;
    QList<Upload> m_uploads;
    int m_wordsHeard = 0;
};
