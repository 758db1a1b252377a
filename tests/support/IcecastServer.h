#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// A real icecast2 for the live tests, on 127.0.0.1 and a free port, from a generated
// configuration with one mount that has its own source user and password. Logs go to
// a folder of the test that icecast2 may write; run as root it drops to the icecast2
// user. The server is a child process that tests can kill, pause and restart.
class IcecastServer final
{
public:
    IcecastServer();
    ~IcecastServer();
    IcecastServer(const IcecastServer&) = delete;
    IcecastServer& operator=(const IcecastServer&) = delete;

    // Starts the server (again, on the same port) and waits until it answers.
    bool start();
    void kill();
    void pause();
    void resume();

    quint16 port() const { return m_port; }
    QString mount() const { return QStringLiteral("/live"); }
    QString user() const { return QStringLiteral("dj"); }
    QString password() const { return QStringLiteral("mount-secret"); }
    // The server-wide source password (user "source"), for mounts not configured.
    QString sourcePassword() const { return QStringLiteral("global-source-%1").arg(m_port); }
    QString errorLog() const;

private:
    bool writeConfig();

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
};
