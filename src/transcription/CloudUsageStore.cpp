/*
 * Restores the last reported usage from the settings at construction and replaces it on each
 * update. The settings hold the raw seconds while the members hold rounded minutes, and both paths
 * convert through minutesFromSeconds(), so a restart rounds just as an update does.
 */
#include "transcription/CloudUsageStore.h"

#include "platform/Defaults.h"

#include <cmath>

namespace {
const QString kUsedKey = QStringLiteral("cloudUsedSeconds");
const QString kLimitKey = QStringLiteral("cloudLimitSeconds");
} // namespace

CloudUsageStore::CloudUsageStore(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    if (const auto used = m_defaults.doubleValue(kUsedKey))
        m_usedMinutes = minutesFromSeconds(*used);
    if (const auto limit = m_defaults.doubleValue(kLimitKey))
        m_limitMinutes = minutesFromSeconds(*limit);
}

std::optional<qint64> CloudUsageStore::minutesFromSeconds(double seconds)
{
    const double minutes = std::round(seconds / 60.0);
    // This check must precede the cast, since converting a NaN or out-of-range double to an
    // integer is undefined. Ordinary values round: 89 s gives 1, 90 s gives 2.
    if (!std::isfinite(minutes) || std::fabs(minutes) > 9.0e15)
        return std::nullopt;
    return qint64(minutes);
}

std::optional<qint64> CloudUsageStore::remainingMinutes() const
{
    if (!m_usedMinutes || !m_limitMinutes)
        return std::nullopt;
    return std::max<qint64>(0, *m_limitMinutes - *m_usedMinutes);
}

void CloudUsageStore::update(double usedSeconds, double limitSeconds)
{
    m_defaults.setDouble(kUsedKey, usedSeconds);
    m_defaults.setDouble(kLimitKey, limitSeconds);
    m_usedMinutes = minutesFromSeconds(usedSeconds);
    m_limitMinutes = minutesFromSeconds(limitSeconds);
    Q_EMIT changed();
}
