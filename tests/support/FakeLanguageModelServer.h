#pragma once

#include "support/FakeHttpServer.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class Defaults;

// A stand-in for a language model the user runs locally, speaking the OpenAI chat API
// on one FakeHttpServer (127.0.0.1):
//
//   GET  <base>/models            {"object":"list","data":[{"id":<model>}]}
//   POST <base>/chat/completions  one chat completion whose content is a JSON record
//
// Replies are scripted: each request takes the next entry of replies; with none left it
// gets the empty record of the schema it sent (empty lists and texts, zeros). answer,
// when set, replaces both. requests() logs what each session asked.
class FakeLanguageModelServer final : public QObject
{
    Q_OBJECT
public:
    // One chat completion request as the fake read it.
    struct Request {
        QJsonObject body;
        QString model;
        QString instructions; // the system message
        QString userMessage;
        QString prompt; // the user message before the schema
        QJsonObject schema; // response_format.json_schema.schema
        QString schemaName;
    };
    using Answer = std::function<FakeHttpServer::Response(const Request&)>;

    explicit FakeLanguageModelServer(QObject* parent = nullptr);

    FakeHttpServer& server() { return m_server; }
    QString baseUrl() const; // "http://127.0.0.1:<port>/v1"
    // Points the program's setting at this server (and its transfer time-out, when given).
    void configure(Defaults& defaults, double timeoutSeconds = 0) const;

    QString model = QStringLiteral("local-test-model");
    bool listsModel = true; // false: the model list is empty
    QList<FakeHttpServer::Response> replies;
    Answer answer;
    const QList<Request>& requests() const { return m_requests; }

    // A chat completion whose message content is the record (or any text).
    static FakeHttpServer::Response completion(const QJsonObject& record);
    static FakeHttpServer::Response completionText(const QString& content);
    // The record a schema describes with nothing in it.
    static QJsonObject emptyRecord(const QJsonObject& schema);

private:
    FakeHttpServer::Response chat(const FakeHttpServer::Request& request);

    FakeHttpServer m_server;
    QList<Request> m_requests;
};
