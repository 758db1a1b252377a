#pragma once

#include <QFuture>
#include <QString>

#include <optional>

// Secrets (session token, install id) in the desktop's Secret Service keyring.
// The asynchronous calls never block; their futures finish on the calling thread's
// event loop. The blocking calls run a local event loop, so call them from a thread
// with an event dispatcher, never from a constructor. Both give up after kTimeoutMs,
// which is what a locked keyring whose unlock prompt nobody answers looks like.
// Nothing is ever stored in the clear: without a reachable keyring every call fails
// with QuiltraError.
class SecretStore final {
public:
    SecretStore() = delete;

    enum Code { Unavailable = 1, Failed = 2, Locked = 3 };
    static constexpr int kTimeoutMs = 5000;

    // The stored secret, or nothing when no entry exists.
    static std::optional<QString> read(const QString& service, const QString& account);
    static void write(const QString& service, const QString& account, const QString& secret);
    // Removing an entry that does not exist succeeds.
    static void remove(const QString& service, const QString& account);

    static QFuture<std::optional<QString>> readAsync(
        const QString& service, const QString& account);
    static QFuture<void> writeAsync(
        const QString& service, const QString& account, const QString& secret);

    // The error of a locked keyring, for callers that name it.
    static bool isLocked(std::exception_ptr error);
};
