#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// The hosting service's REST client: one HTTP transport over a single
// QNetworkAccessManager living on the main thread, and the session token kept in
// the keyring. Stateless apart from the settings read once per process.
//
// Asynchronous style, used by every network call of HostingAPI: a call returns a
// QFuture at once and never blocks. The future finishes on the main thread; attach
// `.then(context, …)` and `.onFailed(context, …)` so continuations die with their
// owner. A failed call holds its exception: HostingAPIError (status outside 2xx or an
// unusable answer), TransportError (connection, TLS, time-out), DecodingError (an
// answer that is not JSON or does not decode), EncodingError (a body with NaN or
// infinity; nothing is sent) or QuiltraError (unusable settings, unreadable file).
// Calls may be started from any thread; each is one attempt with a 60 s time-out.
namespace HostingAPI
{

// Settings (Defaults keys) read once, on first use.
inline constexpr const char* kAPIRootKey = "hostingAPIRoot";
inline constexpr const char* kBlobUploadURLKey = "hostingBlobUploadURL";
inline constexpr const char* kAuthorizeURLKey = "signInWithAppleAuthorizeURL";

// Keyring item of the session token.
inline constexpr const char* kTokenService = "com.velkmoor.Quiltra.hosting";
inline constexpr const char* kTokenAccount = "session-token";

inline constexpr int kTimeoutMs = 60000;

// The API root: https and a path ending "/api/v1" (plain http only on loopback).
// Throws QuiltraError when the setting is unusable.
QUrl baseURL();
// The blob store's upload endpoint and the sign-in authorization address; same rules
// for the scheme. Throw QuiltraError when unusable.
QUrl blobUploadURL();
QUrl authorizeURL();

// The API root joined with a relative path ("shows/abc/templates"): slashes separate
// segments, characters not allowed in a path are percent-encoded as UTF-8, and "%"
// is kept so pieces encoded by the caller stay as they are. Throws QuiltraError for a
// path with an empty, "." or ".." segment (an id that would move up the path).
QUrl endpoint(const QString& path);

// Percent-encodes as UTF-8 everything but ASCII letters, digits and - . _ ~ : how
// ids and slugs become one path segment.
QString encodeSegment(const QString& value);

struct Answer {
    QByteArray body;
    int status = 0;
};

// Which redirects a request follows: by default any hop when it carries no token and
// same-origin hops when it does; none for a request whose body is itself a credential
// (a refused hop fails with TransportError).
enum class Redirects { Default, Refuse };

// One request: "Authorization: Bearer <token>" when a token is given,
// "Content-Type: application/json" and the compact body only when a body is given.
// Succeeds with the body for 200…299, otherwise fails with HostingAPIError::http.
QFuture<QByteArray> request(const QString& path, const QByteArray& method,
    const std::optional<QString>& token = std::nullopt,
    const std::optional<QJsonObject>& body = std::nullopt,
    Redirects redirects = Redirects::Default);
// Same, but any HTTP answer succeeds with its body and status.
QFuture<Answer> requestWithStatus(const QString& path, const QByteArray& method,
    const std::optional<QString>& token = std::nullopt,
    const std::optional<QJsonObject>& body = std::nullopt);

// The server's message in a failed answer: top-level "message"; "error"."message";
// "error"."code"; "error" as text; else the body as UTF-8 text (empty when invalid).
QString errorMessage(const QByteArray& body);

// The session token in the keyring; nothing when absent or the keyring refuses.
// Keyring calls run a short local event loop: call them on the main thread.
std::optional<QString> loadSessionToken();
// The same without blocking: fails only with the keyring's locked error
// (SecretStore::isLocked); absence and every other refusal give nothing.
QFuture<std::optional<QString>> loadSessionTokenAsync();
// Replaces the stored token; failures are ignored (the caller keeps it in memory).
void saveSessionToken(const QString& token);
// The same without blocking; fails with the keyring's error.
QFuture<void> storeSessionToken(const QString& token);
// Removes the stored token; failures are ignored.
void deleteSessionToken();

} // namespace HostingAPI
