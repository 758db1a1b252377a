#pragma once

#include "platform/ServiceBrowser.h"

#include <memory>

// Service discovery through the Avahi daemon. Avahi calls back on its own thread;
// every report is handed to the main thread. Without a running daemon nothing is
// found and every resolve answers nothing.
class NetworkServiceBrowser final : public ServiceBrowser
{
    Q_OBJECT
public:
    explicit NetworkServiceBrowser(QObject* parent = nullptr);
    ~NetworkServiceBrowser() override;

    void startBrowsing(const QString& type) override;
    void stopBrowsing() override;
    void resolve(const QString& name, const QString& type, QObject* context,
        std::function<void(std::optional<ServiceEndpoint>)> done) override;

    struct State;

private:
    std::unique_ptr<State> m_state;
};
