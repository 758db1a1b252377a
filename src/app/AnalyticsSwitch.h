#pragma once

#include <QObject>

#include <atomic>

class Defaults;

// The usage-event opt-out: the setting "analyticsEnabled", true when never set;
// and whether anything may leave the machine: only once the user's consent to the
// current terms is recorded (events of earlier sessions wait on disk until then).
// Follows the settings on the main thread; the getters may be read from any thread.
class AnalyticsSwitch final : public QObject {
    Q_OBJECT
public:
    explicit AnalyticsSwitch(Defaults& defaults, QObject* parent = nullptr);

    bool isAnalyticsEnabled() const { return m_enabled.load(); }
    bool isSendingAllowed() const { return m_enabled.load() && m_consented.load(); }

Q_SIGNALS:
    void enabledChanged(bool enabled);
    void sendingAllowedChanged(bool allowed);

private:
    void refresh();

    Defaults& m_defaults;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_consented{false};
};
