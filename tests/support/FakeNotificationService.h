#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

// A stand-in for the desktop's notification server: org.freedesktop.Notifications on
// the private session bus, served from a thread of its own on a second connection.
// Records every Notify call and can send ActionInvoked as if the user picked an action.
class FakeNotificationService final : public QObject
{
    Q_OBJECT
public:
    struct Notice {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };

    FakeNotificationService();
    ~FakeNotificationService() override;

    // False when the name could not be taken on the bus.
    bool isRegistered() const { return m_registered; }
    QList<Notice> notices() const;
    void clear();
    // Waits (running the event loop) until at least count notices arrived.
    bool waitForNotices(int count, int timeoutMs = 10000) const;
    void invokeAction(uint id, const QString& action);

private:
    class Server;
    QThread m_thread;
    Server* m_server = nullptr;
    bool m_registered = false;
};
