#pragma once

#include "platform/ServiceBrowser.h"

#include <QList>
#include <QString>

// Service discovery for tests: services published by the test itself on 127.0.0.1,
// reported on the next turn of the event loop as a real browser would.
class LoopbackServiceBrowser final : public ServiceBrowser
{
    Q_OBJECT
public:
    using ServiceBrowser::ServiceBrowser;

    void publish(const QString& type, const QString& name, quint16 port);
    void withdraw(const QString& type, const QString& name);

    void startBrowsing(const QString& type) override;
    void stopBrowsing() override;
    void resolve(const QString& name, const QString& type, QObject* context,
        std::function<void(std::optional<ServiceEndpoint>)> done) override;

    const QString& browsingType() const { return m_browsing; }

private:
    struct Entry {
        QString type;
        ServiceEndpoint endpoint;
    };
    void report(std::function<void()> work);

    QList<Entry> m_services;
    QString m_browsing;
    quint64 m_browse = 0;
};
