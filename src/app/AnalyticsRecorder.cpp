#include "app/AnalyticsRecorder.h"

#include "app/AnalyticsEvent.h"
#include "app/AnalyticsQueue.h"
#include "app/AnalyticsSwitch.h"
#include "platform/UsageEvents.h"
#include "ui/WhatsNew.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

#include <cmath>

namespace {

QString newSessionID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool isJsonCompatible(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Undefined:
        return false;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& element : array) {
            if (!isJsonCompatible(element))
                return false;
        }
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!isJsonCompatible(it.value()))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

qint64 leadingNumber(const QString& text)
{
    const auto match = QRegularExpression(QStringLiteral("^\\s*([0-9]+)")).match(text);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

} // namespace

AnalyticsRecorder::AppInfo AnalyticsRecorder::AppInfo::current()
{
    return {shortVersionString(), currentBuildNumber(), QLocale().name()};
}

AnalyticsRecorder::AnalyticsRecorder(const AnalyticsSwitch& enabled, AnalyticsQueue& queue,
                                     std::function<void()> flushAction, AppInfo info)
    : m_switch(enabled), m_queue(queue), m_flushAction(std::move(flushAction)),
      m_appVersion(info.shortVersion.isEmpty() ? QStringLiteral("0") : info.shortVersion),
      m_build(info.build),
      m_locale(info.locale), m_sessionID(newSessionID())
{
}

void AnalyticsRecorder::trackEvent(const QString& name, const QJsonObject& properties)
{
    if (!m_switch.isAnalyticsEnabled())
        return;

    AnalyticsEvent event;
    {
        QMutexLocker lock(&m_sessionLock);
        event.seq = ++m_sequence;
        event.sessionID = m_sessionID;
    }
    event.name = name;
    event.ts = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    event.installID = analyticsInstallID();
    event.appVersion = m_appVersion;
    event.build = m_build;
    event.osMajor = currentOsMajor();
    event.locale = m_locale;
    {
        QMutexLocker lock(&m_planLock);
        event.plan = m_planSource ? m_planSource() : QString();
    }
    event.propsJSON = propsJSON(properties);
    event.platform = kPlatform;
    event.deviceClass = kDeviceClass;
    m_queue.enqueue(event, m_flushAction);
}

void AnalyticsRecorder::startAnalyticsSession()
{
    QMutexLocker lock(&m_sessionLock);
    m_sessionID = newSessionID();
    m_sequence = 0;
}

QString AnalyticsRecorder::sessionID() const
{
    QMutexLocker lock(&m_sessionLock);
    return m_sessionID;
}

void AnalyticsRecorder::setPlanSource(std::function<QString()> source)
{
    QMutexLocker lock(&m_planLock);
    m_planSource = std::move(source);
}

QString AnalyticsRecorder::propsJSON(const QJsonObject& properties)
{
    if (properties.isEmpty() || !isJsonCompatible(properties))
        return QStringLiteral("{}");
    return QString::fromUtf8(QJsonDocument(properties).toJson(QJsonDocument::Compact));
}

qint64 AnalyticsRecorder::currentOsMajor()
{
    // The distribution's version ("12" on Debian 12); the kernel's when it has none.
    const qint64 product = leadingNumber(QSysInfo::productVersion());
    return product > 0 ? product : leadingNumber(QSysInfo::kernelVersion());
}
