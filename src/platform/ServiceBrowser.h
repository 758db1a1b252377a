#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// A service found on the local network, with the address to reach it.
struct ServiceEndpoint {
    QString name;
    QString host;
    quint16 port = 0;
};
Q_DECLARE_METATYPE(ServiceEndpoint)

// Local service discovery (DNS-SD in domain "local"): browses one service type at a
// time and resolves named services. Lives on the main thread and reports there.
class ServiceBrowser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Reports every service of the type (e.g. "_ov-camera._tcp") as it is found and
    // resolved; replaces any earlier browse.
    virtual void startBrowsing(const QString& type) = 0;
    virtual void stopBrowsing() = 0;
    // Finds the address of the named service of the type; done runs once on the main
    // thread, with nothing when the service cannot be resolved, unless context is gone.
    virtual void resolve(const QString& name, const QString& type, QObject* context,
        std::function<void(std::optional<ServiceEndpoint>)> done)
        = 0;

Q_SIGNALS:
    void serviceFound(const ServiceEndpoint& service);
    void serviceLost(const QString& name);
};
