#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One running program per user. A later start hands its requests ("activate",
// "start-recording", "open-library") to the running one over a local socket in
// the user's private runtime folder, then exits. Main thread.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static const QStringList kKnownRequests;

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();
    // The requests a command line asks for: always "activate", then one line per
    // recognised option, in order.
    static QStringList requestsFromArguments(const QStringList& arguments);

    // True when a running instance took the requests.
    bool forwardToRunning(const QStringList& requests, int timeoutMs = 1000);
    // Starts answering later starts; false when the socket cannot be made.
    bool listen();

Q_SIGNALS:
    void requestReceived(const QString& request);

private:
    void onNewConnection();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};
