#include "support/LoopbackServiceBrowser.h"

#include <QPointer>

void LoopbackServiceBrowser::publish(const QString& type, const QString& name, quint16 port)
{
    withdraw(type, name);
    const ServiceEndpoint endpoint { name, QStringLiteral("127.0.0.1"), port };
    m_services.append({ type, endpoint });
    if (m_browsing == type) {
        const quint64 browse = m_browse;
        report([this, browse, endpoint] {
            if (browse == m_browse)
                Q_EMIT serviceFound(endpoint);
        });
    }
}

void LoopbackServiceBrowser::withdraw(const QString& type, const QString& name)
{
    const qsizetype removed = m_services.removeIf(
        [&](const Entry& e) { return e.type == type && e.endpoint.name == name; });
    if (removed > 0 && m_browsing == type) {
        const quint64 browse = m_browse;
        report([this, browse, name] {
            if (browse == m_browse)
                Q_EMIT serviceLost(name);
        });
    }
}

void LoopbackServiceBrowser::startBrowsing(const QString& type)
{
    m_browsing = type;
    const quint64 browse = ++m_browse;
    for (const Entry& e : std::as_const(m_services)) {
        if (e.type != type)
            continue;
        report([this, browse, endpoint = e.endpoint] {
            if (browse == m_browse)
                Q_EMIT serviceFound(endpoint);
        });
    }
}

void LoopbackServiceBrowser::stopBrowsing()
{
    m_browsing.clear();
    ++m_browse;
}

void LoopbackServiceBrowser::resolve(const QString& name, const QString& type, QObject* context,
    std::function<void(std::optional<ServiceEndpoint>)> done)
{
    std::optional<ServiceEndpoint> found;
    for (const Entry& e : std::as_const(m_services)) {
        if (e.type == type && e.endpoint.name == name)
            found = e.endpoint;
    }
    report([context = QPointer<QObject>(context), done = std::move(done), found] {
        if (context)
            done(found);
    });
}

void LoopbackServiceBrowser::report(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}
