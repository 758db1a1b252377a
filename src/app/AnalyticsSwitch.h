#pragma once

#include <QObject>

#include <atomic>

class Defaults;

// The usage-event opt-out: the setting "analyticsEnabled", true when never set.
// Follows the setting on the main thread; isAnalyticsEnabled() may be read from
// any thread.
class AnalyticsSwitch final : public QObject {
    Q_OBJECT
public:
    explicit AnalyticsSwitch(Defaults& defaults, QObject* parent = nullptr);

    bool isAnalyticsEnabled() const { return m_enabled.load(); }

Q_SIGNALS:
    void enabledChanged(bool enabled);

private:
    void refresh();

    Defaults& m_defaults;
    std::atomic<bool> m_enabled{true};
};
