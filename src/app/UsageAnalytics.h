#pragma once

#include "app/AnalyticsQueue.h"
#include "app/AnalyticsRecorder.h"
#include "app/AnalyticsSwitch.h"
#include "app/AnalyticsUploader.h"

#include <QObject>

class Defaults;

// The application's usage-event service: the opt-out switch, the on-disk queue,
// the uploader and the recorder, wired together once. While it exists it is the
// sink of trackEvent() for every layer. Events go to "events" under the hosting
// service's API root; while that setting is unusable they stay queued. Lives on
// the main thread.
class UsageAnalytics final : public QObject {
    Q_OBJECT
public:
    explicit UsageAnalytics(Defaults& defaults, QObject* parent = nullptr);
    ~UsageAnalytics() override;

    void startAnalyticsSession() { m_recorder.startAnalyticsSession(); }
    void flush() { m_uploader.flush(); }

    AnalyticsSwitch& analyticsSwitch() { return m_switch; }
    AnalyticsQueue& queue() { return m_queue; }
    AnalyticsUploader& uploader() { return m_uploader; }
    AnalyticsRecorder& recorder() { return m_recorder; }

private:
    AnalyticsSwitch m_switch;
    AnalyticsQueue m_queue;
    AnalyticsUploader m_uploader;
    AnalyticsRecorder m_recorder;
};
