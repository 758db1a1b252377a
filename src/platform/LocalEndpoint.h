#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

class Defaults;
class QNetworkReply;
class QThreadPool;

// A server the user runs on their own machine that speaks the OpenAI API, named by a
// setting (base address such as "http://127.0.0.1:8080/v1") with a transfer time-out,
// a model name and an optional API key (in the keyring) beside it. This object keeps
// what the last probe found: it probes on a worker when made, whenever a setting
// changes and when asked (reprobe), and only the latest probe lands. Lives on the
// main thread; the static helpers block and are meant for workers.
class LocalEndpoint : public QObject
{
    Q_OBJECT
public:
    // A server to send requests to.
    struct Server {
        QUrl base; // ".../v1"
        QString model; // the configured name, else the first listed; may be empty
        int timeoutMs = 0;
        QString apiKey; // sent as a bearer token when not empty; never logged
    };

    // What asking a server for its model list found.
    struct Probe {
        enum class Outcome {
            unset, // no address, or one that is not allowed
            answered, // an HTTP server answered; models may be unknown
            refused, // it asked for (another) API key
            empty, // it listed no model and none is configured
            unreachable, // no HTTP answer in time
            cancelled,
        };
        Outcome outcome = Outcome::unset;
        QUrl base;
        int status = 0;
        QString serverMessage;
        bool modelsKnown = false; // false when the server has no model list
        QStringList models;
    };

    // A model list that takes longer than this counts as no server.
    static constexpr int kProbeTimeoutMs = 10000;
    // Where the API keys are kept: this service, with the address's setting as account.
    static const QString kKeyService;

    ~LocalEndpoint() override;

    // The probed server; nothing while unset, unusable, silent or still being probed.
    const std::optional<Server>& server() const { return m_server; }
    bool isProbing() const { return m_probing; }
    // What the last finished probe found.
    const Probe& lastProbe() const { return m_lastProbe; }
    // The server the settings name, with its key, without asking it.
    std::optional<Server> configured() const;
    // Asks the server again (a retry, or a command that is about to use it).
    void reprobe() { probe(); }

    // The settings' keys of this endpoint.
    const QString& endpointKey() const { return m_endpointKey; }
    const QString& modelKey() const { return m_modelKey; }

    // The base address a setting names, or nothing when it is empty or not allowed
    // (https, or plain http only on this machine; no credentials, query or fragment).
    static std::optional<QUrl> baseUrl(const QString& setting);
    // Why a setting is not allowed, in Japanese; empty when it is (or when it is empty).
    static QString addressProblem(const QString& setting);
    // Asks <base>/models with the key; the configured model is taken when given.
    static Probe probeServer(const QUrl& base, const QString& apiKey, int timeoutMs,
        const std::atomic_bool* cancel = nullptr);
    // The server a probe allows, or nothing.
    static std::optional<Server> serverFrom(
        const Probe& probe, const QString& model, int timeoutMs, const QString& apiKey);
    // What a probe that allows no server found, as a sentence naming the server (its
    // kind, e.g. "この端末の音声認識サーバー", and address) and what to change.
    static QString describeFailure(const Probe& probe, const QString& serverName);
    // What a probe found of the models, as a sentence ("モデル: a, b。").
    static QString describeModels(const Probe& probe, const QString& configuredModel);
    // The key stored for an address setting ("" when none or no keyring). Blocks; main
    // thread only (the keyring's answers arrive on the thread that owns the main loop).
    static QString storedApiKey(const QString& endpointKey);
    // Stores (or, when empty, removes) the key. Throws QuiltraError without a keyring.
    static void storeApiKey(const QString& endpointKey, const QString& apiKey);
    // The settings flag that says a key is stored (it holds no secret).
    static QString apiKeyFlag(const QString& endpointKey);

    // How a request ended.
    struct Reply {
        enum class Outcome { answered, unreachable, cancelled };
        Outcome outcome = Outcome::unreachable;
        int status = 0; // the HTTP status of an answer
        QByteArray body; // also of an error status (the server's message)
        QString networkError; // why nothing answered, as the network layer says
        bool ok() const { return outcome == Outcome::answered && status >= 200 && status <= 299; }
    };
    // base + path ("/models"), however many slashes base ends with.
    static QUrl endpointUrl(const QUrl& base, const QString& path);
    // What is sent goes to the server the user named and nowhere else: no redirects.
    // A key goes in the Authorization header.
    static QNetworkRequest makeRequest(
        const QUrl& url, int timeoutMs, const QString& apiKey = QString());
    // Runs a local event loop on the calling thread (a worker) until the reply ends; a
    // set cancel flag aborts it. An answer cut off midway is unreachable. Once the
    // application is gone no loop can run, and the wait counts as cancelled.
    static Reply awaitReply(QNetworkReply* reply, const std::atomic_bool* cancel);
    // Probes wait on these threads. The application's exit waits for the global pool's,
    // and must not wait for a server that is slow to answer.
    static QThreadPool* probePool();
    // A pool of four threads that lives until the process ends.
    static QThreadPool* lastingPool();
    // The message in an OpenAI-style error body (or its plain text), on one short line.
    static QString serverMessage(const QByteArray& body);

Q_SIGNALS:
    void serverChanged();
    void probingChanged();

protected:
    // defaults must outlive this object.
    LocalEndpoint(Defaults& defaults, QString endpointKey, QString timeoutKey, QString modelKey,
        int defaultTimeoutSeconds, QObject* parent);
    // Set when this object goes: requests started through it stop.
    const std::shared_ptr<std::atomic_bool>& cancelFlag() const { return m_cancel; }

private:
    void probe();
    void loadApiKey();
    int timeoutMs() const;
    void setServer(std::optional<Server> server);
    void setProbing(bool probing);

    Defaults& m_defaults;
    QString m_endpointKey;
    QString m_timeoutKey;
    QString m_modelKey;
    int m_defaultTimeoutSeconds = 0;
    std::optional<Server> m_server;
    QString m_apiKey; // read from the keyring when the settings say one is there
    Probe m_lastProbe;
    bool m_probing = false;
    quint64 m_generation = 0; // counts probes, so only the latest one lands
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
};
