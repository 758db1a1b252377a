#include "support/FakeNotificationService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTest>

namespace
{
const QString kConnection = QStringLiteral("fake-notify");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

class FakeNotificationService::Server final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    mutable QMutex mutex;
    QList<Notice> notices;
    uint nextId = 1;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
        const QString& summary, const QString& body, const QStringList& actions,
        const QVariantMap& hints, int expireTimeout)
    {
        Q_UNUSED(replacesId);
        Q_UNUSED(appIcon);
        Q_UNUSED(hints);
        Q_UNUSED(expireTimeout);
        QMutexLocker lock(&mutex);
        notices.append({ nextId, appName, summary, body, actions });
        return nextId++;
    }
    QStringList GetCapabilities() { return { QStringLiteral("actions"), QStringLiteral("body") }; }

    void emitAction(uint id, const QString& action)
    {
        QDBusMessage signal
            = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
        signal << id << action;
        QDBusConnection(kConnection).send(signal);
    }
};

FakeNotificationService::FakeNotificationService()
{
    m_thread.start();
    m_server = new Server;
    m_server->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_server,
        [this] {
            QDBusConnection bus
                = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
            m_registered = bus.registerObject(kPath, m_server, QDBusConnection::ExportAllSlots)
                && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
        },
        Qt::BlockingQueuedConnection);
}

FakeNotificationService::~FakeNotificationService()
{
    QMetaObject::invokeMethod(
        m_server,
        [this] {
            QDBusConnection bus(kConnection);
            bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            bus.unregisterObject(kPath);
            delete m_server;
        },
        Qt::BlockingQueuedConnection);
    QDBusConnection::disconnectFromBus(kConnection);
    m_thread.quit();
    m_thread.wait();
}

QList<FakeNotificationService::Notice> FakeNotificationService::notices() const
{
    QMutexLocker lock(&m_server->mutex);
    return m_server->notices;
}

void FakeNotificationService::clear()
{
    QMutexLocker lock(&m_server->mutex);
    m_server->notices.clear();
}

bool FakeNotificationService::waitForNotices(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return notices().size() >= count; }, timeoutMs);
}

void FakeNotificationService::invokeAction(uint id, const QString& action)
{
    QMetaObject::invokeMethod(m_server, [this, id, action] { m_server->emitAction(id, action); });
}

#include "FakeNotificationService.moc"
