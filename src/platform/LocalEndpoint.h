#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

class Defaults;
class QNetworkReply;

// A server the user runs on their own machine that speaks the OpenAI API, named by a
// setting (base address such as "http://127.0.0.1:8080/v1") with a transfer time-out
// beside it. This object keeps what the last probe of the server's model list found:
// it probes on a worker when made and whenever either setting changes, and only the
// latest probe lands. Lives on the main thread; the static helpers block and are
// meant for workers.
class LocalEndpoint : public QObject
{
    Q_OBJECT
public:
    // A server that answered its model list.
    struct Server {
        QUrl base; // ".../v1"
        QString model; // the first id it listed
        int timeoutMs = 0;
    };

    // A model list that takes longer than this counts as no server.
    static constexpr int kProbeTimeoutMs = 10000;

    ~LocalEndpoint() override;

    // The probed server; nothing while unset, unusable, silent or still being probed.
    const std::optional<Server>& server() const { return m_server; }
    bool isProbing() const { return m_probing; }

    // The base address a setting names, or nothing when it is empty or not allowed
    // (https, or plain http only on this machine; no credentials, query or fragment).
    static std::optional<QUrl> baseUrl(const QString& setting);
    // The first model the server lists; nothing when it does not answer one.
    static std::optional<QString> firstModel(
        const QUrl& base, int timeoutMs, const std::atomic_bool* cancel = nullptr);

    // How a request ended.
    struct Reply {
        enum class Outcome { answered, unreachable, cancelled };
        Outcome outcome = Outcome::unreachable;
        int status = 0; // the HTTP status of an answer
        QByteArray body; // also of an error status (the server's message)
        bool ok() const { return outcome == Outcome::answered && status >= 200 && status <= 299; }
    };
    // base + path ("/models"), however many slashes base ends with.
    static QUrl endpointUrl(const QUrl& base, const QString& path);
    // What is sent goes to the server the user named and nowhere else: no redirects.
    static QNetworkRequest makeRequest(const QUrl& url, int timeoutMs);
    // Runs a local event loop on the calling thread (a worker) until the reply ends; a
    // set cancel flag aborts it. An answer cut off midway is unreachable.
    static Reply awaitReply(QNetworkReply* reply, const std::atomic_bool* cancel);

Q_SIGNALS:
    void serverChanged();
    void probingChanged();

protected:
    // defaults must outlive this object.
    LocalEndpoint(Defaults& defaults, QString endpointKey, QString timeoutKey,
        int defaultTimeoutSeconds, QObject* parent);
    // Set when this object goes: requests started through it stop.
    const std::shared_ptr<std::atomic_bool>& cancelFlag() const { return m_cancel; }

private:
    void probe();
    void setServer(std::optional<Server> server);
    void setProbing(bool probing);

    Defaults& m_defaults;
    QString m_endpointKey;
    QString m_timeoutKey;
    int m_defaultTimeoutSeconds = 0;
    std::optional<Server> m_server;
    bool m_probing = false;
    quint64 m_generation = 0; // counts probes, so only the latest one lands
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
};
