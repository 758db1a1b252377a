#pragma once

#include <QJsonObject>
#include <QString>

// One usage event as it is queued on disk (camelCase keys) and uploaded
// (snake_case keys). A plain record; any thread.
struct AnalyticsEvent {
    QString name;
    double ts = 0;   // seconds since 1970, with fractions
    QString installID;
    QString sessionID;
    qint64 seq = 0;  // from 1 within a session
    QString appVersion;
    qint64 build = 0;
    QString platform;
    QString deviceClass;
    qint64 osMajor = 0;
    QString locale;
    QString plan;
    QString propsJSON = QStringLiteral("{}");

    // Requires all thirteen keys with their JSON types; other keys are ignored.
    static AnalyticsEvent fromJson(const QJsonObject& obj);
    QJsonObject toJson() const; // throws EncodingError when ts is not finite
    // The form sent to the server; "props" only when propsJSON is a JSON object.
    QJsonObject uploadDictionary() const;
    // What identifies an event when removing it from the queue.
    QString queueKey() const;
};
