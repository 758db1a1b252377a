#pragma once

#include "platform/GenerationSchema.h"
#include "platform/LocalEndpoint.h"

#include <QByteArray>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <memory>

// The on-device language model: a local server speaking the OpenAI chat API, named by
// the "localModelEndpoint" setting (the probe and its cache: LocalEndpoint). Every
// question is one session: fixed instructions, a prompt with the schema of the record
// wanted, the model's default options, one answer checked against the schema. No retry,
// no streaming; prompts and answers are never logged. Main thread; respond() blocks and
// is meant for workers.
class QThreadPool;

class LanguageModel final : public LocalEndpoint
{
    Q_OBJECT
public:
    enum Code { Unreachable = 1, Failed = 2, BadAnswer = 3, Cancelled = 4, TimedOut = 5 };

    static const QString kEndpointKey; // "localModelEndpoint"
    static const QString kTimeoutKey; // "localModelTimeoutSeconds"
    static const QString kModelKey; // "localModelName"
    // A request with no complete answer this long after it was sent fails as a time-out
    // (a total deadline, not one that a trickle of bytes renews).
    static constexpr int kDefaultTimeoutSeconds = 120;
    // A probe younger than this that found a server is trusted by the next command.
    static constexpr int kProbeFreshMs = 30000;
    // Stands between the prompt and the schema in the user message.
    static const QString kSchemaLead;

    // One session's question.
    struct Session {
        QString instructions;
        QString prompt;
        GenerationSchema schema;
    };

    // defaults must outlive this object.
    explicit LanguageModel(Defaults& defaults, QObject* parent = nullptr);
    ~LanguageModel() override;

    // A server answered the last probe (the gate of every on-device question).
    bool isAvailable() const { return server().has_value(); }
    // For requests made through this object: set when it goes or cancelRequests() runs.
    std::shared_ptr<const std::atomic_bool> cancelFlag() const { return m_requestCancel; }
    // Stops every request made so far through this object; later ones run.
    void cancelRequests();
    // Probes again unless a probe is running or the last one found a server less than
    // kProbeFreshMs ago: a command about to ask calls this.
    void reprobeIfStale();
    // Requests wait on these threads, never on the global pool's.
    static QThreadPool* pool();

    // One POST <base>/chat/completions; the answer as the schema's record. Throws
    // QuiltraError (domain "LanguageModel") when the server cannot be reached, refuses
    // or answers something that is not the record.
    static QJsonObject respond(
        const Server& server, const Session& session, const std::atomic_bool* cancel = nullptr);

    // The request's parts, for tests and fakes.
    static QString userMessage(const QString& prompt, const GenerationSchema& schema);
    static QByteArray requestBody(const QString& model, const Session& session);
    // The record in a chat completion's body. Throws QuiltraError.
    static QJsonObject readAnswer(const QByteArray& body, const GenerationSchema& schema);

private:
    std::shared_ptr<std::atomic_bool> m_requestCancel = std::make_shared<std::atomic_bool>(false);
    QElapsedTimer m_probedAt; // since the last probe ended
};
