#pragma once

#include "app/AnalyticsEvent.h"
#include "platform/Defaults.h"
#include "ui/GuideFlags.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QList>
#include <QTemporaryDir>

// Small helpers shared by the usage-event tests.
namespace analyticstest {

inline AnalyticsEvent makeEvent(qint64 seq, const QString& name = QStringLiteral("block_delete"))
{
    AnalyticsEvent e;
    e.name = name;
    e.ts = 1765843200.0 + seq;
    e.installID = QStringLiteral("install-a");
    e.sessionID = QStringLiteral("session-a");
    e.seq = seq;
    e.appVersion = QStringLiteral("1.0");
    e.build = 1;
    e.platform = QStringLiteral("linux");
    e.deviceClass = QStringLiteral("linux");
    e.osMajor = 12;
    e.locale = QStringLiteral("ja_JP");
    e.plan = QStringLiteral("free");
    return e;
}

// The non-empty lines of a file, each parsed as an event (a bad line fails the test
// through an exception).
inline QList<AnalyticsEvent> readEvents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<AnalyticsEvent> out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            out.append(AnalyticsEvent::fromJson(QJsonDocument::fromJson(line).object()));
    }
    return out;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QList<qint64> seqs(const QList<AnalyticsEvent>& events)
{
    QList<qint64> out;
    for (const AnalyticsEvent& e : events)
        out.append(e.seq);
    return out;
}

inline QList<qint64> range(qint64 first, qint64 last)
{
    QList<qint64> out;
    for (qint64 i = first; i <= last; ++i)
        out.append(i);
    return out;
}

// A settings file of its own in a temporary folder.
struct Setup {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    QString queueFile = dir.filePath(QStringLiteral("Analytics/pending.jsonl"));
    // A user who went through the consent step.
    Setup()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Analytics")));
        guide::recordConsent(defaults, false);
    }
};

} // namespace analyticstest
