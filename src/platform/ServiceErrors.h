#pragma once

#include "platform/QuiltraError.h"

#include <exception>

// Failures of outside services that the user-facing error mapping recognises.
// They live here so that every layer can throw them and the mapping can tell
// them apart without knowing the layers that throw them.

// A failed exchange with the hosting service: an HTTP status outside 200…299
// with the server's message, or a reply that cannot be used.
class HostingAPIError : public QuiltraError {
public:
    enum class Kind { Http, InvalidResponse };

    static HostingAPIError http(int status, const QString& serverMessage);
    static HostingAPIError invalidResponse();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }                // 0 for InvalidResponse
    const QString& serverMessage() const { return m_serverMessage; }

private:
    HostingAPIError(Kind kind, int status, const QString& serverMessage, const QString& text);

    Kind m_kind;
    int m_status;
    QString m_serverMessage;
};

// True for HostingAPIError::http with status 401: the session token is no longer valid.
bool isExpiredSession(std::exception_ptr error);

// A transport failure (connection, DNS, TLS, time-out): the URL-loading error.
// networkError is the QNetworkReply::NetworkError value.
class TransportError : public QuiltraError {
public:
    TransportError(int networkError, const QString& description);

    int networkError() const { return code(); }
    // Not connected, connection lost or timed out: the "check your connection" group.
    bool isConnectivityLoss() const;
};

// Failures of cloud transcription that the error mapping names.
class CloudTranscriberError : public QuiltraError {
public:
    enum class Kind { NotSignedIn, ExportFailed };

    explicit CloudTranscriberError(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
