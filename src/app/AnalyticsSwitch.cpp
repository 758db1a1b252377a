#include "app/AnalyticsSwitch.h"

#include "platform/Defaults.h"
#include "ui/GuideFlags.h"

namespace {
const QString kEnabledKey = QStringLiteral("analyticsEnabled");
}

AnalyticsSwitch::AnalyticsSwitch(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    refresh();
    connect(&m_defaults, &Defaults::valueChanged, this, &AnalyticsSwitch::refresh);
}

void AnalyticsSwitch::refresh()
{
    const bool allowedBefore = isSendingAllowed();
    // A value of another type reads as absent, and absent means switched on.
    const bool enabled = m_defaults.boolValue(kEnabledKey, true);
    m_consented = guide::hasAgreedToCurrentTerms(m_defaults);
    if (m_enabled.exchange(enabled) != enabled)
        Q_EMIT enabledChanged(enabled);
    if (isSendingAllowed() != allowedBefore)
        Q_EMIT sendingAllowedChanged(isSendingAllowed());
}
