#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

// One running program per user. A later start hands its requests ("activate",
// "start-recording", "open-library", "open <package path>") to the running one
// over a local socket in the user's private runtime folder, then exits. Which
// start runs is decided by a lock file beside the socket, so two starts at once
// leave one program. A running program that has no window to show after a later
// start's requests gives way to that start. Main thread.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static const QStringList kKnownRequests;
    static const QString kOpenPrefix; // "open "

    enum class Outcome { running, forwarded, failed };

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();
    // The requests a command line asks for: always "activate", then one line per
    // recognised option or path, in order. Paths are made absolute here, where the
    // start's working folder is known.
    static QStringList requestsFromArguments(const QStringList& arguments);
    static bool isRequest(const QString& line);
    // What "--help" prints.
    static QString helpText();

    // Becomes the running program (listening) or hands the requests to the one
    // that is; gives up after timeoutMs.
    Outcome claimOrForward(const QStringList& requests, int timeoutMs = 60000);

    // True when a running program took the requests and has a window to show.
    bool forwardToRunning(const QStringList& requests, int timeoutMs = 1000);
    // Starts answering later starts; false when the socket cannot be made.
    bool listen();
    // Whether this program shows a window; asked after each later start's requests.
    void setHasWindow(std::function<bool()> check) { m_hasWindow = std::move(check); }

Q_SIGNALS:
    void requestReceived(const QString& request);
    // A later start found no window here: this program should end so it can run.
    void abandoned();

private:
    void onNewConnection();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    std::unique_ptr<QLockFile> m_lock;
    std::function<bool()> m_hasWindow;
};
