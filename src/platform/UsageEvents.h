#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// Usage events for every layer. The application installs the real recorder once
// as the sink; until then (and in programs that never install one) recording does
// nothing. All functions may be called from any thread.

using UsageEventSink = std::function<void(const QString& name, const QJsonObject& properties)>;

// Replaces the sink; an empty function removes it.
void setUsageEventSink(UsageEventSink sink);

// Records one event. Never fails to the caller.
void trackEvent(const QString& name, const QJsonObject& properties = {});
// "screen_view" with "screen", and "from" when an origin is given.
void trackScreenView(const QString& screen, const std::optional<QString>& from = std::nullopt);
// "error" with "kind", and "code" / "context" when given.
void trackError(const QString& kind, std::optional<qint64> code = std::nullopt,
                const std::optional<QString>& context = std::nullopt);

// The id of this installation: read from the keyring, or made and stored there on
// first need. Worked out once per process; a keyring that cannot be read or written
// gives a fresh id that is still used for the rest of the process. The keyring is
// asked on the main thread; a first call from another thread waits for the main
// thread, so the application asks once at start-up.
QString analyticsInstallID();
// Starts reading the id without blocking (at start-up, in place of a first blocking
// read); a keyring that refuses or does not answer gives an id for this process only.
void primeAnalyticsInstallID();
