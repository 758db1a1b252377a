#include "app/AnalyticsEvent.h"

#include "model/Json.h"

#include <QJsonDocument>

AnalyticsEvent AnalyticsEvent::fromJson(const QJsonObject& obj)
{
    AnalyticsEvent e;
    e.name = json::requireString(obj, QStringLiteral("name"));
    e.ts = json::requireDouble(obj, QStringLiteral("ts"));
    e.installID = json::requireString(obj, QStringLiteral("installID"));
    e.sessionID = json::requireString(obj, QStringLiteral("sessionID"));
    e.seq = json::requireInt(obj, QStringLiteral("seq"));
    e.appVersion = json::requireString(obj, QStringLiteral("appVersion"));
    e.build = json::requireInt(obj, QStringLiteral("build"));
    e.platform = json::requireString(obj, QStringLiteral("platform"));
    e.deviceClass = json::requireString(obj, QStringLiteral("deviceClass"));
    e.osMajor = json::requireInt(obj, QStringLiteral("osMajor"));
    e.locale = json::requireString(obj, QStringLiteral("locale"));
    e.plan = json::requireString(obj, QStringLiteral("plan"));
    e.propsJSON = json::requireString(obj, QStringLiteral("propsJSON"));
    return e;
}

QJsonObject AnalyticsEvent::toJson() const
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("ts"), json::number(ts, QStringLiteral("ts"))},
        {QStringLiteral("installID"), installID},
        {QStringLiteral("sessionID"), sessionID},
        {QStringLiteral("seq"), seq},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("build"), build},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("deviceClass"), deviceClass},
        {QStringLiteral("osMajor"), osMajor},
        {QStringLiteral("locale"), locale},
        {QStringLiteral("plan"), plan},
        {QStringLiteral("propsJSON"), propsJSON},
    };
}

QJsonObject AnalyticsEvent::uploadDictionary() const
{
    QJsonObject out{
        {QStringLiteral("name"), name},
        {QStringLiteral("ts"), json::number(ts, QStringLiteral("ts"))},
        {QStringLiteral("install_id"), installID},
        {QStringLiteral("session_id"), sessionID},
        {QStringLiteral("seq"), seq},
        {QStringLiteral("app_version"), appVersion},
        {QStringLiteral("build"), build},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("device_class"), deviceClass},
        {QStringLiteral("os_major"), osMajor},
        {QStringLiteral("locale"), locale},
        {QStringLiteral("plan"), plan},
    };
    QJsonParseError error;
    const QJsonDocument props = QJsonDocument::fromJson(propsJSON.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && props.isObject())
        out.insert(QStringLiteral("props"), props.object());
    return out;
}

QString AnalyticsEvent::queueKey() const
{
    return installID + QLatin1Char('|') + sessionID + QLatin1Char('|') + QString::number(seq)
           + QLatin1Char('|') + name;
}
