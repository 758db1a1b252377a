#pragma once

#include <QObject>

#include <optional>

class Defaults;

// How much of the account's cloud transcription allowance is used, as the hosting
// service last reported it; kept as seconds in the settings ("cloudUsedSeconds",
// "cloudLimitSeconds"), published as whole minutes. Main thread.
class CloudUsageStore final : public QObject {
    Q_OBJECT
public:
    explicit CloudUsageStore(Defaults& defaults, QObject* parent = nullptr);

    std::optional<qint64> usedMinutes() const { return m_usedMinutes; }
    std::optional<qint64> limitMinutes() const { return m_limitMinutes; }
    // limit − used, never below 0; nothing until both are known.
    std::optional<qint64> remainingMinutes() const;

    void update(double usedSeconds, double limitSeconds);

    // Seconds to whole minutes, halves away from zero; nothing when out of range.
    static std::optional<qint64> minutesFromSeconds(double seconds);

Q_SIGNALS:
    void changed();

private:
    Defaults& m_defaults;
    std::optional<qint64> m_usedMinutes;
    std::optional<qint64> m_limitMinutes;
};
