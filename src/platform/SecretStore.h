#pragma once

#include <QString>

#include <optional>

// Secrets (session token, install id) in the desktop's Secret Service keyring.
// Calls wait for the keyring; they run a local event loop, so call them from a
// thread with an event dispatcher (normally the main thread). Nothing is ever
// stored in the clear: without a reachable keyring every call throws QuiltraError.
class SecretStore final {
public:
    SecretStore() = delete;

    enum Code { Unavailable = 1, Failed = 2 };

    // The stored secret, or nothing when no entry exists.
    static std::optional<QString> read(const QString& service, const QString& account);
    static void write(const QString& service, const QString& account, const QString& secret);
    // Removing an entry that does not exist succeeds.
    static void remove(const QString& service, const QString& account);
};
