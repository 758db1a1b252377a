#include "app/AnalyticsSwitch.h"

#include "platform/Defaults.h"

namespace {
const QString kEnabledKey = QStringLiteral("analyticsEnabled");
}

AnalyticsSwitch::AnalyticsSwitch(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    refresh();
    connect(&m_defaults, &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == kEnabledKey)
            refresh();
    });
}

void AnalyticsSwitch::refresh()
{
    // A value of another type reads as absent, and absent means switched on.
    const bool enabled = m_defaults.boolValue(kEnabledKey, true);
    if (m_enabled.exchange(enabled) != enabled)
        Q_EMIT enabledChanged(enabled);
}
