#include "app/AnalyticsQueue.h"

#include "app/AnalyticsSwitch.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QSet>

#include <exception>

AnalyticsQueue::AnalyticsQueue(const AnalyticsSwitch& enabled, QString filePath)
    : m_switch(enabled), m_filePath(std::move(filePath)),
      m_queue(QStringLiteral("com.velkmoor.Quiltra.analytics.queue"))
{
}

QString AnalyticsQueue::defaultFilePath()
{
    const QString folder = AppPaths::applicationDataFolder() + QStringLiteral("/Analytics");
    QDir().mkpath(folder); // failure shows up as a failed write, which is ignored
    return folder + QStringLiteral("/pending.jsonl");
}

const QString& AnalyticsQueue::fileUrl()
{
    if (m_filePath.isEmpty())
        m_filePath = defaultFilePath();
    return m_filePath;
}

void AnalyticsQueue::enqueue(const AnalyticsEvent& event, std::function<void()> thresholdAction)
{
    m_queue.dispatch([this, event, action = std::move(thresholdAction)] {
        // Checked again here: an event recorded just before opting out must not
        // be written after it.
        if (!m_switch.isAnalyticsEnabled())
            return;
        ensureLoaded();
        m_pending.append(event);
        trim();
        persist();
        if (m_pending.size() >= flushThreshold && action)
            action();
    });
}

void AnalyticsQueue::takeBatch(std::function<void(QList<AnalyticsEvent>)> completion)
{
    m_queue.dispatch([this, completion = std::move(completion)] {
        ensureLoaded();
        completion(m_pending.first(qMin<qsizetype>(batchSize, m_pending.size())));
    });
}

void AnalyticsQueue::remove(const QList<AnalyticsEvent>& sent)
{
    if (sent.isEmpty())
        return;
    m_queue.dispatch([this, sent] {
        QSet<QString> keys;
        for (const AnalyticsEvent& e : sent)
            keys.insert(e.queueKey());
        m_pending.removeIf([&](const AnalyticsEvent& e) { return keys.contains(e.queueKey()); });
        persist();
    });
}

bool AnalyticsQueue::isEmpty()
{
    bool empty = true;
    m_queue.dispatchSync([&] {
        ensureLoaded();
        empty = m_pending.isEmpty();
    });
    return empty;
}

void AnalyticsQueue::clear()
{
    m_queue.dispatch([this] {
        m_pending.clear();
        m_loaded = true; // the old file is never read again in this process
        QFile::remove(fileUrl());
    });
}

void AnalyticsQueue::ensureLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    QFile file(fileUrl());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QList<AnalyticsEvent> loaded;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            continue;
        try {
            loaded.append(AnalyticsEvent::fromJson(doc.object()));
        } catch (const std::exception&) {
            // A damaged line is dropped alone; the next rewrite leaves it out.
        }
    }
    m_pending = loaded;
    trim();
}

void AnalyticsQueue::trim()
{
    if (m_pending.size() > maxStored)
        m_pending.remove(0, m_pending.size() - maxStored);
}

void AnalyticsQueue::persist()
{
    if (m_pending.isEmpty()) {
        QFile::remove(fileUrl());
        return;
    }
    if (!m_switch.isAnalyticsEnabled())
        return;
    QByteArray buffer;
    for (const AnalyticsEvent& e : m_pending) {
        try {
            buffer += QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact);
            buffer += '\n';
        } catch (const std::exception&) {
            // Left out of the file; it stays pending.
        }
    }
    QSaveFile file(fileUrl());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(buffer);
        file.commit();
    }
}
