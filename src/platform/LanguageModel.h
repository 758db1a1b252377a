#pragma once

#include "platform/GenerationSchema.h"
#include "platform/LocalEndpoint.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <memory>

// The on-device language model: a local server speaking the OpenAI chat API, named by
// the "localModelEndpoint" setting (the probe and its cache: LocalEndpoint). Every
// question is one session: fixed instructions, a prompt with the schema of the record
// wanted, the model's default options, one answer checked against the schema. No retry,
// no streaming; prompts and answers are never logged. Main thread; respond() blocks and
// is meant for workers.
class LanguageModel final : public LocalEndpoint
{
    Q_OBJECT
public:
    enum Code { Unreachable = 1, Failed = 2, BadAnswer = 3, Cancelled = 4 };

    static const QString kEndpointKey; // "localModelEndpoint"
    static const QString kTimeoutKey; // "localModelTimeoutSeconds"
    static const QString kModelKey; // "localModelName"
    // A model that says nothing for this long is taken for dead; answers are not
    // streamed, so a slow machine needs the room.
    static constexpr int kDefaultTimeoutSeconds = 600;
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

    // A server answered the last probe (the gate of every on-device question).
    bool isAvailable() const { return server().has_value(); }
    // For requests made through this object: set when it goes.
    std::shared_ptr<const std::atomic_bool> cancelFlag() const
    {
        return LocalEndpoint::cancelFlag();
    }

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
};
