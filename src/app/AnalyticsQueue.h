#pragma once

#include "app/AnalyticsEvent.h"
#include "app/SerialQueue.h"

#include <QList>
#include <QString>

#include <functional>

class AnalyticsSwitch;

// The usage events not yet delivered, kept in memory and in a JSON Lines file
// (one stored event per line, oldest first) so they survive quitting and outages.
// Every operation runs on the queue's own serial thread; all but isEmpty() return
// at once. Nothing is reported: an unreadable file is an empty queue and failed
// writes are tried again at the next change.
class AnalyticsQueue final {
public:
    static constexpr int flushThreshold = 20;
    static constexpr int maxStored = 500;
    static constexpr int batchSize = 100;

    // filePath empty: "pending.jsonl" in the "Analytics" folder of the application
    // data, worked out on the queue at first use. While the switch is off nothing
    // is appended or written.
    explicit AnalyticsQueue(const AnalyticsSwitch& enabled, QString filePath = {});
    AnalyticsQueue(const AnalyticsQueue&) = delete;
    AnalyticsQueue& operator=(const AnalyticsQueue&) = delete;

    // Appends the event; runs thresholdAction on the queue's thread whenever
    // flushThreshold or more events are pending after the append.
    void enqueue(const AnalyticsEvent& event, std::function<void()> thresholdAction);
    // Hands the oldest events (at most batchSize, possibly none) to completion on
    // the queue's thread; they stay pending.
    void takeBatch(std::function<void(QList<AnalyticsEvent>)> completion);
    // Removes these events, matched by install id, session id, seq and name.
    void remove(const QList<AnalyticsEvent>& sent);
    // Waits for the queue; must not be called from the queue's thread.
    bool isEmpty();
    // Forgets every pending event and deletes the file; it is not read again.
    void clear();

    static QString defaultFilePath();

private:
    void ensureLoaded();
    void trim();
    void persist();
    const QString& fileUrl();

    const AnalyticsSwitch& m_switch;
    QString m_filePath;
    QList<AnalyticsEvent> m_pending;
    bool m_loaded = false;
    SerialQueue m_queue; // last: its thread stops before the state above goes
};
