#include "app/UsageAnalytics.h"

#include "platform/Defaults.h"
#include "platform/UsageEvents.h"

UsageAnalytics::UsageAnalytics(Defaults& defaults, QObject* parent)
    : QObject(parent), m_switch(defaults), m_queue(m_switch),
      m_uploader(m_switch, m_queue, AnalyticsUploader::defaultEndpoint()),
      m_recorder(m_switch, m_queue, [this] { m_uploader.flush(); })
{
    // Switching usage events off forgets what is still waiting to be sent.
    connect(&m_switch, &AnalyticsSwitch::enabledChanged, this, [this](bool enabled) {
        if (!enabled)
            m_queue.clear();
    });
    // Events kept back until the consent step send as soon as it is recorded.
    connect(&m_switch, &AnalyticsSwitch::sendingAllowedChanged, this, [this](bool allowed) {
        if (allowed)
            m_uploader.flush();
    });
    // Read without blocking: a locked keyring must not hold the program's start.
    primeAnalyticsInstallID();
    setUsageEventSink([this](const QString& name, const QJsonObject& properties) {
        m_recorder.trackEvent(name, properties);
    });
}

UsageAnalytics::~UsageAnalytics()
{
    setUsageEventSink({});
    // Let every append already submitted run while the uploader its threshold
    // action calls still exists.
    m_queue.isEmpty();
}
